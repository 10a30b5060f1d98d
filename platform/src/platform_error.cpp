/*
 * Translates errno values and getaddrinfo results into the platform's own system and socket error
 * numbers. One constant table holds both numbers for an errno; fromErrno and socketErrorFromErrno
 * look up the same row and take different columns, with a generic error when there is none.
 * socketErrorFromAddrInfo maps resolver codes itself and falls back to the errno path when the
 * resolver reports a system error.
 */
#include "kvx/platform/platform_error.h"

#include <cerrno>
#include <netdb.h>

namespace kvx::platform {

namespace {

// One row per errno: the system error number and the socket error number.
struct ErrnoRow {
  int errnoValue;
  uint32_t system;
  uint32_t socket;
};

using namespace error;

// The same errno can read quite differently in the two columns: EAGAIN is kNotReady for a system
// call but kWsaWouldBlock for a socket. File errors such as ENOENT take kWsaInvalid on the socket
// side, the same value an unlisted errno gets. The search stops at the first match, so a second
// row for one errno would have no effect.
constexpr ErrnoRow kErrnoTable[] = {
    {ENOENT, kFileNotFound, kWsaInvalid},
    {ENOTDIR, kPathNotFound, kWsaInvalid},
    {EMFILE, kTooManyOpenFiles, kWsaTooManyOpen},
    {ENFILE, kTooManyOpenFiles, kWsaTooManyOpen},
    {EACCES, kAccessDenied, kWsaAccess},
    {EPERM, kAccessDenied, kWsaAccess},
    {EROFS, kAccessDenied, kWsaAccess},
    {EBADF, kInvalidHandle, kWsaBadHandle},
    {ENOMEM, kNotEnoughMemory, kWsaNoBufferSpace},
    {ENOBUFS, kNotEnoughMemory, kWsaNoBufferSpace},
    {EIO, kGenFailure, kWsaNetworkDown},
    {EBUSY, kBusy, kWsaInvalid},
    {EEXIST, kAlreadyExists, kWsaInvalid},
    {EINVAL, kInvalidParameter, kWsaInvalid},
    {EFAULT, kInvalidParameter, kWsaFault},
    {EPIPE, kBrokenPipe, kWsaShutdown},
    {ENOSPC, kDiskFull, kWsaNoBufferSpace},
    {ENAMETOOLONG, kFilenameTooLong, kWsaInvalid},
    {ENOTEMPTY, kDirNotEmpty, kWsaInvalid},
    {ETIMEDOUT, kTimeout, kWsaTimedOut},
    {EINTR, kOperationAborted, kWsaInterrupted},
    {EAGAIN, kNotReady, kWsaWouldBlock},
    {EINPROGRESS, kIoPending, kWsaInProgress},
    {EALREADY, kBusy, kWsaAlready},
    {ENOTSOCK, kInvalidHandle, kWsaNotSocket},
    {EDESTADDRREQ, kInvalidParameter, kWsaDestAddrRequired},
    {EMSGSIZE, kInsufficientBuffer, kWsaMessageSize},
    {EPROTOTYPE, kNotSupported, kWsaProtocolType},
    {ENOPROTOOPT, kNotSupported, kWsaNoProtocolOption},
    {EPROTONOSUPPORT, kNotSupported, kWsaProtocolNotSupported},
    {ESOCKTNOSUPPORT, kNotSupported, kWsaSocketTypeNotSupported},
    {EOPNOTSUPP, kNotSupported, kWsaOperationNotSupported},
    {EPFNOSUPPORT, kNotSupported, kWsaProtocolFamilyNotSupported},
    {EAFNOSUPPORT, kNotSupported, kWsaAddressFamilyNotSupported},
    {EADDRINUSE, kBusy, kWsaAddressInUse},
    {EADDRNOTAVAIL, kInvalidParameter, kWsaAddressNotAvailable},
    {ENETDOWN, kNotReady, kWsaNetworkDown},
    {ENETUNREACH, kNotReady, kWsaNetworkUnreachable},
    {ENETRESET, kOperationAborted, kWsaNetworkReset},
    {ECONNABORTED, kOperationAborted, kWsaConnectionAborted},
    {ECONNRESET, kOperationAborted, kWsaConnectionReset},
    {EISCONN, kInvalidParameter, kWsaIsConnected},
    {ENOTCONN, kNotReady, kWsaNotConnected},
    {ESHUTDOWN, kBrokenPipe, kWsaShutdown},
    {ECONNREFUSED, kNotReady, kWsaConnectionRefused},
    {EHOSTDOWN, kNotReady, kWsaHostDown},
    {EHOSTUNREACH, kNotReady, kWsaHostUnreachable},
    {ENODEV, kFileNotFound, kWsaNetworkDown},
    {ENXIO, kFileNotFound, kWsaNetworkDown},
    {EOWNERDEAD, kNotOwner, kWsaInvalid},
    {ENOTRECOVERABLE, kGenFailure, kWsaInvalid},
};

const ErrnoRow* find(int errnoValue) {
  for (const ErrnoRow& row : kErrnoTable)
    if (row.errnoValue == errnoValue) return &row;
  return nullptr;
}

}  // namespace

// Zero is answered before the search because the table has no row for it; it would otherwise come
// out as kGenFailure.
uint32_t fromErrno(int errnoValue) {
  if (errnoValue == 0) return kSuccess;
  const ErrnoRow* row = find(errnoValue);
  return row ? row->system : kGenFailure;
}

// Meant for a call that has failed: 0 has no row here and no check of its own, so it yields
// kWsaInvalid, not success.
uint32_t socketErrorFromErrno(int errnoValue) {
  const ErrnoRow* row = find(errnoValue);
  return row ? row->socket : kWsaInvalid;
}

uint32_t socketErrorFromAddrInfo(int gaiResult) {
  switch (gaiResult) {
    case 0: return kSuccess;
    case EAI_NONAME: return kWsaHostNotFound;
#ifdef EAI_NODATA
    case EAI_NODATA: return kWsaNoData;
#endif
    case EAI_AGAIN: return kWsaTryAgain;
    case EAI_FAIL: return kWsaNoRecovery;
    case EAI_MEMORY: return kWsaNoBufferSpace;
    case EAI_FAMILY: return kWsaAddressFamilyNotSupported;
    case EAI_SOCKTYPE: return kWsaSocketTypeNotSupported;
    // EAI_SYSTEM means the real cause is in errno, so call this straight after getaddrinfo, before
    // another call can overwrite errno.
    case EAI_SYSTEM: return socketErrorFromErrno(errno);
    default: return kWsaNoRecovery;
  }
}

}  // namespace kvx::platform

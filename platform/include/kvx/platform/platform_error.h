// The error numbers of the original platform.
//
// Wherever the runtime hands "the operating system's error" to a caller it
// hands these numbers, not errno: registry and file errors use the system
// error numbers, sockets the socket error numbers. fromErrno() and
// socketErrorFromErrno() are the one translation table.
#pragma once

#include <cstdint>

#include "kvx/platform/export.h"

namespace kvx::platform {

namespace error {
inline constexpr uint32_t kSuccess = 0;
inline constexpr uint32_t kInvalidFunction = 1;
inline constexpr uint32_t kFileNotFound = 2;
inline constexpr uint32_t kPathNotFound = 3;
inline constexpr uint32_t kTooManyOpenFiles = 4;
inline constexpr uint32_t kAccessDenied = 5;
inline constexpr uint32_t kInvalidHandle = 6;
inline constexpr uint32_t kNotEnoughMemory = 8;
inline constexpr uint32_t kInvalidData = 13;
inline constexpr uint32_t kOutOfMemory = 14;
inline constexpr uint32_t kNotReady = 21;
inline constexpr uint32_t kWriteFault = 29;
inline constexpr uint32_t kReadFault = 30;
inline constexpr uint32_t kGenFailure = 31;
inline constexpr uint32_t kSharingViolation = 32;
inline constexpr uint32_t kHandleEof = 38;
inline constexpr uint32_t kNotSupported = 50;
inline constexpr uint32_t kFileExists = 80;
inline constexpr uint32_t kInvalidParameter = 87;
inline constexpr uint32_t kBrokenPipe = 109;
inline constexpr uint32_t kDiskFull = 112;
inline constexpr uint32_t kInsufficientBuffer = 122;
inline constexpr uint32_t kInvalidName = 123;
inline constexpr uint32_t kDirNotEmpty = 145;
inline constexpr uint32_t kBusy = 170;
inline constexpr uint32_t kAlreadyExists = 183;
inline constexpr uint32_t kFilenameTooLong = 206;
inline constexpr uint32_t kMoreData = 234;
inline constexpr uint32_t kWaitTimeout = 258;
inline constexpr uint32_t kNoMoreItems = 259;
inline constexpr uint32_t kNotOwner = 288;
inline constexpr uint32_t kOperationAborted = 995;
inline constexpr uint32_t kIoPending = 997;
inline constexpr uint32_t kBadDatabase = 1009;   // registry database corrupt
inline constexpr uint32_t kBadKey = 1010;        // registry key invalid
inline constexpr uint32_t kCantOpen = 1011;
inline constexpr uint32_t kCantRead = 1012;
inline constexpr uint32_t kCantWrite = 1013;
inline constexpr uint32_t kKeyDeleted = 1018;
inline constexpr uint32_t kChildMustBeVolatile = 1021;
inline constexpr uint32_t kCancelled = 1223;
inline constexpr uint32_t kUnsupportedType = 1630;  // a value of a type the read does not take
// Windows and message queues.
inline constexpr uint32_t kInvalidWindowHandle = 1400;
inline constexpr uint32_t kCannotFindWindowClass = 1407;
inline constexpr uint32_t kClassAlreadyExists = 1410;
inline constexpr uint32_t kClassDoesNotExist = 1411;
inline constexpr uint32_t kClassHasWindows = 1412;
inline constexpr uint32_t kInvalidIndex = 1413;
inline constexpr uint32_t kInvalidThreadId = 1444;
inline constexpr uint32_t kTimeout = 1460;
inline constexpr uint32_t kNotEnoughQuota = 1816;  // a message queue is full

// Socket errors.
inline constexpr uint32_t kWsaInterrupted = 10004;
inline constexpr uint32_t kWsaBadHandle = 10009;
inline constexpr uint32_t kWsaAccess = 10013;
inline constexpr uint32_t kWsaFault = 10014;
inline constexpr uint32_t kWsaInvalid = 10022;
inline constexpr uint32_t kWsaTooManyOpen = 10024;
inline constexpr uint32_t kWsaWouldBlock = 10035;
inline constexpr uint32_t kWsaInProgress = 10036;
inline constexpr uint32_t kWsaAlready = 10037;
inline constexpr uint32_t kWsaNotSocket = 10038;
inline constexpr uint32_t kWsaDestAddrRequired = 10039;
inline constexpr uint32_t kWsaMessageSize = 10040;
inline constexpr uint32_t kWsaProtocolType = 10041;
inline constexpr uint32_t kWsaNoProtocolOption = 10042;
inline constexpr uint32_t kWsaProtocolNotSupported = 10043;
inline constexpr uint32_t kWsaSocketTypeNotSupported = 10044;
inline constexpr uint32_t kWsaOperationNotSupported = 10045;
inline constexpr uint32_t kWsaProtocolFamilyNotSupported = 10046;
inline constexpr uint32_t kWsaAddressFamilyNotSupported = 10047;
inline constexpr uint32_t kWsaAddressInUse = 10048;
inline constexpr uint32_t kWsaAddressNotAvailable = 10049;
inline constexpr uint32_t kWsaNetworkDown = 10050;
inline constexpr uint32_t kWsaNetworkUnreachable = 10051;
inline constexpr uint32_t kWsaNetworkReset = 10052;
inline constexpr uint32_t kWsaConnectionAborted = 10053;
inline constexpr uint32_t kWsaConnectionReset = 10054;
inline constexpr uint32_t kWsaNoBufferSpace = 10055;
inline constexpr uint32_t kWsaIsConnected = 10056;
inline constexpr uint32_t kWsaNotConnected = 10057;
inline constexpr uint32_t kWsaShutdown = 10058;
inline constexpr uint32_t kWsaTimedOut = 10060;
inline constexpr uint32_t kWsaConnectionRefused = 10061;
inline constexpr uint32_t kWsaHostDown = 10064;
inline constexpr uint32_t kWsaHostUnreachable = 10065;
inline constexpr uint32_t kWsaHostNotFound = 11001;
inline constexpr uint32_t kWsaTryAgain = 11002;
inline constexpr uint32_t kWsaNoRecovery = 11003;
inline constexpr uint32_t kWsaNoData = 11004;
}  // namespace error

// The system error number for an errno value (file, memory, kernel-object
// and registry failures). Unknown values give kGenFailure.
KVX_EXPORT uint32_t fromErrno(int errnoValue);
// The socket error number for an errno value from a socket call. Unknown
// values give kWsaInvalid; never 0.
KVX_EXPORT uint32_t socketErrorFromErrno(int errnoValue);
// The socket error number for a getaddrinfo() result code.
KVX_EXPORT uint32_t socketErrorFromAddrInfo(int gaiResult);

}  // namespace kvx::platform

// Byte streams: ISequentialStream and IStream, with an implementation over
// memory and one over a file.
//
// Read gives fewer bytes than asked (S_OK, *read telling how many) only at
// the end of the data; reading at the end gives 0 bytes and S_OK, as the
// original does, so a reader that needs n bytes must check *read. Writing
// past the end grows the stream. Positions are 64-bit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "kvx/com/unknown.h"
#include "kvx/platform/export.h"

namespace kvx::com {

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

// STATSTG: what Stat reports about a stream or storage. pwcsName is
// allocated with CoTaskMemAlloc (freed by the caller) unless
// STATFLAG_NONAME was asked.
struct STATSTG {
  LPOLESTR pwcsName;
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
};

enum STGTY : DWORD { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 };
enum STATFLAG : DWORD { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1, STATFLAG_NOOPEN = 2 };
enum STREAM_SEEK : DWORD { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
enum STGC : DWORD { STGC_DEFAULT = 0, STGC_OVERWRITE = 1, STGC_ONLYIFCURRENT = 2 };

// Access and creation modes.
inline constexpr DWORD STGM_DIRECT = 0x00000000;
inline constexpr DWORD STGM_READ = 0x00000000;
inline constexpr DWORD STGM_WRITE = 0x00000001;
inline constexpr DWORD STGM_READWRITE = 0x00000002;
inline constexpr DWORD STGM_SHARE_DENY_NONE = 0x00000040;
inline constexpr DWORD STGM_SHARE_DENY_READ = 0x00000030;
inline constexpr DWORD STGM_SHARE_DENY_WRITE = 0x00000020;
inline constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;
inline constexpr DWORD STGM_FAILIFTHERE = 0x00000000;
inline constexpr DWORD STGM_CREATE = 0x00001000;
inline constexpr DWORD STGM_CONVERT = 0x00020000;
inline constexpr DWORD STGM_TRANSACTED = 0x00010000;
inline constexpr DWORD STGM_DELETEONRELEASE = 0x04000000;

struct ISequentialStream : IUnknown {
  static constexpr IID iid{0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
  virtual HRESULT Read(void* buffer, ULONG size, ULONG* read) = 0;
  virtual HRESULT Write(const void* buffer, ULONG size, ULONG* written) = 0;

protected:
  ~ISequentialStream() = default;
};
inline constexpr const IID& IID_ISequentialStream = ISequentialStream::iid;

struct IStream : ISequentialStream {
  static constexpr IID iid{0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  // A negative resulting position gives STG_E_INVALIDFUNCTION.
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
  virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) = 0;
  virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
  virtual HRESULT Clone(IStream** clone) = 0;

protected:
  ~IStream() = default;
};
inline constexpr const IID& IID_IStream = IStream::iid;

// A stream over bytes in memory, starting with a copy of `initial` and
// positioned at 0. The caller owns the returned reference.
KVX_EXPORT HRESULT createMemoryStream(const std::vector<uint8_t>& initial, IStream** stream);

// A stream over the file at `path`. Modes: STGM_READ, STGM_WRITE or
// STGM_READWRITE; with STGM_CREATE the file is created or emptied (owner-only
// permissions), without it the file must exist (STG_E_FILENOTFOUND).
// Commit flushes the file to disk; writes are direct.
KVX_EXPORT HRESULT createFileStream(const std::filesystem::path& path, DWORD mode, IStream** stream);

// The whole content of any stream (from position 0), leaving its position at
// the end.
KVX_EXPORT HRESULT readStreamBytes(IStream* stream, std::vector<uint8_t>* bytes);

}  // namespace kvx::com

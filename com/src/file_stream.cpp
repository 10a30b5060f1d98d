// A stream over a file, read and written at offsets (pread/pwrite), so
// clones share the descriptor without sharing a position.
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "kvx/platform/text.h"
#include "positioned_stream.h"

namespace kvx::com {

namespace {

// `otherwise` names the operation that failed: EIO, which has no case here, becomes
// STG_E_READFAULT from readAt and STG_E_WRITEFAULT from writeAt.
HRESULT fromErrno(int error, HRESULT otherwise) {
  switch (error) {
    case ENOENT: return STG_E_FILENOTFOUND;
    case ENOTDIR: return STG_E_PATHNOTFOUND;
    case EACCES: case EPERM: case EROFS: return STG_E_ACCESSDENIED;
    case ENOSPC: case EDQUOT: case EFBIG: return STG_E_MEDIUMFULL;
    case ENOMEM: return STG_E_INSUFFICIENTMEMORY;
    default: return otherwise;
  }
}

// Owned through a shared_ptr by a stream and its clones, so the descriptor is closed when the last
// of them goes away.
struct FileDescriptor {
  int fd;
  explicit FileDescriptor(int f) : fd(f) {}
  ~FileDescriptor() { ::close(fd); }
};

class FileStream final : public detail::PositionedStream {
public:
  FileStream(std::shared_ptr<FileDescriptor> file, std::u16string name, DWORD mode)
      : PositionedStream(std::move(name), mode), file_(std::move(file)) {}

  // The clone gets the same file_ and opens nothing, so it keeps working even if the path is
  // renamed or removed.
  HRESULT Clone(IStream** clone) override {
    if (!clone) return STG_E_INVALIDPOINTER;
    return handOutClone(detail::makeObject<FileStream>(file_, name_, mode_), clone);
  }

protected:
  // pread may return fewer bytes than asked, so the loop continues until the buffer is full or the
  // file ends. Reading 50 bytes at offset 80 of a 100-byte file gets 20, then 0, and returns S_OK
  // with *read = 20. On an error *read is left alone, even if some bytes had arrived.
  HRESULT readAt(uint64_t offset, void* buffer, ULONG size, ULONG* read) override {
    ULONG total = 0;
    while (total < size) {
      const ssize_t n = ::pread(file_->fd, static_cast<char*>(buffer) + total, size - total,
                                static_cast<off_t>(offset + total));
      if (n < 0) {
        // A signal interrupted the call before it transferred anything, so the same range is tried
        // again.
        if (errno == EINTR) continue;
        return fromErrno(errno, STG_E_READFAULT);
      }
      if (n == 0) break;
      total += static_cast<ULONG>(n);
    }
    *read = total;
    return S_OK;
  }
  // Short writes are resumed at offset + total. If a later round fails, the bytes already written
  // stay in the file and the caller gets just the error.
  HRESULT writeAt(uint64_t offset, const void* buffer, ULONG size) override {
    ULONG total = 0;
    while (total < size) {
      const ssize_t n = ::pwrite(file_->fd, static_cast<const char*>(buffer) + total, size - total,
                                 static_cast<off_t>(offset + total));
      if (n < 0) {
        if (errno == EINTR) continue;
        return fromErrno(errno, STG_E_WRITEFAULT);
      }
      total += static_cast<ULONG>(n);
    }
    return S_OK;
  }
  // Asked of the file each time and not cached, so growth through a clone or another process is
  // seen.
  HRESULT size(uint64_t* size) override {
    struct stat info{};
    if (::fstat(file_->fd, &info) != 0) return fromErrno(errno, STG_E_READFAULT);
    *size = static_cast<uint64_t>(info.st_size);
    return S_OK;
  }
  // ftruncate works both ways: a smaller size cuts the file, a larger one extends it with zero
  // bytes.
  HRESULT resize(uint64_t size) override {
    return ::ftruncate(file_->fd, static_cast<off_t>(size)) == 0 ? S_OK : fromErrno(errno, STG_E_WRITEFAULT);
  }
  HRESULT flush() override {
    // A stream that cannot write has nothing of its own to push to disk.
    if (!writable()) return S_OK;
    return ::fdatasync(file_->fd) == 0 ? S_OK : fromErrno(errno, STG_E_WRITEFAULT);
  }

private:
  std::shared_ptr<FileDescriptor> file_;
};

}  // namespace

// The access bits of `mode` choose how the file is opened. Without STGM_CREATE the file must
// exist, and a missing one gives STG_E_FILENOTFOUND.
HRESULT createFileStream(const std::filesystem::path& path, DWORD mode, IStream** stream) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  int flags = O_CLOEXEC;
  if (mode & STGM_READWRITE) flags |= O_RDWR;
  else if (mode & STGM_WRITE) flags |= O_WRONLY;
  else flags |= O_RDONLY;
  if (mode & STGM_CREATE) {
    // Creating also empties an existing file, which needs write access. Refusing here, before
    // open, leaves such a file untouched.
    if (!(mode & (STGM_WRITE | STGM_READWRITE))) return STG_E_INVALIDFLAG;
    flags |= O_CREAT | O_TRUNC;
  }
  // The permission bits count just when the file is created: read and write for the owner, nobody
  // else.
  const int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) return fromErrno(errno, STG_E_ACCESSDENIED);
  // From here the wrapper owns the descriptor, so it is closed if the stream object cannot be
  // made.
  auto file = std::make_shared<FileDescriptor>(fd);
  *stream = detail::makeObject<FileStream>(std::move(file), kvx::platform::utf8ToUtf16(path.filename().string()), mode);
  return *stream ? S_OK : E_OUTOFMEMORY;
}

}  // namespace kvx::com

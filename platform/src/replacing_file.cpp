#include "kvx/platform/replacing_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "kvx/platform/platform_error.h"

namespace kvx::platform {

namespace {

// The error of a failed call, kept where a later call finds it.
uint32_t lastError() { return fromErrno(errno); }

}  // namespace

ReplacingFile::ReplacingFile(const std::filesystem::path& path) : path_(path) {
  if (path.filename().empty()) {
    status_ = error::kInvalidName;
    return;
  }
  // Beside the path, so that the rename stays within one file system; the
  // leading dot keeps it out of listings while it is written. mkostemp
  // creates with O_CREAT | O_EXCL and mode 0600: no link is followed and the
  // file is never readable by others, not even for a moment.
  std::string pattern = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    status_ = lastError();
    return;
  }
  temporary_ = pattern;
}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : path_(std::move(other.path_)), temporary_(std::move(other.temporary_)), fd_(other.fd_),
      status_(other.status_) {
  other.fd_ = -1;
  other.temporary_.clear();
}

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept {
  if (this != &other) {
    abandon();
    path_ = std::move(other.path_);
    temporary_ = std::move(other.temporary_);
    fd_ = other.fd_;
    status_ = other.status_;
    other.fd_ = -1;
    other.temporary_.clear();
  }
  return *this;
}

uint32_t ReplacingFile::write(std::string_view bytes) {
  if (status_) return status_;
  if (fd_ < 0) return error::kInvalidHandle;  // committed already
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      status_ = written < 0 ? lastError() : error::kWriteFault;
      abandon();
      return status_;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return error::kSuccess;
}

uint32_t ReplacingFile::commit() {
  if (status_) return status_;
  if (fd_ < 0) return error::kInvalidHandle;
  // On disk before it takes the path, so that a crash leaves the old file or
  // the whole new one, never a short one.
  const bool synced = ::fsync(fd_) == 0;
  uint32_t failure = synced ? error::kSuccess : lastError();
  if (::close(fd_) != 0 && synced) failure = lastError();
  fd_ = -1;
  if (failure) {
    status_ = failure;
    abandon();
    return status_;
  }
  // rename() replaces the directory entry at the path, whatever it is, and
  // never follows a link standing there.
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
    status_ = lastError();
    abandon();
    return status_;
  }
  temporary_.clear();
  return error::kSuccess;
}

void ReplacingFile::abandon() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace kvx::platform

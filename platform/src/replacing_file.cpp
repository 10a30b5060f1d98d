#include "kvx/platform/replacing_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "kvx/platform/platform_error.h"
#include "kvx/platform/process_info.h"

namespace kvx::platform {

namespace {

// The error of a failed call, kept where a later call finds it.
uint32_t lastError() { return fromErrno(errno); }

constexpr std::string_view kRandomPart = "XXXXXX";

// ".<name>.<pid>-<start>.XXXXXX": the writing process, told apart from a
// later one that got the same pid. The name is shortened (at a character's
// start) when the whole would be longer than a file name may be.
std::string temporaryName(const std::string& name) {
  const pid_t pid = currentProcessId();
  std::string tail(1, '.');
  tail.append(std::to_string(pid)).append(1, '-').append(std::to_string(processStartTicks(pid)));
  tail.append(1, '.').append(kRandomPart);
  size_t keep = std::min(name.size(), static_cast<size_t>(NAME_MAX) - 1 - tail.size());
  while (keep > 1 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  std::string result(1, '.');
  result.append(name, 0, keep).append(tail);
  return result;
}

// The owner of a new file's name, when the name is one.
struct Owner {
  pid_t pid = 0;
  uint64_t startTicks = 0;
};

bool parseNumber(std::string_view text, auto* value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

std::optional<Owner> ownerOf(std::string_view name) {
  if (name.size() < 2 || name.front() != '.') return std::nullopt;
  const size_t randomDot = name.rfind('.');
  if (randomDot == std::string_view::npos || name.size() - randomDot - 1 != kRandomPart.size()) return std::nullopt;
  const size_t ownerDot = name.rfind('.', randomDot - 1);
  if (ownerDot == std::string_view::npos || ownerDot < 2) return std::nullopt;  // ".<name>." comes first
  const std::string_view owner = name.substr(ownerDot + 1, randomDot - ownerDot - 1);
  const size_t dash = owner.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  Owner parsed;
  if (!parseNumber(owner.substr(0, dash), &parsed.pid) || !parseNumber(owner.substr(dash + 1), &parsed.startTicks) ||
      parsed.pid <= 0 || parsed.startTicks == 0)
    return std::nullopt;
  return parsed;
}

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
  std::string pattern = (path.parent_path() / temporaryName(path.filename().string())).string();
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    status_ = lastError();
    return;
  }
  temporary_ = pattern;
}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : path_(std::move(other.path_)), temporary_(std::move(other.temporary_)), fd_(other.fd_),
      status_(other.status_), written_(other.written_), writebackStart_(other.writebackStart_) {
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
    written_ = other.written_;
    writebackStart_ = other.writebackStart_;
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
    written_ += static_cast<uint64_t>(written);
  }
  return error::kSuccess;
}

void ReplacingFile::startWriteback() noexcept {
  if (status_ || fd_ < 0 || written_ == writebackStart_) return;
  // Only starts the writing: the pages already on their way are not waited
  // for, and the flush at commit() still decides what is on disk.
  (void)::sync_file_range(fd_, static_cast<off64_t>(writebackStart_), static_cast<off64_t>(written_ - writebackStart_),
                          SYNC_FILE_RANGE_WRITE);
  writebackStart_ = written_;
}

size_t ReplacingFile::removeAbandoned(const std::filesystem::path& folder) noexcept {
  size_t removed = 0;
  try {
    std::error_code ec;
    const uid_t me = ::geteuid();
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      const std::optional<Owner> owner = ownerOf(name);
      if (!owner || processIsRunning(owner->pid, owner->startTicks)) continue;
      struct stat info {};
      if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != me) continue;
      if (::unlink(it->path().c_str()) == 0) ++removed;
    }
  } catch (...) {
    // Out of memory while listing: what is left waits for the next time.
  }
  return removed;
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

/*
 * Sends debug text to standard error, to a file and to the innermost live capture, whichever of
 * them exist. The environment settles the first two on first use. Captures form a stack linked
 * through outer_ under captureMutex, while each one's text has its own mutex, taken second.
 */
#include "kvx/platform/debug_output.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "kvx/platform/text.h"

namespace kvx::platform {

namespace {

// The sinks are read from the environment once. Lines from many threads are
// written with one write() each, so they never interleave inside a line.
struct Sinks {
  bool toStderr = false;
  int fileDescriptor = -1;

  Sinks() {
    const char* flag = std::getenv("KVX_DEBUG");
    // Unset, empty and "0" mean off; any other value, even "00", means on.
    toStderr = flag && *flag && std::strcmp(flag, "0") != 0;
    if (const char* path = std::getenv("KVX_DEBUG_FILE"); path && *path)
      fileDescriptor = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }
};

const Sinks& sinks() {
  static const Sinks instance;
  return instance;
}

std::mutex captureMutex;
DebugOutputCapture* innermostCapture = nullptr;

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(fd, text.data(), text.size());
    // A partial write goes on with the rest; after an error the rest is dropped.
    if (written <= 0) return;
    text.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace

bool debugOutputEnabled() {
  const Sinks& s = sinks();
  if (s.toStderr || s.fileDescriptor >= 0) return true;
  std::lock_guard lock(captureMutex);
  return innermostCapture != nullptr;
}

void debugOutput(std::string_view text) {
  const Sinks& s = sinks();
  if (s.toStderr) writeAll(STDERR_FILENO, text);
  if (s.fileDescriptor >= 0) writeAll(s.fileDescriptor, text);
  // Held during the append as well, so a capture cannot be unlinked and destroyed while text is
  // being added to it.
  std::lock_guard lock(captureMutex);
  if (innermostCapture) innermostCapture->append(text);
}

void debugOutput(std::u16string_view text) { debugOutput(utf16ToUtf8(text)); }

void debugOutputf(const char* format, ...) {
  if (!debugOutputEnabled()) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length < 0) return;
  // vsnprintf returns the length the whole text needs: for 3000 characters only the 1023 that fit
  // are passed on.
  debugOutput(std::string_view(line, std::min<size_t>(static_cast<size_t>(length), sizeof line - 1)));
}

DebugOutputCapture::DebugOutputCapture() {
  std::lock_guard lock(captureMutex);
  outer_ = innermostCapture;
  innermostCapture = this;
}

// Captures must end in the reverse order of their start, since this puts back the one that was
// innermost at construction.
DebugOutputCapture::~DebugOutputCapture() {
  std::lock_guard lock(captureMutex);
  innermostCapture = outer_;
}

std::string DebugOutputCapture::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

void DebugOutputCapture::clear() {
  std::lock_guard lock(mutex_);
  text_.clear();
}

void DebugOutputCapture::append(std::string_view text) {
  std::lock_guard lock(mutex_);
  text_.append(text);
}

}  // namespace kvx::platform

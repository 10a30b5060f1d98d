// A file written whole before it takes the place of whatever stands at its
// path: for output that may hold secrets (registry exports) and must never
// land anywhere else, or be seen half written.
//
// The bytes go to a new file in the same folder, created exclusively and
// owner-only (0600) from its first moment, so nothing planted under its name
// (a symbolic link, a file of someone else's) is ever opened. commit()
// flushes it to disk and renames it to the path in one step: a symbolic
// link standing at the path is replaced itself and its target left alone;
// a file standing there is replaced whole, permissions included. Until
// commit() the path is untouched; a ReplacingFile that ends without a
// commit() removes its new file.
//
//   ReplacingFile out(path);
//   uint32_t error = out.status();
//   if (!error) error = out.write(bytes);
//   if (!error) error = out.commit();
//
// The new file's name is hidden and says whose it is:
// ".<name>.<pid>-<start>.XXXXXX", the pid and start time (clock ticks after
// boot) of the process writing it. A process killed before commit() leaves
// it behind; removeAbandoned() clears such files once their process is gone.
//
// A long output can ask for writeback while it is still being written
// (startWriteback()), so that the flush at commit() finds little left to
// write.
//
// Errors are the platform's error numbers (platform_error.h). Move-only; use
// it from one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "kvx/platform/export.h"

namespace kvx::platform {

class KVX_EXPORT ReplacingFile {
public:
  explicit ReplacingFile(const std::filesystem::path& path);
  ~ReplacingFile() { abandon(); }
  ReplacingFile(ReplacingFile&& other) noexcept;
  ReplacingFile& operator=(ReplacingFile&& other) noexcept;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // 0 when the new file was made; otherwise why not (then write() and
  // commit() return the same number).
  [[nodiscard]] uint32_t status() const { return status_; }
  // Appends the bytes: 0, or the error (the new file is then abandoned).
  [[nodiscard]] uint32_t write(std::string_view bytes);
  // Puts the new file at the path: 0, or the error (the path is then as it
  // was). Once only.
  [[nodiscard]] uint32_t commit();
  // Removes the new file; the path stays as it was. Harmless twice.
  void abandon() noexcept;
  // Starts writing the bytes written since the last call to disk, without
  // waiting for it. A hint: where the file system cannot, commit() flushes
  // everything as before.
  void startWriteback() noexcept;

  // Removes the new files in `folder` that ReplacingFiles of processes that
  // have ended left behind (only this user's, only regular files); the files
  // of running processes stay. Returns how many were removed.
  [[nodiscard]] static size_t removeAbandoned(const std::filesystem::path& folder) noexcept;

private:
  std::filesystem::path path_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  uint32_t status_ = 0;
  uint64_t written_ = 0;          // bytes written so far
  uint64_t writebackStart_ = 0;   // where the next writeback starts
};

}  // namespace kvx::platform

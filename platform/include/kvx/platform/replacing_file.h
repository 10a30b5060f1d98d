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
// Errors are the platform's error numbers (platform_error.h). Move-only; use
// it from one thread at a time.
#pragma once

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

private:
  std::filesystem::path path_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  uint32_t status_ = 0;
};

}  // namespace kvx::platform

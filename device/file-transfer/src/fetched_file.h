// The device file a fetch writes. The body arrives in pieces of a few KiB;
// they are gathered into large writes, and writeback to disk is started as
// the file grows, so that the flush before the rename finds little left
// and the transfer does not wait for the whole file at its end.
//
// It keeps ReplacingFile's promise: the final name changes only at
// commit(), once every byte is on disk; a FetchedFile that ends without a
// commit() removes its new file. Errors are the platform's error numbers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "kvx/platform/replacing_file.h"

namespace kvx::filetransfer {

class FetchedFile {
public:
  explicit FetchedFile(const std::filesystem::path& path);

  // 0 when the new file was made; otherwise why not.
  [[nodiscard]] uint32_t status() const { return file_.status(); }
  // Takes the bytes: 0, or the error of a write that failed.
  [[nodiscard]] uint32_t append(std::string_view bytes);
  // Writes what is gathered, flushes and puts the file at the path: 0, or
  // the error (the path is then as it was).
  [[nodiscard]] uint32_t commit();

private:
  [[nodiscard]] uint32_t writeGathered();

  kvx::platform::ReplacingFile file_;
  std::string gathered_;
  uint64_t sinceWriteback_ = 0;
};

}  // namespace kvx::filetransfer

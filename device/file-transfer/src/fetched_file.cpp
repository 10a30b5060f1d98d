#include "fetched_file.h"

#include <algorithm>

namespace kvx::filetransfer {
namespace {

// Measured with the benchmark of a 64 MiB fetch (docs/performance.md). The
// library hands the body over in pieces of 16 KiB, a write system call
// each without gathering; a gathering buffer that stays in the processor's
// cache (128 KiB) cost least, 1 MiB more than none. A flush of the whole
// file at the end took a third of the fetch; writeback started every 8 MiB
// leaves about the last stretch to wait for.
constexpr size_t kWriteBytes = 128u << 10;
constexpr uint64_t kWritebackBytes = 8u << 20;

}  // namespace

FetchedFile::FetchedFile(const std::filesystem::path& path) : file_(path) {
  if (file_.status() == 0) gathered_.reserve(kWriteBytes);
}

uint32_t FetchedFile::append(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t taken = std::min(kWriteBytes - gathered_.size(), bytes.size());
    gathered_.append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    if (gathered_.size() == kWriteBytes)
      if (const uint32_t error = writeGathered()) return error;
  }
  return 0;
}

uint32_t FetchedFile::writeGathered() {
  if (gathered_.empty()) return 0;
  if (const uint32_t error = file_.write(gathered_)) return error;
  sinceWriteback_ += gathered_.size();
  gathered_.clear();
  if (sinceWriteback_ >= kWritebackBytes) {
    file_.startWriteback();
    sinceWriteback_ = 0;
  }
  return 0;
}

uint32_t FetchedFile::commit() {
  if (const uint32_t error = writeGathered()) return error;
  return file_.commit();
}

}  // namespace kvx::filetransfer

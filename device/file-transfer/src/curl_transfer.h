// One whole-file transfer between a device file and a URL, on libcurl.
//
// A fetched file is written beside its final name under a temporary name,
// flushed to disk and renamed only when every byte arrived: a transfer
// that fails or is killed never leaves a short file under the final name.
// A killed one leaves its hidden temporary file, which names its process;
// the next fetch into that folder removes those whose process has ended.
// A sent file is read as it stands.
//
// The outcome says which of the server's status values applies, which COM
// result GetFile/PutFile return, and why, in words that never hold the
// password. Progress (bytes moved, bytes expected) can be read from any
// thread while the transfer runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "kvx/com/hresult.h"
#include "transfer_settings.h"

namespace kvx::filetransfer {

enum class Direction { Fetch, Send };

struct TransferProgress {
  std::atomic<uint64_t> moved{0};
  std::atomic<uint64_t> expected{0};
};

struct TransferOutcome {
  uint32_t statusValue = 0;  // kvx::services::TransferStatusValue
  kvx::com::HRESULT result = kvx::com::S_OK;
  uint32_t protocolCode = 0;  // the host's last reply code
  uint32_t libraryCode = 0;   // CURLcode
  std::string error;          // UTF-8; empty on success
};

[[nodiscard]] TransferOutcome runTransfer(Direction direction, const std::string& url,
                                          const std::filesystem::path& deviceFile, const TransferSettings& settings,
                                          TransferProgress* progress);

}  // namespace kvx::filetransfer

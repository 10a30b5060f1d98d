// Memory streams whose bytes may be shared with a storage that names them.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kvx/com/stream.h"

namespace kvx::com::detail {

// The bytes of one stream, shared by the streams opened on it.
struct SharedBytes {
  std::mutex mutex;
  std::vector<uint8_t> bytes;
};

IStream* newMemoryStream(std::shared_ptr<SharedBytes> bytes, std::u16string name, DWORD mode);

}  // namespace kvx::com::detail

// Opening a connection of each origin. Each function fills the record's
// handle, kind and name, and returns a status code; on failure it leaves
// nothing open (the record is released by the caller).
#pragma once

#include <cstdint>
#include <string_view>

#include "connection_record.h"

namespace kvx::devapi {

struct OpenRequest {
  std::u16string_view address;
  int32_t portId = 0;
  std::u16string_view serviceName;
};

[[nodiscard]] uint32_t openLabel(ConnectionRecord& record, const OpenRequest& request);
[[nodiscard]] uint32_t openSerial(ConnectionRecord& record, const OpenRequest& request);
[[nodiscard]] uint32_t openIrda(ConnectionRecord& record, const OpenRequest& request);
[[nodiscard]] uint32_t openTcpip(ConnectionRecord& record, const OpenRequest& request);

}  // namespace kvx::devapi

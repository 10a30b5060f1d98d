// IRDA connections: a stream to a service of the first IrDA device in
// range. The address only names the connection; it does not choose the
// device.
#include <string>
#include <vector>

#include "kvx/devapi.h"
#include "origins.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/irda.h"
#include "kvx/platform/text.h"

namespace kvx::devapi {

namespace {

// Devices are looked for up to six times a second apart; one seen only by
// the last look is not used, as the look came too late to count.
constexpr int kDiscoveryLooks = 6;
constexpr int kUsableLooks = 5;
constexpr uint32_t kDiscoveryPauseMs = 1000;

bool findDevice(std::string* device) {
  for (int look = 1; look <= kDiscoveryLooks; ++look) {
    const std::vector<std::string> devices = platform::irdaDiscoverDevices();
    if (!devices.empty()) {
      if (look > kUsableLooks) return false;
      *device = devices.front();
      return true;
    }
    if (look < kDiscoveryLooks) platform::sleepMilliseconds(kDiscoveryPauseMs);
  }
  return false;
}

}  // namespace

uint32_t openIrda(ConnectionRecord& record, const OpenRequest& request) {
  // The service name travels in a field of 24 bytes; a longer one would
  // reach another service if cut, so it is refused.
  if (request.serviceName.size() > kMaxIrdaServiceCharacters) return status::devapi::kFailed;
  const std::string service = platform::CodePage::ansi().encode(request.serviceName);

  platform::StreamSocket socket;
  if (platform::irdaCreateSocket(&socket) != 0) return status::devapi::kSocketCreateFailed;
  std::string device;
  if (!findDevice(&device)) return status::devapi::kFailed;
  if (platform::irdaConnect(socket, device, service) != 0) return status::devapi::kConnectFailed;

  record.socket = std::move(socket);
  record.input.kind = kOriginIrda;
  record.name = request.address;
  return status::devapi::kSuccess;
}

}  // namespace kvx::devapi

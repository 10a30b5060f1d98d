// SERIAL connections: a terminal line set to the device's fixed line
// settings, both directions purged, before any data is exchanged.
#include "kvx/devapi.h"
#include "origins.h"
#include "kvx/platform/serial_port.h"

namespace kvx::devapi {

namespace {

// 115200 bit/s 8N1 with output flow control by the modem lines and no
// XON/XOFF. The host's terminals offer CTS flow control only; the DSR
// side of the handshake has no equivalent there.
constexpr platform::SerialLineSettings kLineSettings{
    .baud = 115200, .dataBits = 8, .parity = platform::SerialParity::None, .stopBits = 1,
    .ctsFlowControl = true, .xonXoff = false};

}  // namespace

uint32_t openSerial(ConnectionRecord& record, const OpenRequest& request) {
  if (request.address.empty()) return status::devapi::kFailed;
  std::string path;
  if (platform::resolveSerialPortName(request.address, &path) != 0) return status::devapi::kPortOpenFailed;
  platform::SerialPort port;
  if (platform::SerialPort::open(path, kLineSettings.baud, &port) != 0) return status::devapi::kPortOpenFailed;
  if (port.configure(kLineSettings) != 0 || port.purge() != 0) return status::devapi::kPortConfigureFailed;

  record.port = std::move(port);
  record.input.kind = kOriginSerial;
  record.name = request.address;
  // An empty write, as a first touch of the line; its result tells nothing.
  [[maybe_unused]] uint32_t ignored = record.port.write("", 0);
  return status::devapi::kSuccess;
}

}  // namespace kvx::devapi

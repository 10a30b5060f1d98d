// TCPIP connections: a TCP stream to a dotted IPv4 address. Host names are
// not looked up: a name fails as a connect would.
#include "kvx/devapi.h"
#include "origins.h"
#include "kvx/platform/stream_socket.h"
#include "kvx/platform/text.h"
#include "kvx/platform/udp_socket.h"

namespace kvx::devapi {

uint32_t openTcpip(ConnectionRecord& record, const OpenRequest& request) {
  const std::string address = platform::CodePage::ansi().encode(request.address);
  const uint32_t ipv4 = platform::parseDottedQuad(address.c_str());
  const auto port = static_cast<uint16_t>(request.portId);

  platform::StreamSocket socket;
  if (platform::StreamSocket::createTcp(&socket) != 0) return status::devapi::kSocketCreateFailed;
  // Text that is no dotted address parses as all ones, which no host has.
  if (ipv4 == 0xFFFFFFFFu || socket.connectIpv4(ipv4, port) != 0) return status::devapi::kConnectFailed;

  record.socket = std::move(socket);
  record.input.kind = kOriginTcpip;
  record.name = request.address;
  return status::devapi::kSuccess;
}

}  // namespace kvx::devapi

// The AgentX decoder on arbitrary PDUs. What decodes must encode again
// (unless its type is one whose payload the decoder skips), decode to the
// same PDU, and encode again to the same bytes. The decoder reports every
// fault by returning nothing; anything else (a crash, a read past the end
// that the sanitizer sees) is a finding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "agentx/agentx_pdu.h"

namespace ax = kvx::snmp::agentx;

namespace {

bool encodableType(uint8_t type) {
  return (type >= ax::kOpen && type <= ax::kPing) || type == ax::kResponse;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  std::optional<ax::Pdu> first = ax::decode(data, size);
  if (!first) return 0;
  if (!encodableType(first->type)) return 0;

  // A decoded PDU is never larger than its input plus the bytes that OID
  // prefix expansion may add back on re-encoding; twice the size is room.
  std::vector<uint8_t> encoded(size * 2 + 64);
  const size_t length = ax::encode(*first, encoded.data(), encoded.size());
  if (length == 0) std::abort();

  std::optional<ax::Pdu> second = ax::decode(encoded.data(), length);
  if (!second || !(*second == *first)) std::abort();

  std::vector<uint8_t> again(encoded.size());
  const size_t againLength = ax::encode(*second, again.data(), again.size());
  if (againLength != length || std::memcmp(again.data(), encoded.data(), length) != 0) std::abort();
  return 0;
}

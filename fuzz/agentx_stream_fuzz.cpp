// The AgentX bridge's reading of the agent's stream and of sub-agents'
// headers: any bytes, in any pieces, never read past what was given, and
// every PDU handed on fits a mailbox and carries the length its header says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "agentx_header.h"
#include "pdu_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the piece size, so splits at every offset are met.
  const size_t piece = 1 + data[0] % 64;
  kvx::agentx::PduStream stream;
  for (size_t at = 1; at < size; at += piece) {
    const size_t length = size - at < piece ? size - at : piece;
    for (const kvx::agentx::StreamEvent& event : stream.feed(std::span(data + at, length))) {
      if (event.kind != kvx::agentx::StreamEvent::Kind::Pdu) continue;
      const auto header = kvx::agentx::readHeader(event.pdu);
      if (!header || event.pdu.size() > kvx::agentx::kMaxPduSize || header->pduSize() != event.pdu.size()) std::abort();
    }
  }
  if (auto header = kvx::agentx::readHeader(std::span(data, size)))
    (void)kvx::agentx::headerFault(*header, kvx::agentx::kMaxPduSize);
  return 0;
}

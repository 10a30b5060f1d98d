// Cuts the byte stream from the agent into AgentX PDUs by their headers.
//
// Bytes arrive in whatever pieces the socket gives; feed() returns what they
// complete, in order:
//   - Pdu: one whole PDU of at most kMaxPduSize bytes, header included;
//   - Dropped: a PDU whose header is readable but that cannot be passed on
//     (unknown type, or too big for a mailbox); its bytes are skipped, also
//     those still to come, and the stream goes on after it;
//   - OutOfStep: a header that cannot be trusted (version other than 1, a
//     payload length that is not a multiple of 4): where the next PDU starts
//     is unknown, so nothing more is produced, ever.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kvx::agentx {

struct StreamEvent {
  enum class Kind { Pdu, Dropped, OutOfStep };
  Kind kind;
  std::vector<uint8_t> pdu;  // Pdu: the PDU
  std::string fault;         // Dropped, OutOfStep: why
};

class PduStream {
public:
  std::vector<StreamEvent> feed(std::span<const uint8_t> bytes);
  bool outOfStep() const { return outOfStep_; }

private:
  std::vector<uint8_t> pending_;
  uint64_t toSkip_ = 0;
  bool outOfStep_ = false;
};

}  // namespace kvx::agentx

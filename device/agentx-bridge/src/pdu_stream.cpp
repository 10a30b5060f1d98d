/*
 * Buffers the agent's bytes and cuts off each PDU once its header and payload are complete,
 * carrying an unfinished tail over to the next call.
 */
#include "pdu_stream.h"

#include <algorithm>
#include <optional>

#include "agentx_header.h"

namespace kvx::agentx {

std::vector<StreamEvent> PduStream::feed(std::span<const uint8_t> bytes) {
  std::vector<StreamEvent> events;
  if (outOfStep_) return events;
  // What is left of a dropped PDU goes first.
  const size_t skipped = static_cast<size_t>(std::min<uint64_t>(toSkip_, bytes.size()));
  // A skip is still owed only when pending_ was used up, so the bytes to discard lead the new
  // ones.
  toSkip_ -= skipped;
  pending_.insert(pending_.end(), bytes.begin() + static_cast<ptrdiff_t>(skipped), bytes.end());

  size_t used = 0;
  for (;;) {
    const std::span<const uint8_t> rest(pending_.data() + used, pending_.size() - used);
    const std::optional<Header> header = readHeader(rest);
    if (!header) break;
    const std::string fault = headerFault(*header, kMaxPduSize);
    // Other faults leave the length usable for finding the next PDU.
    if (!fault.empty() && (header->version != 1 || header->payloadLength % 4 != 0)) {
      outOfStep_ = true;
      events.push_back({StreamEvent::Kind::OutOfStep, {}, fault});
      pending_.clear();
      return events;
    }
    // Summed in 64 bits because a payload length near 2^32 would wrap.
    const uint64_t whole = uint64_t{kHeaderSize} + header->payloadLength;
    if (!fault.empty()) {
      events.push_back({StreamEvent::Kind::Dropped, {}, fault});
      const uint64_t available = rest.size();
      used += static_cast<size_t>(std::min(available, whole));
      // With 100 bytes here of a 4020-byte PDU, 3920 remain to skip in later calls.
      toSkip_ += whole > available ? whole - available : 0;
      continue;
    }
    if (rest.size() < whole) break;
    events.push_back({StreamEvent::Kind::Pdu, std::vector<uint8_t>(rest.begin(), rest.begin() + static_cast<ptrdiff_t>(whole)), {}});
    used += static_cast<size_t>(whole);
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(used));
  return events;
}

}  // namespace kvx::agentx

// Fuzzes the decoders of a reader device's inbox messages: any process of
// the instance can write the inbox, and any can write an answer mailbox.
// Whatever the bytes, decoding stays inside them, a decoded request keeps
// the limits the engine relies on (label length, answer mailbox names), and
// encoding what was decoded gives the same message back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "kvx/reader/label_channel.h"

using namespace kvx::reader::channel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so reading past it is caught.
  std::vector<uint8_t> message(data, data + size);
  if (const auto request = decodeRequest(message)) {
    if (!request->replyTo.empty() && request->replyTo.rfind(kReplyPrefix, 0) != 0) abort();
    if (request->replyTo.size() >= kReplyNameSize) abort();
    if (request->kind == Kind::Label) {
      if (request->label.size() > kMaxLabelBytes) abort();
      const auto* begin = reinterpret_cast<const uint8_t*>(request->label.data());
      if (!request->label.empty() && (begin < message.data() || begin + request->label.size() > message.data() + size))
        abort();
      const auto again = encodeLabel(request->sequence,
                                     {request->symbology, request->dataType, request->source, request->label},
                                     request->replyTo);
      const auto redecoded = decodeRequest(again);
      if (!redecoded || redecoded->label != request->label || redecoded->replyTo != request->replyTo) abort();
    }
  }
  if (const auto reply = decodeReply(message)) {
    if (reply->outcome > Outcome::Malformed) abort();
    if (reply->status && reply->status->serialPort[sizeof reply->status->serialPort - 1] != '\0') abort();
  }
  return 0;
}

/*
 * Defines the messages that travel through the mailboxes between label sources and the engine.
 * Each is a fixed header followed by a payload whose length the header states: a label, a control
 * request, a device status, a control result or nothing. The encoders return an empty vector for
 * input they refuse, and the decoders return no value unless the header, lengths and codes fit
 * together. Structures are copied as raw memory, so both ends must share their layout; kMagic and
 * kVersion are checked before other fields are used.
 */
#include "kvx/reader/label_channel.h"

#include <cstring>

#include "kvx/platform/clock.h"

namespace kvx::reader::channel {

namespace {

// Used on both the sending and the receiving side. An empty name is valid and means that no answer
// is wanted. Otherwise the name must be shorter than kReplyNameSize, which leaves room for the
// terminator, start with kReplyPrefix, and consist of printable ASCII without spaces. Bytes from
// 0x80 up fail whether char is signed (below ' ') or unsigned (above '~').
bool validReplyName(std::string_view name) {
  if (name.empty()) return true;
  if (name.size() >= kReplyNameSize || name.substr(0, std::strlen(kReplyPrefix)) != kReplyPrefix) return false;
  for (char c : name)
    if (c <= ' ' || c > '~') return false;
  return true;
}

// Callers must have passed replyTo through validReplyName(), since its length is not checked again
// before the copy. The zeroed header supplies the name's terminator and a labelLength of 0, which
// is already right for a status question.
RequestHeader header(Kind kind, uint32_t sequence, std::string_view replyTo) {
  RequestHeader h{};
  h.magic = kMagic;
  h.version = kVersion;
  h.kind = static_cast<uint16_t>(kind);
  h.sequence = sequence;
  h.sentTick = kvx::platform::tickCount();
  if (!replyTo.empty()) std::memcpy(h.replyTo, replyTo.data(), replyTo.size());
  return h;
}

std::vector<uint8_t> bytesOf(const RequestHeader& h, std::string_view payload) {
  std::vector<uint8_t> message(sizeof h + payload.size());
  std::memcpy(message.data(), &h, sizeof h);
  if (!payload.empty()) std::memcpy(message.data() + sizeof h, payload.data(), payload.size());
  return message;
}

}  // namespace

const char* outcomeText(Outcome outcome) {
  switch (outcome) {
    case Outcome::Accepted: return "accepted";
    case Outcome::DroppedNoRead: return "dropped: no Read was waiting and the device does not read ahead";
    case Outcome::ScannerOff: return "refused: the scanner is off";
    case Outcome::TriggerOff: return "refused: the trigger is disabled";
    case Outcome::SymbologyDisabled: return "refused: the symbology is not enabled in the device's grid";
    case Outcome::QueueFull: return "dropped: the read-ahead queue is full";
    case Outcome::TooLong: return "refused: the label is too long";
    case Outcome::Malformed: return "refused: the request was malformed";
  }
  return "unknown outcome";
}

// An empty label is allowed, while one above kMaxLabelBytes or a bad reply name gives an empty
// message, which DeviceChannel::put() reports as a failure.
std::vector<uint8_t> encodeLabel(uint32_t sequence, const LabelFields& label, std::string_view replyTo) {
  if (!validReplyName(replyTo) || label.bytes.size() > kMaxLabelBytes) return {};
  RequestHeader h = header(Kind::Label, sequence, replyTo);
  h.symbology = label.symbology;
  h.dataType = label.dataType;
  h.source = static_cast<uint16_t>(label.source);
  h.labelLength = static_cast<uint32_t>(label.bytes.size());
  return bytesOf(h, label.bytes);
}

// Unlike a label, a question must name a reply mailbox, as its answer would have nowhere to go.
std::vector<uint8_t> encodeStatusQuestion(uint32_t sequence, std::string_view replyTo) {
  if (!validReplyName(replyTo) || replyTo.empty()) return {};
  return bytesOf(header(Kind::Status, sequence, replyTo), {});
}

// A null status gives a bare reply with payloadLength 0, enough to answer a label with its
// outcome.
std::vector<uint8_t> encodeReply(uint32_t sequence, Outcome outcome, const DeviceStatus* status) {
  ReplyHeader h{kMagic, kVersion, static_cast<uint16_t>(Kind::Reply), sequence, static_cast<uint32_t>(outcome),
                status ? static_cast<uint32_t>(sizeof *status) : 0u};
  std::vector<uint8_t> message(sizeof h + h.payloadLength);
  std::memcpy(message.data(), &h, sizeof h);
  if (status) std::memcpy(message.data() + sizeof h, status, sizeof *status);
  return message;
}

std::vector<uint8_t> encodeControl(uint32_t sequence, const ControlRequest& control, std::string_view replyTo) {
  if (!validReplyName(replyTo) || replyTo.empty()) return {};
  RequestHeader h = header(Kind::Control, sequence, replyTo);
  // labelLength holds the payload size for control requests too, because decodeRequest() compares
  // it with the message size before it looks at the kind.
  h.labelLength = sizeof control;
  return bytesOf(h, std::string_view(reinterpret_cast<const char*>(&control), sizeof control));
}

// The payload is the bare 4-byte result. decodeReply() tells it from a status by length alone, so
// DeviceStatus must never shrink to 4 bytes.
std::vector<uint8_t> encodeControlReply(uint32_t sequence, uint32_t result) {
  ReplyHeader h{kMagic, kVersion, static_cast<uint16_t>(Kind::Reply), sequence,
                static_cast<uint32_t>(Outcome::Accepted), sizeof result};
  std::vector<uint8_t> message(sizeof h + sizeof result);
  std::memcpy(message.data(), &h, sizeof h);
  std::memcpy(message.data() + sizeof h, &result, sizeof result);
  return message;
}

// The returned label is a view into `message`, so that buffer must stay alive and unchanged while
// the request is in use; the reply name is copied.
std::optional<Request> decodeRequest(std::span<const uint8_t> message) {
  RequestHeader h;
  if (message.size() < sizeof h) return std::nullopt;
  // Copied out rather than cast, as the bytes need not be aligned for the structure.
  std::memcpy(&h, message.data(), sizeof h);
  if (h.magic != kMagic || h.version != kVersion) return std::nullopt;
  const size_t payload = message.size() - sizeof h;
  // The stated length must match exactly: a message 10 bytes longer than the header has to say 10,
  // so both cut-off and overlong messages are rejected.
  if (h.labelLength != payload) return std::nullopt;

  // The terminator is looked for within the array before the name is used, as an unterminated name
  // would otherwise be read past its end.
  const void* end = std::memchr(h.replyTo, '\0', sizeof h.replyTo);
  if (!end) return std::nullopt;
  Request request;
  request.replyTo.assign(h.replyTo, static_cast<size_t>(static_cast<const char*>(end) - h.replyTo));
  if (!validReplyName(request.replyTo)) return std::nullopt;
  request.sequence = h.sequence;
  request.sentTick = h.sentTick;

  switch (static_cast<Kind>(h.kind)) {
    case Kind::Label:
      if (payload > kMaxLabelBytes) return std::nullopt;
      // The source is checked against the known values before the cast below, so a request never
      // carries a Source outside the enumeration. The symbology and data type pass through
      // unchecked.
      if (h.source != static_cast<uint16_t>(Source::Text) && h.source != static_cast<uint16_t>(Source::Image) &&
          h.source != static_cast<uint16_t>(Source::Serial))
        return std::nullopt;
      request.kind = Kind::Label;
      request.symbology = h.symbology;
      request.dataType = h.dataType;
      request.source = static_cast<Source>(h.source);
      request.label = std::string_view(reinterpret_cast<const char*>(message.data() + sizeof h), payload);
      return request;
    case Kind::Status:
      if (payload != 0 || request.replyTo.empty()) return std::nullopt;
      request.kind = Kind::Status;
      return request;
    case Kind::Control:
      if (payload != sizeof(ControlRequest) || request.replyTo.empty()) return std::nullopt;
      request.kind = Kind::Control;
      std::memcpy(&request.control, message.data() + sizeof h, sizeof request.control);
      // The accepted actions are the range from Beep to ResetAttributes; an action added outside
      // it is rejected until this check is widened.
      if (request.control.action < static_cast<uint32_t>(ControlAction::Beep) ||
          request.control.action > static_cast<uint32_t>(ControlAction::ResetAttributes))
        return std::nullopt;
      return request;
    default:
      return std::nullopt;
  }
}

// Accepts three payload lengths: sizeof(DeviceStatus) for a status, 4 for a control result and 0
// for a bare outcome. At most one of the two optional fields is set, and callers must test the one
// they asked for.
std::optional<Reply> decodeReply(std::span<const uint8_t> message) {
  ReplyHeader h;
  if (message.size() < sizeof h) return std::nullopt;
  std::memcpy(&h, message.data(), sizeof h);
  if (h.magic != kMagic || h.version != kVersion || h.kind != static_cast<uint16_t>(Kind::Reply)) return std::nullopt;
  if (h.payloadLength != message.size() - sizeof h) return std::nullopt;
  // Relies on Malformed being the highest Outcome value; one added above it would be rejected
  // here.
  if (h.outcome > static_cast<uint32_t>(Outcome::Malformed)) return std::nullopt;
  Reply reply;
  reply.sequence = h.sequence;
  reply.outcome = static_cast<Outcome>(h.outcome);
  if (h.payloadLength == sizeof(DeviceStatus)) {
    DeviceStatus status;
    std::memcpy(&status, message.data() + sizeof h, sizeof status);
    // Forces a terminator into the last byte, so the port name can be read as a C string whatever
    // the sender put there.
    status.serialPort[sizeof status.serialPort - 1] = '\0';
    reply.status = status;
  } else if (h.payloadLength == sizeof(uint32_t)) {
    uint32_t result;
    std::memcpy(&result, message.data() + sizeof h, sizeof result);
    reply.controlResult = result;
  } else if (h.payloadLength != 0) {
    return std::nullopt;
  }
  return reply;
}

}  // namespace kvx::reader::channel

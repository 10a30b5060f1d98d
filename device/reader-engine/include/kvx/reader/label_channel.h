// The messages that cross a device's inbox mailbox (see reader_devices.h):
// labels and status questions from other processes of the instance, and the
// engine's answers, which go to a mailbox the asker names.
//
// Why the mailbox: it is the instance's own channel between processes. It
// is bounded, keeps messages whole and in order, lives exactly as long as
// someone holds it (a crashed engine leaves nothing behind, a crashed
// sender leaves no lock taken), and its owner is the one engine that has
// the device open, so "nobody has it open" is simply "there is no mailbox".
//
// Every message is a packed little-endian header, then its payload:
//   request  RequestHeader, then `labelLength` payload bytes: the label, or
//            a ControlRequest for controls
//   reply    ReplyHeader, then a DeviceStatus for status questions, or the
//            engine's 32-bit result for controls
// Requests come from any process of the instance, so decodeRequest checks
// every field and every length; answers go only to mailboxes whose names
// start with kReplyPrefix, so a forged request cannot make the engine write
// into another component's mailbox.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kvx/barcode/reader_engine.h"

namespace kvx::reader::channel {

inline constexpr uint32_t kMagic = 0x5244584B;  // "KXDR"
inline constexpr uint16_t kVersion = 1;
// Labels longer than this are refused at every source.
inline constexpr size_t kMaxLabelBytes = 4096;
inline constexpr size_t kReplyNameSize = 48;
inline constexpr char kReplyPrefix[] = "KVXSCAN.";

enum class Kind : uint16_t {
  Label = 1,   // a label to deliver
  Status = 2,  // a question for the device's status
  Reply = 3,
  Control = 4,  // an action on the device's state (the reader-command server)
};

// What a control asks of the engine that has the device open.
enum class ControlAction : uint32_t {
  Beep = 1,             // IssueBeeps with `beep`
  Led = 2,              // ControlLed(id, value)
  Scanner = 3,          // ControlScanner(value)
  SetAttribute = 4,     // SetAttribute(id, value) for a flag attribute
  ResetAttributes = 5,  // every attribute back to a fresh device's
};

// Where a label came from.
enum class Source : uint16_t { Text = 1, Image = 2, Serial = 3 };

// What became of a label.
enum class Outcome : uint32_t {
  Accepted = 0,           // queued for, or handed to, a Read
  DroppedNoRead = 1,      // the device does not read ahead and no Read was waiting
  ScannerOff = 2,         // ControlScanner turned the scanner off
  TriggerOff = 3,         // attribute 129 is off
  SymbologyDisabled = 4,  // the grid mask leaves the symbology out
  QueueFull = 5,          // the read-ahead queue is at its limit
  TooLong = 6,            // longer than kMaxLabelBytes once the grid text is applied
  Malformed = 7,          // the request did not decode
};
const char* outcomeText(Outcome outcome);

#pragma pack(push, 1)

struct RequestHeader {
  uint32_t magic;
  uint16_t version;
  uint16_t kind;
  uint32_t sequence;  // echoed in the reply
  uint32_t sentTick;  // kvx::platform::tickCount() when sent
  uint32_t symbology;
  uint32_t dataType;
  uint16_t source;
  uint16_t reserved;
  char replyTo[kReplyNameSize];  // terminated; empty: no reply wanted
  uint32_t labelLength;
};
static_assert(sizeof(RequestHeader) == 80);

struct ReplyHeader {
  uint32_t magic;
  uint16_t version;
  uint16_t kind;  // Kind::Reply
  uint32_t sequence;
  uint32_t outcome;  // Outcome, for label requests
  uint32_t payloadLength;
};
static_assert(sizeof(ReplyHeader) == 20);

struct ControlRequest {
  uint32_t action;  // ControlAction
  int32_t id;       // the LED or the attribute
  int32_t value;    // on (non-zero) or off, or the attribute's value
  kvx::barcode::BeepRecord beep;
};
static_assert(sizeof(ControlRequest) == 24);

#pragma pack(pop)

// Sent as it lies in memory: both ends are built from this header.
enum class SerialState : uint16_t { None = 0, Open = 1, Waiting = 2 };

struct DeviceStatus {
  uint32_t processId;  // of the process whose engine has the device open
  uint16_t mode;       // 1 none, 2 read-ahead
  int16_t readPending;
  uint32_t queuedLabels;
  uint32_t queuedBytes;
  uint32_t nextLabelBytes;
  uint32_t readAheadLimit;
  int16_t scannerOn;
  int16_t triggerEnable;
  int16_t laserPower;
  int16_t autoGoodReadLed;
  int16_t autoDataValidLed;
  int16_t autoBeep;
  int16_t goodReadLed;   // as ControlLed left it
  int16_t dataValidLed;
  kvx::barcode::BeepRecord lastBeep;  // the last IssueBeeps record
  uint32_t beeps;                     // IssueBeeps records
  uint32_t autoBeeps;                 // good-read beeps of the auto-beep setting
  uint32_t goodReadFlashes;           // of the auto good-read LED
  uint32_t dataValidFlashes;          // of the auto data-valid LED
  uint32_t received;                  // labels from every source
  uint32_t delivered;                 // handed to a Read
  uint32_t dropped;                   // mode 1, no Read waiting
  uint32_t refused;                   // scanner or trigger off, symbology disabled
  uint32_t overflowed;                // read-ahead queue full
  uint32_t tooLong;                   // over the length limit
  uint32_t flushed;                   // emptied by CancelRead
  uint32_t malformed;                 // inbox messages that did not decode
  kvx::barcode::GridRecord grid;
  uint16_t serialState;  // SerialState
  char serialPort[128];  // terminated, may be cut
};

// A decoded request; `label` points into the buffer it was decoded from.
struct Request {
  Kind kind = Kind::Label;
  uint32_t sequence = 0;
  uint32_t sentTick = 0;
  uint32_t symbology = 0;
  uint32_t dataType = 0;
  Source source = Source::Text;
  std::string replyTo;
  std::string_view label;
  ControlRequest control{};  // for Kind::Control
};

struct LabelFields {
  uint32_t symbology = 0;
  uint32_t dataType = 0;
  Source source = Source::Text;
  std::string_view bytes;
};

// The largest request and reply; a mailbox's message size.
inline constexpr size_t kMaxRequestSize = sizeof(RequestHeader) + kMaxLabelBytes;
inline constexpr size_t kMaxReplySize = sizeof(ReplyHeader) + sizeof(DeviceStatus);
// Messages an inbox holds; senders retry while it is full.
inline constexpr int32_t kInboxSlots = 16;

// Encoders. `replyTo` must fit kReplyNameSize with its terminator and start
// with kReplyPrefix (or be empty); labels longer than kMaxLabelBytes are
// cut by the caller's check, never here (encodeLabel refuses them: empty
// result).
std::vector<uint8_t> encodeLabel(uint32_t sequence, const LabelFields& label, std::string_view replyTo);
std::vector<uint8_t> encodeStatusQuestion(uint32_t sequence, std::string_view replyTo);
std::vector<uint8_t> encodeReply(uint32_t sequence, Outcome outcome, const DeviceStatus* status);
std::vector<uint8_t> encodeControl(uint32_t sequence, const ControlRequest& control, std::string_view replyTo);
std::vector<uint8_t> encodeControlReply(uint32_t sequence, uint32_t result);

// Nothing when the bytes are not a well-formed request of this version.
std::optional<Request> decodeRequest(std::span<const uint8_t> message);

struct Reply {
  uint32_t sequence = 0;
  Outcome outcome = Outcome::Accepted;
  std::optional<DeviceStatus> status;
  std::optional<uint32_t> controlResult;  // the engine's result of a control
};
std::optional<Reply> decodeReply(std::span<const uint8_t> message);

}  // namespace kvx::reader::channel

/*
 * Renders one reader device's state as text or as a JSON object. printScanStatus is the way in: it
 * works from the engine's status record when there is one and from the stored settings otherwise.
 * The settings in a live record are first copied into the same attribute type that the stored ones
 * use, so open and closed devices share one set of formatters. Serial settings are loaded from
 * storage in both cases. Nothing is kept between calls.
 */
#include "scan_status.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "kvx/platform/text.h"
#include "kvx/reader/device_settings.h"

namespace kvx::tools {

namespace {

using Json = nlohmann::ordered_json;
using kvx::reader::channel::DeviceStatus;
using kvx::reader::channel::SerialState;

// The record's length counts a closing NUL, so a length of 4 means up to 3 units; a length of 0 is
// handled apart because subtracting 1 would wrap around. If the text ends sooner, as in A, B, NUL,
// NUL with length 4, the cut at the first NUL leaves "AB".
std::string gridText(const kvx::barcode::GridRecord& grid) {
  size_t units = grid.length > 0 ? grid.length - 1u : 0u;
  // The length is data from the record, so it is capped before it is used to read the text.
  if (units > kvx::barcode::kGridTextUnits) units = kvx::barcode::kGridTextUnits;
  std::u16string_view text(grid.text, units);
  if (const size_t nul = text.find(u'\0'); nul != std::u16string_view::npos) text = text.substr(0, nul);
  return kvx::platform::utf16ToUtf8(text);
}

// Two characters of prefix, eight digits and the NUL need 11 of the 16 bytes.
std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// Any nonzero value counts as on, including -1, the other common form of true in Windows
// interfaces.
const char* onOff(int16_t flag) { return flag ? "on" : "off"; }

// The flags are compared with 0 so that they appear as true or false rather than as numbers. The
// ordered JSON type keeps the keys in the order written here.
Json settingsJson(const kvx::reader::DeviceAttributes& a) {
  return Json{{"trigger_enable", a.triggerEnable != 0},     {"laser_power", a.laserPower != 0},
              {"auto_good_read_led", a.autoGoodReadLed != 0}, {"auto_data_valid_led", a.autoDataValidLed != 0},
              {"auto_beep", a.autoBeep != 0},                 {"grid_text", gridText(a.grid)},
              {"grid_mask", hex(static_cast<uint32_t>(a.grid.symbologyMask))}};
}

// Picks the settings out of a live record so that printSettings and settingsJson need no second
// version. A setting added to those two must be copied here too, or open devices will not show
// their real value.
kvx::reader::DeviceAttributes attributesOf(const DeviceStatus& s) {
  kvx::reader::DeviceAttributes a;
  a.grid = s.grid;
  a.triggerEnable = s.triggerEnable;
  a.laserPower = s.laserPower;
  a.autoGoodReadLed = s.autoGoodReadLed;
  a.autoDataValidLed = s.autoDataValidLed;
  a.autoBeep = s.autoBeep;
  return a;
}

void printSettings(std::ostream& out, const kvx::reader::DeviceAttributes& a) {
  out << "  trigger " << (a.triggerEnable ? "enabled" : "disabled") << ", laser " << onOff(a.laserPower)
      << "; auto good-read LED " << onOff(a.autoGoodReadLed) << ", auto data-valid LED "
      << onOff(a.autoDataValidLed) << ", auto beep " << onOff(a.autoBeep) << "\n";
  out << "  grid: \"" << gridText(a.grid) << "\", symbologies " << hex(static_cast<uint32_t>(a.grid.symbologyMask))
      << "\n";
}

// Prints nothing for a device without serial settings, so callers need not test first.
void printSerialSettings(std::ostream& out, const std::optional<kvx::reader::SerialSettings>& serial) {
  if (!serial) return;
  out << "  serial scanner: " << serial->port << " at " << serial->baud << " baud, labels end with "
      << kvx::reader::terminatorName(serial->terminator) << (serial->aimPrefix ? ", AIM identifiers" : "") << "\n";
  if (!serial->warning.empty()) out << "  warning: " << serial->warning << "\n";
}

void printLive(std::ostream& out, const std::string& name, const DeviceStatus& s,
               const std::optional<kvx::reader::SerialSettings>& serial) {
  out << name << ": open in process " << s.processId << ", "
      << (s.mode == kvx::barcode::kModeReadAhead ? "read-ahead" : "no read-ahead")
      << (s.readPending ? ", a Read is waiting" : ", no Read waiting") << "\n";
  out << "  queue: " << s.queuedLabels << " label" << (s.queuedLabels == 1 ? "" : "s") << ", " << s.queuedBytes
      << " bytes";
  // The size of the next label means something only while the queue holds one.
  if (s.queuedLabels) out << " (next " << s.nextLabelBytes << ")";
  out << ", limit " << s.readAheadLimit << "\n";
  out << "  scanner " << onOff(s.scannerOn) << "; LEDs: good read " << onOff(s.goodReadLed) << ", data valid "
      << onOff(s.dataValidLed) << "\n";
  printSettings(out, attributesOf(s));
  out << "  beeps: " << s.beeps << " issued";
  // Before the first beep there is no last one to describe, so the bracket is left out.
  if (s.beeps)
    out << " (last: type " << s.lastBeep.beepType << ", pitch " << s.lastBeep.pitch << ", on " << s.lastBeep.onTime
        << ", off " << s.lastBeep.offTime << ")";
  out << ", " << s.autoBeeps << " automatic; LED flashes: " << s.goodReadFlashes << " good read, "
      << s.dataValidFlashes << " data valid\n";
  // Port, baud rate and terminator come from the stored settings, while the state of the line
  // comes from the engine. Any state other than None and Open reads as waiting.
  if (s.serialState != static_cast<uint16_t>(SerialState::None)) {
    printSerialSettings(out, serial);
    out << "  serial line: " << (s.serialState == static_cast<uint16_t>(SerialState::Open) ? "open" : "waiting for the port")
        << "\n";
  }
  out << "  labels: " << s.received << " received, " << s.delivered << " delivered, " << s.dropped << " dropped, "
      << s.refused << " refused, " << s.overflowed << " over the limit, " << s.tooLong << " too long, " << s.flushed
      << " flushed, " << s.malformed << " malformed messages\n";
}

// Unlike the text form, this writes next_label_bytes and last_beep even when the queue is empty or
// nothing has beeped, so those keys are present for every open device.
Json liveJson(const std::string& name, const DeviceStatus& s) {
  Json json{{"device", name},
            {"open", true},
            {"process", s.processId},
            {"mode", s.mode},
            {"read_pending", s.readPending != 0},
            {"queued_labels", s.queuedLabels},
            {"queued_bytes", s.queuedBytes},
            {"next_label_bytes", s.nextLabelBytes},
            {"read_ahead_limit", s.readAheadLimit},
            {"scanner_on", s.scannerOn != 0},
            {"good_read_led", s.goodReadLed != 0},
            {"data_valid_led", s.dataValidLed != 0}};
  // Merges the settings into the top level, under the same keys that a closed device's object
  // uses.
  json.update(settingsJson(attributesOf(s)));
  // Copied out: the record is packed, its fields unaligned.
  const int32_t beepType = s.lastBeep.beepType;
  const uint16_t pitch = s.lastBeep.pitch, onTime = s.lastBeep.onTime, offTime = s.lastBeep.offTime;
  json["last_beep"] = {{"type", beepType}, {"pitch", pitch}, {"on", onTime}, {"off", offTime}};
  json["counters"] = {{"beeps", s.beeps},
                      {"auto_beeps", s.autoBeeps},
                      {"good_read_flashes", s.goodReadFlashes},
                      {"data_valid_flashes", s.dataValidFlashes},
                      {"received", s.received},
                      {"delivered", s.delivered},
                      {"dropped", s.dropped},
                      {"refused", s.refused},
                      {"overflowed", s.overflowed},
                      {"too_long", s.tooLong},
                      {"flushed", s.flushed},
                      {"malformed", s.malformed}};
  if (s.serialState != static_cast<uint16_t>(SerialState::None))
    json["serial"] = {{"port", s.serialPort},
                      {"state", s.serialState == static_cast<uint16_t>(SerialState::Open) ? "open" : "waiting"}};
  return json;
}

}  // namespace

void printScanStatus(std::ostream& out, const std::u16string& device, const std::optional<DeviceStatus>& live,
                     bool json) {
  const std::string name = kvx::platform::utf16ToUtf8(device);
  // Loaded for an open device too, because the text form shows the stored serial settings beside
  // the live state.
  const auto serial = kvx::reader::loadSerialSettings(device);
  if (json) {
    Json object = live ? liveJson(name, *live) : Json{{"device", name}, {"open", false}};
    if (!live) {
      // Stored attributes are read only for a closed device; an open one reports those in force in
      // its engine.
      object.update(settingsJson(kvx::reader::loadAttributes(device)));
      if (serial)
        object["serial"] = {{"port", serial->port},
                            {"baud", serial->baud},
                            {"terminator", kvx::reader::terminatorName(serial->terminator)}};
    }
    // An indent of -1 keeps the object on one line. The replace handler puts a substitute
    // character where a string is not valid UTF-8; the default handler would throw instead.
    out << object.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
    return;
  }
  if (live) {
    printLive(out, name, *live, serial);
    return;
  }
  out << name << ": closed (no application has it open)\n";
  printSettings(out, kvx::reader::loadAttributes(device));
  printSerialSettings(out, serial);
}

}  // namespace kvx::tools

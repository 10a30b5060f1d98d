/*
 * Turns a command text into a list of device commands, each with a filled control request, without
 * touching a device. parseCommands cuts the text at semicolons, splits each piece into words, and
 * lets parseArguments check the words and fill in the control for the verb. A device command
 * produces no entry; it changes the name that the later commands carry. The first error drops what
 * was gathered, so the caller gets either a complete list or an error with its reason.
 */
#include "command_language.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "command_codes.h"
#include "kvx/barcode/reader_engine.h"
#include "kvx/platform/text.h"

namespace kvx::readercommand {
namespace {

namespace b = kvx::barcode;
using kvx::reader::channel::ControlAction;

constexpr uint16_t kDefaultPitch = 2500;
constexpr uint16_t kDefaultOnMs = 100;

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The words are views into the given text, so they hold only as long as that text does. Blanks at
// the ends or in a row give no empty words.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

// On is -1 and not 1, the form in which flags are kept and reported throughout the engine.
std::optional<int32_t> onOff(std::string_view word) {
  const std::string w = lower(word);
  if (w == "on") return -1;
  if (w == "off") return 0;
  return std::nullopt;
}

std::optional<int32_t> led(std::string_view word) {
  const std::string w = lower(word);
  if (w == "good-read") return b::kLedGoodRead;
  if (w == "data-valid") return b::kLedDataValid;
  return std::nullopt;
}

// The whole word must be a number in the range: "2500x" fails because parsing stops before the
// end, and "-5" because the value is unsigned. The cast loses nothing as long as the caller's
// upper limit fits 16 bits; the largest used here is 20000.
std::optional<uint16_t> number(std::string_view word, uint32_t low, uint32_t high) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size() || value < low || value > high) return std::nullopt;
  return static_cast<uint16_t>(value);
}

// Verbs without an action of their own (trigger, laser, auto-beep, auto-led) fall through to
// SetAttribute. A new verb must be added here, in isCommand and, if it sets an attribute, in
// attributeOf.
ControlAction actionOf(const std::string& verb) {
  if (verb == "beep") return ControlAction::Beep;
  if (verb == "led") return ControlAction::Led;
  if (verb == "scanner") return ControlAction::Scanner;
  if (verb == "reset") return ControlAction::ResetAttributes;
  return ControlAction::SetAttribute;
}

// The attribute a one-word on/off command sets, or 0.
int32_t attributeOf(const std::string& verb) {
  if (verb == "trigger") return b::kAttributeTriggerEnable;
  if (verb == "laser") return b::kAttributeLaserPower;
  if (verb == "auto-beep") return b::kAttributeAutoBeep;
  return 0;
}

// One command's words into its control; false when an argument is wrong.
bool parseArguments(const std::string& verb, const std::vector<std::string_view>& w,
                    kvx::reader::channel::ControlRequest* control) {
  control->action = static_cast<uint32_t>(actionOf(verb));
  if (verb == "beep") {
    if (w.size() > 4) return false;
    control->beep.beepType = 0;
    control->beep.pitch = kDefaultPitch;
    control->beep.onTime = kDefaultOnMs;
    control->beep.offTime = 0;
    // A missing word takes its default, while a wrong one gives no value and fails the command.
    // "beep 3000" yields pitch 3000, on time 100 and off time 0.
    const std::optional<uint16_t> pitch = w.size() > 1 ? number(w[1], 1, 20000) : kDefaultPitch;
    const std::optional<uint16_t> on = w.size() > 2 ? number(w[2], 0, 10000) : kDefaultOnMs;
    const std::optional<uint16_t> off = w.size() > 3 ? number(w[3], 0, 10000) : uint16_t{0};
    if (!pitch || !on || !off) return false;
    control->beep.pitch = *pitch;
    control->beep.onTime = *on;
    control->beep.offTime = *off;
    return true;
  }
  if (verb == "reset") return w.size() == 1;
  if (verb == "led" || verb == "auto-led") {
    if (w.size() != 3) return false;
    const auto which = led(w[1]);
    const auto value = onOff(w[2]);
    if (!which || !value) return false;
    if (verb == "led") {
      control->id = *which;
    } else {
      // led switches the LED itself, but auto-led sets one of two attributes, chosen by the LED's
      // name.
      control->action = static_cast<uint32_t>(ControlAction::SetAttribute);
      control->id = *which == b::kLedGoodRead ? b::kAttributeAutoGoodReadLed : b::kAttributeAutoDataValidLed;
    }
    control->value = *value;
    return true;
  }
  if (w.size() != 2) return false;
  const auto value = onOff(w[1]);
  if (!value) return false;
  control->value = *value;
  // For scanner this gives id 0, which the Scanner action does not look at; it uses the value
  // alone.
  control->id = attributeOf(verb);
  return true;
}

bool isCommand(const std::string& verb) {
  for (const char* known : {"beep", "led", "scanner", "trigger", "laser", "auto-beep", "auto-led", "reset"})
    if (verb == known) return true;
  return false;
}

}  // namespace

ParsedCommands parseCommands(std::string_view text) {
  ParsedCommands parsed;
  std::u16string device = u"default";
  size_t start = 0;
  // The bound includes the text's size because a final ';' leaves start exactly there. For
  // "reset;" the second round sees an empty piece at 6 and skips it, and start becomes 7, which
  // ends the loop.
  while (start <= text.size()) {
    const size_t end = std::min(text.find(';', start), text.size());
    const std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    const std::vector<std::string_view> w = words(piece);
    if (w.empty()) continue;
    const std::string verb = lower(w[0]);
    // The piece has at least one word by now, so a first character that is not blank is found.
    const std::string written(piece.substr(piece.find_first_not_of(" \t\r\n")));
    // Clears the commands parsed so far, so that an error late in the text leaves nothing to carry
    // out.
    auto fail = [&](uint32_t error, const char* what) {
      parsed.commands.clear();
      parsed.error = error;
      parsed.why = std::string(what) + ": " + written;
      return parsed;
    };
    if (verb == "device") {
      if (w.size() != 2) return fail(codes::kBadArgument, "device takes one name");
      // The name is not checked against the existing devices here; carryOut resolves it when the
      // command runs.
      device = kvx::platform::CodePage::ansi().decode(w[1]);
      continue;
    }
    if (!isCommand(verb)) return fail(codes::kUnknownCommand, "unknown command");
    DeviceCommand command;
    command.device = device;
    command.text = written;
    if (!parseArguments(verb, w, &command.control)) return fail(codes::kBadArgument, "bad arguments");
    parsed.commands.push_back(std::move(command));
  }
  // An empty text, or one with nothing but device commands and semicolons, counts as an error too.
  if (parsed.commands.empty()) {
    parsed.error = codes::kUnknownCommand;
    parsed.why = "no command";
  }
  return parsed;
}

}  // namespace kvx::readercommand

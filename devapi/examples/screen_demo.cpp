// kvx-screen-demo: the character screen, fed by the keyboard or by a device
// API connection.
//
//   kvx-screen-demo                        type into the field
//   kvx-screen-demo tcp 127.0.0.1 9100     messages of a TCP peer land in it
//   kvx-screen-demo label SCANNER1         labels of a reader (kvx scan)
//   kvx-screen-demo serial /dev/ttyUSB0
//
// Enter takes the field's text into the list; Send sends it back over the
// connection; Esc or Quit ends the demo.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "kvx/com/runtime.h"
#include "kvx/devapi.h"
#include "kvx/devapi/screen.h"
#include "kvx/platform/text.h"
#include "screen_demo_layout.h"

using namespace kvx::devapi::screen;
using kvx::platform::HWND;

namespace {

// The control that has the focus. Each pass of main's loop runs just this one, and next gives the
// order in which Tab visits them.
enum class Place { Field, Send, Quit, List };

struct Options {
  std::string kind;
  std::string address;
  std::string third;  // the TCP port, or the IrDA service
  std::string eom = "crlf";
};

std::u16string u16(const std::string& text) { return kvx::platform::utf8ToUtf16(text); }

// Opens the connection the options name; 0 for the keyboard alone.
bool openConnection(const Options& options, uint32_t* id) {
  static const std::map<std::string, uint32_t> kOrigins{
      {"tcp", kvx::devapi::kOriginTcpip}, {"serial", kvx::devapi::kOriginSerial},
      {"irda", kvx::devapi::kOriginIrda}, {"label", kvx::devapi::kOriginLabel}};
  *id = 0;
  // Success with id 0, which main takes to mean that there is nothing to send on.
  if (options.kind.empty()) return true;
  const auto origin = kOrigins.find(options.kind);
  if (origin == kOrigins.end()) {
    std::fprintf(stderr, "kvx-screen-demo: unknown connection kind %s (tcp, serial, irda, label)\n",
                 options.kind.c_str());
    return false;
  }
  // Label connections drive the reader engine, an in-process COM server, so COM is initialised on
  // this thread before the open.
  if (origin->second == kvx::devapi::kOriginLabel) (void)kvx::com::CoInitializeEx(nullptr, 0);
  const std::u16string address = u16(options.address);
  // The third argument is a service name for irda and a port for tcp. The other kinds pass a null
  // service and port 0.
  const std::u16string service = u16(options.kind == "irda" ? options.third : "");
  const int port = options.kind == "tcp" ? std::atoi(options.third.c_str()) : 0;
  const uint32_t opened = KVXOpenConnectionEx(origin->second, address.c_str(), port,
                                              service.empty() ? nullptr : service.c_str(), id);
  if (opened != kvx::status::devapi::kSuccess) {
    std::fprintf(stderr, "kvx-screen-demo: can't open %s %s: 0x%08X\n", options.kind.c_str(),
                 options.address.c_str(), opened);
    return false;
  }
  // Each pair is the number of end characters and the first of them. Only crlf has a second,
  // filled in at the call: it passes 2, 13 and \n.
  static const std::map<std::string, std::pair<int32_t, char16_t>> kEoms{
      {"none", {0, 0}}, {"cr", {1, 13}}, {"lf", {1, 10}}, {"crlf", {2, 13}}};
  // An unknown --eom name falls back to crlf instead of being refused.
  const auto eom = kEoms.count(options.eom) ? kEoms.at(options.eom) : kEoms.at("crlf");
  (void)KVXSetEOMEx(eom.first, eom.second, eom.first == 2 ? u'\n' : u'\0', *id);
  return true;
}

// The place must be in kOrder, since the search has no other end.
Place next(Place place, bool backwards) {
  static const std::vector<Place> kOrder{Place::Field, Place::Send, Place::Quit, Place::List};
  size_t at = 0;
  while (kOrder[at] != place) ++at;
  // Going back adds size - 1 rather than subtracting 1, which keeps the unsigned index from
  // wrapping below zero: from Field, (0 + 3) % 4 = 3, which is List.
  return kOrder[(at + (backwards ? kOrder.size() - 1 : 1)) % kOrder.size()];
}

// The field, button and list calls take no position, so the cursor must be set right before each
// of them.
void at(HWND screen, kvx::demo::Cell cell) { (void)KVXSetCursorXY(screen, cell.column, cell.row); }

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The character screen, fed by the keyboard or a device API connection"};
  Options options;
  app.add_option("kind", options.kind, "connection kind: tcp, serial, irda or label (none: keyboard only)");
  app.add_option("address", options.address, "the IPv4 address, port, reader or connection name");
  app.add_option("port", options.third, "the TCP port (tcp) or the service name (irda)");
  app.add_option("--eom", options.eom, "end of message: crlf, cr, lf or none")->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  uint32_t connection = 0;
  if (!openConnection(options, &connection)) return 1;
  static int instance = 1;
  HWND screen = KVXCreateScreenEx(&instance, nullptr, 0);
  if (screen == nullptr) {
    std::fprintf(stderr, "kvx-screen-demo: no screen (is there a display?)\n");
    return 1;
  }
  const std::u16string source =
      options.kind.empty() ? u"keyboard" : u16(options.kind + " " + options.address +
                                                (options.third.empty() ? "" : " " + options.third));
  kvx::demo::drawDemoScreen(screen, source);

  // Newest first, as entries are inserted at the front.
  std::vector<std::u16string> history;
  // What Send transmits: the text last entered, received or picked from the list.
  std::u16string last;
  // One unit more than the longest input, for the terminator that the assignment to last relies
  // on.
  char16_t buffer[kvx::demo::kInputMaxLength + 1] = {};
  Place place = Place::Field;
  bool clearNext = false;
  // Each pass runs one control until a key ends it. The switch handles what is special to that
  // control; the tests after it handle the keys that all places share.
  for (bool running = true; running;) {
    uint32_t key = 0;
    switch (place) {
      case Place::Field: {
        at(screen, kvx::demo::kInputField);
        uint32_t from = 0;
        // The shared tests after the switch depend on Tab, Escape and the function keys ending
        // this call. kFlagDataEnds does the same for a message from the connection, reported as
        // kKeyData.
        const uint32_t flags = kFlagEnterEnds | kFlagDataEnds | kFlagEscapeEnds | kFlagTabEnds |
                               kFlagFunctionKeysEnd | (clearNext ? uint32_t{kFlagClearField} : 0u);
        key = KVXReceiveFieldEx(screen, connection, kNoTimeout, 0, flags,
                                fieldSizes(kvx::demo::kInputMaxLength, kvx::demo::kInputWidth), &from, buffer);
        // Reset whatever key came back, so one Enter asks for clearing only once.
        clearNext = false;
        if (key == kKeyEnter || key == kKeyData) {
          last = buffer;
          history.insert(history.begin(), last);
          kvx::demo::showHistory(screen, history);
          kvx::demo::showStatus(screen, key == kKeyData ? u"From connection " + u16(std::to_string(from)) + u": " + last
                                                        : u"Entered: " + last);
          // Typed text asks for an empty field next time; a message from the connection does not.
          clearNext = key == kKeyEnter;
        }
        break;
      }
      case Place::Send:
        at(screen, kvx::demo::kSendButton);
        key = KVXButton(screen, u"Send", kFlagTabEnds | kFlagEscapeEnds | kFlagFunctionKeysEnd);
        if (key == kKeySelect) {
          // The 0 used without a connection is never taken for success, because the status line
          // tests the connection first.
          const uint32_t sent = connection == 0 ? 0 : KVXTransmitBufferEx(connection, last.c_str(),
                                                                           static_cast<uint32_t>(last.size()), 0);
          kvx::demo::showStatus(screen, connection == 0 ? u"No connection to send on."
                                        : sent == kvx::status::devapi::kSuccess ? u"Sent: " + last
                                                                                : u"Send failed.");
        }
        break;
      case Place::Quit:
        at(screen, kvx::demo::kQuitButton);
        key = KVXButton(screen, u"Quit", kFlagTabEnds | kFlagEscapeEnds | kFlagFunctionKeysEnd);
        running = key != kKeySelect;
        break;
      case Place::List: {
        const std::vector<std::u16string> lines = kvx::demo::historyLines(history);
        // These pointers lead into the strings of lines, which must stay alive and unchanged while
        // the list runs. A null pointer ends the array.
        std::vector<const char16_t*> items;
        for (const auto& line : lines) items.push_back(line.c_str());
        items.push_back(nullptr);
        int32_t selection = -1;
        at(screen, kvx::demo::kHistoryList);
        key = KVXListBox(screen, items.data(), kFlagTabEnds | kFlagEscapeEnds | kFlagFunctionKeysEnd,
                         kvx::demo::kHistoryRows, &selection);
        if (key == kKeySelect && selection >= 0 && !history.empty()) {
          // The selection indexes history directly, so historyLines has to keep one line per entry
          // in the same order. The test above keeps an empty history from being indexed.
          last = history[static_cast<size_t>(selection)];
          kvx::demo::showStatus(screen, u"Picked: " + last);
        }
        break;
      }
    }
    // A lost screen ends the demo just as Escape does, since the next pass would need the screen
    // again.
    if (key == kKeyEscape || key == kNoScreen) running = false;
    if (key == kKeyTab || key == kKeyShiftTab) place = next(place, key == kKeyShiftTab);
    // Works from every place. It leaves last alone, so Send can still transmit a text that is gone
    // from the list.
    if (key == kKeyF1) {
      history.clear();
      kvx::demo::showHistory(screen, history);
      kvx::demo::showStatus(screen, u"List cleared.");
    }
  }
  (void)KVXDestroyScreen(screen);
  // Takes no id, so the keyboard-only run comes through here as well.
  KVXCloseAllConnections();
  return 0;
}

// kvx wedge: the virtual wedge settings of the reader devices, read and set
// through the device API's wedge functions, as an application would
// (docs/kvx-wedge.md).
//
//   kvx wedge show [DEVICE]
//   kvx wedge set DEVICE [--enable|--disable] [--preamble T] [--postamble T]
//                        [--grid T] [--codepage N]
//   kvx wedge community set TEXT
#include <iomanip>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "kvx/devapi.h"
#include "kvx/devapi/wedge_community.h"
#include "kvx/platform/registry_key.h"
#include "kvx/platform/text.h"
#include "kvx/status_index.h"
#include "number_argument.h"

namespace kvx::tools {

namespace {

namespace p = kvx::platform;
namespace dst = kvx::status::devapi;

// Shows and changes the wedge settings of reader devices and stores the community the wedge
// functions write with. addWedgeCommand ties each subcommand to show, set or setCommunity, and the
// parsed options reach them through shared storage. show and set go through the device API by
// device name, and check turns a failing result into a CommandError that ends the command.
// setCommunity works on the registry instead: it writes the scrambled community for the wedge
// functions, then adds the plain text to the list the agent accepts, so that both sides agree.
constexpr char16_t kDevicesPath[] = u"Software\\Velmora\\ADCDevices";
constexpr char16_t kSnmpPath[] = u"Software\\Velmora\\SNMP";
constexpr char16_t kWriteCommunitiesValue[] = u"WriteCommunity";

std::u16string wide(const std::string& text) { return p::utf8ToUtf16(text); }

// Returns on success and otherwise throws, so callers can chain requests without testing results.
// The message is built as what, code description and, if the code has one, its text; result 100
// also gets a hint about the agent.
void check(uint32_t result, const std::string& what) {
  if (result == dst::kSuccess) return;
  const std::string_view text = status_index::textOf(result);
  std::string why = status_index::describe(result) + (text.empty() ? "" : ": " + std::string(text));
  if (result == 100) why += " (no answer from the device's agent: is it running? kvx device status)";
  throw CommandError("wedge: " + what + ": " + why);
}

// Control characters as \r, \n, \t or \xNN, so a preamble shows what it is.
std::string shown(const std::u16string& text) {
  // Quotes and backslashes are escaped too, so a real carriage return shows as \r while a typed
  // backslash followed by r shows as \\r.
  std::string out = "\"";
  for (char16_t c : text) {
    if (c == u'\r') out += "\\r";
    else if (c == u'\n') out += "\\n";
    else if (c == u'\t') out += "\\t";
    else if (c == u'"' || c == u'\\') out += std::string("\\") + static_cast<char>(c);
    else if (c < 0x20 || c == 0x7F) {
      // Four characters and the terminator are needed: 0x1B becomes \x1B.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(c));
      out += hex;
    } else {
      out += p::utf16ToUtf8(std::u16string(1, c));
    }
  }
  return out + "\"";
}

std::vector<std::string> readerDevices() {
  p::RegistryKey devices;
  // A missing key is an error, but a key without subkeys gives an empty list, and show then prints
  // just the heading.
  if (p::RegistryKey::open(p::HKEY_LOCAL_MACHINE, kDevicesPath, &devices) != 0)
    throw CommandError("wedge: there are no reader devices (HKLM\\Software\\Velmora\\ADCDevices is missing)");
  std::vector<std::string> names;
  for (uint32_t index = 0;; ++index) {
    char16_t name[256];
    // Set anew in each round, because the call takes the buffer's capacity here and leaves the
    // name's length in it.
    uint32_t length = 256;
    // Any nonzero result ends the list, not just the end of the subkeys.
    if (p::regEnumKey(devices.get(), index, name, &length) != 0) break;
    names.push_back(p::utf16ToUtf8(std::u16string_view(name, length)));
  }
  return names;
}

void show(const std::string& only) {
  // Read even when one device is named, so a missing devices key is reported first. The named
  // device is not looked up in the list, which lets default through to the API.
  const std::vector<std::string> all = readerDevices();
  std::vector<std::string> devices;
  if (only.empty()) devices = all;
  else devices.push_back(only);
  // std::left stays in force for the rows below, while setw holds for one field and is repeated
  // there.
  std::cout << std::left << std::setw(16) << "DEVICE" << std::setw(9) << "WEDGE" << std::setw(10) << "CODEPAGE"
            << std::setw(16) << "PREAMBLE" << std::setw(16) << "POSTAMBLE" << "GRID\n";
  for (const std::string& device : devices) {
    const std::u16string name = wide(device);
    uint8_t enabled = 0;
    uint32_t codePage = 0;
    char16_t preamble[256], postamble[256], grid[256];
    // All five settings are read before the row is printed, so a failure leaves no half row; it
    // ends the command, and later devices are not shown.
    check(KVXWedgeIsEnabled(name.c_str(), &enabled), device);
    check(KVXWedgeGetCodePage(name.c_str(), &codePage), device);
    check(KVXWedgeGetPreamble(name.c_str(), preamble), device);
    check(KVXWedgeGetPostamble(name.c_str(), postamble), device);
    check(KVXWedgeGetDataGrid(name.c_str(), grid), device);
    std::cout << std::setw(16) << device << std::setw(9) << (enabled ? "enabled" : "disabled") << std::setw(10)
              << codePage << std::setw(16) << shown(preamble) << std::setw(16) << shown(postamble) << shown(grid)
              << "\n";
  }
}

// The optional members tell an option that was not given from one given as empty text: an empty
// --preamble is still sent as a request. codePage stays text until set parses it.
struct SetOptions {
  std::string device;
  bool enable = false;
  bool disable = false;
  std::optional<std::string> preamble, postamble, grid, codePage;
};

void set(const SetOptions& o) {
  if (!o.enable && !o.disable && !o.preamble && !o.postamble && !o.grid && !o.codePage)
    throw CommandError("wedge: set: nothing to set (give --enable, --disable, --preamble, --postamble, --grid or --codepage)");
  const std::u16string name = wide(o.device);
  // Every argument is checked before the first request.
  const std::optional<uint32_t> codePage =
      o.codePage ? std::optional<uint32_t>(numberArgument<uint32_t>(*o.codePage, "--codepage")) : std::nullopt;
  // The requests go out one at a time in this order. The first failure throws, so settings already
  // made stay and the later ones are not sent.
  if (o.enable) check(KVXWedgeEnable(name.c_str()), o.device + ": --enable");
  if (o.disable) check(KVXWedgeDisable(name.c_str()), o.device + ": --disable");
  // The temporary string from wide lives until the whole expression ends, so its pointer is valid
  // during the call.
  if (o.preamble) check(KVXWedgeSetPreamble(name.c_str(), wide(*o.preamble).c_str()), o.device + ": --preamble");
  if (o.postamble) check(KVXWedgeSetPostamble(name.c_str(), wide(*o.postamble).c_str()), o.device + ": --postamble");
  if (o.grid) check(KVXWedgeSetDataGrid(name.c_str(), wide(*o.grid).c_str()), o.device + ": --grid");
  if (codePage) check(KVXWedgeSetCodePage(name.c_str(), *codePage), o.device + ": --codepage");
}

// The agent's write communities (a multi-string), with text added.
void addAgentWriteCommunity(p::HKEY snmp, const std::string& text) {
  std::vector<std::u16string> communities;
  uint32_t type = 0, size = 0;
  // The first query passes no buffer and just asks for type and size in bytes. A value that is
  // absent or of another type leads to the agent's defaults below.
  if (p::regQueryValue(snmp, kWriteCommunitiesValue, &type, nullptr, &size) == 0 &&
      (type == p::REG_SZ || type == p::REG_MULTI_SZ)) {
    // Sizes are in bytes and characters take two: 12 bytes give 6 characters, plus one spare zero.
    std::u16string data(size / 2 + 1, u'\0');
    if (p::regQueryValue(snmp, kWriteCommunitiesValue, &type, data.data(), &size) == 0) {
      data.resize(size / 2);
      // Splits at the zeros and skips empty pieces. For a, 0, b, c, 0, 0 the starts are 0, 2 and
      // 5: a and bc are kept, and the empty piece at 5 is dropped.
      for (size_t start = 0; start < data.size();) {
        size_t end = data.find(u'\0', start);
        if (end == std::u16string::npos) end = data.size();
        if (end > start) communities.push_back(data.substr(start, end - start));
        // A REG_SZ value holds one string, so whatever follows its first zero is ignored.
        if (type == p::REG_SZ) break;
        start = end + 1;
      }
    }
  } else {
    // They are written out with the new text, because the value created below takes the place of
    // the defaults.
    communities = {u"private", u"mnbvcxz"};  // what the agent takes without the setting
  }
  const std::u16string added = wide(text);
  // The comparison is exact, including letter case. A text already in the list leaves the registry
  // as it is, even if it is there as a default.
  for (const std::u16string& c : communities)
    if (c == added) return;
  communities.push_back(added);
  std::u16string data;
  // Each entry ends with a zero and one more zero closes the list: a, bc and new take 10
  // characters, stored as 20 bytes. A former REG_SZ value becomes REG_MULTI_SZ here.
  for (const std::u16string& c : communities) data += c + u'\0';
  data += u'\0';
  if (p::regSetValue(snmp, kWriteCommunitiesValue, p::REG_MULTI_SZ, data.data(),
                     static_cast<uint32_t>(data.size() * 2)) != 0)
    throw CommandError("wedge: community: the agent's WriteCommunity can't be written");
}

void setCommunity(const std::string& text) {
  const std::string ansi = p::CodePage::ansi().encode(wide(text));
  // The limit counts bytes in the ANSI code page, so a character that takes two bytes there counts
  // twice.
  if (ansi.size() > 255) throw CommandError("wedge: community: at most 255 bytes");
  // Both keys are opened before either is written, so a key that can't be opened leaves both
  // settings unchanged.
  p::RegistryKey security, snmp;
  if (p::RegistryKey::open(p::HKEY_LOCAL_MACHINE, kvx::devapi::kSecurityPath, &security, true) != 0 ||
      p::RegistryKey::open(p::HKEY_LOCAL_MACHINE, kSnmpPath, &snmp, true) != 0)
    throw CommandError("wedge: community: the SNMP settings can't be opened");
  const std::vector<uint8_t> value = kvx::devapi::scrambleCommunity(ansi);
  if (p::regSetValue(security.get(), kvx::devapi::kWriteCommunityValue, p::REG_BINARY, value.data(),
                     static_cast<uint32_t>(value.size())) != 0)
    throw CommandError("wedge: community: WRITECOMMUNITYNAME can't be written");
  // An empty text is stored for the wedge functions but not added to the agent's list, where an
  // empty entry would read as the end of the multi-string.
  if (!ansi.empty()) addAgentWriteCommunity(snmp.get(), text);
  std::cout << "write community set; the agent takes it after: kvx device restart\n";
}

}  // namespace

void addWedgeCommand(CLI::App& app) {
  auto* wedge = app.add_subcommand("wedge", "the virtual wedge of each reader device, through the device's agent");
  wedge->require_subcommand(1);

  // The parser fills this string after addWedgeCommand has returned, so the callback's shared_ptr
  // keeps it alive. It stays empty when DEVICE is left out, which show takes as every device.
  auto device = std::make_shared<std::string>();
  auto* showCommand = wedge->add_subcommand("show", "every reader device's wedge settings (or one device's)");
  showCommand->add_option("DEVICE", *device, "a reader device, or default");
  showCommand->callback([device] { show(*device); });

  auto options = std::make_shared<SetOptions>();
  auto* setCommand = wedge->add_subcommand("set", "change a reader device's wedge settings");
  setCommand->add_option("DEVICE", options->device, "a reader device, or default")->required();
  auto* enable = setCommand->add_flag("--enable", options->enable, "turn the wedge on");
  // Giving both flags is refused while parsing, so set does not get enable and disable together.
  setCommand->add_flag("--disable", options->disable, "turn the wedge off")->excludes(enable);
  setCommand->add_option("--preamble", options->preamble, "text sent before each label (at most 127 bytes)");
  setCommand->add_option("--postamble", options->postamble, "text sent after each label (at most 127 bytes)");
  setCommand->add_option("--grid", options->grid, "the data grid (at most 127 bytes)");
  setCommand->add_option("--codepage", options->codePage, "the code page of the wedge's keystrokes");
  setCommand->callback([options] { set(*options); });

  auto community = std::make_shared<std::string>();
  auto* communityCommand = wedge->add_subcommand("community", "the write community of the wedge functions");
  communityCommand->require_subcommand(1);
  auto* communitySet = communityCommand->add_subcommand(
      "set", "store TEXT scrambled as the wedge functions' write community and let the agent take writes from it");
  communitySet->add_option("TEXT", *community, "the community")->required();
  communitySet->callback([community] { setCommunity(*community); });
}

}  // namespace kvx::tools

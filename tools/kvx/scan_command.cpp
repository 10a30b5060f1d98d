// kvx scan: labels for the reader engine of an application, from the
// console.
//
//   kvx scan DEVICE TEXT [--symbology NAME] [--data-type NAME]
//                                   a trigger pull that reads TEXT
//   kvx scan DEVICE --image FILE... every bar code in the pictures
//   kvx scan --status [DEVICE] [-o json]
//   kvx scan --symbologies          the names --symbology takes
//
// The labels go to the engine that has DEVICE open, in whichever process,
// through the device's inbox mailbox; the engine answers what became of
// each. Exit codes beyond the console's own (0 done, 1 failed, 2 usage, 4
// no answer in time):
//   5  no application has the device open
//   6  the reader refused the label: scanner off, trigger disabled, or the
//      symbology left out of the device's grid
//   7  an image holds no bar code
// When several labels fare differently, the highest code wins.
#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "image_labels.h"
#include "kvx/platform/text.h"
#include "kvx/reader/device_channel.h"
#include "kvx/reader/reader_devices.h"
#include "kvx/reader/symbologies.h"
#include "scan_status.h"

namespace kvx::tools {

namespace {

namespace r = kvx::reader;
using r::channel::Outcome;

// The numeric order of these codes matters, because a run over several labels or devices keeps the
// largest one with std::max. Renumbering a code changes which result wins.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitTimedOut = 4;
constexpr int kExitNotOpen = 5;
constexpr int kExitRefused = 6;
constexpr int kExitNoBarCode = 7;

// The option parser writes straight into these fields, except textGiven, which the callback fills
// in after parsing.
struct ScanOptions {
  std::string device;
  std::string text;
  // Tells an explicit empty TEXT from a missing one: `kvx scan DEVICE ""` gets as far as scanText
  // and is refused there as empty, while leaving TEXT out is reported as a missing argument.
  bool textGiven = false;
  std::vector<std::string> images;
  std::string symbology;
  std::string dataType;
  bool status = false;
  bool listSymbologies = false;
  std::string output;
  uint32_t timeoutMs = 3000;
};

// Prints the reason itself and throws an exception that carries only the exit code. Because it
// never returns, callers need no return or break after it.
[[noreturn]] void fail(int exitCode, const std::string& why) {
  std::cerr << "kvx: scan: " << why << "\n";
  throw CLI::RuntimeError(exitCode);
}

// Builds the hint put in brackets after a "no reader device" message. Two devices A and B give
// "devices: A, B"; with none, the hint names the registry key to look at.
std::string knownDevices() {
  std::string names;
  for (const std::u16string& device : r::listDevices())
    names += (names.empty() ? "" : ", ") + kvx::platform::utf16ToUtf8(device);
  return names.empty() ? "the instance has none; see HKLM\\Software\\Velmora\\ADCDevices" : "devices: " + names;
}

// Either returns a connected channel or ends the command through fail, so callers have no error to
// check. DEVICE is typed as UTF-8 and looked up as UTF-16.
r::DeviceChannel connect(const std::string& device) {
  r::DeviceChannel::ConnectError error{};
  std::string words;
  r::DeviceChannel channel = r::DeviceChannel::connect(kvx::platform::utf8ToUtf16(device), &error, &words);
  switch (error) {
    case r::DeviceChannel::ConnectError::None: return channel;
    case r::DeviceChannel::ConnectError::UnknownDevice: fail(kExitFailed, "no reader device " + device + " (" + knownDevices() + ")");
    case r::DeviceChannel::ConnectError::NotOpen: fail(kExitNotOpen, device + ": no application has the device open");
    case r::DeviceChannel::ConnectError::Failed: fail(kExitFailed, device + ": " + words);
  }
  // Reached only when the error holds a value that none of the cases names.
  fail(kExitFailed, device + ": cannot reach the device");
}

// Only the three refusals that a setting of the device explains earn code 6. An outcome not named
// here counts as a plain failure, code 1.
int exitCodeOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::Accepted: return 0;
    case Outcome::ScannerOff:
    case Outcome::TriggerOff:
    case Outcome::SymbologyDisabled: return kExitRefused;
    default: return kExitFailed;
  }
}

// Sends one label and says what became of it; returns the exit code it
// earns.
int deliver(r::DeviceChannel& channel, const r::channel::LabelFields& label, const std::string& shown,
            uint32_t timeoutMs) {
  const std::string device = kvx::platform::utf16ToUtf8(channel.device());
  // `shown` serves the messages only; what the engine receives is the bytes inside `label`.
  const std::string what = r::symbologyName(label.symbology) + " \"" + shown + "\"";
  const r::SendResult result = channel.send(label, timeoutMs);
  switch (result.delivery) {
    case r::Delivery::Answered:
      // An accepted label is reported on standard output, and every other result on standard
      // error.
      if (result.outcome == Outcome::Accepted) {
        std::cout << device << ": " << what << ": accepted\n";
        return 0;
      }
      std::cerr << "kvx: scan: " << device << ": " << what << ": " << r::channel::outcomeText(result.outcome) << "\n";
      return exitCodeOf(result.outcome);
    // The channel was connected earlier, so this means the device was closed between connecting
    // and sending.
    case r::Delivery::NotOpen:
      std::cerr << "kvx: scan: " << device << ": the application closed the device\n";
      return kExitNotOpen;
    case r::Delivery::TimedOut:
      std::cerr << "kvx: scan: " << device << ": " << what << ": the engine did not answer within " << timeoutMs
                << " ms\n";
      return kExitTimedOut;
    case r::Delivery::Failed:
      std::cerr << "kvx: scan: " << device << ": " << result.error << "\n";
      return kExitFailed;
  }
  return kExitFailed;
}

// Every check on TEXT and its options runs before connect, so a bad argument is reported as such
// even when the device is closed or does not exist.
void scanText(const ScanOptions& o) {
  if (o.text.empty()) fail(kExitUsage, "TEXT is empty: a label has at least one character");
  uint32_t symbology = r::symbology::kCode128;
  if (!o.symbology.empty()) {
    const r::SymbologyInfo* info = r::findSymbologyByName(o.symbology);
    if (!info) fail(kExitUsage, "unknown symbology \"" + o.symbology + "\" (kvx scan --symbologies lists them)");
    symbology = info->code;
  }
  // The label travels in the device's ANSI code page, not in UTF-8. Decoding the encoded bytes
  // again and comparing them with the input finds any character the page lacks, since such a
  // character cannot come back unchanged. Without this step a label could arrive with altered
  // characters and still be accepted.
  const std::u16string wide = kvx::platform::utf8ToUtf16(o.text);
  const auto& page = kvx::platform::CodePage::ansi();
  const std::string bytes = page.encode(wide);
  if (page.decode(bytes) != wide)
    fail(kExitUsage, "TEXT holds characters that the device's code page " + std::to_string(page.number()) +
                         " cannot carry");
  // The limit counts encoded bytes, so a code page that spends two bytes on some characters fits
  // fewer of them. A label of exactly kMaxLabelBytes passes.
  if (bytes.size() > r::channel::kMaxLabelBytes)
    fail(kExitFailed, "the label is longer than " + std::to_string(r::channel::kMaxLabelBytes) + " bytes");
  // The guess looks at the encoded bytes and stands only when --data-type is not given.
  uint32_t dataType = r::guessDataType(bytes);
  if (!o.dataType.empty()) {
    const auto named = r::findDataTypeByName(o.dataType);
    if (!named) fail(kExitUsage, "unknown data type \"" + o.dataType + "\" (text, binary, GS1, ISO 15434)");
    dataType = *named;
  }
  r::DeviceChannel channel = connect(o.device);
  const int code = deliver(channel, {symbology, dataType, r::channel::Source::Text, bytes}, o.text, o.timeoutMs);
  // deliver has already printed the reason, so the exception adds nothing but the code.
  if (code != 0) throw CLI::RuntimeError(code);
}

// All pictures share one connection. A bad picture or a refused label does not stop the rest; it
// only raises the final exit code.
void scanImages(const ScanOptions& o) {
  if (!o.symbology.empty() || !o.dataType.empty())
    fail(kExitUsage, "--symbology and --data-type go with TEXT: an image says what its bar codes are");
  r::DeviceChannel channel = connect(o.device);
  // Holds the highest code so far. A timeout (4) followed by an unreadable file (1) stays 4; a
  // refused label (6) followed by a picture without bar codes (7) ends as 7.
  int worst = 0;
  for (const std::string& file : o.images) {
    const r::ImageScan scan = r::scanImageFile(file);
    if (!scan.loaded) {
      std::cerr << "kvx: scan: " << file << ": " << scan.error << "\n";
      worst = std::max(worst, kExitFailed);
      continue;
    }
    // Tested after `loaded`, so a file that cannot be read earns code 1 and only a readable
    // picture without bar codes earns 7.
    if (scan.labels.empty()) {
      std::cerr << "kvx: scan: " << file << ": no bar code found in the image\n";
      worst = std::max(worst, kExitNoBarCode);
      continue;
    }
    for (const r::ImageLabel& label : scan.labels) {
      std::cout << file << ": ";
      worst = std::max(worst, deliver(channel, {label.symbology, label.dataType, r::channel::Source::Image, label.bytes},
                                      label.text, o.timeoutMs));
    }
  }
  if (worst != 0) throw CLI::RuntimeError(worst);
}

// A closed device is a normal answer here, not an error: its stored settings are printed and the
// exit code stays 0. Only a failed or unanswered query raises the code, and the remaining devices
// are still shown.
void showStatus(const ScanOptions& o) {
  const bool json = o.output == "json";
  std::vector<std::u16string> devices;
  if (o.device.empty()) {
    devices = r::listDevices();
    // Having no devices at all is a failure rather than an empty listing.
    if (devices.empty()) fail(kExitFailed, "no reader devices (" + knownDevices() + ")");
  } else {
    const auto device = r::resolveDevice(kvx::platform::utf8ToUtf16(o.device));
    if (!device) fail(kExitFailed, "no reader device " + o.device + " (" + knownDevices() + ")");
    devices.push_back(*device);
  }
  int worst = 0;
  for (const std::u16string& device : devices) {
    // Declared inside the loop so that one device's error cannot carry over to the next.
    r::DeviceChannel::ConnectError error{};
    std::string words;
    r::DeviceChannel channel = r::DeviceChannel::connect(device, &error, &words);
    // Stays empty when connect finds the device not open, and also when the application closes it
    // before the status query is answered. Both cases are then printed as closed.
    std::optional<r::channel::DeviceStatus> live;
    if (error == r::DeviceChannel::ConnectError::None) {
      const r::StatusResult status = channel.status(o.timeoutMs);
      if (status.delivery == r::Delivery::Answered) {
        live = status.status;
      } else if (status.delivery == r::Delivery::TimedOut) {
        std::cerr << "kvx: scan: " << kvx::platform::utf16ToUtf8(device) << ": the engine did not answer within "
                  << o.timeoutMs << " ms\n";
        worst = std::max(worst, kExitTimedOut);
        // Nothing is printed for this device: its state is unknown, and going on with an empty
        // `live` would report it as closed.
        continue;
      } else if (status.delivery == r::Delivery::Failed) {
        std::cerr << "kvx: scan: " << kvx::platform::utf16ToUtf8(device) << ": " << status.error << "\n";
        worst = std::max(worst, kExitFailed);
        continue;
      }
    } else if (error == r::DeviceChannel::ConnectError::Failed) {
      std::cerr << "kvx: scan: " << kvx::platform::utf16ToUtf8(device) << ": " << words << "\n";
      worst = std::max(worst, kExitFailed);
      continue;
    }
    printScanStatus(std::cout, device, live, json);
  }
  if (worst != 0) throw CLI::RuntimeError(worst);
}

void listSymbologies() {
  std::cout << "code  name                  grid bit  also\n";
  for (const r::SymbologyInfo& info : r::symbologies()) {
    char line[128];
    // The widths match the heading above: the code right-aligned in 4 places, the name padded to
    // 20, the grid bit as at least five hex digits. snprintf cuts a row that would exceed the
    // buffer instead of writing past it.
    std::snprintf(line, sizeof line, "%4u  %-20s  0x%05X   %s\n", info.code, info.name, info.gridBit, info.aliases);
    std::cout << line;
  }
}

// Picks the mode and refuses mixed ones. The order matters: --symbologies and --status are settled
// first because they work without a DEVICE, and the checks below them assume that a label is to be
// sent.
void run(const ScanOptions& o) {
  if (o.listSymbologies) {
    if (o.status || !o.device.empty()) fail(kExitUsage, "--symbologies takes nothing else");
    listSymbologies();
    return;
  }
  if (!o.output.empty() && o.output != "json") fail(kExitUsage, "-o takes json");
  if (o.status) {
    if (o.textGiven || !o.images.empty()) fail(kExitUsage, "--status takes at most a DEVICE");
    showStatus(o);
    return;
  }
  // Status has returned by now, so any -o still set was given with a mode that has no JSON form.
  if (!o.output.empty()) fail(kExitUsage, "-o goes with --status");
  if (o.device.empty()) fail(kExitUsage, "DEVICE is required (or --status, --symbologies)");
  if (!o.images.empty() && o.textGiven) fail(kExitUsage, "give TEXT or --image, not both");
  if (!o.images.empty()) {
    scanImages(o);
  } else if (o.textGiven) {
    scanText(o);
  } else {
    fail(kExitUsage, "give TEXT or --image FILE...");
  }
}

}  // namespace

// The parser keeps references to the option fields and fills them after this function has
// returned. The callback's copy of the shared pointer keeps them alive until then.
void addScanCommand(CLI::App& app) {
  auto options = std::make_shared<ScanOptions>();
  CLI::App* scan = app.add_subcommand("scan", "labels for the reader engine of an application (docs/kvx-scan.md)");
  scan->add_option("DEVICE", options->device, "reader device (a subkey of HKLM\\Software\\Velmora\\ADCDevices, or default)");
  CLI::Option* text = scan->add_option("TEXT", options->text, "the label a trigger pull reads");
  // Takes one or more files, so words that follow --image count as pictures, not as TEXT.
  scan->add_option("--image", options->images, "PNG, JPEG or PBM pictures whose bar codes are read")->expected(1, -1);
  scan->add_option("--symbology", options->symbology, "symbology of TEXT (default Code 128)");
  scan->add_option("--data-type", options->dataType, "data type of TEXT: text, binary, GS1, ISO 15434 (default: from the bytes)");
  scan->add_option("--timeout", options->timeoutMs, "how long to wait for the engine's answer, ms (default 3000)");
  scan->add_flag("--status", options->status, "the state of DEVICE (or of every device)");
  scan->add_option("-o,--output", options->output, "json: --status as one JSON object per device");
  scan->add_flag("--symbologies", options->listSymbologies, "list the symbologies and their codes");
  // The count is known only once parsing is done, which is why it is read here and not at
  // registration.
  scan->callback([options, text] {
    options->textGiven = text->count() > 0;
    run(*options);
  });
}

}  // namespace kvx::tools

// kvx props: the property pages of a COM object, in a property frame.
//
//   kvx props PROGID [--caption TEXT] [--screenshot FILE]
//
// Creates the object registered under PROGID (or a CLSID in braces) in the
// device instance and shows the pages it names in a frame with OK, Cancel
// and Apply; the command ends when the frame is closed. What the pages
// apply goes to this one object, which ends with the command: the frame is
// for trying settings out and for looking at a server's pages.
// --screenshot saves a picture of the frame to FILE (PNG) and closes it
// without applying anything, for documentation and checks without a
// person. Exit codes: 0 the frame was shown, 1 the object or its pages
// could not be created; usage errors as for every kvx command.
#include <QApplication>
#include <QTimer>
#include <memory>
#include <string>

#include "commands.h"
#include "kvx/com/com_ptr.h"
#include "kvx/com/runtime.h"
#include "kvx/platform/text.h"
#include "kvx/ui/property_frame.h"

namespace kvx::tools {

namespace {

struct PropsOptions {
  std::string progId;
  std::string caption;
  std::string screenshot;
};

std::string codeText(com::HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// Balances CoInitializeEx for the command's thread.
class Apartment {
public:
  Apartment() : hr_(com::CoInitializeEx(nullptr, com::COINIT_APARTMENTTHREADED)) {}
  ~Apartment() {
    if (com::SUCCEEDED(hr_)) com::CoUninitialize();
  }

private:
  com::HRESULT hr_;
};

void runProps(const PropsOptions& options) {
  Apartment apartment;
  const std::u16string progId = platform::utf8ToUtf16(options.progId);
  com::CLSID clsid{};
  com::HRESULT hr = progId.starts_with(u"{") ? com::CLSIDFromString(progId.c_str(), &clsid)
                                            : com::CLSIDFromProgID(progId.c_str(), &clsid);
  if (com::FAILED(hr)) throw CommandError("props: " + options.progId + ": no such class is registered (" + codeText(hr) + ")");
  com::ComPtr<com::IUnknown> object;
  hr = com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, com::IUnknown::iid, object.putVoid());
  if (com::FAILED(hr)) throw CommandError("props: " + options.progId + ": cannot create the object (" + codeText(hr) + ")");

  static int argc = 1;
  static char name[] = "kvx";
  static char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  std::unique_ptr<ui::PropertyFrame> frame;
  com::IUnknown* objects[] = {object.get()};
  const std::u16string caption =
      options.caption.empty() ? progId + u" Properties" : platform::utf8ToUtf16(options.caption);
  hr = ui::PropertyFrame::create(nullptr, caption, objects, &frame);
  if (com::FAILED(hr)) throw CommandError("props: " + options.progId + ": cannot show its pages (" + codeText(hr) + ")");
  if (!options.screenshot.empty()) {
    bool saved = false;
    QTimer::singleShot(0, frame.get(), [&] {
      saved = frame->grab().save(QString::fromStdString(options.screenshot), "PNG");
      frame->reject();
    });
    frame->exec();
    if (!saved) throw CommandError("props: cannot save the picture to " + options.screenshot);
    return;
  }
  frame->exec();
}

}  // namespace

void addPropsCommand(CLI::App& app) {
  auto options = std::make_shared<PropsOptions>();
  CLI::App* props = app.add_subcommand("props", "the property pages of a COM object in a frame (docs/kvx-props.md)");
  props->add_option("PROGID", options->progId, "ProgID of the object, or its CLSID in braces")->required();
  props->add_option("--caption", options->caption, "title of the frame (default: PROGID Properties)");
  props->add_option("--screenshot", options->screenshot, "save a PNG of the frame to FILE and close it unapplied");
  props->callback([options] { runProps(*options); });
}

}  // namespace kvx::tools

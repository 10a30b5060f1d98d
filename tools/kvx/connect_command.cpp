// kvx connect: a terminal over the device API's connections, and kvx irda
// listen, a peer on the local IrDA transport (docs/kvx-connect.md).
//
// A stream session (serial, irda, tcp) runs in window mode, as an
// application would: a window of the main thread gets each result as the
// input message and arms the next receive from its procedure; a reader
// thread hands stdin lines to the same window, so every device API call
// happens on the main thread. Label sessions: connect_label.h.
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "commands.h"
#include "connect_label.h"
#include "connect_output.h"
#include "connect_options.h"
#include "kvx/devapi.h"
#include "kvx/platform/message_queue.h"
#include "kvx/platform/platform_error.h"
#include "kvx/platform/text.h"
#include "kvx/platform/window.h"
#include "kvx/status_index.h"
#include "number_argument.h"

namespace kvx::tools {

void addIrdaCommand(CLI::App& app);

namespace {

namespace p = kvx::platform;
namespace dst = kvx::status::devapi;

// The same numbers as in ExitCode, kept as plain ints because CLI::RuntimeError and
// postQuitMessage take an int.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitTimedOut = 4;

constexpr uint32_t kLineMessage = p::WM_APP + 1;  // lParam: a std::string the window deletes
constexpr uint32_t kInputEnded = p::WM_APP + 2;

// The arguments as CLI11 stores them, checked only when the callback runs. timeoutMs is wider than
// the 32 bits the device API takes, which lets timeoutOf notice a value that is too large.
struct ConnectOptions {
  std::string kind;
  std::string address;
  std::string portOrService;
  std::string eom = "crlf";
  bool eomGiven = false;
  int64_t timeoutMs = -1;
  uint64_t count = 0;
  std::string output;
};

// For failures outside the message loop. Code that runs inside the window procedure calls
// endSession instead, so that the loop ends in the ordinary way.
[[noreturn]] void fail(int exitCode, const std::string& why) {
  std::cerr << "kvx: connect: " << why << "\n";
  throw CLI::RuntimeError(exitCode);
}

std::string describeStatus(uint32_t status) {
  const std::string_view text = status_index::textOf(status);
  return status_index::describe(status) + (text.empty() ? "" : ": " + std::string(text));
}

// What one session has to know inside its window procedure.
struct Session {
  uint32_t id = 0;
  int32_t timeoutMs = -1;
  uint64_t messagesLeft = 0;  // 0: no limit
  ConnectOutput output = ConnectOutput::People;
  int exitCode = 0;
};

Session* sessionOf(p::HWND window) {
  return reinterpret_cast<Session*>(p::getWindowLongPtr(window, p::GWLP_USERDATA));
}

// Returns to its caller, which must then leave without arming another receive; the loop in
// runSession stops at the quit message. An empty `why` ends quietly, as when the count is reached.
void endSession(Session& session, int exitCode, const std::string& why) {
  if (!why.empty()) std::cerr << "kvx: connect: " << why << "\n";
  session.exitCode = exitCode;
  p::postQuitMessage(exitCode);
}

// An armed receive delivers one result, so each path here must either end the session or reach the
// arming at the bottom; otherwise the session would fall silent.
void takeResult(p::HWND window, Session& session, p::WPARAM wParam, p::LPARAM lParam) {
  if (wParam == dst::kSuccess) {
    const auto* record = reinterpret_cast<const devapi::InputRecord*>(lParam);
    std::cout << messageLine(*record, session.output) << std::endl;
    // With --count 2 the first message leaves 1 and the session goes on; the second leaves 0 and
    // ends it. With no limit the first test skips the decrement, which would wrap the unsigned
    // counter.
    if (session.messagesLeft > 0 && --session.messagesLeft == 0) return endSession(session, 0, "");
  } else {
    const auto detail = static_cast<uint32_t>(lParam);
    if (detail == dst::kTimedOut)
      return endSession(session, kExitTimedOut,
                        "nothing received within " + std::to_string(session.timeoutMs) + " ms");
    // A peer that closes the connection is an ordinary end: exit code 0 and no message.
    if (detail == p::error::kWsaConnectionReset) return endSession(session, 0, "");
    // The start of a message waits for its end: just receive on.
    if (detail != dst::kMessageIncomplete)
      return endSession(session, kExitFailed, "receive failed: " + describeStatus(detail));
  }
  // The full timeout is passed again, so it limits each wait and not the whole session: with 5000
  // ms, a message after 4 s starts a new wait of 5 s. An incomplete message also starts one, but
  // isn't counted.
  const uint32_t armed = KVXReceiveInputEx(window, session.id, session.timeoutMs, nullptr);
  if (armed != dst::kSuccess) endSession(session, kExitFailed, "can't receive: " + describeStatus(armed));
}

// Sends the line without its line end, which the stdin reader has removed. The length passed is in
// UTF-16 units, not bytes. The receive already armed is left as it is.
void sendLine(Session& session, const std::string& line) {
  const std::u16string text = p::utf8ToUtf16(line);
  const uint32_t sent = KVXTransmitBufferEx(session.id, text.data(), static_cast<uint32_t>(text.size()), 0);
  if (sent == dst::kConnectionReset) return endSession(session, 0, "");
  if (sent != dst::kSuccess) endSession(session, kExitFailed, "send failed: " + describeStatus(sent));
}

p::LRESULT sessionWindowProc(p::HWND window, uint32_t message, p::WPARAM wParam, p::LPARAM lParam) {
  // Goes on to defWindowProc, whose answer lets the creation continue. A message that comes
  // earlier finds a null session, which the default branch doesn't touch.
  if (message == p::WM_NCCREATE) {
    auto* create = reinterpret_cast<const p::CREATESTRUCT*>(lParam);
    p::setWindowLongPtr(window, p::GWLP_USERDATA, reinterpret_cast<intptr_t>(create->lpCreateParams));
  }
  Session* session = sessionOf(window);
  switch (message) {
    case devapi::kInputMessage: takeResult(window, *session, wParam, lParam); return 0;
    case kLineMessage: {
      std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(lParam));
      sendLine(*session, *line);
      return 0;
    }
    case kInputEnded: return 0;  // the peer may still speak
    default: return p::defWindowProc(window, message, wParam, lParam);
  }
}

// Hands each stdin line to the window; never joined, as a read of stdin
// can't be interrupted; the process ends it.
void startStdinReader(p::HWND window) {
  std::thread([window] {
    std::string line;
    while (std::getline(std::cin, line)) {
      // getline removes only the \n, so input with CRLF line ends would otherwise send a stray \r.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      auto owned = std::make_unique<std::string>(std::move(line));
      // Ownership passes to the window only with a successful post. If the post fails, the
      // unique_ptr still frees the line and the thread ends.
      if (!p::postMessage(window, kLineMessage, 0, reinterpret_cast<p::LPARAM>(owned.get()))) return;
      owned.release();
    }
    [[maybe_unused]] bool posted = p::postMessage(window, kInputEnded, 0, 0);
  }).detach();
}

// What KVXOpenConnectionEx takes, plus `shown` for error messages. Fields a kind doesn't use keep
// port 0 or an empty string; `origin` has no default, so each branch of endpointOf must set it or
// fail.
struct Endpoint {
  uint32_t origin;
  std::u16string address;
  int32_t port = 0;
  std::u16string service;
  std::string shown;
};

Endpoint endpointOf(const ConnectOptions& options) {
  Endpoint endpoint;
  endpoint.address = p::utf8ToUtf16(options.address);
  if (options.kind == "tcp") {
    if (options.portOrService.empty()) fail(kExitUsage, "tcp needs a PORT");
    try {
      endpoint.port = static_cast<int32_t>(numberArgument(options.portOrService, 1, 65535, "PORT"));
    } catch (const CommandError& e) {
      fail(kExitUsage, e.what());
    }
    endpoint.origin = devapi::kOriginTcpip;
    endpoint.shown = "TCP " + options.address + ":" + options.portOrService;
  } else if (options.kind == "irda") {
    if (options.portOrService.empty()) fail(kExitUsage, "irda needs a SERVICE");
    endpoint.origin = devapi::kOriginIrda;
    endpoint.service = p::utf8ToUtf16(options.portOrService);
    endpoint.shown = "IrDA service " + options.portOrService;
  } else if (options.kind == "serial") {
    if (!options.portOrService.empty()) fail(kExitUsage, "serial takes no PORT or SERVICE");
    endpoint.origin = devapi::kOriginSerial;
    endpoint.shown = "serial port " + options.address;
  } else {
    fail(kExitUsage, "unknown kind '" + options.kind + "' (serial, irda, tcp or label)");
  }
  return endpoint;
}

ConnectOutput outputOf(const ConnectOptions& options) {
  if (options.output.empty()) return ConnectOutput::People;
  if (options.output == "json") return ConnectOutput::Json;
  fail(kExitUsage, "-o takes json");
}

int32_t timeoutOf(const ConnectOptions& options) {
  // The check has to come before the cast: 3000000000 would become a negative number in 32 bits.
  // The default of -1 passes and means no time limit.
  if (options.timeoutMs < -1 || options.timeoutMs > 0x7FFFFFFF) fail(kExitUsage, "--timeout is out of range");
  return static_cast<int32_t>(options.timeoutMs);
}

void runLabel(const ConnectOptions& options) {
  if (!options.portOrService.empty()) fail(kExitUsage, "label takes no PORT or SERVICE");
  if (options.eomGiven) fail(kExitUsage, "label takes no --eom: a label is one message");
  // The values must follow the field order of LabelSessionOptions. Failures in the session arrive
  // as CommandError, not as CLI::RuntimeError.
  runLabelSession({options.address, timeoutOf(options), options.count, outputOf(options)});
}

// Reads all arguments first, so a usage error is reported before any connection is opened. After
// that come the connection, its framing, the window, the first receive, the stdin reader and the
// loop. The result is the exit code.
int runSession(const ConnectOptions& options) {
  const Endpoint endpoint = endpointOf(options);
  EomChoice eom;
  try {
    eom = parseEomOption(options.eom);
  } catch (const CommandError& e) {
    fail(kExitUsage, e.what());
  }
  Session session;
  session.timeoutMs = timeoutOf(options);
  session.messagesLeft = options.count;
  session.output = outputOf(options);
  const uint32_t opened = KVXOpenConnectionEx(endpoint.origin, endpoint.address.c_str(), endpoint.port,
                                              endpoint.service.c_str(), &session.id);
  if (opened != dst::kSuccess) fail(kExitFailed, "can't open " + endpoint.shown + ": " + describeStatus(opened));
  // Set before the first receive is armed, so that the first message is already framed by the
  // chosen rule.
  const uint32_t framed = KVXSetEOMEx(eom.method, eom.eom1, eom.eom2, session.id);
  if (framed != dst::kSuccess) fail(kExitFailed, "can't set the end of message: " + describeStatus(framed));

  static const bool registered =
      p::registerClass(p::WNDCLASS{0, &sessionWindowProc, u"kvx.connect.session"}) != 0;
  (void)registered;
  p::HWND window = p::createWindowEx(0, u"kvx.connect.session", u"", 0, nullptr, &session);
  if (window == nullptr) fail(kExitFailed, "can't create the session's window");
  const uint32_t armed = KVXReceiveInputEx(window, session.id, session.timeoutMs, nullptr);
  if (armed != dst::kSuccess) fail(kExitFailed, "can't receive: " + describeStatus(armed));
  // Started last: it needs a window to post to, and a detached thread can't be called back if an
  // earlier step fails.
  startStdinReader(window);

  p::MSG msg;
  while (p::getMessage(&msg, nullptr, 0, 0) > 0) p::dispatchMessage(&msg);
  KVXCloseAllConnections();
  // Has to happen before the return, as the window's user data points to `session` on this stack
  // frame.
  p::destroyWindow(window);
  return session.exitCode;
}

}  // namespace

// CLI11 fills the options while parsing, after this function has returned; the shared_ptr captured
// by the callback keeps them alive until then.
void addConnectCommand(CLI::App& app) {
  auto options = std::make_shared<ConnectOptions>();
  CLI::App* connect = app.add_subcommand(
      "connect",
      "a terminal over a serial, IrDA or TCP connection of the device API, or the labels of a reader device "
      "(docs/kvx-connect.md)");
  connect->add_option("KIND", options->kind, "serial, irda, tcp or label");
  connect->add_option("ADDRESS", options->address,
                      "serial: a port (COM1: or a device path); irda: the connection's name; tcp: a dotted IPv4 "
                      "address; label: a reader device, or default");
  connect->add_option("PORT_OR_SERVICE", options->portOrService, "tcp: the port; irda: the service name");
  CLI::Option* eom = connect->add_option(
      "--eom", options->eom, "end of message: none, cr, lf, crlf (default), len-le, len-be, or CHAR[,CHAR]");
  connect->add_option("--timeout", options->timeoutMs,
                      "end with exit code 4 when nothing is received for MS milliseconds (default: wait for ever)");
  connect->add_option("--count", options->count, "end after N messages (default: no limit)");
  connect->add_option("-o,--output", options->output, "json: each message as one JSON object per line");
  connect->callback([options, eom] {
    if (options->kind.empty() || options->address.empty()) fail(kExitUsage, "KIND and ADDRESS are needed");
    // Tells an --eom crlf that was typed from the default of the same value; runLabel refuses only
    // the typed one.
    options->eomGiven = eom->count() > 0;
    if (options->kind == "label") return runLabel(*options);
    const int exitCode = runSession(*options);
    // The reason is already on stderr by now, so the exception only carries the code.
    if (exitCode != 0) throw CLI::RuntimeError(exitCode);
  });
  addIrdaCommand(app);
}

}  // namespace kvx::tools

// The session receives synchronously, unlike the stream kinds' window
// mode: a failed label read then carries the reader engine's own code, so
// a time-out is told apart from a failure. A LABEL connection sends
// nothing, so stdin is not read.
#include "connect_label.h"

#include <iostream>

#include "command_error.h"
#include "kvx/com/runtime.h"
#include "kvx/devapi.h"
#include "kvx/platform/text.h"
#include "kvx/reader/engine_codes.h"
#include "kvx/status_index.h"

namespace kvx::tools {

namespace {

namespace dst = kvx::status::devapi;

std::string describeStatus(uint32_t status) {
  if (((status >> 16) & 0x7FF) == reader::kEngineFacility) return reader::describeEngineCode(status);
  const std::string_view text = status_index::textOf(status);
  return status_index::describe(status) + (text.empty() ? "" : ": " + std::string(text));
}

[[noreturn]] void fail(ExitCode code, const std::string& why) { throw CommandError("connect: " + why, code); }

// COM for the session's thread: the device API leaves starting it to the
// application, and the reader engine is a COM object.
class ComApartment {
public:
  ComApartment() : hr_(com::CoInitializeEx(nullptr, com::COINIT_MULTITHREADED)) {
    if (com::FAILED(hr_)) fail(ExitCode::Failed, "can't start COM");
  }
  ~ComApartment() { com::CoUninitialize(); }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

private:
  com::HRESULT hr_;
};

// Closes every connection however the session ends.
struct ConnectionsClosed {
  ~ConnectionsClosed() { KVXCloseAllConnections(); }
};

}  // namespace

void runLabelSession(const LabelSessionOptions& options) {
  ComApartment com;
  ConnectionsClosed closed;
  const std::u16string device = platform::utf8ToUtf16(options.device);
  uint32_t id = 0;
  const uint32_t opened = KVXOpenConnectionEx(devapi::kOriginLabel, device.c_str(), 0, nullptr, &id);
  if (opened != dst::kSuccess)
    fail(ExitCode::Failed, "can't open reader device " + options.device + ": " + describeStatus(opened));

  for (uint64_t taken = 0; options.count == 0 || taken < options.count; ++taken) {
    devapi::InputRecord record{};
    const uint32_t received = KVXReceiveInputEx(nullptr, id, options.timeoutMs, &record);
    if (received == reader::codes::kTimedOut || received == dst::kTimedOut)
      fail(ExitCode::TimedOut, "nothing received within " + std::to_string(options.timeoutMs) + " ms");
    if (received != dst::kSuccess) fail(ExitCode::Failed, "receive failed: " + describeStatus(received));
    std::cout << messageLine(record, options.output) << std::endl;
  }
}

}  // namespace kvx::tools

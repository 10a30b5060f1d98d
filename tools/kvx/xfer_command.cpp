// kvx xfer: whole files between the device and a host, through the device
// API's file transfer and the device's file-transfer server.
//
//   kvx xfer put SERVER DEVICE-PATH REMOTE-PATH   send a device file
//   kvx xfer get SERVER DEVICE-PATH REMOTE-PATH   fetch a host's file
//
// SERVER is a host (FTP) or a URL base; DEVICE-PATH a device path such as
// "\Storage Card\orders.txt". On a terminal the bytes moved are shown while
// the transfer runs. Exit codes: 0 transferred, 1 failed on the device,
// 2 usage, 3 the host refused or could not be reached.
#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>

#include "commands.h"
#include "kvx/devapi_services.h"
#include "kvx/platform/terminal.h"
#include "kvx/platform/text.h"
#include "kvx/services/transfer_status.h"
#include "service_codes.h"

namespace kvx::tools {
namespace {

namespace s = kvx::services;

struct XferOptions {
  std::string server;
  std::string devicePath;
  std::string remotePath;
};

std::string size(uint64_t bytes) {
  char text[32];
  if (bytes >= 10 * 1024 * 1024) std::snprintf(text, sizeof text, "%.1f MiB", bytes / 1048576.0);
  else if (bytes >= 10 * 1024) std::snprintf(text, sizeof text, "%.1f KiB", bytes / 1024.0);
  else std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  return text;
}

void showProgress(KVXHANDLE handle) {
  s::TransferStatus progress{};
  for (;;) {
    if (KVXWaitTransfer(handle, 200) == KVX_WAIT_OBJECT_0) break;
    std::memset(&progress, 0, sizeof progress);
    progress.size = s::kTransferStatusSize;
    if (KVXGetTransferProgress(handle, &progress) != 0) continue;
    std::cerr << "\r" << size(progress.bytesMoved);
    if (progress.bytesExpected) std::cerr << " of " << size(progress.bytesExpected) << " ("
                                          << progress.bytesMoved * 100 / progress.bytesExpected << " %)";
    std::cerr << "   " << std::flush;
  }
  std::cerr << "\r\033[K" << std::flush;
}

void runTransfer(bool send, const XferOptions& options) {
  const std::u16string server = kvx::platform::utf8ToUtf16(options.server);
  const std::u16string device = kvx::platform::utf8ToUtf16(options.devicePath);
  const std::u16string remote = kvx::platform::utf8ToUtf16(options.remotePath);
  void* slot = nullptr;
  s::TransferStatus status{};
  const KVXHANDLE handle = send ? KVXTransmitFileEx(server.c_str(), device.c_str(), remote.c_str(), &slot, &status)
                                : KVXReceiveFileEx(server.c_str(), device.c_str(), remote.c_str(), &slot, &status);
  if (!KVX_IS_TRANSFER_HANDLE(handle)) {
    const auto code = static_cast<uint32_t>(handle);
    std::cerr << "kvx: xfer: " << describeServiceCode(code) << "\n";
    throw CLI::RuntimeError(exitCodeOfServiceFailure(code));
  }
  if (kvx::platform::standardErrorIsTerminal()) showProgress(handle);
  (void)KVXWaitTransfer(handle, KVX_INFINITE);
  uint32_t result = 0;
  (void)KVXGetTransferExitCode(handle, &result);
  (void)KVXCloseTransferHandle(handle);
  if (result == kvx::devapi::codes::kFileTransferred) {
    std::cout << (send ? "sent " : "fetched ") << size(status.bytesMoved) << " in " << status.elapsedMs << " ms\n";
    return;
  }
  std::cerr << "kvx: xfer: " << describeServiceCode(result);
  if (status.lastError[0]) std::cerr << ": " << kvx::platform::utf16ToUtf8(status.lastError);
  std::cerr << "\n";
  // The worker form reports every server failure as a general one; the
  // record says which it was.
  const bool hostSide = status.status == s::kTransferNoConnection || status.status == s::kTransferRemoteRefused ||
                        status.status == s::kTransferLoginRefused || status.status == s::kTransferBrokenOff;
  throw CLI::RuntimeError(hostSide ? 3 : exitCodeOfServiceFailure(result));
}

void addDirection(CLI::App& xfer, const char* name, const char* help, bool send) {
  auto options = std::make_shared<XferOptions>();
  auto* command = xfer.add_subcommand(name, help);
  command->add_option("SERVER", options->server, "host name (FTP) or URL base: ftp://, ftps://, sftp://, http(s)://, tftp://, file://")
      ->required();
  command->add_option("DEVICE-PATH", options->devicePath, "the device's file, e.g. '\\Storage Card\\orders.txt'")->required();
  command->add_option("REMOTE-PATH", options->remotePath, "the host's file, relative to the server")->required();
  command->callback([options, send] { runTransfer(send, *options); });
}

}  // namespace

void addXferCommand(CLI::App& app) {
  auto* xfer = app.add_subcommand("xfer", "send files to a host and fetch them (file-transfer server)");
  xfer->require_subcommand(1);
  addDirection(*xfer, "put", "send DEVICE-PATH to the host as REMOTE-PATH", true);
  addDirection(*xfer, "get", "fetch REMOTE-PATH from the host into DEVICE-PATH", false);
}

}  // namespace kvx::tools

// KVXCommand and KVXGetConfigInfo: each call creates the reader-command
// server, opens it, makes its one call and releases it.
#include <cstring>
#include <string>

#include "com_scope.h"
#include "kvx/com/com_ptr.h"
#include "kvx/devapi_services.h"
#include "kvx/platform/text.h"
#include "kvx/services/reader_command.h"

namespace kvx::devapi {
namespace {

using kvx::com::ComPtr;
using kvx::com::HRESULT;
using kvx::services::IReaderCommand;

constexpr size_t kCommandBytes = 100;  // terminator included
constexpr size_t kItemBytes = 99;      // terminator included

// The server, opened; or the failed step's result.
HRESULT openServer(ComPtr<IReaderCommand>* server) {
  HRESULT hr = kvx::com::CoCreateInstance(kvx::services::kReaderCommandClsid, nullptr,
                                          kvx::com::CLSCTX_INPROC_SERVER, IReaderCommand::iid, server->putVoid());
  if (kvx::com::FAILED(hr)) return hr;
  return (*server)->Open(kvx::services::kReaderCommandOpenVersion, 0, 0);
}

// The text in the device's ANSI page, cut to leave room for a terminator
// within `capacity` bytes.
std::string ansiText(std::u16string_view text, size_t capacity) {
  std::string bytes = kvx::platform::CodePage::ansi().encode(text);
  if (bytes.size() > capacity - 1) bytes.resize(capacity - 1);
  return bytes;
}

}  // namespace
}  // namespace kvx::devapi

namespace dv = kvx::devapi;

KVX_DEVAPI_SERVICES_API uint32_t KVXCommand(const char16_t* command) {
  dv::ComScope com;
  if (kvx::com::FAILED(com.result())) return static_cast<uint32_t>(com.result());
  kvx::com::ComPtr<kvx::services::IReaderCommand> server;
  kvx::com::HRESULT hr = dv::openServer(&server);
  if (kvx::com::FAILED(hr)) return static_cast<uint32_t>(hr);
  const std::string bytes = dv::ansiText(command ? std::u16string_view(command) : std::u16string_view(),
                                         dv::kCommandBytes);
  return static_cast<uint32_t>(server->SendCommand(bytes.c_str(), static_cast<kvx::com::LONG>(bytes.size()), 0));
}

KVX_DEVAPI_SERVICES_API uint32_t KVXGetConfigInfo(char16_t* buffer, uint32_t* size) {
  // The name is read from the caller's buffer: it must be terminated within
  // the capacity the caller gave, or the read would run past the buffer.
  if (!buffer || !size) return kvx::devapi::codes::kConfigBadArgument;
  const size_t units = *size / sizeof(char16_t);
  const size_t nameLength = std::u16string_view(buffer, units).find(u'\0');
  if (nameLength == std::u16string_view::npos) return kvx::devapi::codes::kConfigBadArgument;

  dv::ComScope com;
  if (kvx::com::FAILED(com.result())) return static_cast<uint32_t>(com.result());
  kvx::com::ComPtr<kvx::services::IReaderCommand> server;
  kvx::com::HRESULT hr = dv::openServer(&server);
  if (kvx::com::FAILED(hr)) return static_cast<uint32_t>(hr);

  const std::string item = dv::ansiText(std::u16string_view(buffer, nameLength), dv::kItemBytes);
  char reply[kvx::services::kConfigReplyBytes] = {};
  hr = server->QueryConfig(item.c_str(), static_cast<kvx::com::LONG>(item.size()), nullptr, reply,
                           kvx::services::kConfigReplyBytes, 0);
  // A server that fills all 100 bytes without a terminator must not make
  // the measuring below run past the reply.
  reply[kvx::services::kConfigReplyBytes - 1] = '\0';
  const std::u16string value = kvx::platform::CodePage::ansi().decode(reply);
  if ((value.size() + 1) * sizeof(char16_t) > *size) return kvx::devapi::codes::kBufferTooSmall;
  std::memcpy(buffer, value.c_str(), (value.size() + 1) * sizeof(char16_t));
  *size = static_cast<uint32_t>(value.size());
  return static_cast<uint32_t>(hr);
}

/*
 * Looks up the library's path in the registry, checks the file and loads it. Whichever step fails,
 * the caller gets an empty library and the debug output a line, so testing the result is enough.
 */
#include "message_resource.h"

#include <optional>
#include <string>

#include "kvx/platform/debug_output.h"
#include "kvx/platform/registry_key.h"
#include "kvx/platform/text.h"
#include "kvx/platform/trusted_file.h"
#include "kvx/registry_names.h"

namespace kvx::devapi {
namespace {

// The value's room: 520 bytes, 260 UTF-16 units with the terminator.
constexpr uint32_t kPathBytes = 520;

// Gives nullopt when the key or value can't be read or is not REG_SZ; an empty string is returned
// as such and turned away by the caller.
std::optional<std::u16string> readLibraryPath() {
  platform::RegistryKey key;
  const std::u16string keyPath = std::u16string(registry_names::kRoot) + u"\\" + registry_names::kMsgResource;
  if (platform::RegistryKey::open(platform::HKEY_LOCAL_MACHINE, keyPath, &key) != 0) return std::nullopt;
  char16_t path[kPathBytes / sizeof(char16_t)] = {};
  uint32_t size = kPathBytes, type = 0;
  if (platform::regQueryValue(key.get(), registry_names::kMsgResourceDllPath, &type, path, &size) != 0 ||
      type != platform::REG_SZ)
    return std::nullopt;
  // `size` now holds the bytes read, and a registry string may come with or without its
  // terminator. Four characters plus terminator are 10 bytes, so 5 units, cut to 4 at the zero.
  const std::u16string_view value(path, size / sizeof(char16_t));
  return std::u16string(value.substr(0, value.find(u'\0')));
}

}  // namespace

platform::MessageLibrary loadMessageResource() {
  const std::optional<std::u16string> path = readLibraryPath();
  if (!path || path->empty()) {
    platform::debugOutput("Message resources: no DLLPath under HKLM\\Software\\Velmora\\MsgResource");
    return {};
  }
  const std::filesystem::path file = platform::utf16ToUtf8(*path);
  std::string why;
  if (!platform::isTrustedLibraryFile(file, &why)) {
    platform::debugOutput("Message resources: not loaded: " + why);
    return {};
  }
  platform::MessageLibrary library = platform::MessageLibrary::load(file, &why);
  if (!library) platform::debugOutput("Message resources: not loaded: " + why);
  return library;
}

}  // namespace kvx::devapi

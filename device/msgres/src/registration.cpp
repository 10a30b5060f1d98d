// The message-resource library registers itself as the device's one: its
// own absolute path goes into HKLM\Software\Velmora\MsgResource "DLLPath",
// where the device API looks for it. kvx-regsvr runs these exports, so the
// build tree and an installed device register the same way.
#include <cstdint>
#include <string>

#include "kvx/platform/dynamic_library.h"
#include "kvx/platform/export.h"
#include "kvx/platform/registry_key.h"
#include "kvx/platform/text.h"
#include "kvx/registry_names.h"

namespace {

using kvx::platform::RegistryKey;

constexpr int32_t kOk = 0;
constexpr int32_t kRegistrationFailed = static_cast<int32_t>(0x80004005);  // E_FAIL

std::u16string keyPath() {
  return std::u16string(kvx::registry_names::kRoot) + u"\\" + kvx::registry_names::kMsgResource;
}

std::u16string ownPath() {
  const std::string path = kvx::platform::modulePathContaining(reinterpret_cast<const void*>(&keyPath)).string();
  return kvx::platform::utf8ToUtf16(path);
}

}  // namespace

KVX_EXTERN_C int32_t DllRegisterServer() {
  const std::u16string path = ownPath();
  RegistryKey key;
  if (path.empty() || RegistryKey::open(kvx::platform::HKEY_LOCAL_MACHINE, keyPath(), &key, true) != 0)
    return kRegistrationFailed;
  const auto size = static_cast<uint32_t>((path.size() + 1) * sizeof(char16_t));
  return kvx::platform::regSetValue(key.get(), kvx::registry_names::kMsgResourceDllPath, kvx::platform::REG_SZ,
                                    path.c_str(), size) == 0
             ? kOk
             : kRegistrationFailed;
}

// Removes the value only when it names this library, so unregistering an
// old copy never unhooks the one in use.
KVX_EXTERN_C int32_t DllUnregisterServer() {
  RegistryKey key;
  if (RegistryKey::open(kvx::platform::HKEY_LOCAL_MACHINE, keyPath(), &key) != 0) return kOk;
  if (kvx::platform::queryString(key, kvx::registry_names::kMsgResourceDllPath) != ownPath()) return kOk;
  return kvx::platform::regDeleteValue(key.get(), kvx::registry_names::kMsgResourceDllPath) == 0 ? kOk
                                                                                                  : kRegistrationFailed;
}

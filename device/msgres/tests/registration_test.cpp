/*
 * Loads the message resource library, calls its exported register and unregister functions, and
 * reads the DLLPath value back from the registry after the steps. The steps build on each other:
 * the value first holds the library's own path, then survives an unregister while it names another
 * file, and is gone after a last register and unregister.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "kvx/platform/dynamic_library.h"
#include "kvx/platform/registry_key.h"
#include "kvx/platform/text.h"
#include "test_instance.h"

namespace {

using kvx::platform::RegistryKey;

std::optional<std::u16string> registeredPath() {
  RegistryKey key;
  if (RegistryKey::open(kvx::platform::HKEY_LOCAL_MACHINE, u"Software\\Velmora\\MsgResource", &key) != 0)
    return std::nullopt;
  return kvx::platform::queryString(key, u"DLLPath");
}

TEST(MsgResRegistration, WritesItsOwnAbsolutePathAndRemovesOnlyItself) {
  kvx::test::TestInstance instance;
  std::string error;
  const std::filesystem::path path = std::filesystem::absolute(MSGRES_LIBRARY);
  kvx::platform::DynamicLibrary library = kvx::platform::DynamicLibrary::load(path, &error);
  ASSERT_TRUE(library) << error;
  auto* registerServer = library.function<int32_t()>("DllRegisterServer");
  auto* unregisterServer = library.function<int32_t()>("DllUnregisterServer");
  ASSERT_TRUE(registerServer && unregisterServer);

  ASSERT_EQ(registerServer(), 0);
  // The expected path is the canonical one, so symbolic links in the build path are resolved
  // before comparing.
  EXPECT_EQ(registeredPath(), kvx::platform::utf8ToUtf16(std::filesystem::canonical(path).string()));

  // Another library's registration is left alone.
  RegistryKey key;
  ASSERT_EQ(RegistryKey::open(kvx::platform::HKEY_LOCAL_MACHINE, u"Software\\Velmora\\MsgResource", &key), 0u);
  const std::u16string other = u"/opt/other/libmessages.so";
  // The size is in bytes and includes the closing NUL: 25 characters plus 1, times 2, is 52.
  ASSERT_EQ(kvx::platform::regSetValue(key.get(), u"DLLPath", kvx::platform::REG_SZ, other.c_str(),
                                       static_cast<uint32_t>((other.size() + 1) * 2)),
            0u);
  EXPECT_EQ(unregisterServer(), 0);
  EXPECT_EQ(registeredPath(), other);

  // Registering again replaces the foreign path, so this unregister finds the library's own path
  // and removes it.
  ASSERT_EQ(registerServer(), 0);
  EXPECT_EQ(unregisterServer(), 0);
  EXPECT_EQ(registeredPath(), std::nullopt);
}

}  // namespace

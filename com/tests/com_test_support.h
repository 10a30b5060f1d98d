// Shared pieces of the COM runtime tests: an apartment for the test's
// thread, registering the test server through its own export, and looking
// at what registration left under HKEY_CLASSES_ROOT.
#pragma once

#include <gtest/gtest.h>

#include "kvx/com/runtime.h"
#include "kvx/platform/dynamic_library.h"
#include "kvx/platform/registry.h"
#include "test_instance.h"

namespace kvx::com::test {

// A device instance of its own and an apartment for the test's thread.
class ComTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
  void TearDown() override {
    CoUninitialize();
    // Unloads the servers the test loaded, when they allow it.
    CoFreeUnusedLibraries();
  }
  kvx::test::TestInstance instance_;
};

// Runs one export of a library as kvx-regsvr would.
inline HRESULT callServerExport(const char* library, const char* name) {
  std::string error;
  auto lib = kvx::platform::DynamicLibrary::load(library, &error);
  if (!lib) return E_FAIL;
  auto* function = lib.function<DllRegisterServerFunction>(name);
  return function ? function() : E_NOTIMPL;
}

// Whether HKEY_CLASSES_ROOT\path exists.
inline bool classesRootKeyExists(const std::u16string& path) {
  kvx::platform::HKEY key = nullptr;
  if (kvx::platform::regOpenKey(kvx::platform::HKEY_CLASSES_ROOT, path.c_str(), &key) != 0) return false;
  kvx::platform::regCloseKey(key);
  return true;
}

}  // namespace kvx::com::test

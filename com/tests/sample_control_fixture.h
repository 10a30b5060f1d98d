// The sample control registered from a child process in a device instance
// of the test's own and created by ProgID, for the tests that drive it the
// way a host does. Every reference a test takes must be given back: the
// fixture's is the last one.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kvx/com/com_ptr.h"
#include "kvx/com/dispatch_client.h"
#include "kvx/com/runtime.h"
#include "com_test_support.h"
#include "sample_server/sample_control.h"
#include "test_instance.h"

namespace kvx::com::test {

// Registers (or unregisters) the sample server from a child process, as a
// registration tool would: the test process itself never loads the server
// before it creates an object through the registry.
inline int runRegsvr(bool unregister) {
  pid_t child = kvx::test::spawnChild([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const HRESULT hr = callServerExport(SAMPLE_SERVER_PATH, unregister ? "DllUnregisterServer" : "DllRegisterServer");
    CoUninitialize();
    return FAILED(hr) ? 1 : 0;
  });
  return kvx::test::waitChild(child);
}

class SampleControlTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(runRegsvr(false), 0);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    control_ = create();
    ASSERT_TRUE(control_);
    client_ = DispatchClient(control_);
  }
  void TearDown() override {
    client_.reset();
    if (IDispatch* last = control_.detach()) {
      EXPECT_EQ(last->Release(), 0u);
    }
    CoFreeUnusedLibraries();
    CoUninitialize();
  }

  static ComPtr<IDispatch> create() {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(sample::kSampleVersionIndependentProgId, &clsid), S_OK);
    ComPtr<IDispatch> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IDispatch::iid, object.putVoid()), S_OK);
    return object;
  }
  template <class T>
  ComPtr<T> as(IUnknown* object) {
    ComPtr<T> result;
    EXPECT_EQ(object->QueryInterface(T::iid, result.putVoid()), S_OK);
    return result;
  }
  // How many references `object` has (the counts are diagnostics, but
  // ours are exact).
  static ULONG referenceCount(IUnknown* object) {
    object->AddRef();
    return object->Release();
  }

  kvx::test::TestInstance instance_;
  ComPtr<IDispatch> control_;
  // Drives control_ by name.
  DispatchClient client_;
};

}  // namespace kvx::com::test

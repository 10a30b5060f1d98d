#include <gtest/gtest.h>
#include <thread>

#include "kvx/com/runtime.h"
#include "test_server.h"

namespace kvx::com {
namespace {

TEST(Apartment, RepeatedInitIsCountedAndModelsMayNotChange) {
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  CoUninitialize();
  // Still inside: one of the two successful calls is unbalanced.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  CoUninitialize();
  // Now out, so the other model is allowed.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
}

TEST(Apartment, EachThreadHasItsOwn) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  HRESULT otherFirst = E_FAIL, otherSecond = E_FAIL, otherCreate = E_FAIL;
  std::thread other([&] {
    // No apartment yet on this thread: creation is refused before any lookup.
    void* object = reinterpret_cast<void*>(1);
    otherCreate = CoCreateInstance(test::kTestWidgetClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object);
    otherFirst = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    otherSecond = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CoUninitialize();
  });
  other.join();
  EXPECT_EQ(otherCreate, CO_E_NOTINITIALIZED);
  EXPECT_EQ(otherFirst, S_OK);
  EXPECT_EQ(otherSecond, RPC_E_CHANGED_MODE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  CoUninitialize();
}

}  // namespace
}  // namespace kvx::com

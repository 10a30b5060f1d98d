// A device instance of the test's own with the picture format server
// registered by the real kvx-regsvr, and objects created by ProgID the way a
// host creates them. Every reference a test takes must be given back.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kvx/com/com_ptr.h"
#include "kvx/com/dispatch_client.h"
#include "kvx/com/runtime.h"
#include "kvx/fmtengine/pic_fmt_interface.h"
#include "run_program.h"
#include "test_instance.h"

namespace kvx::fmtengine::test {

using namespace kvx::com;

inline kvx::test::ProgramRun runRegsvr(const std::string& options) {
  return kvx::test::runProgram(KVX_REGSVR_PROGRAM, options + " '" FMTENGINE_PATH "'");
}

class PicFmtTest : public ::testing::Test {
protected:
  void SetUp() override {
    const kvx::test::ProgramRun registered = runRegsvr("");
    ASSERT_EQ(registered.exitCode, 0) << registered.output;
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    object_ = create();
    ASSERT_TRUE(object_);
    client_ = DispatchClient(object_.get());
  }
  void TearDown() override {
    client_.reset();
    object_.reset();
    CoFreeUnusedLibraries();
    CoUninitialize();
  }

  static ComPtr<IPicFmt> create() {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(kPicFmtVersionIndependentProgId, &clsid), S_OK);
    ComPtr<IPicFmt> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IPicFmt::iid, object.putVoid()), S_OK);
    return object;
  }
  template <class T>
  static ComPtr<T> as(IUnknown* object) {
    ComPtr<T> result;
    EXPECT_EQ(object->QueryInterface(T::iid, result.putVoid()), S_OK);
    return result;
  }

  // The error record read by name, as a script reads it.
  LONG lastError() { return client_.get(u"LastError").value.lVal; }
  LONG lastErrorId() { return client_.get(u"LastErrorID").value.lVal; }
  std::u16string text(std::u16string_view property) {
    DispatchResult r = client_.get(property);
    EXPECT_TRUE(r) << r.message;
    return std::u16string(bstrView(r.value.bstrVal));
  }

  kvx::test::TestInstance instance_;
  ComPtr<IPicFmt> object_;
  DispatchClient client_;
};

}  // namespace kvx::fmtengine::test

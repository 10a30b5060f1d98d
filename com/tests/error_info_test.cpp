/*
 * Checks the error object COM keeps for a thread: SetErrorInfo stores it, and GetErrorInfo hands
 * it over and empties the slot. A helper builds objects with known fields, and the tests read them
 * back, clear the slot and compare two threads.
 */
#include <gtest/gtest.h>
#include <thread>

#include "kvx/com/com_ptr.h"
#include "kvx/com/error_info.h"

namespace kvx::com {
namespace {

ComPtr<IErrorInfo> makeError(const char16_t* description) {
  ComPtr<ICreateErrorInfo> create;
  EXPECT_EQ(CreateErrorInfo(create.put()), S_OK);
  create->SetDescription(const_cast<LPOLESTR>(description));
  create->SetSource(const_cast<LPOLESTR>(u"KvxTest.Widget.1"));
  create->SetGUID(IID_IErrorInfo);
  create->SetHelpContext(7);
  ComPtr<IErrorInfo> info;
  EXPECT_EQ(create.as(&info), S_OK);
  return info;
}

TEST(ErrorInfo, GetHandsOverAndClears) {
  ComPtr<IErrorInfo> none;
  EXPECT_EQ(GetErrorInfo(0, none.put()), S_FALSE);
  EXPECT_EQ(none.get(), nullptr);

  // The temporary pointer from makeError is gone after this statement, so the slot must hold a
  // reference of its own.
  ASSERT_EQ(SetErrorInfo(0, makeError(u"Out of Memory").get()), S_OK);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
  Bstr description, source;
  info->GetDescription(description.put());
  info->GetSource(source.put());
  GUID guid{};
  DWORD context = 0;
  info->GetGUID(&guid);
  info->GetHelpContext(&context);
  EXPECT_EQ(description.view(), u"Out of Memory");
  EXPECT_EQ(source.view(), u"KvxTest.Widget.1");
  EXPECT_EQ(guid, IID_IErrorInfo);
  EXPECT_EQ(context, 7u);
  ComPtr<IErrorInfo> again;
  EXPECT_EQ(GetErrorInfo(0, again.put()), S_FALSE);

  SetErrorInfo(0, makeError(u"cleared").get());
  // Setting null discards the stored object, so the next read answers S_FALSE as if nothing had
  // been set.
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(GetErrorInfo(0, again.put()), S_FALSE);
}

TEST(ErrorInfo, EachThreadHasItsOwn) {
  SetErrorInfo(0, makeError(u"main").get());
  // Starts as a failure code, so S_FALSE proves the other thread really asked. It is compared only
  // after join, when no other thread can be writing it.
  HRESULT seenByOther = E_FAIL;
  std::thread other([&] {
    ComPtr<IErrorInfo> info;
    seenByOther = GetErrorInfo(0, info.put());
    SetErrorInfo(0, makeError(u"other").get());  // released when the thread ends
  });
  other.join();
  EXPECT_EQ(seenByOther, S_FALSE);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
  Bstr description;
  info->GetDescription(description.put());
  EXPECT_EQ(description.view(), u"main");
}

}  // namespace
}  // namespace kvx::com

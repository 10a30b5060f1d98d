// The identity of the in-process server built only for these tests
// (libkvxcom_test_server.so): one class, TestWidget, with one interface.
#pragma once

#include "kvx/com/unknown.h"

namespace kvx::com::test {

inline constexpr CLSID kTestWidgetClsid{0x8C5A3E10, 0x1F2B, 0x4D6E, {0x9A, 0x01, 0x7B, 0x3C, 0x5D, 0x2E, 0x10, 0x42}};
inline constexpr GUID kTestWidgetTypeLib{0x8C5A3E11, 0x1F2B, 0x4D6E, {0x9A, 0x01, 0x7B, 0x3C, 0x5D, 0x2E, 0x10, 0x42}};
inline constexpr char16_t kTestWidgetProgId[] = u"KvxTest.Widget.1";
inline constexpr char16_t kTestWidgetIndependentProgId[] = u"KvxTest.Widget";
inline constexpr char16_t kTestWidgetDescription[] = u"KvxTest Widget Class";

struct ITestWidget : IUnknown {
  static constexpr IID iid{0x8C5A3E12, 0x1F2B, 0x4D6E, {0x9A, 0x01, 0x7B, 0x3C, 0x5D, 0x2E, 0x10, 0x42}};
  virtual HRESULT GetAnswer(LONG* answer) = 0;

protected:
  ~ITestWidget() = default;
};

}  // namespace kvx::com::test

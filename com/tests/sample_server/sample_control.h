// The interface of the sample control: an in-process server built only for
// the tests, which drive it the way a host drives a real control.
//
// ISampleControl (dual):
//   Caption  dispid 1  text, get/put           saved
//   Count    dispid 2  32-bit, get/put         saved; a negative value is
//                      refused with E_INVALIDARG and error information
//   Measure  dispid 3  (text [in], length [out] 32-bit) -> [retval] text:
//                      the result is Caption + ": " + text, the length is
//                      the text's; fires Measured(text, length)
// _ISampleControlEvents: Measured dispid 1 (text, length 32-bit)
#pragma once

#include "kvx/com/dispatch.h"

namespace kvx::com::sample {

inline constexpr CLSID kSampleControlClsid{0x2F7A1C01, 0x5D3E, 0x4B8A, {0x91, 0x0C, 0x6E, 0x2B, 0x44, 0x71, 0x90, 0xA1}};
inline constexpr IID kSampleEventsIid{0x2F7A1C03, 0x5D3E, 0x4B8A, {0x91, 0x0C, 0x6E, 0x2B, 0x44, 0x71, 0x90, 0xA1}};
inline constexpr GUID kSampleTypeLib{0x2F7A1C04, 0x5D3E, 0x4B8A, {0x91, 0x0C, 0x6E, 0x2B, 0x44, 0x71, 0x90, 0xA1}};
inline constexpr CLSID kSamplePropertyPage{0x2F7A1C05, 0x5D3E, 0x4B8A, {0x91, 0x0C, 0x6E, 0x2B, 0x44, 0x71, 0x90, 0xA1}};
inline constexpr char16_t kSampleProgId[] = u"KvxTest.SampleControl.1";
inline constexpr char16_t kSampleVersionIndependentProgId[] = u"KvxTest.SampleControl";

inline constexpr DISPID kCaptionDispid = 1;
inline constexpr DISPID kCountDispid = 2;
inline constexpr DISPID kMeasureDispid = 3;
inline constexpr DISPID kMeasuredDispid = 1;

struct ISampleControl : IDispatch {
  static constexpr IID iid{0x2F7A1C02, 0x5D3E, 0x4B8A, {0x91, 0x0C, 0x6E, 0x2B, 0x44, 0x71, 0x90, 0xA1}};
  virtual HRESULT get_Caption(BSTR* caption) = 0;
  virtual HRESULT put_Caption(BSTR caption) = 0;
  virtual HRESULT get_Count(LONG* count) = 0;
  virtual HRESULT put_Count(LONG count) = 0;
  virtual HRESULT Measure(BSTR text, LONG* length, BSTR* result) = 0;

protected:
  ~ISampleControl() = default;
};

}  // namespace kvx::com::sample

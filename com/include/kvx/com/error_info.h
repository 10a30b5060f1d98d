// Error information: a description that travels beside a failed HRESULT.
//
// A server that fails a call creates an error object with CreateErrorInfo,
// fills it through ICreateErrorInfo and publishes it for the calling thread
// with SetErrorInfo(0, ...). The caller, after checking ISupportErrorInfo,
// takes it with GetErrorInfo(0, ...), which hands over the thread's object
// and clears it (S_FALSE when there is none). Each thread has its own slot;
// SetErrorInfo(0, nullptr) clears it.
#pragma once

#include "kvx/com/bstr.h"
#include "kvx/com/unknown.h"
#include "kvx/platform/export.h"

namespace kvx::com {

struct IErrorInfo : IUnknown {
  static constexpr IID iid{0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
  // The interface that defined the error.
  virtual HRESULT GetGUID(GUID* guid) = 0;
  // The ProgID of the class that raised it; the caller frees the strings.
  virtual HRESULT GetSource(BSTR* source) = 0;
  virtual HRESULT GetDescription(BSTR* description) = 0;
  virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
  virtual HRESULT GetHelpContext(DWORD* helpContext) = 0;

protected:
  ~IErrorInfo() = default;
};
inline constexpr const IID& IID_IErrorInfo = IErrorInfo::iid;

struct ICreateErrorInfo : IUnknown {
  static constexpr IID iid{0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
  virtual HRESULT SetGUID(REFGUID guid) = 0;
  virtual HRESULT SetSource(LPOLESTR source) = 0;
  virtual HRESULT SetDescription(LPOLESTR description) = 0;
  virtual HRESULT SetHelpFile(LPOLESTR helpFile) = 0;
  virtual HRESULT SetHelpContext(DWORD helpContext) = 0;

protected:
  ~ICreateErrorInfo() = default;
};
inline constexpr const IID& IID_ICreateErrorInfo = ICreateErrorInfo::iid;

struct ISupportErrorInfo : IUnknown {
  static constexpr IID iid{0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
  // S_OK when members of `riid` publish error objects, S_FALSE otherwise.
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;

protected:
  ~ISupportErrorInfo() = default;
};
inline constexpr const IID& IID_ISupportErrorInfo = ISupportErrorInfo::iid;

// A new, empty error object; it answers both IErrorInfo and ICreateErrorInfo.
KVX_EXPORT HRESULT CreateErrorInfo(ICreateErrorInfo** info);
// Replaces the thread's error object (null clears it); `reserved` must be 0.
KVX_EXPORT HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Hands the thread's error object to the caller and clears the slot; S_FALSE
// and null when there is none.
KVX_EXPORT HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);

}  // namespace kvx::com

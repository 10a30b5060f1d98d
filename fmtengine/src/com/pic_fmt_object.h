// PicFmt: the COM object around one PicFmtEngine.
//
// Every IPicFmt member forwards to the engine member of the same name; the
// engine records the outcome and decides what the member returns. The
// object adds only what COM needs on top: BSTR in and out (an input text
// ends at its first U+0000, as a C string would; a text result replaces the
// caller's string only on success, releasing it first), the error
// information the engine asks to publish, the persisted formats, and the
// control plumbing, which draws nothing and has no connection points.
//
// A null output pointer is refused with E_POINTER before any work and is
// not recorded.
#pragma once

#include "kvx/com/control_base.h"
#include "kvx/fmtengine/pic_fmt_engine.h"
#include "kvx/fmtengine/pic_fmt_interface.h"
#include "pic_fmt_description.h"

namespace kvx::fmtengine {

class PicFmt final : public com::ControlBase<PicFmt, IPicFmt, kPicFmtInterface> {
public:
  PicFmt();

  // ---- IPicFmt
  HRESULT SetFormatInfo(BSTR bstrPicMask, LONG PicFlags) override;
  HRESULT get_RawPicMask(BSTR* pVal) override;
  HRESULT get_PicMask(BSTR* pVal) override;
  HRESULT put_PicMask(BSTR newVal) override;
  HRESULT get_PicFlags(LONG* pVal) override;
  HRESULT put_PicFlags(LONG newVal) override;
  HRESULT get_FormatType(SHORT* pVal) override;
  HRESULT get_FormatMode(SHORT* pVal) override;
  HRESULT GetTotalChars(SHORT* pTotalChars) override;
  HRESULT GetMaxChars(SHORT* pMaxChars) override;
  HRESULT GetMinChars(SHORT* pMinChars) override;
  HRESULT get_Truncate(LONG* pVal) override;
  HRESULT get_Trim(LONG* pVal) override;
  HRESULT get_Signed(LONG* pVal) override;
  HRESULT get_NoPlusSign(LONG* pVal) override;
  HRESULT get_DecimalChars(SHORT* pVal) override;
  HRESULT get_DecimalCharacter(BSTR* pVal) override;
  HRESULT put_DecimalCharacter(BSTR newVal) override;
  HRESULT get_SeparatorCharacter(BSTR* pVal) override;
  HRESULT put_SeparatorCharacter(BSTR newVal) override;
  HRESULT get_CurrencyString(BSTR* pVal) override;
  HRESULT put_CurrencyString(BSTR newVal) override;
  HRESULT get_OverflowCharacter(BSTR* pVal) override;
  HRESULT put_OverflowCharacter(BSTR newVal) override;
  HRESULT get_MaskEscapeCharacter(BSTR* pVal) override;
  HRESULT put_MaskEscapeCharacter(BSTR newVal) override;
  HRESULT GetIndexPosition(SHORT nIndex, SHORT* pIndexPosition) override;
  HRESULT FormatShort(SHORT nValue, BSTR* bstrFormattedString) override;
  HRESULT FormatInt(LONG nValue, BSTR* bstrFormattedValue) override;
  HRESULT FormatLong(LONG nValue, BSTR* bstrFormattedValue) override;
  HRESULT FormatFloat(FLOAT nValue, BSTR* bstrFormattedValue) override;
  HRESULT FormatDouble(DOUBLE nValue, BSTR* bstrFormattedValue) override;
  HRESULT FormatString(BSTR bstrValue, BSTR* bstrFormattedValue) override;
  HRESULT FormatValue(BSTR bstrValue, BSTR* bstrFormattedString) override;
  HRESULT UnformatShort(BSTR bstrFormattedValue, SHORT* nValue) override;
  HRESULT UnformatInt(BSTR bstrFormattedValue, LONG* nValue) override;
  HRESULT UnformatLong(BSTR bstrFormattedValue, LONG* nValue) override;
  HRESULT UnformatFloat(BSTR bstrFormattedValue, FLOAT* nValue) override;
  HRESULT UnformatDouble(BSTR bstrFormattedValue, DOUBLE* nValue) override;
  HRESULT UnformatString(BSTR bstrFormattedValue, BSTR* bstrUnformattedValue) override;
  HRESULT ValidateChar(SHORT nChar, SHORT nIndex) override;
  HRESULT get_ErrorLevel(LONG* pVal) override;
  HRESULT put_ErrorLevel(LONG newVal) override;
  HRESULT get_LastError(LONG* pVal) override;
  HRESULT get_LastErrorID(LONG* pVal) override;

  // ---- persistence in the object's own formats (pic_fmt_persistence.cpp)
  // The object never reports itself changed.
  HRESULT IsDirty() override { return com::S_FALSE; }
  HRESULT Load(com::IStream* stream) override;
  HRESULT Save(com::IStream* stream, com::BOOL clearDirty) override;
  HRESULT GetSizeMax(com::ULARGE_INTEGER* size) override;
  HRESULT Load(com::IStorage* storage) override;
  HRESULT Save(com::IStorage* storage, com::BOOL sameAsLoad) override;
  HRESULT Load(com::IPropertyBag* bag, com::IErrorLog* errorLog) override;
  HRESULT Save(com::IPropertyBag* bag, com::BOOL clearDirty, com::BOOL saveAll) override;

private:

  // A text result of the engine member `get`, handed out through `out`.
  template <typename Get>
  HRESULT textResult(FM_METHOD_TAG tag, BSTR* out, Get get);
  bool lastCallFailed() const;
  // Ends every load: rebuilds the model through the object's own interface.
  HRESULT finishLoad(std::u16string_view rawMask, int32_t flags);

  PicFmtEngine engine_;
};

}  // namespace kvx::fmtengine

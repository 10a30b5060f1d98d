// A small dual-interface object for the dispatch tests: every kind of
// parameter the binding supports, and a member that fails with or without
// error information.
#pragma once

#include <string>

#include "kvx/com/com_ptr.h"
#include "kvx/com/dispatch_binding.h"
#include "kvx/com/dispatch_impl.h"
#include "kvx/com/error_info.h"
#include "kvx/com/ref_count.h"

namespace kvx::com::test {

// The order of the virtual methods is the vtable layout that callers are compiled against, so
// moving one changes the binary interface.
struct ICalc : IDispatch {
  static constexpr IID iid{0x6D1E0A51, 0x3B7C, 0x4F1E, {0x9A, 0x11, 0x52, 0x0C, 0x7E, 0x44, 0x10, 0x01}};
  virtual HRESULT get_Text(BSTR* text) = 0;
  virtual HRESULT put_Text(BSTR text) = 0;
  virtual HRESULT get_Enabled(VARIANT_BOOL* on) = 0;
  virtual HRESULT put_Enabled(VARIANT_BOOL on) = 0;
  // label = "<number>/<small>", result = number + small.
  virtual HRESULT Combine(LONG number, SHORT small, BSTR* label, LONG* sum) = 0;
  virtual HRESULT Echo(VARIANT value, VARIANT* copy) = 0;
  // Fails with `code`; publishes `description` first when it is not empty.
  virtual HRESULT Fail(LONG code, BSTR description) = 0;
  virtual HRESULT Scale(DOUBLE value, FLOAT factor, DOUBLE* result) = 0;
  // One day after `when`.
  virtual HRESULT NextDay(DOUBLE when, DOUBLE* next) = 0;
  // Whether an object was passed.
  virtual HRESULT Holds(IDispatch* object, VARIANT_BOOL* given) = 0;

protected:
  // Protected and not virtual: nobody can delete an object through this interface, so its lifetime
  // runs through AddRef and Release.
  ~ICalc() = default;
};

// Ties dispatch ids and names to the methods. The getter and setter of a property share an id and
// differ in the kind of access. Types that C++ cannot tell apart are named explicitly: a
// VARIANT_BOOL is a plain integer type and a date is a DOUBLE.
inline constexpr MemberDescription kCalcMembers[] = {
    dispGet<&ICalc::get_Text>(1, u"Text", {}, u"property Text"),
    dispPut<&ICalc::put_Text>(1, u"Text", {u"newText"}, u"property Text"),
    dispGet<&ICalc::get_Enabled>(2, u"Enabled", {retval(u"on", VT_BOOL)}),
    dispPut<&ICalc::put_Enabled>(2, u"Enabled", {boolean(u"on")}),
    dispMethod<&ICalc::Combine>(3, u"Combine", {u"number", u"small", u"label", retval(u"sum")}, u"method Combine"),
    dispMethod<&ICalc::Echo>(4, u"Echo", {u"value", retval(u"copy")}),
    dispMethod<&ICalc::Fail>(5, u"Fail", {u"code", u"description"}),
    dispMethod<&ICalc::Scale>(6, u"Scale", {u"value", u"factor", retval(u"result")}),
    dispMethod<&ICalc::NextDay>(7, u"NextDay", {date(u"when"), retval(u"next", VT_DATE)}),
    dispMethod<&ICalc::Holds>(8, u"Holds", {u"object", retval(u"given", VT_BOOL)}),
};
inline constexpr InterfaceDescription kCalcInterface{ICalc::iid, u"ICalc", kCalcMembers, u"The test calculator"};

class Calc final : public DispatchImpl<ICalc, kCalcInterface> {
public:
  KVX_COM_REFCOUNTED(Calc)

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // The output is already null here, so a refused interface never leaves a stale pointer behind.
    if (riid != IUnknown::iid && riid != IDispatch::iid && riid != ICalc::iid) return E_NOINTERFACE;
    // The reference is taken for the caller, who must release it.
    AddRef();
    *object = static_cast<ICalc*>(this);
    return S_OK;
  }

  // Hands out a copy that the caller must free, so later changes to the stored text do not affect
  // it.
  HRESULT get_Text(BSTR* text) override {
    *text = text_.copy();
    return S_OK;
  }
  HRESULT put_Text(BSTR text) override {
    // Stores a string of its own, since the argument remains the caller's.
    text_ = Bstr(bstrView(text));
    return S_OK;
  }
  HRESULT get_Enabled(VARIANT_BOOL* on) override {
    *on = enabled_;
    return S_OK;
  }
  HRESULT put_Enabled(VARIANT_BOOL on) override {
    // The value is kept as passed, without being reduced to VARIANT_TRUE or VARIANT_FALSE.
    enabled_ = on;
    return S_OK;
  }
  HRESULT Combine(LONG number, SHORT small, BSTR* label, LONG* sum) override {
    ++combineCalls;
    // The label must hold null or a valid BSTR on entry, because it is freed before the new one is
    // stored.
    SysFreeString(*label);  // [in, out] style: what the caller held is replaced
    *label = bstrFromUtf8(std::to_string(number) + "/" + std::to_string(small));
    *sum = number + small;
    return S_OK;
  }
  // VariantCopy also clears what the output held, so that must be an initialized VARIANT.
  HRESULT Echo(VARIANT value, VARIANT* copy) override { return VariantCopy(copy, &value); }
  HRESULT Fail(LONG code, BSTR description) override {
    // With a null or empty description no error information is published and only the code is
    // returned.
    if (SysStringLen(description) > 0) {
      ComPtr<ICreateErrorInfo> created;
      CreateErrorInfo(created.put());
      created->SetGUID(ICalc::iid);
      created->SetSource(const_cast<LPOLESTR>(u"Calc.Test"));
      created->SetDescription(description);
      ComPtr<IErrorInfo> info;
      // The object is filled in through ICreateErrorInfo, but SetErrorInfo takes IErrorInfo, so
      // the other interface is requested first.
      created.as(&info);
      SetErrorInfo(0, info.get());
    }
    return code;
  }
  HRESULT Scale(DOUBLE value, FLOAT factor, DOUBLE* result) override {
    *result = value * factor;
    return S_OK;
  }
  HRESULT NextDay(DOUBLE when, DOUBLE* next) override {
    *next = when + 1;
    return S_OK;
  }
  HRESULT Holds(IDispatch* object, VARIANT_BOOL* given) override {
    *given = object ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  // Counts the calls that reached Combine, which shows whether a dispatch call failed before the
  // method ran.
  int combineCalls = 0;

private:
  // Private, so the object cannot live on the stack or be deleted from outside.
  ~Calc() = default;
  Bstr text_;
  VARIANT_BOOL enabled_ = VARIANT_FALSE;
};

inline ComPtr<ICalc> makeCalc() { return ComPtr<ICalc>(new Calc()); }

}  // namespace kvx::com::test

// IDispatch::Invoke over a static description.
//
// The work is in three steps: match each DISPPARAMS entry to the parameter
// it feeds, prepare one slot per parameter (coerced [in] values owned here,
// [out] pointers into the caller's storage or into a local value when the
// caller passed a VARIANT to fill), then call and hand the [out] and
// [retval] values back. Whatever fails before the call leaves the caller's
// storage untouched.
#include <array>

#include "dispatch_exception.h"
#include "kvx/com/dispatch_table.h"

namespace kvx::com {
namespace {

constexpr int kNoSource = -1;

// A value this frame owns, possibly never written by the callee (a null
// BSTR or a null interface pointer), so it is freed without assuming
// anything.
void releaseValue(VARIANT& value) {
  if ((value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) && !value.punkVal) value.vt = VT_EMPTY;
  VariantClear(&value);
}

// A fresh value of type `vt` for the callee to fill: zero, so that a
// member that writes nothing leaves a valid empty value.
void prepareLocalValue(VARIANT& value, VARTYPE vt) {
  VariantInit(&value);
  if (vt != VT_VARIANT) {
    value.vt = vt;
    value.llVal = 0;
  }
}

class CallFrame {
public:
  explicit CallFrame(const MemberDescription& member) : member_(member) {
    for (UINT i = 0; i < member.paramCount; ++i) {
      VariantInit(&slots_[i]);
      VariantInit(&locals_[i]);
    }
  }
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;
  ~CallFrame() {
    for (UINT i = 0; i < member_.paramCount; ++i) {
      if (member_.params[i].direction == ParamDirection::in) releaseValue(slots_[i]);
      releaseValue(locals_[i]);
    }
  }

  // Which rgvarg entry feeds each parameter.
  HRESULT matchArguments(const DISPPARAMS& params, UINT* argumentError) {
    UINT expected = member_.argumentCount();
    if (params.cArgs != expected) return DISP_E_BADPARAMCOUNT;
    if (params.cNamedArgs > params.cArgs || (params.cNamedArgs && !params.rgdispidNamedArgs))
      return E_INVALIDARG;
    if (params.cArgs && !params.rgvarg) return E_INVALIDARG;

    bool isPut = member_.kind == MemberKind::propertyPut;
    bool sawPutValue = false;
    source_.fill(kNoSource);
    UINT positional = params.cArgs - params.cNamedArgs;
    for (UINT k = 0; k < positional; ++k) source_[k] = static_cast<int>(params.cArgs - 1 - k);
    for (UINT j = 0; j < params.cNamedArgs; ++j) {
      DISPID named = params.rgdispidNamedArgs[j];
      UINT index;
      if (isPut && named == DISPID_PROPERTYPUT) {
        index = expected - 1;
        sawPutValue = true;
      } else if (named >= 0 && static_cast<UINT>(named) < expected) {
        index = static_cast<UINT>(named);
      } else {
        return fail(DISP_E_PARAMNOTFOUND, j, argumentError);
      }
      if (source_[index] != kNoSource) return fail(DISP_E_PARAMNOTFOUND, j, argumentError);
      source_[index] = static_cast<int>(j);
    }
    if (isPut && !sawPutValue) return DISP_E_PARAMNOTOPTIONAL;
    return S_OK;
  }

  HRESULT prepareSlots(const DISPPARAMS& params, UINT* argumentError) {
    for (UINT i = 0; i < member_.paramCount; ++i) {
      const ParamDescription& param = member_.params[i];
      if (param.direction == ParamDirection::retval) {
        pointSlotAtLocal(i);
        continue;
      }
      UINT from = static_cast<UINT>(source_[i]);
      VARIANT& argument = params.rgvarg[from];
      HRESULT hr = param.direction == ParamDirection::in ? takeIn(i, argument) : takeOut(i, argument);
      if (FAILED(hr)) return fail(hr, from, argumentError);
    }
    return S_OK;
  }

  HRESULT call(void* object) { return member_.call(object, slots_.data()); }

  // After a successful call: [out] values the caller wanted as VARIANTs,
  // and the [retval].
  void deliver(VARIANT* result) {
    for (UINT i = 0; i < member_.paramCount; ++i) {
      const ParamDescription& param = member_.params[i];
      if (param.direction == ParamDirection::out && outTarget_[i]) {
        VariantClear(outTarget_[i]);
        *outTarget_[i] = locals_[i];
        VariantInit(&locals_[i]);
      }
    }
    if (!result) return;
    VariantInit(result);
    if (member_.hasRetval()) {
      UINT last = member_.paramCount - 1;
      *result = locals_[last];
      VariantInit(&locals_[last]);
    }
  }

private:
  static HRESULT fail(HRESULT hr, UINT index, UINT* argumentError) {
    if (argumentError) *argumentError = index;
    return hr;
  }

  void pointSlotAtLocal(UINT i) {
    VARTYPE vt = member_.params[i].vt;
    prepareLocalValue(locals_[i], vt);
    slots_[i].vt = static_cast<VARTYPE>(VT_BYREF | vt);
    slots_[i].byref = vt == VT_VARIANT ? static_cast<void*>(&locals_[i]) : static_cast<void*>(&locals_[i].llVal);
  }

  HRESULT takeIn(UINT i, const VARIANT& argument) {
    VARTYPE vt = member_.params[i].vt;
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = VariantCopyInd(&value, &argument);
    if (FAILED(hr)) return hr;
    if (vt == VT_VARIANT || value.vt == vt) {
      slots_[i] = value;
      return S_OK;
    }
    hr = VariantChangeType(&slots_[i], &value, 0, vt);
    VariantClear(&value);
    if (FAILED(hr)) {
      VariantInit(&slots_[i]);
      return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
    }
    return S_OK;
  }

  HRESULT takeOut(UINT i, VARIANT& argument) {
    VARTYPE vt = member_.params[i].vt;
    if (!(argument.vt & VT_BYREF) || !argument.byref) return DISP_E_TYPEMISMATCH;
    VARTYPE target = argument.vt & ~VT_BYREF;
    if (target == vt) {
      slots_[i].vt = argument.vt;
      slots_[i].byref = argument.byref;
      return S_OK;
    }
    if (target == VT_VARIANT) {
      pointSlotAtLocal(i);
      outTarget_[i] = argument.pvarVal;
      return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
  }

  const MemberDescription& member_;
  std::array<int, kMaxDispatchParams> source_{};
  std::array<VARIANT, kMaxDispatchParams> slots_{};
  std::array<VARIANT, kMaxDispatchParams> locals_{};
  std::array<VARIANT*, kMaxDispatchParams> outTarget_{};
};

}  // namespace

HRESULT dispatchInvoke(const InterfaceDescription& description, void* object, DISPID dispid, REFIID riid,
                       WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                       UINT* argumentError) {
  if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
  const MemberDescription* member = findMember(description, dispid, flags);
  if (!member || !member->call) return DISP_E_MEMBERNOTFOUND;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  const DISPPARAMS& arguments = params ? *params : none;

  CallFrame frame(*member);
  HRESULT hr = frame.matchArguments(arguments, argumentError);
  if (FAILED(hr)) return hr;
  hr = frame.prepareSlots(arguments, argumentError);
  if (FAILED(hr)) return hr;

  forgetThreadErrorInfo();
  hr = frame.call(object);
  if (FAILED(hr)) {
    fillException(exception, hr);
    return DISP_E_EXCEPTION;
  }
  frame.deliver(result);
  // A member's success codes (S_FALSE) are not the caller's business: the
  // call went through.
  return S_OK;
}

}  // namespace kvx::com

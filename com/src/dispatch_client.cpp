// Calls by name, and the wording of their failures.
#include "kvx/com/dispatch_client.h"

#include <cstdio>
#include <utility>

#include "kvx/com/runtime.h"
#include "kvx/platform/text.h"

namespace kvx::com {
namespace {

// Handed to Invoke as the starting argument index. It is larger than any real argument count, so
// if the object leaves it unwritten, the bounds check in invoke rejects it and no argument is
// blamed.
constexpr UINT kNoArgument = 0xFFFFFFFF;

// HRESULT is signed, so the cast gives %X the unsigned value it expects. The text takes 11 bytes
// with its terminator, as in "0x80004003", which fits the buffer.
std::string codeText(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// The outcomes of Invoke and GetIDsOfNames a host meets, in words.
const char* outcomeText(HRESULT hr) {
  switch (hr) {
    case DISP_E_UNKNOWNNAME: return "unknown name";
    case DISP_E_MEMBERNOTFOUND: return "no such member of that kind";
    case DISP_E_BADPARAMCOUNT: return "wrong number of arguments";
    case DISP_E_PARAMNOTOPTIONAL: return "a required argument is missing";
    case DISP_E_NONAMEDARGS: return "named arguments are not accepted";
    case DISP_E_UNKNOWNINTERFACE: return "unknown interface";
    case DISP_E_BADVARTYPE: return "unsupported argument type";
    case DISP_E_TYPEMISMATCH: return "type mismatch";
    case DISP_E_OVERFLOW: return "overflow";
    case DISP_E_PARAMNOTFOUND: return "no such parameter";
    case E_NOINTERFACE: return "interface not supported";
    case E_POINTER: return "no object";
    case E_OUTOFMEMORY: return "out of memory";
    case E_INVALIDARG: return "invalid argument";
    case E_NOTIMPL: return "not implemented";
    default: return "failed";
  }
}

// Invoke names the refused argument for these.
bool namesAnArgument(HRESULT hr) {
  // For other codes the index Invoke wrote is ignored, even if the object set one.
  return hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW || hr == DISP_E_PARAMNOTFOUND;
}

// A call made by identifier has no name to show, so DISPID 7 becomes "member 7".
std::string memberLabel(std::u16string_view name, DISPID member) {
  if (!name.empty()) return kvx::platform::utf16ToUtf8(name);
  return "member " + std::to_string(member);
}

// Takes what the member reported and frees the strings.
void takeException(EXCEPINFO& exception, DispatchResult* result) {
  // An object may postpone its strings until someone wants them. The callback therefore has to run
  // before the fields below are read.
  if (result->hr == DISP_E_EXCEPTION && exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
  result->scode = exception.scode;
  result->source = bstrToUtf8(exception.bstrSource);
  result->description = bstrToUtf8(exception.bstrDescription);
  // The text has been converted to UTF-8 by now. SysFreeString accepts null, so fields the object
  // left empty need no check.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  exception = EXCEPINFO{};
}

// With description "Disk full", source "Store" and scode 0x80030070 this gives "Disk full [Store]
// (0x80030070)". An object that leaves scode at a success value gets the outer code printed
// instead, so the text does not show a failure as 0x00000000.
std::string exceptionMessage(const DispatchResult& result) {
  std::string text = result.description.empty() ? "failed" : result.description;
  if (!result.source.empty()) text += " [" + result.source + "]";
  return text + " (" + codeText(FAILED(result.scode) ? result.scode : result.hr) + ")";
}

// `index` counts in DISPPARAMS order, where positional arguments lie reversed. With three
// positional arguments and no named ones, index 0 is position 2 and is reported as "argument 3".
// result->argument is set one-based, and just for positional arguments; a named one appears in the
// text alone.
std::string argumentMessage(HRESULT hr, const DispatchParams& params, UINT index, DispatchResult* result) {
  std::string text = outcomeText(hr);
  text += hr == DISP_E_PARAMNOTFOUND ? " for" : " in";
  if (auto position = params.positionOf(index)) {
    result->argument = *position + 1;
    text += " argument " + std::to_string(result->argument);
  } else if (auto dispid = params.namedDispidOf(index)) {
    text += *dispid == DISPID_PROPERTYPUT ? " the value" : " named argument " + std::to_string(*dispid);
  }
  return text + " (" + codeText(hr) + ")";
}

}  // namespace

// The client is reset before the lookup, so a failed create does not bring back the object it held
// before. The new object is stored once activation has succeeded.
HRESULT DispatchClient::create(std::u16string_view progId, DispatchClient* client) {
  if (!client) return E_POINTER;
  client->reset();
  // A string_view need not end in a null character, which CLSIDFromProgID relies on, hence the
  // copy.
  std::u16string terminated(progId);
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(terminated.c_str(), &clsid);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> object;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IDispatch::iid, object.putVoid());
  if (FAILED(hr)) return hr;
  client->object_ = std::move(object);
  return S_OK;
}

HRESULT DispatchClient::from(IUnknown* object, DispatchClient* client) {
  if (!client) return E_POINTER;
  client->reset();
  // Checked after the reset, so passing a null object still clears the client.
  if (!object) return E_POINTER;
  ComPtr<IDispatch> dispatch;
  HRESULT hr = object->QueryInterface(IDispatch::iid, dispatch.putVoid());
  if (FAILED(hr)) return hr;
  client->object_ = std::move(dispatch);
  return S_OK;
}

// Answers from ids_ when it can and otherwise asks the object once per spelling. The cache key is
// exact: "Caption" and "caption" get separate entries even if the object treats them as one name.
// Failures are not cached, so a later call asks again.
HRESULT DispatchClient::idOf(std::u16string_view name, DISPID* id) {
  if (!id) return E_POINTER;
  *id = DISPID_UNKNOWN;
  if (!object_) return E_POINTER;
  std::u16string key(name);
  if (auto found = ids_.find(key); found != ids_.end()) {
    *id = found->second;
    return S_OK;
  }
  // GetIDsOfNames takes non-const, null-terminated strings, and `key` provides both. It must stay
  // unmoved until the call returns, because the array points into it.
  LPOLESTR names[] = {key.data()};
  HRESULT hr = object_->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
  if (FAILED(hr)) {
    *id = DISPID_UNKNOWN;
    return hr;
  }
  ids_.emplace(std::move(key), *id);
  return S_OK;
}

DispatchResult DispatchClient::get(std::u16string_view name) {
  return byName(name, DISPATCH_PROPERTYGET, DispatchParams());
}

// The value travels as an argument named DISPID_PROPERTYPUT. dispatchInvoke answers a property put
// without that name with DISP_E_PARAMNOTOPTIONAL, so a plain positional value would not do.
DispatchResult DispatchClient::put(std::u16string_view name, Variant value) {
  std::vector<NamedArgument> named;
  named.push_back({DISPID_PROPERTYPUT, std::move(value)});
  return byName(name, DISPATCH_PROPERTYPUT, DispatchParams({}, std::move(named)));
}

// Same argument layout as put; the flag alone tells the object to store a reference instead of
// assigning a value.
DispatchResult DispatchClient::putRef(std::u16string_view name, Variant value) {
  std::vector<NamedArgument> named;
  named.push_back({DISPID_PROPERTYPUT, std::move(value)});
  return byName(name, DISPATCH_PROPERTYPUTREF, DispatchParams({}, std::move(named)));
}

// Both flags are passed because the caller's syntax does not tell a method from a property read
// with arguments. findMember accepts a member of either kind.
DispatchResult DispatchClient::call(std::u16string_view name, std::vector<Variant> arguments) {
  return byName(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, DispatchParams(std::move(arguments)));
}

// A name that cannot be resolved ends here without reaching Invoke, with a message such as "Foo:
// unknown name (0x80020006)".
DispatchResult DispatchClient::byName(std::u16string_view name, WORD flags, DispatchParams params) {
  DISPID member = DISPID_UNKNOWN;
  HRESULT hr = idOf(name, &member);
  if (FAILED(hr)) {
    DispatchResult result;
    result.hr = hr;
    result.message = memberLabel(name, member) + ": " + outcomeText(hr) + " (" + codeText(hr) + ")";
    return result;
  }
  return invoke(member, flags, params, name);
}

// `name` serves the messages alone; the member is chosen by its identifier and `flags`. params
// must outlive the call, since the object reads the arguments through pointers into it.
DispatchResult DispatchClient::invoke(DISPID member, WORD flags, DispatchParams& params, std::u16string_view name) {
  DispatchResult result;
  if (!object_) {
    result.hr = E_POINTER;
    result.message = memberLabel(name, member) + ": " + outcomeText(E_POINTER) + " (" + codeText(E_POINTER) + ")";
    return result;
  }
  // Zeroed because takeException reads and frees its fields even when the object never touched
  // them.
  EXCEPINFO exception{};
  UINT argumentError = kNoArgument;
  result.hr = object_->Invoke(member, GUID_NULL, LOCALE_USER_DEFAULT, flags, params.get(), &result.value,
                              &exception, &argumentError);
  // Taken whatever the outcome, so that strings an object left behind on
  // another failure are not leaked either.
  takeException(exception, &result);
  if (SUCCEEDED(result.hr)) return result;

  // A failed call reports no value, whatever the object may have written there.
  result.value.clear();
  std::string what;
  if (result.hr == DISP_E_EXCEPTION) {
    what = exceptionMessage(result);
  } else {
    // takeException has already copied what the object left behind. Without DISP_E_EXCEPTION those
    // fields are not a member's report, so they are cleared to keep callers from reading them as
    // one.
    result.scode = S_OK;
    result.source.clear();
    result.description.clear();
    if (namesAnArgument(result.hr) && argumentError < params.size())
      what = argumentMessage(result.hr, params, argumentError, &result);
    else
      what = std::string(outcomeText(result.hr)) + " (" + codeText(result.hr) + ")";
  }
  result.message = memberLabel(name, member) + ": " + what;
  return result;
}

}  // namespace kvx::com

// DispatchClient: driving an object through its IDispatch by name, the way
// a script host does.
//
//   DispatchClient printer;
//   if (FAILED(DispatchClient::create(u"Vendor.Printer", &printer))) ...
//   printer.put(u"Port", Variant(u"COM1:"));
//   LONG written = 0;
//   DispatchResult r = printer.call(u"Print", {Variant(u"label"), byRef(VT_I4, &written)});
//   if (!r) log(r.message);
//
// Names are resolved once through GetIDsOfNames and kept per client (a copy
// of a client shares the object and copies what it has resolved); names
// that are not found are not remembered. `call` invokes with
// DISPATCH_METHOD | DISPATCH_PROPERTYGET, like a script's
// `object.Name(arguments)`, so it also reads a property that takes
// arguments; `get` is a plain property read, `put` a property assignment
// (`putRef` the by-reference form, for object values).
//
// Every outcome is a DispatchResult: the HRESULT, the value on success, and
// on failure a readable message naming the member, with the member's own
// error (source, description and code from EXCEPINFO, whose strings are
// freed here) or the position of the argument Invoke refused. Nothing
// throws. A client is used on its object's thread, like the object.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kvx/com/com_ptr.h"
#include "kvx/com/dispatch.h"
#include "kvx/com/dispatch_params.h"
#include "kvx/com/variant.h"
#include "kvx/platform/export.h"

namespace kvx::com {

struct DispatchResult {
  HRESULT hr = S_OK;
  // The [retval] of a call or the value read; empty otherwise.
  Variant value;
  // Empty on success.
  std::string message;
  // When hr is DISP_E_EXCEPTION: what the member reported.
  SCODE scode = S_OK;
  std::string source;
  std::string description;
  // The refused argument's position in parameter order, 1 for the first;
  // 0 when no positional argument was named (a put's value is reported in
  // the message as "the value").
  UINT argument = 0;

  bool ok() const { return SUCCEEDED(hr); }
  explicit operator bool() const { return ok(); }
};

class KVX_EXPORT DispatchClient {
public:
  DispatchClient() = default;
  explicit DispatchClient(ComPtr<IDispatch> object) : object_(std::move(object)) {}
  // Shares `object` (AddRefs it).
  explicit DispatchClient(IDispatch* object) : object_(object) {}

  // Creates the in-process object registered under `progId` (or a CLSID in
  // braces) and asks it for IDispatch. On failure *client is left empty.
  static HRESULT create(std::u16string_view progId, DispatchClient* client);
  // Asks `object` for IDispatch (E_NOINTERFACE when it has none).
  static HRESULT from(IUnknown* object, DispatchClient* client);

  IDispatch* object() const { return object_.get(); }
  explicit operator bool() const { return static_cast<bool>(object_); }
  void reset() {
    object_.reset();
    ids_.clear();
  }

  DispatchResult get(std::u16string_view name);
  DispatchResult put(std::u16string_view name, Variant value);
  DispatchResult putRef(std::u16string_view name, Variant value);
  // Arguments in parameter order; [out] ones as byRef(...).
  DispatchResult call(std::u16string_view name, std::vector<Variant> arguments = {});

  // The identifier of `name`, resolved once. DISP_E_UNKNOWNNAME (with
  // *id = DISPID_UNKNOWN) when the object does not know it.
  HRESULT idOf(std::u16string_view name, DISPID* id);
  // One Invoke with prepared arguments; `name` only labels the message.
  DispatchResult invoke(DISPID member, WORD flags, DispatchParams& params, std::u16string_view name = {});

private:
  DispatchResult byName(std::u16string_view name, WORD flags, DispatchParams params);

  ComPtr<IDispatch> object_;
  std::unordered_map<std::u16string, DISPID> ids_;
};

}  // namespace kvx::com

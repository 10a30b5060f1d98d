// The sample control and its server exports.
#include "sample_control.h"

#include <atomic>
#include <string>

#include "kvx/com/class_factory.h"
#include "kvx/com/control_base.h"
#include "kvx/com/dispatch_binding.h"
#include "kvx/com/registration.h"
#include "kvx/platform/dynamic_library.h"
#include "kvx/platform/export.h"

namespace kvx::com::sample {
namespace {

// A property that can be read and written takes two entries with one dispid, one for the getter
// and one for the setter. The parameter names follow the order of the C++ parameters, and retval
// marks the one a script gets back as the result: Measure has three C++ parameters, of which text
// and length stay arguments.
constexpr MemberDescription kMembers[] = {
    dispGet<&ISampleControl::get_Caption>(kCaptionDispid, u"Caption", {}, u"property Caption"),
    dispPut<&ISampleControl::put_Caption>(kCaptionDispid, u"Caption", {u"newVal"}, u"property Caption"),
    dispGet<&ISampleControl::get_Count>(kCountDispid, u"Count", {}, u"property Count"),
    dispPut<&ISampleControl::put_Count>(kCountDispid, u"Count", {u"newVal"}, u"property Count"),
    dispMethod<&ISampleControl::Measure>(kMeasureDispid, u"Measure", {u"text", u"length", retval(u"result")},
                                         u"method Measure"),
    dispMethod<&ISampleControl::Echo>(kEchoDispid, u"Echo", {u"value", retval(u"result")},
                                      u"gives the value back as it arrived"),
    dispMethod<&ISampleControl::TypeOf>(kTypeOfDispid, u"TypeOf", {u"value", retval(u"vt")},
                                        u"the type tag of the value as it arrived"),
    dispGet<&ISampleControl::get_Instances>(kInstancesDispid, u"Instances", {},
                                            u"how many sample controls live in the server"),
};
constexpr InterfaceDescription kInterface{ISampleControl::iid, u"ISampleControl", kMembers,
                                          u"ISampleControl Interface"};

// An event has no C++ method behind it, so its types are written out here. They have to agree in
// order and type with the array that Measure passes to fire.
constexpr MemberDescription kEventMembers[] = {
    dispEvent(kMeasuredDispid, u"Measured", {{u"text", VT_BSTR}, {u"length", VT_I4}}, u"method Measured"),
};
constexpr InterfaceDescription kEvents{kSampleEventsIid, u"_ISampleControlEvents", kEventMembers};

constexpr ClassDescription kClass{kSampleControlClsid, u"SampleControl", &kInterface, &kEvents,
                                  u"SampleControl Class"};

// Only the state a document should keep is listed. Instances is left out, since it belongs to the
// running server and not to one control.
constexpr PropertyMapEntry kProperties[] = {
    {u"Caption", kCaptionDispid, VT_BSTR},
    {u"Count", kCountDispid, VT_I4},
};
constexpr CLSID kPages[] = {kSamplePropertyPage};

// Used twice, in kControl for the live object and in kAspects for the registry, so a host reads
// the same bits from either.
constexpr DWORD kMiscStatus = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT |
                              OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;

const ControlDescription kControl{kClass, kMiscStatus, VIEWSTATUS_OPAQUE, kProperties, kPages};

// Atomic because apartment-threaded controls may be created and released on different threads of
// one host.
std::atomic<LONG> liveControls{0};

// Only the ISampleControl members are written here. The rest of the object comes from ControlBase,
// which gets the member table as a template argument and the class data through kControl.
class SampleControl final : public ControlBase<SampleControl, ISampleControl, kInterface> {
public:
  SampleControl() : ControlBase(kControl), caption_(u"Sample") {
    // The id is the one kEvents describes, so the interface a host reads about is also the one it
    // can connect to.
    addConnectionPoint(kSampleEventsIid);
    ++liveControls;
  }
  // Pairs with the constructor, so the count falls when the last reference goes and the object is
  // destroyed.
  ~SampleControl() override { --liveControls; }

  // The caller receives a copy of its own and frees it, so a later put_Caption cannot change text
  // already handed out.
  HRESULT get_Caption(BSTR* caption) override {
    if (!caption) return E_POINTER;
    *caption = caption_.copy();
    return S_OK;
  }
  HRESULT put_Caption(BSTR caption) override {
    // Takes a copy, since the BSTR passed in stays the caller's.
    caption_ = Bstr(bstrView(caption));
    // Comes after the assignment, so a reader that answers the notice by asking for the property
    // finds the new value.
    propertyChanged(kCaptionDispid);
    return S_OK;
  }
  HRESULT get_Count(LONG* count) override {
    if (!count) return E_POINTER;
    *count = count_;
    return S_OK;
  }
  HRESULT put_Count(LONG count) override {
    // The check stands before the assignment: -1 leaves the old count in place and sends no change
    // notice, while 0 is accepted.
    if (count < 0) return publishError(u"Count must not be negative", E_INVALIDARG);
    count_ = count;
    propertyChanged(kCountDispid);
    return S_OK;
  }
  // With the initial caption "Sample" and the text "crate", the result is "Sample: crate" and the
  // length is 5. The length counts the UTF-16 units of the text alone, without caption and
  // separator.
  HRESULT Measure(BSTR text, LONG* length, BSTR* result) override {
    // Both pointers are checked first, so a refused call writes nothing and fires nothing.
    if (!length || !result) return E_POINTER;
    std::u16string joined(caption_.view());
    joined += u": ";
    joined += bstrView(text);
    *length = static_cast<LONG>(SysStringLen(text));
    *result = Bstr(joined).detach();
    // Built in the order kEventMembers declares, and fired only once both results are written.
    Variant arguments[] = {Variant(bstrView(text)), Variant(*length)};
    fire(kMeasuredDispid, arguments);
    return S_OK;
  }

  HRESULT Echo(VARIANT value, VARIANT* result) override {
    if (!result) return E_POINTER;
    // A deep copy is needed because the argument still belongs to the caller: passing its bits on
    // would give one BSTR or object reference two owners. VariantCopy clears its target first, so
    // the result must arrive as an initialized VARIANT.
    return VariantCopy(result, &value);
  }
  // Reads the tag without converting anything, so text that arrives as a BSTR answers 8, the
  // number of VT_BSTR.
  HRESULT TypeOf(VARIANT value, LONG* vt) override {
    if (!vt) return E_POINTER;
    *vt = value.vt;
    return S_OK;
  }
  // The control being asked is counted too, so a lone control answers 1.
  HRESULT get_Instances(LONG* count) override {
    if (!count) return E_POINTER;
    *count = liveControls.load();
    return S_OK;
  }

private:
  Bstr caption_;
  LONG count_ = 0;
};

constexpr ServedClass kServed[] = {servedClass<SampleControl>(kSampleControlClsid)};

// The status bits are registered for the content aspect only; the general miscStatus in
// kRegistration stays 0.
constexpr MiscStatusAspect kAspects[] = {{DVASPECT_CONTENT, kMiscStatus}};

const ClassRegistration kRegistration[] = {{
    .clsid = kSampleControlClsid,
    .progId = kSampleProgId,
    .versionIndependentProgId = kSampleVersionIndependentProgId,
    .description = u"SampleControl Class",
    .threadingModel = u"Apartment",
    .programmable = true,
    .control = true,
    .insertable = true,
    .toolboxBitmapId = 101,
    .miscStatus = 0,
    .miscStatusAspects = kAspects,
    .typeLib = kSampleTypeLib,
    .version = u"1.0",
}};

constexpr InterfaceRegistration kInterfaces[] = {{ISampleControl::iid, u"ISampleControl"},
                                                 {kSampleEventsIid, u"_ISampleControlEvents"}};
const TypeLibRegistration kTypeLib{kSampleTypeLib, u"1.0", u"SampleControl 1.0 Type Library", kInterfaces};

}  // namespace
}  // namespace kvx::com::sample

using namespace kvx::com;

KVX_EXTERN_C HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  return getClassObject(sample::kServed, clsid, riid, object);
}

KVX_EXTERN_C HRESULT DllCanUnloadNow() { return canUnloadNow(); }

KVX_EXTERN_C HRESULT DllRegisterServer() {
  // The address of a function in this library leads to the library's own file. The path of the
  // running program would register the host instead.
  const auto module = kvx::platform::modulePathContaining(reinterpret_cast<const void*>(&DllRegisterServer));
  HRESULT hr = registerServer(sample::kRegistration, module);
  // The type library follows only when the class went in, and the first failure is what the caller
  // gets.
  if (SUCCEEDED(hr)) hr = registerTypeLib(sample::kTypeLib, module);
  return hr;
}

KVX_EXTERN_C HRESULT DllUnregisterServer() {
  HRESULT hr = unregisterServer(sample::kRegistration);
  if (SUCCEEDED(hr)) hr = unregisterTypeLib(sample::kTypeLib);
  return hr;
}

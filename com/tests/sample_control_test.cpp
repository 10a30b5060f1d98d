// The sample control end to end: registered from a child process in a
// device instance of its own, created by ProgID and driven the way a host
// drives a control.
#include <gtest/gtest.h>

#include <string>

#include "com_test_support.h"
#include "dispatch_call.h"
#include "host_site.h"
#include "kvx/com/class_info.h"
#include "kvx/com/error_info.h"
#include "kvx/com/event_sink.h"
#include "kvx/com/ole_control_interfaces.h"
#include "kvx/com/property_bag.h"
#include "kvx/com/storage.h"
#include "kvx/com/stream.h"
#include "kvx/platform/dynamic_library.h"
#include "recording_sink.h"
#include "sample_control_fixture.h"

namespace kvx::com::test {
namespace {

using namespace kvx::com::sample;

TEST_F(SampleControlTest, RegistrationNamesTheClassUnderBothProgIds) {
  CLSID versioned{};
  ASSERT_EQ(CLSIDFromProgID(kSampleProgId, &versioned), S_OK);
  EXPECT_EQ(versioned, kSampleControlClsid);
  LPOLESTR progId = nullptr;
  // The reverse lookup has to give the versioned ProgID. Its string is allocated for the caller,
  // who frees it with CoTaskMemFree.
  ASSERT_EQ(ProgIDFromCLSID(kSampleControlClsid, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), kSampleProgId);
  CoTaskMemFree(progId);
}

TEST_F(SampleControlTest, MethodWithInOutAndRetvalByName) {
  // The first name is the method and the rest are its parameters, so one call yields the method's
  // dispid and the ids for named arguments. The upper-case spelling checks that case does not
  // matter.
  const char16_t* names[] = {u"MEASURE", u"Text", u"Length"};
  DISPID ids[3];
  ASSERT_EQ(control_->GetIDsOfNames(GUID_NULL, const_cast<LPOLESTR*>(names), 3, 0, ids), S_OK);
  EXPECT_EQ(ids[0], kMeasureDispid);

  // Starts at a value no text length can have, so a call that never writes through the reference
  // is noticed.
  LONG length = -1;
  std::vector<NamedArgument> named;
  // Each value travels with its parameter's dispid, so the control has to match Text and Length by
  // id. "parcel" has 6 characters, which is what Length receives, and the return value puts the
  // caption in front of the text.
  named.push_back({ids[2], byRef(VT_I4, &length)});
  named.push_back({ids[1], Variant(u"parcel")});
  DispatchCall call({}, std::move(named));
  ASSERT_EQ(call.invoke(control_.get(), ids[0], DISPATCH_METHOD), S_OK);
  EXPECT_EQ(length, 6);
  ASSERT_EQ(call.result.vt, VT_BSTR);
  EXPECT_EQ(bstrToUtf8(call.result.bstrVal), "Sample: parcel");
}

TEST_F(SampleControlTest, PropertiesByName) {
  EXPECT_EQ(bstrToUtf8(client_.get(u"caption").value.bstrVal), "Sample");
  ASSERT_EQ(client_.put(u"Caption", Variant(u"Dock 4")).hr, S_OK);
  // The number is passed as text on purpose: the control has to convert it and keep a VT_I4, as
  // the read below checks.
  ASSERT_EQ(client_.put(u"Count", Variant(u"17")).hr, S_OK);
  EXPECT_EQ(bstrToUtf8(client_.get(u"Caption").value.bstrVal), "Dock 4");
  Variant count = client_.get(u"Count").value;
  EXPECT_EQ(count.vt, VT_I4);
  EXPECT_EQ(count.lVal, 17);
}

TEST_F(SampleControlTest, EventsReachTwoSinksInOrderUntilUnadvised) {
  IID source{};
  ASSERT_EQ(defaultSourceInterface(control_.get(), &source), S_OK);
  EXPECT_EQ(source, kSampleEventsIid);

  // One sink answers IDispatch only, the other the event interface too.
  std::vector<std::string> log;
  // Declared after the log, so on an early return the connections are destroyed before the vector
  // that the sinks write to through a plain pointer.
  EventConnection first;
  EventConnection second;
  // The ComPtr returned by loggingSink ends with this statement. From then on the sink lives by
  // the references taken while connecting.
  ASSERT_EQ(first.connect(control_.get(), source, loggingSink("first", &log).get()), S_OK);
  ASSERT_EQ(second.connect(control_.get(), source, loggingSink("second", &log, kSampleEventsIid).get()), S_OK);

  LONG length = 0;
  DispatchResult measured = client_.call(u"Measure", {Variant(u"abc"), byRef(VT_I4, &length)});
  ASSERT_EQ(measured.hr, S_OK) << measured.message;
  // Both sinks get event 1 with the text and its length, in the order in which they were
  // connected.
  EXPECT_EQ(log, (std::vector<std::string>{"first:1(abc,3)", "second:1(abc,3)"}));

  ASSERT_EQ(first.reset(), S_OK);
  ASSERT_EQ(second.reset(), S_OK);
  // Clearing the log first means that a line found after the next call can only come from a sink
  // that is still connected.
  log.clear();
  measured = client_.call(u"Measure", {Variant(u"x"), byRef(VT_I4, &length)});
  ASSERT_EQ(measured.hr, S_OK) << measured.message;
  EXPECT_TRUE(log.empty());
}

TEST_F(SampleControlTest, AFailingCallCarriesErrorInformation) {
  DispatchResult refused = client_.put(u"Count", Variant(LONG{-5}));
  // Through Invoke the result is the general DISP_E_EXCEPTION, and the control's own failure code
  // travels in scode.
  ASSERT_EQ(refused.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(refused.scode, E_INVALIDARG);
  EXPECT_EQ(refused.description, "Count must not be negative");
  EXPECT_EQ(refused.source, "KvxTest.SampleControl.1");

  // The same through the vtable: the failure code, and the error object on
  // the thread.
  auto typed = as<ISampleControl>(control_.get());
  EXPECT_EQ(typed->put_Count(-1), E_INVALIDARG);
  ComPtr<IErrorInfo> info;
  // GetErrorInfo hands the error object to the caller and clears it from the thread, so it can be
  // fetched once per failure.
  ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
  GUID guid{};
  info->GetGUID(&guid);
  EXPECT_EQ(guid, ISampleControl::iid);
  Bstr description;
  info->GetDescription(description.put());
  EXPECT_EQ(description.utf8(), "Count must not be negative");
  EXPECT_EQ(client_.get(u"Count").value.lVal, 0) << "a refused value is not kept";
}

TEST_F(SampleControlTest, AnswersTheControlInterfacesWithOneIdentity) {
  const IID* answered[] = {
      &IDispatch::iid,          &ISampleControl::iid,        &IConnectionPointContainer::iid,
      &IProvideClassInfo::iid,  &IProvideClassInfo2::iid,    &IPersist::iid,
      &IPersistStreamInit::iid, &IPersistStorage::iid,       &IPersistPropertyBag::iid,
      &IOleObject::iid,         &IOleControl::iid,           &IOleWindow::iid,
      &IOleInPlaceObject::iid,  &IOleInPlaceObjectWindowless::iid, &IOleInPlaceActiveObject::iid,
      &IViewObject::iid,        &IViewObject2::iid,          &IViewObjectEx::iid,
      &IDataObject::iid,        &IQuickActivate::iid,        &ISpecifyPropertyPages::iid,
  };
  // COM's identity rule: asking any interface of an object for IUnknown must give the same
  // pointer. Each face is therefore queried back and compared with this one.
  ComPtr<IUnknown> identity;
  ASSERT_EQ(control_->QueryInterface(IUnknown::iid, identity.putVoid()), S_OK);
  for (const IID* iid : answered) {
    ComPtr<IUnknown> face;
    ASSERT_EQ(control_->QueryInterface(*iid, face.putVoid()), S_OK) << iid->toUtf8String();
    ComPtr<IUnknown> back;
    ASSERT_EQ(face->QueryInterface(IUnknown::iid, back.putVoid()), S_OK);
    EXPECT_EQ(back.get(), identity.get()) << iid->toUtf8String();
  }
  ComPtr<IUnknown> none;
  // An interface the control does not offer must also leave the out pointer null.
  EXPECT_EQ(control_->QueryInterface(ISupportErrorInfo::iid, none.putVoid()), E_NOINTERFACE);
  EXPECT_FALSE(none);
}

TEST_F(SampleControlTest, PropertyPagesAndMiscStatus) {
  CAUUID pages{};
  // GetPages allocates the array and the caller owns it, hence the CoTaskMemFree below.
  ASSERT_EQ(as<ISpecifyPropertyPages>(control_.get())->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, 1u);
  EXPECT_EQ(pages.pElems[0], kSamplePropertyPage);
  CoTaskMemFree(pages.pElems);

  DWORD status = 0;
  ASSERT_EQ(as<IOleObject>(control_.get())->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
  EXPECT_EQ(status, 0x20191u);
}

// Persistence: one case per medium, each saving a changed control and
// loading it into a fresh one.
struct Medium {
  const char* name;
  HRESULT (*save)(IUnknown* control, ComPtr<IUnknown>* medium);
  HRESULT (*load)(IUnknown* control, IUnknown* medium);
};

// gtest finds this by argument-dependent lookup and prints the name of a parameter instead of its
// raw bytes.
void PrintTo(const Medium& medium, std::ostream* os) { *os << medium.name; }

// Stands in for the fixture's as(), a protected member that the lambdas in the table below cannot
// call. It reports no failure: the result is just null when the interface is refused.
template <class T>
ComPtr<T> query(IUnknown* object) {
  ComPtr<T> result;
  object->QueryInterface(T::iid, result.putVoid());
  return result;
}

const Medium kMedia[] = {
    {"Stream",
     [](IUnknown* control, ComPtr<IUnknown>* medium) {
       ComPtr<IStream> stream;
       // If the medium cannot be created, the function returns before it sets the out pointer, and
       // the test stops at its ASSERT.
       HRESULT hr = createMemoryStream({}, stream.put());
       if (FAILED(hr)) return hr;
       hr = query<IPersistStreamInit>(control)->Save(stream.get(), TRUE);
       // Save leaves the position behind the last byte and Load reads from the current one, so the
       // stream is rewound. Origin 0 counts from the start.
       LARGE_INTEGER start{0};
       stream->Seek(start, 0, nullptr);
       *medium = ComPtr<IUnknown>(stream.get());
       return hr;
     },
     [](IUnknown* control, IUnknown* medium) {
       return query<IPersistStreamInit>(control)->Load(query<IStream>(medium).get());
     }},
    {"Storage",
     [](IUnknown* control, ComPtr<IUnknown>* medium) {
       ComPtr<IStorage> storage;
       HRESULT hr = createMemoryStorage(storage.put());
       if (FAILED(hr)) return hr;
       // FALSE says that this is not the storage the control was loaded from. The test expects the
       // dirty flag to be cleared all the same.
       hr = query<IPersistStorage>(control)->Save(storage.get(), FALSE);
       *medium = ComPtr<IUnknown>(storage.get());
       return hr;
     },
     [](IUnknown* control, IUnknown* medium) {
       return query<IPersistStorage>(control)->Load(query<IStorage>(medium).get());
     }},
    {"PropertyBag",
     [](IUnknown* control, ComPtr<IUnknown>* medium) {
       ComPtr<IPropertyBag> bag;
       HRESULT hr = createMemoryPropertyBag({}, bag.put());
       if (FAILED(hr)) return hr;
       // The first TRUE clears the dirty flag, the second asks for all properties, including those
       // that still have their default.
       hr = query<IPersistPropertyBag>(control)->Save(bag.get(), TRUE, TRUE);
       *medium = ComPtr<IUnknown>(bag.get());
       return hr;
     },
     [](IUnknown* control, IUnknown* medium) {
       return query<IPersistPropertyBag>(control)->Load(query<IPropertyBag>(medium).get(), nullptr);
     }},
};

// Each medium runs as a test of its own with the fixture's full SetUp and TearDown, so no control
// or registration step is shared between them.
class SampleControlPersistence : public SampleControlTest, public ::testing::WithParamInterface<Medium> {};

TEST_P(SampleControlPersistence, SavedPropertiesAndExtentLoadIntoAFreshControl) {
  const Medium& medium = GetParam();
  auto persist = as<IPersistStreamInit>(control_.get());
  EXPECT_EQ(persist->IsDirty(), S_FALSE) << "a new control has nothing to save";
  ASSERT_EQ(client_.put(u"Caption", Variant(u"Gate ß")).hr, S_OK);
  // 250000 does not fit in 16 bits and the caption is not plain ASCII, so a medium that narrows
  // either one is caught.
  ASSERT_EQ(client_.put(u"Count", Variant(LONG{250000})).hr, S_OK);
  SIZEL extent{3000, 1200};
  ASSERT_EQ(as<IOleObject>(control_.get())->SetExtent(DVASPECT_CONTENT, &extent), S_OK);
  // IsDirty answers with success codes: S_OK means changed, S_FALSE means unchanged. FAILED()
  // could not tell them apart.
  EXPECT_EQ(persist->IsDirty(), S_OK);

  ComPtr<IUnknown> saved;
  ASSERT_EQ(medium.save(control_.get(), &saved), S_OK) << medium.name;
  EXPECT_EQ(persist->IsDirty(), S_FALSE) << "saving clears the dirty flag";

  // A second control still has its initial values, so what is read from it below must come from
  // the medium. It is released when the test body ends, before TearDown checks the last reference
  // of the first one.
  ComPtr<IDispatch> fresh = create();
  ASSERT_EQ(medium.load(fresh.get(), saved.get()), S_OK) << medium.name;
  DispatchClient freshClient(fresh);
  EXPECT_EQ(bstrToUtf8(freshClient.get(u"Caption").value.bstrVal), "Gate ß");
  EXPECT_EQ(freshClient.get(u"Count").value.lVal, 250000);
  SIZEL loaded{};
  ASSERT_EQ(as<IOleObject>(fresh.get())->GetExtent(DVASPECT_CONTENT, &loaded), S_OK);
  EXPECT_EQ(loaded.cx, 3000);
  EXPECT_EQ(loaded.cy, 1200);
  // Loading sets the same properties as a host would, but must not count as a change.
  EXPECT_EQ(as<IPersistStreamInit>(fresh.get())->IsDirty(), S_FALSE) << "a loaded control matches its data";
}

// The medium's name becomes part of the test's name, so it has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Media, SampleControlPersistence, ::testing::ValuesIn(kMedia),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SampleControlTest, QuickActivationConnectsTheEventSink) {
  std::vector<std::string> log;
  auto sink = loggingSink("host", &log);
  QACONTAINER container{};
  // Both structures tell their size in cbSize, which the caller fills in before the call.
  container.cbSize = sizeof(container);
  // A plain pointer without a reference of its own: sink keeps the object alive during the call.
  container.pUnkEventSink = sink.get();
  QACONTROL control{};
  control.cbSize = sizeof(control);
  ASSERT_EQ(as<IQuickActivate>(control_.get())->QuickActivate(&container, &control), S_OK);
  EXPECT_NE(control.dwEventCookie, 0u);
  EXPECT_EQ(control.dwMiscStatus, 0x20191u);
  EXPECT_EQ(control.dwViewStatus, VIEWSTATUS_OPAQUE);

  LONG length = 0;
  ASSERT_EQ(client_.call(u"Measure", {Variant(u"q"), byRef(VT_I4, &length)}).hr, S_OK);
  EXPECT_EQ(log, (std::vector<std::string>{"host:1(q,1)"}));

  ComPtr<IConnectionPoint> point;
  // The cookie belongs to the connection point of the event interface, so the host looks that
  // point up to end the connection made by QuickActivate.
  as<IConnectionPointContainer>(control_.get())->FindConnectionPoint(kSampleEventsIid, point.put());
  EXPECT_EQ(point->Unadvise(control.dwEventCookie), S_OK);
}

TEST_F(SampleControlTest, TheFactoryRefusesAggregationAndTheServerStaysWhileLocked) {
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(kSampleControlClsid, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::iid,
                             factory.putVoid()),
            S_OK);
  ComPtr<IUnknown> object;
  // Any non-null outer object asks for aggregation, and the test's own control serves as one.
  EXPECT_EQ(factory->CreateInstance(control_.get(), IUnknown::iid, object.putVoid()), CLASS_E_NOAGGREGATION);
  // The factory makes controls, which do not answer IClassFactory, so the new object cannot be
  // handed out and the pointer stays null.
  EXPECT_EQ(factory->CreateInstance(nullptr, IClassFactory::iid, object.putVoid()), E_NOINTERFACE);
  EXPECT_FALSE(object);
  // Locks are counted, so each TRUE needs its FALSE or the server could not be unloaded later.
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  ASSERT_EQ(factory->LockServer(FALSE), S_OK);
}

TEST_F(SampleControlTest, ActivatesInPlaceInTheSitesWindowAndSavesOnClose) {
  // The window layer's handles are opaque: any value stands for the
  // host's window here.
  HWND hostWindow = reinterpret_cast<HWND>(uintptr_t{0x1000});
  ComPtr<HostSite> site(new HostSite(hostWindow, RECT{10, 20, 110, 70}));
  auto object = as<IOleObject>(control_.get());
  ASSERT_EQ(object->SetClientSite(site.get()), S_OK);
  ComPtr<IOleClientSite> kept;
  ASSERT_EQ(object->GetClientSite(kept.put()), S_OK);
  // The cast brings the site to the interface type that GetClientSite returns, so that both sides
  // compare the same base.
  EXPECT_EQ(kept.get(), static_cast<IOleClientSite*>(site.get()));

  ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site.get(), 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(site->calls, (std::vector<std::string>{"OnInPlaceActivate", "ShowObject"}));
  auto inPlace = as<IOleInPlaceObjectWindowless>(control_.get());
  HWND window = nullptr;
  EXPECT_EQ(inPlace->GetWindow(&window), E_FAIL) << "the sample control draws into its host, it has no window";
  RECT moved{0, 0, 50, 50};
  EXPECT_EQ(inPlace->SetObjectRects(&moved, &moved), S_OK);

  // Makes the control dirty again. Without a change OLECLOSE_SAVEIFDIRTY would have no reason to
  // ask the site to save.
  ASSERT_EQ(client_.put(u"Count", Variant(LONG{3})).hr, S_OK);
  site->calls.clear();
  ASSERT_EQ(object->Close(OLECLOSE_SAVEIFDIRTY), S_OK);
  // The control leaves its place first and asks to be saved afterwards.
  EXPECT_EQ(site->calls, (std::vector<std::string>{"OnInPlaceDeactivate", "SaveObject"}));
  // Makes the control let go of the site before TearDown releases the control.
  ASSERT_EQ(object->SetClientSite(nullptr), S_OK);
}

TEST_F(SampleControlTest, ASiteThatRefusesInPlaceActivation) {
  ComPtr<HostSite> site(new HostSite(nullptr, RECT{}));
  site->allowInPlace = false;
  auto object = as<IOleObject>(control_.get());
  ASSERT_EQ(object->SetClientSite(site.get()), S_OK);
  // The refusal must end the verb before the site hears of an activation, so its call list stays
  // empty.
  EXPECT_EQ(object->DoVerb(OLEIVERB_UIACTIVATE, nullptr, site.get(), 0, nullptr, nullptr), E_FAIL);
  EXPECT_TRUE(site->calls.empty());
  // A verb number the control does not know gets its own error, apart from the refusal above.
  EXPECT_EQ(object->DoVerb(7, nullptr, site.get(), 0, nullptr, nullptr), OLEOBJ_E_INVALIDVERB);
  ASSERT_EQ(object->Close(OLECLOSE_NOSAVE), S_OK);
  ASSERT_EQ(object->SetClientSite(nullptr), S_OK);
}

TEST_F(SampleControlTest, TheServerMayUnloadOnlyWhenNothingOfItIsLeft) {
  // A second reference to the loaded server, to ask it directly.
  auto library = kvx::platform::DynamicLibrary::load(SAMPLE_SERVER_PATH);
  ASSERT_TRUE(library);
  // The function pointer is valid as long as library is in scope, which covers the whole test,
  // even after the server reports that it may go.
  auto* canUnload = library.function<DllCanUnloadNowFunction>("DllCanUnloadNow");
  ASSERT_NE(canUnload, nullptr);
  EXPECT_EQ(canUnload(), S_FALSE) << "a control is alive";

  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(kSampleControlClsid, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::iid,
                             factory.putVoid()),
            S_OK);
  // client_ refers to the control too, so both have to be reset before the object is gone.
  // TearDown then finds nothing to detach and skips its count check.
  client_.reset();
  control_.reset();
  EXPECT_EQ(canUnload(), S_FALSE) << "a factory is held";
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  // Gives up the factory while the lock stays, which leaves the lock as the one thing that keeps
  // the server in use.
  IClassFactory* raw = factory.detach();
  raw->Release();
  EXPECT_EQ(canUnload(), S_FALSE) << "the server is locked";
  // Unlocking needs a factory, so a new one is fetched, and dropped again once the lock is off.
  // With control, factory and lock gone the answer turns to S_OK.
  ASSERT_EQ(CoGetClassObject(kSampleControlClsid, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::iid,
                             factory.putVoid()),
            S_OK);
  ASSERT_EQ(factory->LockServer(FALSE), S_OK);
  factory.reset();
  EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(SampleControlTest, UnregisteringRemovesTheProgIdAndTheTypeLibrary) {
  const std::u16string typeLib = u"TypeLib\\" + kSampleTypeLib.toString() + u"\\1.0\\0\\win32";
  const std::u16string dual = u"Interface\\" + ISampleControl::iid.toString();
  // SetUp's registration wrote both keys. Seeing them here gives the checks after unregistering
  // their meaning.
  EXPECT_TRUE(classesRootKeyExists(typeLib));
  EXPECT_TRUE(classesRootKeyExists(dual));
  // The control goes first, so nothing created from the class is left in this process when the
  // child removes its entries.
  client_.reset();
  control_.reset();
  ASSERT_EQ(runRegsvr(true), 0);
  CLSID clsid{};
  EXPECT_NE(CLSIDFromProgID(kSampleProgId, &clsid), S_OK);
  EXPECT_FALSE(classesRootKeyExists(typeLib));
  EXPECT_FALSE(classesRootKeyExists(dual));
}

}  // namespace
}  // namespace kvx::com::test

// PicFmt as a control a host embeds: the interfaces it answers and those
// it does not, its empty connection points, its pages, its drawing, and
// the server's unload check.
#include "kvx/com/class_info.h"
#include "kvx/com/error_info.h"
#include "kvx/com/ole_control_interfaces.h"
#include "kvx/platform/dynamic_library.h"
#include "picfmt_fixture.h"

namespace kvx::fmtengine::test {
namespace {

TEST_F(PicFmtTest, AnswersTheControlInterfacesButNotErrorInfoSupport) {
  const IID answered[] = {IUnknown::iid,
                          IDispatch::iid,
                          IPicFmt::iid,
                          IConnectionPointContainer::iid,
                          IPersist::iid,
                          IPersistStreamInit::iid,
                          IPersistStorage::iid,
                          IPersistPropertyBag::iid,
                          IOleObject::iid,
                          IOleControl::iid,
                          IOleWindow::iid,
                          IOleInPlaceObject::iid,
                          IOleInPlaceObjectWindowless::iid,
                          IOleInPlaceActiveObject::iid,
                          IViewObject::iid,
                          IViewObject2::iid,
                          IViewObjectEx::iid,
                          IDataObject::iid,
                          IQuickActivate::iid,
                          ISpecifyPropertyPages::iid,
                          IProvideClassInfo::iid,
                          IProvideClassInfo2::iid};
  for (const IID& iid : answered) {
    // Declared inside the loop, so each reference is released before the next interface is asked
    // for.
    ComPtr<IUnknown> found;
    EXPECT_EQ(object_->QueryInterface(iid, found.putVoid()), S_OK);
  }
  ComPtr<IUnknown> none;
  // COM clients ask this interface whether an object's methods supply error information. Answering
  // it would change how hosts treat a failed call.
  EXPECT_EQ(object_->QueryInterface(ISupportErrorInfo::iid, none.putVoid()), E_NOINTERFACE);
}

TEST_F(PicFmtTest, HasNoConnectionPoints) {
  auto container = as<IConnectionPointContainer>(object_.get());
  ComPtr<IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(kPicFmtEventsIid, point.put()), CONNECT_E_NOCONNECTION);
  ComPtr<IEnumConnectionPoints> points;
  // Having no connection points is not an error here: the container hands out a working enumerator
  // that is empty.
  ASSERT_EQ(container->EnumConnectionPoints(points.put()), S_OK);
  IConnectionPoint* next = nullptr;
  // Starts at a value other than 0 so that the check below proves Next wrote the count even though
  // it delivered nothing.
  ULONG fetched = 7;
  EXPECT_EQ(points->Next(1, &next, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);

  GUID source{};
  // The class information still names an event interface, although asking the container for that
  // same interface gives CONNECT_E_NOCONNECTION. Hosts can meet both answers and have to cope with
  // the pair.
  EXPECT_EQ(as<IProvideClassInfo2>(object_.get())->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
  EXPECT_EQ(source, kPicFmtEventsIid);
}

TEST_F(PicFmtTest, NamesItsTwoPagesInOrder) {
  CAUUID pages{};
  ASSERT_EQ(as<ISpecifyPropertyPages>(object_.get())->GetPages(&pages), S_OK);
  // Must stop the test on a mismatch, since the next lines index the array by this count.
  ASSERT_EQ(pages.cElems, 2u);
  EXPECT_EQ(pages.pElems[0], kFormatEditPropPageClsid);
  EXPECT_EQ(pages.pElems[1], kFormatSymbolsClsid);
  // The array is allocated by the object and belongs to the caller, as COM requires for GetPages.
  CoTaskMemFree(pages.pElems);
}

TEST_F(PicFmtTest, DrawsNothingAndSucceeds) {
  // All device contexts are null, so Draw must succeed without touching them.
  const RECTL bounds{0, 0, 100, 20};
  EXPECT_EQ(as<IViewObject>(object_.get())
                ->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, nullptr, &bounds, nullptr, nullptr, 0),
            S_OK);
}

TEST_F(PicFmtTest, NeverReportsItselfChanged) {
  auto persist = as<IPersistStreamInit>(object_.get());
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  // A real change of state, after which both persistence interfaces must still say S_FALSE. A host
  // that asks IsDirty before saving therefore learns nothing of a new mask.
  ASSERT_TRUE(client_.put(u"PicMask", Variant(u"999")));
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  EXPECT_EQ(as<IPersistStorage>(object_.get())->IsDirty(), S_FALSE);
  CLSID clsid{};
  EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, kPicFmtClsid);
}

// The server stays loaded while any object or factory of it lives.
TEST_F(PicFmtTest, ServerMayUnloadOnlyWhenNothingOfItLives) {
  // The library is already loaded by the object; this only finds it again.
  const kvx::platform::DynamicLibrary library = kvx::platform::DynamicLibrary::load(FMTENGINE_PATH);
  ASSERT_TRUE(library);
  auto* canUnloadNow = library.function<HRESULT()>("DllCanUnloadNow");
  ASSERT_NE(canUnloadNow, nullptr);
  // S_FALSE is a success code in COM, so the exact value has to be compared: here it means the
  // server must stay loaded.
  EXPECT_EQ(canUnloadNow(), S_FALSE);
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(kPicFmtClsid, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::iid, factory.putVoid()),
            S_OK);
  // The references go in steps. Once the client and the object are gone, only the factory is left
  // to hold the server, and the answer may change only after that is released too. Another live
  // object of this server anywhere in the process would make the last check fail.
  client_.reset();
  object_.reset();
  EXPECT_EQ(canUnloadNow(), S_FALSE);
  factory.reset();
  EXPECT_EQ(canUnloadNow(), S_OK);
}

}  // namespace
}  // namespace kvx::fmtengine::test

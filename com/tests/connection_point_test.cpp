// Advising, unadvising, enumerating and firing through connection points.
#include <gtest/gtest.h>

#include "recording_sink.h"
#include "kvx/com/com_ptr.h"
#include "kvx/com/connection_point_impl.h"

namespace kvx::com::test {
namespace {

// The three IDs differ in their first field alone. EventSource offers the first two; kNotOffered
// is for the look-up that must fail.
constexpr IID kEvents{0x0B5C1E01, 0x77AA, 0x4C3B, {0x8E, 0x10, 0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB}};
constexpr IID kOtherEvents{0x0B5C1E02, 0x77AA, 0x4C3B, {0x8E, 0x10, 0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB}};
constexpr IID kNotOffered{0x0B5C1E03, 0x77AA, 0x4C3B, {0x8E, 0x10, 0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB}};

// A bare container with two connection points, enough to fire events without a whole control. Its
// destructor is private, so outside code cannot delete it or put it on the stack and has to go
// through the reference count.
class EventSource final : public ConnectionPointContainerImpl {
public:
  EventSource() {
    // The order of these calls is the order of enumeration; EnumeratingPoints expects kOtherEvents
    // second.
    addConnectionPoint(kEvents);
    addConnectionPoint(kOtherEvents);
  }
  KVX_COM_REFCOUNTED(EventSource)
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid != IUnknown::iid && riid != IConnectionPointContainer::iid) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IConnectionPointContainer*>(this);
    return S_OK;
  }
  // Fires member 1 of kEvents with the arguments in their declared order, so a sink logs 1(abc,7).
  // The result counts the sinks that were called, including those that returned a failure.
  size_t fireChanged(const char16_t* text, LONG count) {
    Variant arguments[] = {Variant(text), Variant(count)};
    return fireEvent(kEvents, 1, arguments);
  }

private:
  ~EventSource() = default;
};

class ConnectionPoints : public ::testing::Test {
protected:
  ConnectionPoints() : source_(new EventSource()) {
    // EXPECT and not ASSERT, because a constructor cannot contain the return that ASSERT makes.
    EXPECT_EQ(source_->FindConnectionPoint(kEvents, point_.put()), S_OK);
  }
  // All sinks of a test write to the same log, so it also shows the order between them.
  ComPtr<RecordingSink> sink(const std::string& name) { return ComPtr<RecordingSink>(new RecordingSink(name, &log_)); }
  DWORD advise(const ComPtr<RecordingSink>& sink) {
    DWORD cookie = 0;
    EXPECT_EQ(point_->Advise(sink.get(), &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    return cookie;
  }

  // Declared first and therefore destroyed last: sinks hold its address and can live until source_
  // or point_ lets them go.
  std::vector<std::string> log_;
  ComPtr<EventSource> source_;
  ComPtr<IConnectionPoint> point_;
};

TEST_F(ConnectionPoints, EventsReachEverySinkInAdviseOrderWithTheirArguments) {
  auto first = sink("first");
  auto second = sink("second");
  advise(first);
  advise(second);
  EXPECT_EQ(source_->fireChanged(u"abc", 7), 2u);
  EXPECT_EQ(log_, (std::vector<std::string>{"first:1(abc,7)", "second:1(abc,7)"}));
}

TEST_F(ConnectionPoints, UnadviseStopsASinkAndUnknownCookiesAreRefused) {
  auto first = sink("first");
  auto second = sink("second");
  DWORD firstCookie = advise(first);
  advise(second);
  EXPECT_EQ(point_->Unadvise(firstCookie), S_OK);
  // A cookie is spent after one use; giving it again is refused like a number that was never
  // handed out.
  EXPECT_EQ(point_->Unadvise(firstCookie), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point_->Unadvise(12345), CONNECT_E_NOCONNECTION);
  source_->fireChanged(u"x", 1);
  EXPECT_EQ(log_, (std::vector<std::string>{"second:1(x,1)"}));
}

TEST_F(ConnectionPoints, ASinkMayUnadviseItselfAndOthersWhileCalled) {
  auto first = sink("first");
  auto second = sink("second");
  auto third = sink("third");
  DWORD firstCookie = advise(first);
  advise(second);
  DWORD thirdCookie = advise(third);
  // Removes a sink that was already called and one still waiting. The third must then be skipped
  // although it was connected when firing began, hence 2 and not 3. The hook runs again in the
  // second firing, where both cookies are spent and the results do not matter.
  second->whileCalled = [&] {
    point_->Unadvise(firstCookie);
    point_->Unadvise(thirdCookie);
  };
  // After this the source's side alone must keep the sink alive until its call returns.
  first->whileCalled = [&] { first.reset(); };  // the caller's reference goes during the call
  EXPECT_EQ(source_->fireChanged(u"a", 1), 2u);
  EXPECT_EQ(log_, (std::vector<std::string>{"first:1(a,1)", "second:1(a,1)"}));
  log_.clear();
  source_->fireChanged(u"b", 2);
  EXPECT_EQ(log_, (std::vector<std::string>{"second:1(b,2)"}));
}

TEST_F(ConnectionPoints, AFailingSinkDoesNotStopTheOthers) {
  auto first = sink("first");
  auto second = sink("second");
  first->failCalls = true;
  advise(first);
  advise(second);
  // The failing sink is counted too, so 2 means two sinks called, not two successes.
  EXPECT_EQ(source_->fireChanged(u"z", 0), 2u);
  EXPECT_EQ(log_.size(), 2u);
}

TEST_F(ConnectionPoints, SinksMustAnswerTheEventInterfaceOrIDispatch) {
  auto mute = sink("mute");
  mute->answersDispatch = false;
  // Preset to 99 to show that a refused Advise writes 0, the value that stands for no connection.
  DWORD cookie = 99;
  EXPECT_EQ(point_->Advise(mute.get(), &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);

  // This sink answers for kEvents itself, which is enough to connect without IDispatch.
  ComPtr<RecordingSink> typed(new RecordingSink("typed", &log_, kEvents));
  typed->answersDispatch = false;
  EXPECT_EQ(point_->Advise(typed.get(), &cookie), S_OK);
  source_->fireChanged(u"t", 3);
  EXPECT_EQ(log_, (std::vector<std::string>{"typed:1(t,3)"}));
}

TEST_F(ConnectionPoints, PointsKnowTheirInterfaceAndContainer) {
  IID iid{};
  ASSERT_EQ(point_->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, kEvents);
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(point_->GetConnectionPointContainer(container.put()), S_OK);
  EXPECT_EQ(container.get(), static_cast<IConnectionPointContainer*>(source_.get()));

  ComPtr<IConnectionPoint> missing;
  EXPECT_EQ(source_->FindConnectionPoint(kNotOffered, missing.put()), CONNECT_E_NOCONNECTION);
  EXPECT_FALSE(missing);
}

TEST_F(ConnectionPoints, APointKeepsItsObjectAlive) {
  ComPtr<IConnectionPoint> other;
  ASSERT_EQ(source_->FindConnectionPoint(kOtherEvents, other.put()), S_OK);
  // With these two references gone, other is what keeps the source alive. If a point did not hold
  // its container, the next call would reach a destroyed object.
  point_.reset();
  source_.reset();
  IID iid{};
  EXPECT_EQ(other->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, kOtherEvents);
}

TEST_F(ConnectionPoints, EnumeratingPoints) {
  ComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(source_->EnumConnectionPoints(points.put()), S_OK);
  IConnectionPoint* got[3] = {};
  ULONG fetched = 0;
  // Three are asked for and two exist: S_FALSE means fewer than requested, and fetched tells how
  // many entries are valid. Each of those carries a reference that the loop below releases.
  EXPECT_EQ(points->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  IID iid{};
  got[1]->GetConnectionInterface(&iid);
  EXPECT_EQ(iid, kOtherEvents);
  for (ULONG i = 0; i < fetched; ++i) got[i]->Release();

  ASSERT_EQ(points->Reset(), S_OK);
  EXPECT_EQ(points->Skip(1), S_OK);
  ComPtr<IEnumConnectionPoints> clone;
  // A clone starts at the position of its original, here after the first point. Reading the second
  // point brings it to the end, so its Skip(1) fails to move and gives S_FALSE.
  ASSERT_EQ(points->Clone(clone.put()), S_OK);
  ComPtr<IConnectionPoint> second;
  EXPECT_EQ(clone->Next(1, second.put(), nullptr), S_OK);
  second->GetConnectionInterface(&iid);
  EXPECT_EQ(iid, kOtherEvents);
  EXPECT_EQ(clone->Skip(1), S_FALSE);
}

TEST_F(ConnectionPoints, EnumeratingConnectionsIsASnapshot) {
  auto first = sink("first");
  auto second = sink("second");
  DWORD firstCookie = advise(first);
  DWORD secondCookie = advise(second);
  ComPtr<IEnumConnections> connections;
  ASSERT_EQ(point_->EnumConnections(connections.put()), S_OK);
  // Comes after the enumerator was made, so the removed connection must still be listed with its
  // old cookie.
  point_->Unadvise(firstCookie);

  CONNECTDATA data[2] = {};
  ULONG fetched = 0;
  ASSERT_EQ(connections->Next(2, data, &fetched), S_OK);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(data[0].dwCookie, firstCookie);
  EXPECT_EQ(data[1].dwCookie, secondCookie);
  // COM compares identity by the pointer that a query for IUnknown returns; pointers to other
  // interfaces of one object may differ.
  ComPtr<IUnknown> secondIdentity;
  second->QueryInterface(IUnknown::iid, secondIdentity.putVoid());
  EXPECT_EQ(data[1].pUnk, secondIdentity.get());
  // The enumerator hands out each sink with a reference of its own.
  for (auto& entry : data) entry.pUnk->Release();
}

}  // namespace
}  // namespace kvx::com::test

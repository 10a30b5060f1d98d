// EventSink and EventConnection against the sample control: events reach
// the handler in parameter order until the connection is reset, moved or
// destroyed, and every reference taken for them is given back.
#include <gtest/gtest.h>

#include "kvx/com/event_sink.h"
#include "recording_sink.h"
#include "sample_control_fixture.h"

namespace kvx::com::test {
namespace {

using namespace kvx::com::sample;

constexpr IID kNotFired{0x2F7A1CFF, 0x5D3E, 0x4B8A, {0x91, 0x0C, 0x6E, 0x2B, 0x44, 0x71, 0x90, 0xA1}};

class EventConnectionTest : public SampleControlTest {
protected:
  // Measure makes the control fire its event before the call returns, so tests can look at the log
  // right away. A failed assertion in here leaves only this helper; the test itself goes on.
  void measure(const char16_t* text) {
    LONG length = 0;
    DispatchResult result = client_.call(u"Measure", {Variant(text), byRef(VT_I4, &length)});
    ASSERT_TRUE(result.ok()) << result.message;
  }
  // A fixture member, so it outlives the sinks that the tests create with a pointer to it.
  std::vector<std::string> log_;
};

TEST_F(EventConnectionTest, EventsReachTheHandlerUntilReset) {
  auto sink = loggingSink("host", &log_, kSampleEventsIid);
  EventConnection connection;
  ASSERT_EQ(connection.connect(control_.get(), kSampleEventsIid, sink.get()), S_OK);
  EXPECT_TRUE(connection.connected());
  EXPECT_NE(connection.cookie(), 0u);
  EXPECT_EQ(referenceCount(sink.get()), 2u) << "ours and the connection point's";

  measure(u"abc");
  // The entry reads as sink name, event identifier, then the arguments in parameter order: the
  // text and its length, 3.
  EXPECT_EQ(log_, (std::vector<std::string>{"host:1(abc,3)"}));

  EXPECT_EQ(connection.reset(), S_OK);
  EXPECT_FALSE(connection.connected());
  measure(u"later");
  EXPECT_EQ(log_.size(), 1u);
  EXPECT_EQ(connection.reset(), S_FALSE);
  EXPECT_EQ(referenceCount(sink.get()), 1u);
}

TEST_F(EventConnectionTest, TheRawHandlerGetsDispparamsLastArgumentFirst) {
  std::vector<VARTYPE> types;
  auto sink = EventSink::create(GUID_NULL, [&](DISPID member, const DISPPARAMS& params) {
    EXPECT_EQ(member, kMeasuredDispid);
    for (UINT i = 0; i < params.cArgs; ++i) types.push_back(params.rgvarg[i].vt);
    return S_OK;
  });
  // The sink was created without an event interface of its own, so the connection uses the one the
  // control names as its default source.
  IID source{};
  ASSERT_EQ(defaultSourceInterface(control_.get(), &source), S_OK);
  EventConnection connection;
  ASSERT_EQ(connection.connect(control_.get(), source, sink.get()), S_OK);
  measure(u"abc");
  // The event's parameters are the text, then the length. DISPPARAMS stores them in reverse, so
  // the raw handler meets the LONG first.
  EXPECT_EQ(types, (std::vector<VARTYPE>{VT_I4, VT_BSTR}));
}

TEST_F(EventConnectionTest, MovingKeepsOneConnectionAndDestructionEndsIt) {
  auto sink = loggingSink("host", &log_);
  {
    EventConnection kept;
    {
      EventConnection original;
      ASSERT_EQ(original.connect(control_.get(), kSampleEventsIid, sink.get()), S_OK);
      // The source gives up its cookie here. If it kept it, its destructor at the end of the inner
      // block would end the connection that kept now owns.
      kept = std::move(original);
      EXPECT_FALSE(original.connected());
    }
    measure(u"a");
    EXPECT_EQ(log_.size(), 1u) << "the moved-from connection must not have unadvised";
  }
  measure(u"b");
  EXPECT_EQ(log_.size(), 1u);
  EXPECT_EQ(referenceCount(sink.get()), 1u);
}

TEST_F(EventConnectionTest, AHandlerMayResetItsOwnConnection) {
  EventConnection connection;
  int calls = 0;
  auto sink = EventSink::create(kSampleEventsIid, [&](DISPID, std::span<const VARIANT>) {
    ++calls;
    // The connection ends while the control is still in the middle of firing to this very sink.
    // The control must get through that, and the second measure must find no listener.
    EXPECT_EQ(connection.reset(), S_OK);
    return S_OK;
  });
  ASSERT_EQ(connection.connect(control_.get(), kSampleEventsIid, sink.get()), S_OK);
  measure(u"once");
  measure(u"twice");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(referenceCount(sink.get()), 1u);
}

TEST_F(EventConnectionTest, AFailedConnectLeavesNothingConnected) {
  auto sink = loggingSink("host", &log_);
  ComPtr<RecordingSink> mute(new RecordingSink("mute", &log_));
  // Makes this sink deny IDispatch, which the control needs to fire events, so advising it must
  // fail.
  mute->answersDispatch = false;

  EventConnection connection;
  // Starts from a live connection, so the first failing case also shows that connect drops the old
  // connection before the new one is known to work.
  ASSERT_EQ(connection.connect(control_.get(), kSampleEventsIid, sink.get()), S_OK);
  // The first case uses the sink itself as the source, since it is a handy object that offers no
  // connection points.
  struct {
    const char* what;
    IUnknown* source;
    IID eventIid;
    IUnknown* sink;
    HRESULT expected;
  } cases[] = {
      {"an object without connection points", sink.get(), kSampleEventsIid, sink.get(), E_NOINTERFACE},
      {"an interface the object does not fire", control_.get(), kNotFired, sink.get(), CONNECT_E_NOCONNECTION},
      {"a sink without IDispatch", control_.get(), kSampleEventsIid, mute.get(), CONNECT_E_CANNOTCONNECT},
      {"no object", nullptr, kSampleEventsIid, sink.get(), E_POINTER},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(connection.connect(c.source, c.eventIid, c.sink), c.expected) << c.what;
    EXPECT_FALSE(connection.connected()) << c.what;
    EXPECT_EQ(connection.cookie(), 0u) << c.what;
  }
  measure(u"x");
  EXPECT_TRUE(log_.empty()) << "connecting again let go of the first connection";
  EXPECT_EQ(referenceCount(sink.get()), 1u);
}

}  // namespace
}  // namespace kvx::com::test

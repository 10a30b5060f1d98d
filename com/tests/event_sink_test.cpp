// EventSink on its own: what it answers and how its handler's outcome
// comes back to the object that fires.
#include <gtest/gtest.h>

#include <stdexcept>

#include "dispatch_call.h"
#include "kvx/com/event_sink.h"

namespace kvx::com::test {
namespace {

// The two identifiers differ only in the last digit of the first field, so a comparison that is
// not exact would accept the wrong one.
constexpr IID kEvents{0x6D1E2A01, 0x3C4B, 0x4F5E, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x40, 0x51}};
constexpr IID kOtherEvents{0x6D1E2A02, 0x3C4B, 0x4F5E, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x40, 0x51}};

HRESULT ignore(DISPID, std::span<const VARIANT>) { return S_OK; }

TEST(EventSink, AnswersIUnknownIDispatchAndItsEventInterfaceWithOneIdentity) {
  // create accepts two forms of handler, one taking the raw DISPPARAMS and one a span in parameter
  // order. Naming the type states that the second is meant.
  auto sink = EventSink::create(kEvents, OrderedEventHandler(ignore));
  auto untyped = EventSink::create(GUID_NULL, OrderedEventHandler(ignore));
  struct {
    EventSink* sink;
    const IID* iid;
    HRESULT expected;
  } cases[] = {
      {sink.get(), &IUnknown::iid, S_OK},          {sink.get(), &IDispatch::iid, S_OK},
      {sink.get(), &kEvents, S_OK},                {sink.get(), &kOtherEvents, E_NOINTERFACE},
      {untyped.get(), &IDispatch::iid, S_OK},      {untyped.get(), &GUID_NULL, E_NOINTERFACE},
      {untyped.get(), &kEvents, E_NOINTERFACE},
  };
  for (const auto& c : cases) {
    ComPtr<IUnknown> face;
    EXPECT_EQ(c.sink->QueryInterface(*c.iid, face.putVoid()), c.expected) << c.iid->toUtf8String();
    // A refused query must leave the pointer null, so there is an address to compare only after a
    // success. COM identity asks that it be the same one each time.
    if (face) {
      EXPECT_EQ(face.get(), static_cast<IUnknown*>(static_cast<IDispatch*>(c.sink)));
    }
  }
  // Release returns the count that is left, so this pair reads it without changing it. One means
  // that only the local pointer still holds the sink.
  sink->AddRef();
  EXPECT_EQ(sink->Release(), 1u) << "the queries gave their references back";
}

TEST(EventSink, ArgumentsArriveInParameterOrderAndOutArgumentsCanBeWritten) {
  std::string seen;
  auto sink = EventSink::create(kEvents, [&](DISPID member, std::span<const VARIANT> arguments) {
    // Index 0 is the first argument here, although rgvarg stores it last. The third one is a
    // reference, so writing through pboolVal changes the caller's cancel variable directly.
    seen = std::to_string(member) + ":" + bstrToUtf8(arguments[0].bstrVal) + "," +
           std::to_string(arguments[1].lVal);
    *arguments[2].pboolVal = VARIANT_TRUE;  // a "cancel" flag
    return S_OK;
  });
  VARIANT_BOOL cancel = VARIANT_FALSE;
  DispatchCall call({Variant(u"paper"), Variant(LONG{2}), byRef(VT_BOOL, &cancel)});
  EXPECT_EQ(call.invoke(sink.get(), 7, DISPATCH_METHOD), S_OK);
  EXPECT_EQ(seen, "7:paper,2");
  EXPECT_EQ(cancel, VARIANT_TRUE);
}

TEST(EventSink, TheHandlersOutcomeIsInvokes) {
  auto refusing = EventSink::create(kEvents, [](DISPID, const DISPPARAMS&) { return E_ABORT; });
  DispatchCall refused({});
  EXPECT_EQ(refused.invoke(refusing.get(), 1, DISPATCH_METHOD), E_ABORT);

  // A C++ exception must not cross a COM call. It comes back as DISP_E_EXCEPTION with E_FAIL as
  // the code and the what() text as description. The lambda needs its explicit return type because
  // a body that only throws would deduce void.
  auto throwing = EventSink::create(kEvents, [](DISPID, const DISPPARAMS&) -> HRESULT {
    throw std::runtime_error("printer offline");
  });
  DispatchCall thrown({});
  ASSERT_EQ(thrown.invoke(throwing.get(), 1, DISPATCH_METHOD), DISP_E_EXCEPTION);
  EXPECT_EQ(thrown.exception.scode, E_FAIL);
  EXPECT_EQ(bstrToUtf8(thrown.exception.bstrDescription), "printer offline");
}

TEST(EventSink, TheOrderedFormRefusesNamedArguments) {
  bool called = false;
  auto sink = EventSink::create(kEvents, [&](DISPID, std::span<const VARIANT>) {
    called = true;
    return S_OK;
  });
  std::vector<NamedArgument> named;
  // A span carries positions but no identifiers, so a name would be lost on the way. The call is
  // refused before the handler runs.
  named.push_back({0, Variant(LONG{1})});
  DispatchCall call({}, std::move(named));
  EXPECT_EQ(call.invoke(sink.get(), 1, DISPATCH_METHOD), DISP_E_NONAMEDARGS);
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace kvx::com::test

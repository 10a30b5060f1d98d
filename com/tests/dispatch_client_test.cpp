// DispatchClient against the sample control: by-name calls with [in],
// [out] and [retval], the wording of failures, and the name cache.
#include <gtest/gtest.h>

#include "kvx/com/dispatch_client.h"
#include "kvx/com/ref_count.h"
#include "sample_control_fixture.h"

namespace kvx::com::test {
namespace {

using namespace kvx::com::sample;

TEST_F(SampleControlTest, ClientGetsPutsAndCallsByName) {
  DispatchClient client;
  ASSERT_EQ(DispatchClient::create(kSampleProgId, &client), S_OK);

  DispatchResult caption = client.get(u"Caption");
  ASSERT_TRUE(caption.ok()) << caption.message;
  EXPECT_TRUE(caption.message.empty());
  ASSERT_EQ(caption.value.vt, VT_BSTR);
  EXPECT_EQ(bstrToUtf8(caption.value.bstrVal), "Sample");

  // Written in lower case on purpose: names match without regard to case, as MEASURE does below. A
  // put succeeds with an empty value.
  DispatchResult put = client.put(u"caption", Variant(u"Bay"));
  ASSERT_TRUE(put.ok()) << put.message;
  EXPECT_EQ(put.value.vt, VT_EMPTY);

  // Measure returns its text as the result and writes the length through the second argument, here
  // 5 for crate.
  LONG length = -1;
  DispatchResult measured = client.call(u"Measure", {Variant(u"crate"), byRef(VT_I4, &length)});
  ASSERT_TRUE(measured.ok()) << measured.message;
  ASSERT_EQ(measured.value.vt, VT_BSTR);
  EXPECT_EQ(bstrToUtf8(measured.value.bstrVal), "Bay: crate");
  EXPECT_EQ(length, 5);

  // A by-reference VARIANT may hold something else beforehand; the string is replaced by a VT_I4.
  // The number 1234 is converted to text first, which gives a length of 4.
  Variant lengthAsVariant(u"replaced");
  measured = client.call(u"MEASURE", {Variant(LONG{1234}), byRef(VT_VARIANT, &lengthAsVariant)});
  ASSERT_TRUE(measured.ok()) << measured.message;
  EXPECT_EQ(bstrToUtf8(measured.value.bstrVal), "Bay: 1234");
  ASSERT_EQ(lengthAsVariant.vt, VT_I4);
  EXPECT_EQ(lengthAsVariant.lVal, 4);

  EXPECT_EQ(referenceCount(client.object()), 1u) << "the calls kept no reference";
}

TEST_F(SampleControlTest, ClientCreationFailsCleanly) {
  DispatchClient client;
  EXPECT_EQ(DispatchClient::create(u"KvxTest.NoSuchControl", &client), CO_E_CLASSSTRING);
  EXPECT_FALSE(client);

  // A client without an object reports an error result, and the message still begins with the
  // member's name.
  DispatchResult none = client.get(u"Caption");
  EXPECT_EQ(none.hr, E_POINTER);
  EXPECT_EQ(none.message, "Caption: no object (0x80004003)");

  ASSERT_EQ(DispatchClient::from(control_.get(), &client), S_OK);
  EXPECT_EQ(bstrToUtf8(client.get(u"Caption").value.bstrVal), "Sample");
}

// Failures, each with the message a host shows.
struct FailureCase {
  const char* what;
  // A plain function pointer, so the lambdas in the table cannot capture; what they share has to
  // be global, like g_neverWritten.
  DispatchResult (*act)(DispatchClient& client);
  HRESULT hr;
  const char* message;
  // The position of the offending argument, counted from 1 as the caller wrote them. It is 0 when
  // the failure belongs to no positional argument, including a bad value in a put.
  UINT argument;
};

// GoogleTest finds this by its parameter type and prints the description in place of the struct's
// raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

// The target for the by-reference argument of the wrong type. The call is refused before anything
// is stored, so it stays null and nothing has to be freed.
BSTR g_neverWritten = nullptr;

// Messages have the form member, reason, code. When the member itself reports the error, hr is
// DISP_E_EXCEPTION, but the text carries the member's description, its source in brackets and its
// own code, 0x80070057.
const FailureCase kFailures[] = {
    {"a member that reports an error", [](DispatchClient& c) { return c.put(u"Count", Variant(LONG{-5})); },
     DISP_E_EXCEPTION, "Count: Count must not be negative [KvxTest.SampleControl.1] (0x80070057)", 0},
    {"an unknown name", [](DispatchClient& c) { return c.call(u"Weigh", {Variant(u"box")}); }, DISP_E_UNKNOWNNAME,
     "Weigh: unknown name (0x80020006)", 0},
    {"an [out] argument of another type",
     [](DispatchClient& c) { return c.call(u"Measure", {Variant(u"box"), byRef(VT_BSTR, &g_neverWritten)}); },
     DISP_E_TYPEMISMATCH, "Measure: type mismatch in argument 2 (0x80020005)", 2},
    {"a value that does not convert", [](DispatchClient& c) { return c.put(u"Count", Variant(u"many")); },
     DISP_E_TYPEMISMATCH, "Count: type mismatch in the value (0x80020005)", 0},
    {"a number out of range",
     [](DispatchClient& c) { return c.put(u"Count", Variant(DOUBLE{1e12})); },
     DISP_E_OVERFLOW, "Count: overflow in the value (0x8002000A)", 0},
    {"too few arguments", [](DispatchClient& c) { return c.call(u"Measure", {Variant(u"box")}); },
     DISP_E_BADPARAMCOUNT, "Measure: wrong number of arguments (0x8002000E)", 0},
};

class ClientFailures : public SampleControlTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ClientFailures, ComeBackAsCodeAndMessage) {
  const FailureCase& c = GetParam();
  DispatchResult result = c.act(client_);
  EXPECT_FALSE(result);
  EXPECT_EQ(result.hr, c.hr);
  EXPECT_EQ(result.message, c.message);
  EXPECT_EQ(result.argument, c.argument);
  EXPECT_EQ(result.value.vt, VT_EMPTY);
  EXPECT_EQ(g_neverWritten, nullptr);
}

// Test names allow letters, digits and underscores, so the index is used instead of the
// description with its spaces.
INSTANTIATE_TEST_SUITE_P(Table, ClientFailures, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// Passes everything on, counting name look-ups.
class CountingDispatch final : public IDispatch {
public:
  explicit CountingDispatch(IDispatch* inner) : inner_(inner) {}
  KVX_COM_REFCOUNTED(CountingDispatch)

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Answers for itself and does not pass the query on, so a caller cannot obtain the inner
    // object and go past the counter.
    if (riid != IUnknown::iid && riid != IDispatch::iid) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IDispatch*>(this);
    return S_OK;
  }
  HRESULT GetTypeInfoCount(UINT* count) override { return inner_->GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return inner_->GetTypeInfo(index, lcid, info);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    // Counted before the call is passed on, so look-ups that fail are included.
    ++lookups;
    return inner_->GetIDsOfNames(riid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argumentError) override {
    return inner_->Invoke(member, riid, lcid, flags, params, result, exception, argumentError);
  }

  int lookups = 0;

private:
  ~CountingDispatch() = default;
  ComPtr<IDispatch> inner_;
};

TEST_F(SampleControlTest, NamesAreLookedUpOncePerClientUnlessUnknown) {
  ComPtr<CountingDispatch> counting(new CountingDispatch(control_.get()));
  DispatchClient client(ComPtr<IDispatch>(counting.get()));
  client.get(u"Caption");
  client.put(u"Caption", Variant(u"Lane"));
  EXPECT_EQ(bstrToUtf8(client.get(u"Caption").value.bstrVal), "Lane");
  // Two gets and a put of Caption share a single look-up; the cache belongs to the name and not to
  // the kind of access.
  EXPECT_EQ(counting->lookups, 1);

  DispatchClient copy = client;
  EXPECT_TRUE(copy.get(u"Caption").ok());
  EXPECT_EQ(counting->lookups, 1) << "a copy keeps what was resolved";

  EXPECT_EQ(client.call(u"Weigh").hr, DISP_E_UNKNOWNNAME);
  EXPECT_EQ(client.call(u"Weigh").hr, DISP_E_UNKNOWNNAME);
  // One look-up for Caption and two for Weigh make 3. A failure is not remembered, so a name the
  // object learns later can still be found.
  EXPECT_EQ(counting->lookups, 3) << "an unknown name is asked again";
}

}  // namespace
}  // namespace kvx::com::test

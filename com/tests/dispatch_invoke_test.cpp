// Invoke over a static description: argument matching, coercion, [out] and
// [retval] handling and the error codes a scripting host relies on.
#include <gtest/gtest.h>

#include "calc_object.h"
#include "dispatch_call.h"

namespace kvx::com::test {
namespace {

// Expected where a refusal concerns no single argument. It cannot be mistaken for a real index,
// because the cases pass four arguments at most.
constexpr UINT kUntouched = 0xFFFFFFFF;

// The arguments are built by functions, not stored as values, so a test makes fresh Variants when
// it runs and the static table holds only plain pointers. The lambdas must stay without captures
// to convert to these pointers.
struct ArgumentCase {
  const char* what;
  DISPID member;
  WORD flags;
  std::vector<Variant> (*positional)();
  std::vector<NamedArgument> (*named)();
  HRESULT expected;
  // An index into rgvarg, which runs backwards: with three positional arguments the first one is 2
  // and the last one is 0. A named argument comes before the positional ones, so a single one is
  // 0.
  UINT argumentError;
};

// googletest finds this overload through the argument's namespace and prints the description
// instead of the raw bytes of the struct.
void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.what; }

// Storage for by-reference arguments. It sits at namespace scope because the captureless lambdas
// in the table cannot refer to a test's locals. It stays null as long as the cases are refused
// before anything is written.
BSTR g_label = nullptr;
LONG g_long = 0;

std::vector<NamedArgument> none() { return {}; }

// Member 3, used by most cases, takes a LONG, a SHORT and a reference to a BSTR, and returns the
// sum as its [retval]. Each case departs from a valid call in one way, so the code can be tied to
// one cause.
const ArgumentCase kArgumentCases[] = {
    {"too few arguments", 3, DISPATCH_METHOD, [] { return std::vector<Variant>{Variant(LONG{1}), Variant(SHORT{2})}; },
     none, DISP_E_BADPARAMCOUNT, kUntouched},
    {"the [retval] passed as an argument", 3, DISPATCH_METHOD,
     [] {
       // The [retval] travels through Invoke's result pointer and is not counted as a parameter,
       // so a fourth argument is one too many even though its type would fit.
       std::vector<Variant> v;
       v.emplace_back(LONG{1});
       v.emplace_back(SHORT{2});
       v.push_back(byRef(VT_BSTR, &g_label));
       v.push_back(byRef(VT_I4, &g_long));
       return v;
     },
     none, DISP_E_BADPARAMCOUNT, kUntouched},
    {"text that is no number", 3, DISPATCH_METHOD,
     [] {
       std::vector<Variant> v;
       v.emplace_back(u"twelve");
       v.emplace_back(SHORT{2});
       v.push_back(byRef(VT_BSTR, &g_label));
       return v;
     },
     none, DISP_E_TYPEMISMATCH, 2},
    {"a number too large for a 16-bit parameter", 3, DISPATCH_METHOD,
     [] {
       std::vector<Variant> v;
       v.emplace_back(LONG{1});
       // A SHORT ends at 32767, so 70000 is the right kind of value but out of range: overflow,
       // not type mismatch. As the second of three arguments it has index 1.
       v.emplace_back(LONG{70000});
       v.push_back(byRef(VT_BSTR, &g_label));
       return v;
     },
     none, DISP_E_OVERFLOW, 1},
    {"an [out] argument passed by value", 3, DISPATCH_METHOD,
     [] {
       std::vector<Variant> v;
       v.emplace_back(LONG{1});
       v.emplace_back(SHORT{2});
       v.emplace_back(u"not a reference");
       return v;
     },
     none, DISP_E_TYPEMISMATCH, 0},
    {"an [out] argument of another type", 3, DISPATCH_METHOD,
     [] {
       std::vector<Variant> v;
       v.emplace_back(LONG{1});
       v.emplace_back(SHORT{2});
       // The member would store a BSTR pointer through this reference, so a reference to a LONG
       // cannot be coerced the way a value can.
       v.push_back(byRef(VT_I4, &g_long));
       return v;
     },
     none, DISP_E_TYPEMISMATCH, 0},
    {"a named argument past the parameters", 3, DISPATCH_METHOD,
     [] {
       std::vector<Variant> v;
       v.emplace_back(LONG{1});
       v.emplace_back(SHORT{2});
       return v;
     },
     [] {
       std::vector<NamedArgument> n;
       // Named arguments use the parameter's zero-based position as their identifier. Three
       // parameters have 0 to 2, so 3 matches none.
       n.push_back({3, byRef(VT_BSTR, &g_label)});
       return n;
     },
     DISP_E_PARAMNOTFOUND, 0},
    {"a named argument that repeats a positional one", 3, DISPATCH_METHOD,
     [] {
       std::vector<Variant> v;
       v.emplace_back(LONG{1});
       v.emplace_back(SHORT{2});
       return v;
     },
     [] {
       std::vector<NamedArgument> n;
       // Two positional values and this one make three, so the count is right. The refusal has to
       // come from noticing that position 0 is already filled by LONG 1.
       n.push_back({0, Variant(LONG{5})});
       return n;
     },
     DISP_E_PARAMNOTFOUND, 0},
    {"a property put without its named value", 1, DISPATCH_PROPERTYPUT,
     [] {
       // The count is right here as well, but the new value of a property must be named
       // DISPID_PROPERTYPUT, and a positional one does not stand in for it.
       std::vector<Variant> v;
       v.emplace_back(u"text");
       return v;
     },
     none, DISP_E_PARAMNOTOPTIONAL, kUntouched},
    {"DISPID_PROPERTYPUT on a method", 4, DISPATCH_METHOD, [] { return std::vector<Variant>{}; },
     [] {
       std::vector<NamedArgument> n;
       n.push_back({DISPID_PROPERTYPUT, Variant(LONG{5})});
       return n;
     },
     DISP_E_PARAMNOTFOUND, 0},
    {"an identifier no member has", 99, DISPATCH_METHOD, [] { return std::vector<Variant>{}; }, none,
     DISP_E_MEMBERNOTFOUND, kUntouched},
    {"a property called as a method", 1, DISPATCH_METHOD, [] { return std::vector<Variant>{}; }, none,
     DISP_E_MEMBERNOTFOUND, kUntouched},
    {"a method put as a property", 3, DISPATCH_PROPERTYPUT, [] { return std::vector<Variant>{}; },
     [] {
       std::vector<NamedArgument> n;
       // The value is named correctly, so the only thing left to refuse is the kind of the member,
       // and no argument index is reported.
       n.push_back({DISPID_PROPERTYPUT, Variant(LONG{5})});
       return n;
     },
     DISP_E_MEMBERNOTFOUND, kUntouched},
};

class InvokeArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(InvokeArguments, RefusesWithTheCodeAndPosition) {
  const ArgumentCase& c = GetParam();
  auto calc = makeCalc();
  DispatchCall call(c.positional(), c.named());
  EXPECT_EQ(call.invoke(calc.get(), c.member, c.flags), c.expected) << c.what;
  EXPECT_EQ(call.argumentError, c.argumentError) << c.what;
  // The counter belongs to the concrete class, hence the cast. Zero shows that the arguments were
  // checked completely before the member ran, not while it was running.
  EXPECT_EQ(static_cast<Calc*>(calc.get())->combineCalls, 0) << "a refused call must not reach the member";
  EXPECT_EQ(g_label, nullptr) << "a refused call must not write the caller's storage";
}

// Test names may hold only letters, digits and underscores, so the descriptions with their spaces
// cannot be used. The index gives Case0, Case1 and so on, in table order.
INSTANTIATE_TEST_SUITE_P(Table, InvokeArguments, ::testing::ValuesIn(kArgumentCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// The interface identifier of Invoke is reserved and has to be GUID_NULL. Member and flags are
// valid for a property get, so the identifier alone causes the refusal.
TEST(Invoke, AnotherInterfaceIdIsRefused) {
  auto calc = makeCalc();
  DISPPARAMS params{nullptr, nullptr, 0, 0};
  EXPECT_EQ(calc->Invoke(1, ICalc::iid, 0, DISPATCH_PROPERTYGET, &params, nullptr, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
}

TEST(Invoke, InOutAndRetvalReachTheirPlaces) {
  auto calc = makeCalc();
  // Starting with a string makes the call replace an existing value instead of filling a null.
  // Whatever string label holds afterwards belongs to the caller, which frees it at the end.
  BSTR label = SysAllocString(u"old");
  DispatchCall call({Variant(LONG{40}), Variant(SHORT{2}), byRef(VT_BSTR, &label)});
  ASSERT_EQ(call.invoke(calc.get(), 3, DISPATCH_METHOD), S_OK);
  EXPECT_EQ(bstrToUtf8(label), "40/2");
  EXPECT_EQ(call.result.vt, VT_I4);
  EXPECT_EQ(call.result.lVal, 42);
  SysFreeString(label);
}

TEST(Invoke, InArgumentsAreConvertedAndPassedByReferenceToo) {
  auto calc = makeCalc();
  BSTR label = nullptr;
  // The text "12" is converted to a LONG and the SHORT is read through its reference, giving 12 +
  // 3 = 15 and the label "12/3".
  Variant number(u"12");
  SHORT small = 3;
  DispatchCall call({number, byRef(VT_I2, &small), byRef(VT_BSTR, &label)});
  ASSERT_EQ(call.invoke(calc.get(), 3, DISPATCH_METHOD), S_OK);
  EXPECT_EQ(call.result.lVal, 15);
  EXPECT_EQ(bstrToUtf8(label), "12/3");
  SysFreeString(label);
}

TEST(Invoke, OutArgumentIntoAVariantReference) {
  auto calc = makeCalc();
  // The target already holds a VT_BSTR, so the type check alone would pass without any write. It
  // is the text "7/1" that proves the member's string arrived.
  Variant target(u"previous value, released on the way");
  DispatchCall call({Variant(LONG{7}), Variant(SHORT{1}), byRef(VT_VARIANT, &target)});
  ASSERT_EQ(call.invoke(calc.get(), 3, DISPATCH_METHOD), S_OK);
  EXPECT_EQ(target.vt, VT_BSTR);
  EXPECT_EQ(bstrToUtf8(target.bstrVal), "7/1");
}

TEST(Invoke, NamedArgumentsInAnyOrder) {
  auto calc = makeCalc();
  BSTR label = nullptr;
  std::vector<NamedArgument> named;
  // The order is scrambled on purpose: label, number, small. Only the identifiers 2, 0 and 1 can
  // bring the values to their parameters, with 100 + (-1) = 99 as the result.
  named.push_back({2, byRef(VT_BSTR, &label)});
  named.push_back({0, Variant(LONG{100})});
  named.push_back({1, Variant(SHORT{-1})});
  DispatchCall call({}, std::move(named));
  ASSERT_EQ(call.invoke(calc.get(), 3, DISPATCH_METHOD), S_OK);
  EXPECT_EQ(call.result.lVal, 99);
  EXPECT_EQ(bstrToUtf8(label), "100/-1");
  SysFreeString(label);
}

TEST(Invoke, PropertyPutThenGet) {
  auto calc = makeCalc();
  std::vector<NamedArgument> value;
  value.push_back({DISPID_PROPERTYPUT, Variant(u"hello")});
  DispatchCall put({}, std::move(value));
  ASSERT_EQ(put.invoke(calc.get(), 1, DISPATCH_PROPERTYPUT), S_OK);

  DispatchCall get({});
  // Scripting hosts often cannot tell a property read from a call and pass both flags. The
  // combination must work, although DISPATCH_METHOD alone is refused for this member in the table
  // above.
  ASSERT_EQ(get.invoke(calc.get(), 1, DISPATCH_PROPERTYGET | DISPATCH_METHOD), S_OK);
  ASSERT_EQ(get.result.vt, VT_BSTR);
  EXPECT_EQ(bstrToUtf8(get.result.bstrVal), "hello");
}

TEST(Invoke, BooleanAndDateParametersCarryTheirTypes) {
  auto calc = makeCalc();
  std::vector<NamedArgument> value;
  value.push_back({DISPID_PROPERTYPUT, Variant(u"True")});
  DispatchCall put({}, std::move(value));
  ASSERT_EQ(put.invoke(calc.get(), 2, DISPATCH_PROPERTYPUT), S_OK);
  DispatchCall get({});
  ASSERT_EQ(get.invoke(calc.get(), 2, DISPATCH_PROPERTYGET), S_OK);
  EXPECT_EQ(get.result.vt, VT_BOOL);
  // VARIANT_TRUE is -1, not 1, so the exact comparison catches a C++ bool copied straight into the
  // field.
  EXPECT_EQ(get.result.boolVal, VARIANT_TRUE);

  // A DATE counts days, with the time of day as the fraction: 45000.25 plus one day is 45001.25.
  // It is stored as a double, so only the type tag tells it from VT_R8.
  DispatchCall nextDay({Variant::fromDate(45000.25)});
  ASSERT_EQ(nextDay.invoke(calc.get(), 7, DISPATCH_METHOD), S_OK);
  EXPECT_EQ(nextDay.result.vt, VT_DATE);
  EXPECT_DOUBLE_EQ(nextDay.result.date, 45001.25);
}

TEST(Invoke, VariantParametersPassAnyValue) {
  auto calc = makeCalc();
  DispatchCall echo({Variant(DOUBLE{2.5})});
  ASSERT_EQ(echo.invoke(calc.get(), 4, DISPATCH_METHOD), S_OK);
  EXPECT_EQ(echo.result.vt, VT_R8);
  EXPECT_EQ(echo.result.dblVal, 2.5);

  // One argument is text and the other an integer, yet the product is computed as 1.5 * 4 = 6.0.
  DispatchCall scale({Variant(u"1.5"), Variant(LONG{4})});
  ASSERT_EQ(scale.invoke(calc.get(), 6, DISPATCH_METHOD), S_OK);
  EXPECT_EQ(scale.result.dblVal, 6.0);
}

TEST(Invoke, ObjectArguments) {
  auto calc = makeCalc();
  auto other = makeCalc();
  DispatchCall holds({Variant(static_cast<IDispatch*>(other.get()))});
  ASSERT_EQ(holds.invoke(calc.get(), 8, DISPATCH_METHOD), S_OK);
  EXPECT_EQ(holds.result.boolVal, VARIANT_TRUE);
}

TEST(Invoke, NoResultWantedStillFreesTheRetval) {
  auto calc = makeCalc();
  Variant text(u"x");
  DispatchCall call({text});
  // Invoke is called directly because the result pointer has to be null here. The assertion sees
  // only the return code; a returned string that was not freed would show up only under a leak
  // checker.
  DISPPARAMS* params = call.params();
  EXPECT_EQ(calc->Invoke(4, GUID_NULL, 0, DISPATCH_METHOD, params, nullptr, nullptr, nullptr), S_OK);
}

TEST(Invoke, FailingMemberWithErrorInformation) {
  auto calc = makeCalc();
  // Member 5 returns the code it is given. Invoke answers DISP_E_EXCEPTION for a failure, and the
  // member's own code moves to scode.
  DispatchCall call({Variant(LONG{E_ACCESSDENIED}), Variant(u"Not allowed here")});
  ASSERT_EQ(call.invoke(calc.get(), 5, DISPATCH_METHOD), DISP_E_EXCEPTION);
  EXPECT_EQ(call.exception.scode, E_ACCESSDENIED);
  EXPECT_EQ(bstrToUtf8(call.exception.bstrDescription), "Not allowed here");
  EXPECT_EQ(bstrToUtf8(call.exception.bstrSource), "Calc.Test");
  // Filling the EXCEPINFO takes the error object off the thread, so a later failure cannot pick it
  // up by accident.
  ComPtr<IErrorInfo> left;
  EXPECT_EQ(GetErrorInfo(0, left.put()), S_FALSE) << "the error object went to the caller";
}

TEST(Invoke, FailingMemberWithoutErrorInformationIsNotGivenAStaleOne) {
  auto calc = makeCalc();
  {
    ComPtr<ICreateErrorInfo> created;
    ASSERT_EQ(CreateErrorInfo(created.put()), S_OK);
    created->SetDescription(const_cast<LPOLESTR>(u"from an earlier call"));
    ComPtr<IErrorInfo> info;
    created.as(&info);
    // Leaves an unrelated error object on this thread. Its description must not turn up in the
    // exception of the call below, which still reports E_FAIL but with a null description.
    SetErrorInfo(0, info.get());
  }
  DispatchCall call({Variant(LONG{E_FAIL}), Variant(u"")});
  ASSERT_EQ(call.invoke(calc.get(), 5, DISPATCH_METHOD), DISP_E_EXCEPTION);
  EXPECT_EQ(call.exception.scode, E_FAIL);
  EXPECT_EQ(call.exception.bstrDescription, nullptr);
}

TEST(Invoke, SuccessCodesOfAMemberAreSuccess) {
  auto calc = makeCalc();
  // S_FALSE is a success code, so no exception is raised. Invoke itself answers plain S_OK, and
  // its caller does not see the difference.
  DispatchCall call({Variant(LONG{S_FALSE}), Variant(u"")});
  EXPECT_EQ(call.invoke(calc.get(), 5, DISPATCH_METHOD), S_OK);
}

TEST(GetIDsOfNames, MembersAndParametersInAnyCase) {
  auto calc = makeCalc();
  // The first name is the member and the rest are its parameters, which resolve to zero-based
  // positions whatever order they are asked in: SMALL is 1, label 2 and Number 0.
  const char16_t* names[] = {u"cOMBINE", u"SMALL", u"label", u"Number"};
  DISPID ids[4];
  ASSERT_EQ(calc->GetIDsOfNames(GUID_NULL, const_cast<LPOLESTR*>(names), 4, 0, ids), S_OK);
  EXPECT_EQ(ids[0], 3);
  EXPECT_EQ(ids[1], 1);
  EXPECT_EQ(ids[2], 2);
  EXPECT_EQ(ids[3], 0);
}

TEST(GetIDsOfNames, UnknownNamesGetUnknownSlots) {
  auto calc = makeCalc();
  // One unknown name fails the call as a whole, but the names after it are still resolved, so the
  // caller can see which one was wrong.
  const char16_t* names[] = {u"Combine", u"nosuch", u"small"};
  DISPID ids[3];
  EXPECT_EQ(calc->GetIDsOfNames(GUID_NULL, const_cast<LPOLESTR*>(names), 3, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 3);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
  EXPECT_EQ(ids[2], 1);

  // Parameter names mean something only within a member. With the member unknown, "small" is
  // unknown too, although it was found under Combine above.
  const char16_t* member[] = {u"Subtract", u"small"};
  EXPECT_EQ(calc->GetIDsOfNames(GUID_NULL, const_cast<LPOLESTR*>(member), 2, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
}

TEST(GetIDsOfNames, ThePutValueNameOfAProperty) {
  auto calc = makeCalc();
  // The name of the put value resolves to position 0 like an ordinary parameter, not to
  // DISPID_PROPERTYPUT.
  const char16_t* names[] = {u"text", u"NEWTEXT"};
  DISPID ids[2];
  ASSERT_EQ(calc->GetIDsOfNames(GUID_NULL, const_cast<LPOLESTR*>(names), 2, 0, ids), S_OK);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], 0);
}

}  // namespace
}  // namespace kvx::com::test

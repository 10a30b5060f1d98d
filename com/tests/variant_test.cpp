/*
 * Checks how variants convert, copy and clear. Short builder functions make the inputs and
 * expected values, a table of Conversion rows runs them through VariantChangeType into an empty
 * target, and sameValue compares the outcome. The smaller tests cover what a row cannot show: a
 * target that already holds something, values reached through a pointer, and the ownership of
 * strings and objects. For the last, Answer counts the references taken on it, so a lost or extra
 * Release shows up as a wrong number.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "kvx/com/dispatch.h"
#include "kvx/com/variant.h"

namespace kvx::com {
namespace {

// Sets the tag and all eight payload bytes, for types that have no constructor to use here. It
// suits only types that own nothing: with VT_BSTR the bits would pass for a string pointer to be
// freed.
Variant typed(VARTYPE vt, int64_t bits) {
  Variant v;
  v.vt = vt;
  v.llVal = bits;
  return v;
}
Variant r8(double d) { return Variant(d); }
Variant r4(float f) { return Variant(f); }
Variant i4(LONG l) { return Variant(l); }
Variant i8(int64_t l) { return typed(VT_I8, l); }
// The cast keeps the bits, so UINT64_MAX is stored as the pattern of -1 and read back through the
// unsigned tag.
Variant ui8(uint64_t l) { return typed(VT_UI8, static_cast<int64_t>(l)); }
Variant text(const char16_t* t) { return Variant(t); }
Variant boolean(bool b) { return Variant(b); }
// Currency counts in ten-thousandths: 12345 units are 1.2345, and 25000 are 2.5.
Variant cy(int64_t units) { return typed(VT_CY, units); }
// Dates are days since 30 December 1899, with the time of day as the fraction: 36526.5 is noon on
// 1 January 2000.
Variant date(double d) { return Variant::fromDate(d); }
Variant error(uint32_t code) { return typed(VT_ERROR, code); }
Variant empty() { return Variant(); }

// Values compare by type and by the bytes of their type (text by content).
::testing::AssertionResult sameValue(const VARIANT& actual, const VARIANT& expected) {
  // The type has to match first, so a 16-bit 2 does not pass for a 32-bit 2. This is how the table
  // notices a conversion that gives the right number under the wrong tag.
  if (actual.vt != expected.vt)
    return ::testing::AssertionFailure() << "type " << actual.vt << ", expected " << expected.vt;
  if (actual.vt == VT_BSTR) {
    if (bstrView(actual.bstrVal) == bstrView(expected.bstrVal)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "text \"" << bstrToUtf8(actual.bstrVal) << "\", expected \""
                                         << bstrToUtf8(expected.bstrVal) << "\"";
  }
  // Compared as numbers and not as bits, so 0.0 and -0.0 count as equal, and a NaN would match
  // nothing, not even itself. VT_R4 is not handled here; it goes through the bit comparison below.
  if (actual.vt == VT_R8 || actual.vt == VT_DATE) {
    if (actual.dblVal == expected.dblVal) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.dblVal << ", expected " << expected.dblVal;
  }
  Variant a(actual), e(expected);
  // An empty variant has no payload, so two of them are equal whatever their union holds.
  const size_t size = actual.vt == VT_EMPTY ? 0 : 8;
  // Only the bytes the type uses are compared.
  int64_t av = 0, ev = 0;
  // Reads the payload at the width of its type. An I1 of -128 is the byte 0x80, and anything left
  // in the seven bytes above it must not make two equal values differ. Signed types are read
  // through unsigned members, which is enough for testing equality, though a failure message then
  // shows -1 in a VT_I2 as 65535.
  switch (actual.vt) {
    case VT_I1: case VT_UI1: av = a.bVal, ev = e.bVal; break;
    case VT_I2: case VT_UI2: case VT_BOOL: av = a.uiVal, ev = e.uiVal; break;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: case VT_R4: av = a.ulVal, ev = e.ulVal; break;
    default: av = size ? a.llVal : 0, ev = size ? e.llVal : 0; break;
  }
  if (av == ev) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "bits " << av << ", expected " << ev;
}

// One call of VariantChangeType and its outcome. Rows that expect a failure leave the last field
// empty.
struct Conversion {
  const char* what;
  Variant source;
  VARTYPE to;
  USHORT flags;
  HRESULT hr;
  Variant expected;  // checked when hr succeeds
};

// Rounding comes before the range check. 32767.5 lies halfway between 32767 and 32768, goes to the
// even 32768 and so no longer fits VT_I2, whose largest value is 32767. By the same rule 2.5 gives
// 2 and 3.5 gives 4, whether they start as a double, as text or as currency.
TEST(VariantChangeType, ConvertsAsTheOriginal) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Some rows are easier to follow with their numbers. 1.23456 as currency is 12345.6 units,
  // rounded to 12346. The largest I8 overflows as currency because it would have to be multiplied
  // by 10000. True becomes -1 as a number and as plain text, and turns into "True" only with
  // VARIANT_ALPHABOOL. The error code 0x80004005 keeps its bits as a VT_I4, where it reads as a
  // negative number.
  const Conversion cases[] = {
      // Rounding to integers is half to even.
      {"2.5 -> 2", r8(2.5), VT_I4, 0, S_OK, i4(2)},
      {"3.5 -> 4", r8(3.5), VT_I4, 0, S_OK, i4(4)},
      {"-2.5 -> -2", r8(-2.5), VT_I4, 0, S_OK, i4(-2)},
      {"-3.5 -> -4", r8(-3.5), VT_I4, 0, S_OK, i4(-4)},
      {"2.51 -> 3", r8(2.51), VT_I4, 0, S_OK, i4(3)},
      {"-0.5 -> 0", r8(-0.5), VT_I2, 0, S_OK, Variant(SHORT{0})},
      {"rounding past the range", r8(32767.5), VT_I2, 0, DISP_E_OVERFLOW, {}},
      {"NaN", r8(nan), VT_I4, 0, DISP_E_OVERFLOW, {}},
      // Ranges.
      {"70000 to I2", i4(70000), VT_I2, 0, DISP_E_OVERFLOW, {}},
      {"-1 to UI4", i4(-1), VT_UI4, 0, DISP_E_OVERFLOW, {}},
      {"255 to UI1", i4(255), VT_UI1, 0, S_OK, typed(VT_UI1, 255)},
      {"256 to UI1", i4(256), VT_UI1, 0, DISP_E_OVERFLOW, {}},
      {"-128 to I1", i4(-128), VT_I1, 0, S_OK, typed(VT_I1, 0x80)},
      {"-129 to I1", i4(-129), VT_I1, 0, DISP_E_OVERFLOW, {}},
      {"UI8 max to I8", ui8(UINT64_MAX), VT_I8, 0, DISP_E_OVERFLOW, {}},
      {"UI8 max to text", ui8(UINT64_MAX), VT_BSTR, 0, S_OK, text(u"18446744073709551615")},
      {"I8 min to text", i8(INT64_MIN), VT_BSTR, 0, S_OK, text(u"-9223372036854775808")},
      {"INT -5 to UINT", typed(VT_INT, -5), VT_UINT, 0, DISP_E_OVERFLOW, {}},
      {"1e39 to R4", r8(1e39), VT_R4, 0, DISP_E_OVERFLOW, {}},
      {"UI4 max to R8", typed(VT_UI4, 0xFFFFFFFF), VT_R8, 0, S_OK, r8(4294967295.0)},
      // Text in the classic locale.
      {"' 1.5 ' to R8", text(u" 1.5 "), VT_R8, 0, S_OK, r8(1.5)},
      {"'1e3' to I4", text(u"1e3"), VT_I4, 0, S_OK, i4(1000)},
      {"'2.5' to I4", text(u"2.5"), VT_I4, 0, S_OK, i4(2)},
      {"'-17' to I2", text(u"-17"), VT_I2, 0, S_OK, Variant(SHORT{-17})},
      {"'+17' to I4", text(u"+17"), VT_I4, 0, S_OK, i4(17)},
      {"'99999999999' to I4", text(u"99999999999"), VT_I4, 0, DISP_E_OVERFLOW, {}},
      {"'1,5' to R8", text(u"1,5"), VT_R8, 0, DISP_E_TYPEMISMATCH, {}},
      {"'abc' to I4", text(u"abc"), VT_I4, 0, DISP_E_TYPEMISMATCH, {}},
      {"'' to I4", text(u""), VT_I4, 0, DISP_E_TYPEMISMATCH, {}},
      {"0.1 to text", r8(0.1), VT_BSTR, 0, S_OK, text(u"0.1")},
      {"1e20 to text", r8(1e20), VT_BSTR, 0, S_OK, text(u"1E+20")},
      {"-0 to text", r8(-0.0), VT_BSTR, 0, S_OK, text(u"0")},
      {"1234567.125 to text", r8(1234567.125), VT_BSTR, 0, S_OK, text(u"1234567.125")},
      {"R4 1.1 to text", r4(1.1f), VT_BSTR, 0, S_OK, text(u"1.1")},
      // Booleans.
      {"'True' to BOOL", text(u"True"), VT_BOOL, 0, S_OK, boolean(true)},
      {"'false' to BOOL", text(u"false"), VT_BOOL, 0, S_OK, boolean(false)},
      {"'7' to BOOL", text(u"7"), VT_BOOL, 0, S_OK, boolean(true)},
      {"'yes' to BOOL", text(u"yes"), VT_BOOL, 0, DISP_E_TYPEMISMATCH, {}},
      {"true to text", boolean(true), VT_BSTR, 0, S_OK, text(u"-1")},
      {"true to text, alpha", boolean(true), VT_BSTR, VARIANT_ALPHABOOL, S_OK, text(u"True")},
      {"false to text, alpha", boolean(false), VT_BSTR, VARIANT_ALPHABOOL, S_OK, text(u"False")},
      {"true to I4", boolean(true), VT_I4, 0, S_OK, i4(-1)},
      {"5 to BOOL", Variant(SHORT{5}), VT_BOOL, 0, S_OK, boolean(true)},
      // Empty and null.
      {"empty to I4", empty(), VT_I4, 0, S_OK, i4(0)},
      {"empty to text", empty(), VT_BSTR, 0, S_OK, text(u"")},
      {"empty to BOOL", empty(), VT_BOOL, 0, S_OK, boolean(false)},
      {"null to I4", typed(VT_NULL, 0), VT_I4, 0, DISP_E_TYPEMISMATCH, {}},
      // Currency.
      {"CY to text", cy(12345), VT_BSTR, 0, S_OK, text(u"1.2345")},
      {"CY -0.5 to text", cy(-5000), VT_BSTR, 0, S_OK, text(u"-0.5")},
      {"CY 2.5 to I4", cy(25000), VT_I4, 0, S_OK, i4(2)},
      {"CY 3.5 to I4", cy(35000), VT_I4, 0, S_OK, i4(4)},
      {"1.23456 to CY", r8(1.23456), VT_CY, 0, S_OK, cy(12346)},
      {"'1.5' to CY", text(u"1.5"), VT_CY, 0, S_OK, cy(15000)},
      {"I8 max to CY", i8(INT64_MAX), VT_CY, 0, DISP_E_OVERFLOW, {}},
      // Dates.
      {"date to text", date(36526.5), VT_BSTR, 0, S_OK, text(u"1/1/2000 12:00:00 PM")},
      {"'1/1/2000' to date", text(u"1/1/2000"), VT_DATE, 0, S_OK, date(36526.0)},
      {"ISO text to date", text(u"2000-01-01 18:00"), VT_DATE, 0, S_OK, date(36526.75)},
      {"'2/30/2000' to date", text(u"2/30/2000"), VT_DATE, 0, DISP_E_TYPEMISMATCH, {}},
      {"1e10 to date", r8(1e10), VT_DATE, 0, DISP_E_OVERFLOW, {}},
      {"date to R8", date(1.5), VT_R8, 0, S_OK, r8(1.5)},
      // Error codes go only to and from the 32-bit integers.
      {"error to I4", error(0x80004005), VT_I4, 0, S_OK, i4(static_cast<LONG>(0x80004005))},
      {"error to text", error(5), VT_BSTR, 0, DISP_E_TYPEMISMATCH, {}},
      {"I4 to error", i4(5), VT_ERROR, 0, S_OK, error(5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new, empty target for each row, so the type check after a failure can tell whether the
    // call wrote anything.
    Variant target;
    EXPECT_EQ(VariantChangeType(&target, &c.source, c.flags, c.to), c.hr);
    if (SUCCEEDED(c.hr)) EXPECT_TRUE(sameValue(target, c.expected));
    else EXPECT_EQ(target.vt, VT_EMPTY) << "target changed on failure";
  }
}

TEST(VariantChangeType, FailureLeavesTheTargetAlone) {
  // The target starts with text of its own. The call must therefore finish converting before it
  // clears the target, or "keep" would be lost with the failure.
  Variant value(u"keep");
  Variant bad(u"x");
  EXPECT_EQ(VariantChangeType(&value, &bad, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(bstrView(value.bstrVal), u"keep");
  // In place.
  Variant number(u"12");
  // Source and target are the same variant here, so the text has to be read before it is released.
  EXPECT_EQ(number.changeType(VT_I2), S_OK);
  EXPECT_TRUE(sameValue(number, Variant(SHORT{12})));
}

TEST(VariantChangeType, FollowsOneReference) {
  LONG stored = 7;
  Variant ref;
  // The variant holds only the address of the local number and does not own it. The conversion
  // reads the 7 behind the pointer and produces ordinary text.
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &stored;
  Variant target;
  ASSERT_EQ(VariantChangeType(&target, &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(bstrView(target.bstrVal), u"7");
}

TEST(VariantCopy, CopiesOwnedValuesAndFollowsReferences) {
  Variant source(u"text");
  Variant copy;
  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
  // Two different pointers, because each variant frees its own string; a shared one would be freed
  // twice.
  EXPECT_NE(copy.bstrVal, source.bstrVal);
  EXPECT_EQ(bstrView(copy.bstrVal), u"text");

  BSTR held = SysAllocString(u"by reference");
  Variant ref;
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &held;
  Variant shared;
  ASSERT_EQ(VariantCopy(&shared, &ref), S_OK);
  EXPECT_EQ(shared.pbstrVal, &held);  // a BYREF copy shares the pointer
  Variant owned;
  // Unlike VariantCopy, this goes through the pointer: the tag loses VT_BYREF and the string is a
  // new one.
  ASSERT_EQ(VariantCopyInd(&owned, &ref), S_OK);
  EXPECT_EQ(owned.vt, VT_BSTR);
  EXPECT_NE(owned.bstrVal, held);
  EXPECT_EQ(bstrView(owned.bstrVal), u"by reference");
  // Freed by hand, since ref and shared only point at held and clearing a BYREF variant frees
  // nothing. The string in owned is separate and goes with its variant.
  SysFreeString(held);

  Variant unknownType;
  // A tag that names no type has to be refused by clearing as well as by copying.
  unknownType.vt = 0x0FFF;
  EXPECT_EQ(VariantClear(&unknownType), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantCopy(&copy, &unknownType), DISP_E_BADVARTYPE);
  // Resets the tag before the destructor runs, so that it meets a valid, empty variant.
  unknownType.vt = VT_EMPTY;
}

// An object whose default property is 42, counting its references.
class Answer final : public IDispatch {
public:
  // Starts at 1 for the test itself, which holds the object as a local variable.
  ULONG references = 1;
  HRESULT QueryInterface(REFIID riid, void** object) override {
    // The comma expression sets the caller's pointer to null and then returns the error.
    if (riid != IID_IUnknown && riid != IID_IDispatch) return *object = nullptr, E_NOINTERFACE;
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references; }
  // Does not delete at zero, because the object lives on the stack; the number is there only to be
  // checked.
  ULONG Release() override { return --references; }
  HRESULT GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    // Only reading the default property is answered. That is the request a conversion makes when
    // it needs an object's value.
    if (member != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_I4;
    result->lVal = 42;
    return S_OK;
  }
};

TEST(VariantChangeType, ObjectsConvertThroughTheirValueAndKeepCountsBalanced) {
  Answer answer;
  {
    // The inner scope ends the variants' lives before the last check, so their releases are
    // counted in it.
    Variant object(static_cast<IDispatch*>(&answer));
    Variant copy(object);
    // One for the test, one for the variant and one for its copy.
    EXPECT_EQ(answer.references, 3u);
    Variant asText;
    ASSERT_EQ(VariantChangeType(&asText, &object, 0, VT_BSTR), S_OK);
    // The text comes from the default property: Invoke gives the number 42, which is then
    // converted to a string.
    EXPECT_EQ(bstrView(asText.bstrVal), u"42");
    // The flag forbids asking for the default property, and without it an object has no way to
    // become a number.
    EXPECT_EQ(VariantChangeType(&asText, &object, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
    Variant asUnknown;
    // Here the object itself is handed over through its IUnknown, and its value is not read.
    ASSERT_EQ(VariantChangeType(&asUnknown, &object, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(asUnknown.punkVal, static_cast<IUnknown*>(&answer));
    // Three from before plus the one asUnknown holds. The earlier conversion to text has therefore
    // kept no reference.
    EXPECT_EQ(answer.references, 4u);
  }
  // The three variants have given back one reference each, leaving 4 - 3 = 1, the test's own.
  EXPECT_EQ(answer.references, 1u);
}

}  // namespace
}  // namespace kvx::com

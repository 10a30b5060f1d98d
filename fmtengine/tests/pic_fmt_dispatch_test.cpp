// PicFmt driven by name through IDispatch, as a script drives it: every
// member, its record, the error levels, and the worked examples of the
// formatter and unformatter.
#include <functional>
#include <set>

#include "kvx/com/type_info.h"
#include "kvx/fmtengine/method_tags.h"
#include "kvx/fmtengine/pic_fmt_engine.h"
#include "picfmt_fixture.h"
#include "worked_examples.h"

namespace kvx::fmtengine::test {
namespace {

std::string narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

enum class Kind { Call, Get, Put };

// One row of the table: how to reach a member by name and the tag it must leave in the record. A
// property that can be read and written has two rows, since each direction has its own tag.
struct MemberCase {
  const char16_t* name;
  Kind kind;
  std::vector<Variant> arguments;
  FM_METHOD_TAG tag;
};

DispatchResult run(DispatchClient& client, const MemberCase& c) {
  switch (c.kind) {
    case Kind::Call:
      return client.call(c.name, c.arguments);
    case Kind::Get:
      return client.get(c.name);
    case Kind::Put:
      // A Put row needs exactly one argument, the new value; front() on an empty list would be
      // undefined.
      return client.put(c.name, c.arguments.front());
  }
  return {};
}

TEST_F(PicFmtTest, EveryRecordedMemberByNameLeavesItsTag) {
  // The symbol puts write the default characters back, so no row changes the symbols for the rows
  // after it. The mask and flags may change, which is why the loop sets them again each time.
  const std::vector<MemberCase> members = {
      {u"SetFormatInfo", Kind::Call, {Variant(u"$ZZ9.99"), Variant(LONG{0})}, FM_SETFORMATINFO},
      {u"RawPicMask", Kind::Get, {}, FM_GETRAWPICMASK},
      {u"PicMask", Kind::Get, {}, FM_GETPICMASK},
      {u"PicMask", Kind::Put, {Variant(u"ZZ9.99")}, FM_PUTPICMASK},
      {u"PicFlags", Kind::Get, {}, FM_GETPICFLAGS},
      {u"PicFlags", Kind::Put, {Variant(LONG{0})}, FM_PUTPICFLAGS},
      {u"FormatType", Kind::Get, {}, FM_GETFORMATTYPE},
      {u"FormatMode", Kind::Get, {}, FM_GETFORMATMODE},
      {u"GetTotalChars", Kind::Call, {}, FM_GETTOTALCHARS},
      {u"GetMaxChars", Kind::Call, {}, FM_GETMAXCHARS},
      {u"GetMinChars", Kind::Call, {}, FM_GETMINCHARS},
      {u"Truncate", Kind::Get, {}, FM_GETTRUNCATE},
      {u"Trim", Kind::Get, {}, FM_GETTRIM},
      {u"Signed", Kind::Get, {}, FM_GETSIGNED},
      {u"NoPlusSign", Kind::Get, {}, FM_GETNOPLUSSIGN},
      {u"DecimalChars", Kind::Get, {}, FM_GETDECIMALCHARS},
      {u"DecimalCharacter", Kind::Get, {}, FM_GETTDECIMALCHARACTER},
      {u"DecimalCharacter", Kind::Put, {Variant(u".")}, FM_PUTDECIMALCHARACTER},
      {u"SeparatorCharacter", Kind::Get, {}, FM_GETSEPARATORCHARACTER},
      {u"SeparatorCharacter", Kind::Put, {Variant(u",")}, FM_PUTSEPARATORCHARACTER},
      {u"CurrencyString", Kind::Get, {}, FM_GETCURRENCYSTRING},
      {u"CurrencyString", Kind::Put, {Variant(u"$")}, FM_PUTCURRENCYSTRING},
      {u"OverflowCharacter", Kind::Get, {}, FM_GETOVERFLOWCHARACTER},
      {u"OverflowCharacter", Kind::Put, {Variant(u"?")}, FM_PUTOVERFLOWCHARACTER},
      {u"MaskEscapeCharacter", Kind::Get, {}, FM_GETMASKESCAPECHARACTER},
      {u"MaskEscapeCharacter", Kind::Put, {Variant(u"^")}, FM_PUTMASKESCAPECHARACTER},
      {u"GetIndexPosition", Kind::Call, {Variant(SHORT{0})}, FM_GETINDEXPOSITION},
      {u"FormatShort", Kind::Call, {Variant(SHORT{1})}, FM_FORMATSHORT},
      {u"FormatInt", Kind::Call, {Variant(LONG{1})}, FM_FORMATINT},
      {u"FormatLong", Kind::Call, {Variant(LONG{1})}, FM_FORMATLONG},
      {u"FormatFloat", Kind::Call, {Variant(FLOAT{1})}, FM_FORMATFLOAT},
      {u"FormatDouble", Kind::Call, {Variant(DOUBLE{1})}, FM_FORMATDOUBLE},
      {u"FormatString", Kind::Call, {Variant(u"1")}, FM_FORMATSTRING},
      {u"FormatValue", Kind::Call, {Variant(u"1")}, FM_FORMATVALUE},
      {u"UnformatShort", Kind::Call, {Variant(u"1")}, FM_UNFORMATSHORT},
      {u"UnformatInt", Kind::Call, {Variant(u"1")}, FM_UNFORMATINT},
      {u"UnformatLong", Kind::Call, {Variant(u"1")}, FM_UNFORMATLONG},
      {u"UnformatFloat", Kind::Call, {Variant(u"1")}, FM_UNFORMATFLOAT},
      {u"UnformatDouble", Kind::Call, {Variant(u"1")}, FM_UNFORMATDOUBLE},
      {u"UnformatString", Kind::Call, {Variant(u"1")}, FM_UNFORMATSTRING},
      {u"ValidateChar", Kind::Call, {Variant(SHORT{u'1'}), Variant(SHORT{0})}, FM_VALIDATECHAR},
  };
  for (const MemberCase& c : members) {
    SCOPED_TRACE(narrow(c.name));
    // Gives every row the same starting model, whatever the row before did to the mask.
    ASSERT_TRUE(client_.call(u"SetFormatInfo", {Variant(u"$ZZ9.99"), Variant(LONG{0})}));
    // Leave a different record behind, so each member must write its own.
    ASSERT_TRUE(client_.call(u"ValidateChar", {Variant(SHORT{u'a'}), Variant(SHORT{0})}));
    // The letter was refused, yet the call above passed as a success, so the refusal shows only in
    // the record. The 1 also matters for the ValidateChar row: its tag is already in place from
    // this step, and only the change of LastError back to 0 shows that the second call wrote a
    // record.
    ASSERT_EQ(lastError(), 1);
    DispatchResult r = run(client_, c);
    EXPECT_TRUE(r) << r.message;
    // Reading the record does not write one, so the id read next still belongs to the member under
    // test.
    EXPECT_EQ(lastError(), 0);
    EXPECT_EQ(lastErrorId(), c.tag);
  }
}

// Each read gives what the engine core's own member gives for the same
// model, in the member's own type.
TEST_F(PicFmtTest, ReadsForwardToTheEngine) {
  // The core results are widened to double so that 16-bit and 32-bit members fit one table; a
  // double holds every int32_t exactly, so the comparison loses nothing.
  struct Read {
    const char16_t* name;
    bool isMethod;
    VARTYPE type;
    std::function<double(PicFmtEngine&)> core;
  };
  const Read reads[] = {
      {u"PicFlags", false, VT_I4, [](PicFmtEngine& e) { int32_t v; e.get_PicFlags(v); return double(v); }},
      {u"FormatType", false, VT_I2, [](PicFmtEngine& e) { int16_t v; e.get_FormatType(v); return double(v); }},
      {u"FormatMode", false, VT_I2, [](PicFmtEngine& e) { int16_t v; e.get_FormatMode(v); return double(v); }},
      {u"GetTotalChars", true, VT_I2, [](PicFmtEngine& e) { int16_t v; e.GetTotalChars(v); return double(v); }},
      {u"GetMaxChars", true, VT_I2, [](PicFmtEngine& e) { int16_t v; e.GetMaxChars(v); return double(v); }},
      {u"GetMinChars", true, VT_I2, [](PicFmtEngine& e) { int16_t v; e.GetMinChars(v); return double(v); }},
      {u"Truncate", false, VT_I4, [](PicFmtEngine& e) { int32_t v; e.get_Truncate(v); return double(v); }},
      {u"Trim", false, VT_I4, [](PicFmtEngine& e) { int32_t v; e.get_Trim(v); return double(v); }},
      {u"Signed", false, VT_I4, [](PicFmtEngine& e) { int32_t v; e.get_Signed(v); return double(v); }},
      {u"NoPlusSign", false, VT_I4, [](PicFmtEngine& e) { int32_t v; e.get_NoPlusSign(v); return double(v); }},
      {u"DecimalChars", false, VT_I2, [](PicFmtEngine& e) { int16_t v; e.get_DecimalChars(v); return double(v); }},
  };
  const std::pair<const char16_t*, LONG> models[] = {
      {u"$ZZ,ZZ9.99", 0}, {u"SZZ9V99", 0x1000000}, {u"X(3)-X(4)", 0x10000}, {u"9999.99", 0x510}, {u"", 0x11}};
  for (const auto& [mask, flags] : models) {
    // A separate engine that gets the same mask and flags without COM in between. Any difference
    // then comes from the layer that forwards the calls.
    PicFmtEngine core;
    core.SetFormatInfo(mask, flags);
    ASSERT_TRUE(client_.call(u"SetFormatInfo", {Variant(mask), Variant(flags)}));
    for (const Read& read : reads) {
      SCOPED_TRACE(narrow(mask) + " " + narrow(read.name));
      DispatchResult r = read.isMethod ? client_.call(read.name) : client_.get(read.name);
      ASSERT_TRUE(r) << r.message;
      EXPECT_EQ(r.value.vt, read.type);
      // Only the union member that matches vt is filled, so a 16-bit result has to be read through
      // iVal; lVal would take in bytes the result does not define.
      const double value = read.type == VT_I2 ? r.value.iVal : r.value.lVal;
      EXPECT_EQ(value, read.core(core));
    }
    // The text members do not fit the table of numbers above and are compared on their own.
    std::u16string coreMask, coreRaw;
    core.get_PicMask(coreMask);
    core.get_RawPicMask(coreRaw);
    EXPECT_EQ(text(u"PicMask"), coreMask);
    EXPECT_EQ(text(u"RawPicMask"), coreRaw);
  }
}

TEST_F(PicFmtTest, WorkedFormatExamplesByName) {
  for (const FormatCase& c : kWorkedFormatExamples) {
    SCOPED_TRACE(narrow(c.mask) + " '" + narrow(c.value) + "'");
    ASSERT_TRUE(client_.call(u"SetFormatInfo", {Variant(c.mask), Variant(LONG(c.flags))}));
    // Given a text argument, both members must produce the same output, so each example runs
    // through the two of them.
    for (const char16_t* member : {u"FormatString", u"FormatValue"}) {
      DispatchResult r = client_.call(member, {Variant(c.value)});
      ASSERT_TRUE(r) << r.message;
      EXPECT_EQ(bstrView(r.value.bstrVal), c.expected) << narrow(member);
    }
  }
}

TEST_F(PicFmtTest, WorkedUnformatExamplesByName) {
  for (const UnformatCase& c : kWorkedUnformatExamples) {
    SCOPED_TRACE(narrow(c.mask) + " '" + narrow(c.formatted) + "'");
    ASSERT_TRUE(client_.call(u"SetFormatInfo", {Variant(c.mask), Variant(LONG(c.flags))}));
    DispatchResult r = client_.call(u"UnformatString", {Variant(c.formatted)});
    ASSERT_TRUE(r) << r.message;
    EXPECT_EQ(bstrView(r.value.bstrVal), c.unformatted);
    // Every example checks the unformatted text; the typed member runs only where the example
    // names one. The type of the result is checked as well, because a script sees the VARIANT and
    // not the C++ signature.
    if (c.typed == Typed::Short) {
      r = client_.call(u"UnformatShort", {Variant(c.formatted)});
      EXPECT_EQ(r.value.vt, VT_I2);
      EXPECT_EQ(r.value.iVal, c.number);
    } else if (c.typed == Typed::Float) {
      r = client_.call(u"UnformatFloat", {Variant(c.formatted)});
      EXPECT_EQ(r.value.vt, VT_R4);
      // The expected number is narrowed to float first. A decimal such as 0.1 has different
      // nearest values in float and double, so comparing without this would fail on a correct
      // result.
      EXPECT_EQ(r.value.fltVal, float(c.number));
    } else if (c.typed == Typed::Double) {
      r = client_.call(u"UnformatDouble", {Variant(c.formatted)});
      EXPECT_EQ(r.value.vt, VT_R8);
      EXPECT_EQ(r.value.dblVal, c.number);
    }
  }
}

TEST_F(PicFmtTest, TypedFormatAndUnformatMembers) {
  ASSERT_TRUE(client_.call(u"SetFormatInfo", {Variant(u"SZZ,ZZ9.99"), Variant(LONG{0})}));
  struct Case {
    const char16_t* member;
    Variant value;
    const char16_t* expected;
  };
  // The mask is ten characters wide with seven digit positions. For -700000 the last two zeros
  // fall into the fraction, which gives -7,000.00. The nine digits of 123456789 do not fit, so all
  // ten characters become the overflow character. The floating-point values keep their decimal
  // point and line up on it instead.
  const Case cases[] = {
      // Integers are printed before formatting, so their digits fill the
      // mask from the right, fraction included.
      {u"FormatShort", Variant(SHORT{-42}), u"     -0.42"},
      {u"FormatInt", Variant(LONG{1234}), u"    +12.34"},
      {u"FormatLong", Variant(LONG{-700000}), u" -7,000.00"},
      {u"FormatLong", Variant(LONG{123456789}), u"??????????"},
      {u"FormatFloat", Variant(FLOAT{12.5f}), u"    +12.50"},
      {u"FormatDouble", Variant(DOUBLE{-1234.5}), u" -1,234.50"},
  };
  for (const Case& c : cases) {
    DispatchResult r = client_.call(c.member, {c.value});
    ASSERT_TRUE(r) << r.message;
    EXPECT_EQ(bstrView(r.value.bstrVal), std::u16string_view(c.expected)) << narrow(c.member);
  }
  // Without decimals in the mask an integer reads back as the number that was written. The blank
  // and the plus sign in front of 4321 do not disturb it.
  ASSERT_TRUE(client_.call(u"SetFormatInfo", {Variant(u"SZZZZ9"), Variant(LONG{0})}));
  EXPECT_EQ(client_.call(u"UnformatInt", {Variant(u"-12345")}).value.lVal, -12345);
  EXPECT_EQ(client_.call(u"UnformatLong", {Variant(u" +4321")}).value.lVal, 4321);
}

TEST_F(PicFmtTest, AfterFormatDoubleTheRecordNamesIt) {
  ASSERT_TRUE(client_.call(u"SetFormatInfo", {Variant(u"$ZZ,ZZ9.99"), Variant(LONG{0})}));
  DispatchResult r = client_.call(u"FormatDouble", {Variant(DOUBLE{1234.5})});
  ASSERT_TRUE(r) << r.message;
  EXPECT_EQ(bstrView(r.value.bstrVal), u" $1,234.50");
  EXPECT_EQ(lastError(), 0);
  // The plain number instead of FM_FORMATDOUBLE pins the value that scripts see; renumbering the
  // tags would pass the checks that use the names but fail here.
  EXPECT_EQ(lastErrorId(), 19);
}

TEST_F(PicFmtTest, ValidateCharFailureFollowsTheErrorLevel) {
  ASSERT_TRUE(client_.call(u"SetFormatInfo", {Variant(u"999"), Variant(LONG{0})}));
  struct Case {
    LONG level;
    HRESULT returned;
  };
  // Only exactly 1 is high; 5 reads back as 5 and behaves as low.
  for (const Case c : {Case{1, S_FALSE}, Case{0, S_OK}, Case{5, S_OK}, Case{-1, S_OK}}) {
    SCOPED_TRACE(c.level);
    ASSERT_TRUE(client_.put(u"ErrorLevel", Variant(c.level)));
    EXPECT_EQ(client_.get(u"ErrorLevel").value.lVal, c.level);
    // Called on the interface itself, because the exact HRESULT is under test and S_OK and S_FALSE
    // both count as success.
    EXPECT_EQ(object_->ValidateChar(u'a', 0), c.returned);
    // The level changes only what the method returns. The record is written the same way at each
    // level, so a caller at a low level has to read LastError to notice a refusal.
    EXPECT_EQ(lastError(), 1);
    EXPECT_EQ(lastErrorId(), FM_VALIDATECHAR);
    // A character that fits clears the record at every level.
    EXPECT_EQ(object_->ValidateChar(u'7', 0), S_OK);
    EXPECT_EQ(lastError(), 0);
  }
}

TEST_F(PicFmtTest, ReadingTheRecordOrSettingTheLevelChangesNothing) {
  ASSERT_TRUE(client_.call(u"SetFormatInfo", {Variant(u"999"), Variant(LONG{0})}));
  ASSERT_TRUE(client_.call(u"ValidateChar", {Variant(SHORT{u'x'}), Variant(SHORT{1})}));
  // The second round is the real check: if reading the record or setting the level in the first
  // one had written anything, the values would differ now.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(lastError(), 1);
    EXPECT_EQ(lastErrorId(), FM_VALIDATECHAR);
    ASSERT_TRUE(client_.put(u"ErrorLevel", Variant(LONG{0})));
    ASSERT_TRUE(client_.get(u"ErrorLevel"));
  }
}

TEST_F(PicFmtTest, AFreshObjectHasItsDefaults) {
  // The record has to be read before the properties below, since reading RawPicMask writes a
  // record of its own and would replace the id.
  EXPECT_EQ(lastError(), 0);
  EXPECT_EQ(lastErrorId(), 0);  // the construction parse records nothing
  EXPECT_EQ(text(u"RawPicMask"), u"");
  EXPECT_EQ(client_.get(u"PicFlags").value.lVal, 0x11);
  EXPECT_EQ(client_.get(u"ErrorLevel").value.lVal, 1);
  EXPECT_EQ(text(u"DecimalCharacter"), u".");
  EXPECT_EQ(text(u"SeparatorCharacter"), u",");
  EXPECT_EQ(text(u"CurrencyString"), u"$");
  EXPECT_EQ(text(u"OverflowCharacter"), u"?");
  EXPECT_EQ(text(u"MaskEscapeCharacter"), u"^");
}

TEST_F(PicFmtTest, SymbolPutsIgnoreEmptyTextAndKeepTheFirstCharacter) {
  struct Put {
    const char16_t* property;
    Variant value;
    const char16_t* expected;
  };
  // The last two rows pass a length, because a view built from the pointer alone would stop before
  // the null and the rows would test plain empty text.
  const Put puts[] = {
      {u"DecimalCharacter", Variant(u"abc"), u"a"},
      {u"SeparatorCharacter", Variant(u""), u","},
      {u"CurrencyString", Variant(u""), u"$"},
      {u"CurrencyString", Variant(u"EUR"), u"EUR"},
      {u"OverflowCharacter", Variant(u"*#"), u"*"},
      {u"MaskEscapeCharacter", Variant(u""), u"^"},
      // A text that starts with U+0000 is empty too.
      {u"OverflowCharacter", Variant(std::u16string_view(u"\0x", 2)), u"?"},
      {u"CurrencyString", Variant(std::u16string_view(u"\0DM", 3)), u"$"},
  };
  for (const Put& p : puts) {
    SCOPED_TRACE(narrow(p.property));
    // Each row needs a new object. An ignored value shows as the default still being there, and
    // after the EUR row a shared object would no longer hold the $ that the last row expects.
    ComPtr<IPicFmt> fresh = create();
    DispatchClient client(fresh.get());
    ASSERT_TRUE(client.put(p.property, p.value));
    EXPECT_EQ(bstrView(client.get(p.property).value.bstrVal), std::u16string_view(p.expected));
    // Ignoring a value is not an error: the put succeeds and the record stays clear, so reading
    // the property back is how a caller finds out.
    EXPECT_EQ(client.get(u"LastError").value.lVal, 0);
  }
}

TEST_F(PicFmtTest, DecimalCharacterChangesFormattingNotTheMask) {
  ASSERT_TRUE(client_.call(u"SetFormatInfo", {Variant(u"ZZ9.99"), Variant(LONG{0})}));
  const std::u16string mask = text(u"PicMask");
  ASSERT_TRUE(client_.put(u"DecimalCharacter", Variant(u",")));
  // The mask keeps its point because the decimal character is looked up when a value is formatted.
  // That is why 12.5 comes out as 12,50 without a new SetFormatInfo.
  EXPECT_EQ(text(u"PicMask"), mask);
  EXPECT_EQ(bstrView(client_.call(u"FormatDouble", {Variant(DOUBLE{12.5})}).value.bstrVal), u" 12,50");
}

TEST_F(PicFmtTest, MaskEscapeCharacterParsesTheRawMaskAgain) {
  ASSERT_TRUE(client_.call(u"SetFormatInfo", {Variant(u"99~-99"), Variant(LONG{0})}));
  const std::u16string before = text(u"PicMask");
  ASSERT_TRUE(client_.put(u"MaskEscapeCharacter", Variant(u"~")));
  // While ^ is the escape character, ~ has no special role in the mask. The put must therefore
  // change the parsed mask, which shows that the raw text was kept and read again.
  EXPECT_NE(text(u"PicMask"), before);
  // This engine gets its escape character before the mask, the object got it afterwards. Equal
  // results show that the order of the two calls doesn't matter.
  PicFmtEngine core;
  core.put_MaskEscapeCharacter(u"~");
  core.SetFormatInfo(u"99~-99", 0);
  std::u16string expected;
  core.get_PicMask(expected);
  EXPECT_EQ(text(u"PicMask"), expected);
}

// A text ends at its first U+0000, as the C string it always was.
TEST_F(PicFmtTest, TextInputsEndAtTheirFirstNul) {
  // The length of 9 carries the null and the five X after it into the call. Only the three in
  // front of the null may reach the parser.
  ASSERT_TRUE(client_.call(u"SetFormatInfo", {Variant(std::u16string_view(u"XXX\0XXXXX", 9)), Variant(LONG{0x11})}));
  EXPECT_EQ(text(u"RawPicMask"), u"XXX");
  // Of the five characters passed only ab counts, and the third mask position is filled with a
  // blank.
  EXPECT_EQ(bstrView(client_.call(u"FormatString", {Variant(std::u16string_view(u"ab\0cd", 5))}).value.bstrVal),
            u"ab ");
}

TEST_F(PicFmtTest, ATextResultReplacesTheCallersString) {
  ASSERT_TRUE(client_.call(u"SetFormatInfo", {Variant(u"XXX"), Variant(LONG{0x11})}));
  // The output string is read as well as written. A caller has to pass either null or a string it
  // owns, since an uninitialised pointer would be released as if it were one.
  BSTR out = SysAllocString(u"previous");
  // The old string is released by the member (the sanitizer would report
  // it leaked otherwise) and the new one belongs to the caller.
  ASSERT_EQ(object_->FormatString(Bstr(u"ab").get(), &out), S_OK);
  EXPECT_EQ(bstrView(out), u"ab ");
  SysFreeString(out);
}

TEST_F(PicFmtTest, NullOutputsAreRefusedUnrecorded) {
  ASSERT_TRUE(client_.call(u"SetFormatInfo", {Variant(u"999"), Variant(LONG{0})}));
  EXPECT_EQ(object_->FormatDouble(1.0, nullptr), E_POINTER);
  EXPECT_EQ(object_->UnformatLong(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(object_->get_PicMask(nullptr), E_POINTER);
  // The id is still that of SetFormatInfo, so a call refused for a null output leaves the earlier
  // record as it was. After E_POINTER the record describes an older call.
  EXPECT_EQ(lastErrorId(), FM_SETFORMATINFO);
}

TEST_F(PicFmtTest, HelpStringsNameEveryMember) {
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(client_.object()->GetTypeInfo(0, 0, info.put()), S_OK);
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->guid, IPicFmt::iid);
  // Copied out because the structure belongs to the type information and may not be read after
  // ReleaseTypeAttr.
  const UINT functions = attributes->cFuncs;
  info->ReleaseTypeAttr(attributes);
  std::set<std::u16string> names;
  for (UINT i = 0; i < functions; ++i) {
    FUNCDESC* function = nullptr;
    ASSERT_EQ(info->GetFuncDesc(i, &function), S_OK);
    Bstr name, help;
    ASSERT_EQ(info->GetDocumentation(function->memid, name.put(), help.put(), nullptr, nullptr), S_OK);
    // Taken before the release for the same reason. Property reads and writes have other invoke
    // kinds, so both are expected to carry the word property in their help text.
    const bool isMethod = function->invkind == INVOKE_FUNC;
    info->ReleaseFuncDesc(function);
    EXPECT_EQ(help.view(), (isMethod ? u"method " : u"property ") + std::u16string(name.view()));
    // A property with a read and a write function appears twice under one name; the set counts it
    // once.
    names.insert(std::u16string(name.view()));
  }
  // The 34 different names in the table of recorded members, plus the last error, its id and
  // ErrorLevel, which write no record. Adding a member to the interface means changing this
  // number, and the table too if the member leaves a tag.
  EXPECT_EQ(names.size(), 37u);
}

}  // namespace
}  // namespace kvx::fmtengine::test

// What a script host reads about the sample control: its members with
// their kinds, parameters and help, its event interface, and [out]
// arguments received into storage typed at run time.
#include <gtest/gtest.h>

#include <deque>

#include "kvx/com/dispatch_client.h"
#include "kvx/com/type_description.h"
#include "sample_control_fixture.h"

namespace kvx::com::test {
namespace {

using namespace kvx::com::sample;

// Looks members up in mixed case, such as "caption" and "MEASURE", and expects the declared
// spelling in the signatures.
TEST_F(SampleControlTest, DescribesMembersByNameWithKindsParametersAndHelp) {
  TypeDescription type;
  ASSERT_EQ(describeObject(control_.get(), &type), S_OK);
  EXPECT_EQ(type.name, "ISampleControl");
  EXPECT_EQ(type.iid, ISampleControl::iid);

  // One row stands for one member, not for one entry of the member table: the getter and setter of
  // Caption are two entries there but a single member here, with both get and put set.
  struct Expected {
    const char* name;
    DISPID dispid;
    bool method, get, put;
    const char* signature;
    const char* help;
  };
  const Expected table[] = {
      {"caption", kCaptionDispid, false, true, true, "Caption -> BSTR [property]", "property Caption"},
      {"Count", kCountDispid, false, true, true, "Count -> I4 [property]", "property Count"},
      {"MEASURE", kMeasureDispid, true, false, false, "Measure(text, [out] length) -> BSTR", "method Measure"},
      {"Echo", kEchoDispid, true, false, false, "Echo(value) -> VARIANT", "gives the value back as it arrived"},
      {"Instances", kInstancesDispid, false, true, false, "Instances -> I4 [read-only property]",
       "how many sample controls live in the server"},
  };
  for (const Expected& expected : table) {
    // Adds the row's name to a failure message, which otherwise would not tell the rows apart.
    SCOPED_TRACE(expected.name);
    const MemberInfo* member = type.find(expected.name);
    // Fatal, because the lines below dereference the pointer.
    ASSERT_NE(member, nullptr);
    // Compares addresses: the name and the dispid must lead to the same entry, not to two equal
    // ones.
    EXPECT_EQ(member, type.find(expected.dispid));
    EXPECT_EQ(member->method, expected.method);
    EXPECT_EQ(member->get, expected.get);
    EXPECT_EQ(member->put, expected.put);
    EXPECT_EQ(signatureOf(*member), expected.signature);
    EXPECT_EQ(member->help, expected.help);
  }
  const MemberInfo* measure = type.find("Measure");
  // Measure has three C++ parameters, but the [retval] one counts as the result, which leaves two.
  ASSERT_EQ(measure->params.size(), 2u);
  EXPECT_EQ(measure->params[0].vt, VT_BSTR);
  EXPECT_FALSE(measure->params[0].out);
  // The C++ type is LONG*, but it is described by what it points to, with the out flag telling the
  // direction.
  EXPECT_EQ(measure->params[1].vt, VT_I4);
  EXPECT_TRUE(measure->params[1].out);
  EXPECT_EQ(measure->outCount(), 1u);
  EXPECT_EQ(type.find("Nothing"), nullptr);
}

TEST_F(SampleControlTest, DescribesTheDefaultEventInterface) {
  TypeDescription events;
  ASSERT_EQ(describeDefaultSource(control_.get(), &events), S_OK);
  EXPECT_EQ(events.iid, kSampleEventsIid);
  // This dispid is 1, the same as Caption's. They do not clash because dispids are numbered
  // separately in each interface.
  const MemberInfo* measured = events.find(kMeasuredDispid);
  ASSERT_NE(measured, nullptr);
  EXPECT_EQ(measured->name, "Measured");
  ASSERT_EQ(measured->params.size(), 2u);
  EXPECT_EQ(measured->params[0].name, "text");
  EXPECT_EQ(measured->params[1].vt, VT_I4);
}

TEST_F(SampleControlTest, OutArgumentsTypedAtRunTimeOwnWhatTheMemberWrote) {
  // One typed slot and one that takes any type, in storage that does not
  // move while the call runs.
  for (VARTYPE vt : {VARTYPE(VT_I4), VARTYPE(VT_VARIANT)}) {
    SCOPED_TRACE(vt);
    // Adding to the end of a deque leaves its elements where they are, while a growing vector
    // would move them away from references already handed out.
    std::deque<OutArgument> outs;
    outs.emplace_back(vt);
    // "crate" has five characters, the length expected in both rounds.
    DispatchResult r = client_.call(u"Measure", {Variant(u"crate"), outs.back().reference()});
    ASSERT_TRUE(r.ok()) << r.message;
    const Variant& length = outs.back().value();
    // Holds for the VT_VARIANT slot as well: its value is the number itself and not a variant
    // wrapped around one.
    ASSERT_EQ(length.vt, VT_I4);
    EXPECT_EQ(length.lVal, 5);
  }
  // A slot of the wrong type is refused by the member, naming the argument.
  OutArgument text(VT_BSTR);
  DispatchResult r = client_.call(u"Measure", {Variant(u"crate"), text.reference()});
  EXPECT_EQ(r.hr, DISP_E_TYPEMISMATCH);
  // Arguments count from 1 in the order written, so the length is number 2. In DISPPARAMS they are
  // stored in reverse.
  EXPECT_EQ(r.argument, 2u);
}

TEST_F(SampleControlTest, InstancesCountsTheServersLiveObjects) {
  // The fixture's own control is the one counted. The count belongs to the whole server, so a
  // control leaked by an earlier test in the same process would show up here.
  EXPECT_EQ(client_.get(u"Instances").value.lVal, 1);
  {
    // The second control lives to the end of this scope; its release must bring the count back to
    // 1.
    ComPtr<IDispatch> second = create();
    EXPECT_EQ(client_.get(u"Instances").value.lVal, 2);
  }
  EXPECT_EQ(client_.get(u"Instances").value.lVal, 1);
}

TEST_F(SampleControlTest, EchoGivesEachValueBackWithItsType) {
  // 2.5 and 45000.25 are exact in binary, so they can be compared with == below. The last value is
  // the control itself, passed as an object.
  const Variant values[] = {Variant(LONG{-7}), Variant(2.5), Variant(true), Variant(u"text"),
                            Variant::fromDate(45000.25), Variant(static_cast<IDispatch*>(control_.get()))};
  for (const Variant& value : values) {
    SCOPED_TRACE(value.vt);
    // Asks the server which tag it received, so a conversion on the way in is noticed apart from
    // one on the way back.
    EXPECT_EQ(client_.call(u"TypeOf", {value}).value.lVal, value.vt);
    DispatchResult echoed = client_.call(u"Echo", {value});
    ASSERT_TRUE(echoed.ok()) << echoed.message;
    EXPECT_EQ(echoed.value.vt, value.vt);
    // The tag picks which union member is meaningful. A value of a new type added to the list
    // fails in the default branch until it gets a case of its own.
    switch (value.vt) {
      case VT_I4: EXPECT_EQ(echoed.value.lVal, value.lVal); break;
      case VT_R8: EXPECT_EQ(echoed.value.dblVal, value.dblVal); break;
      case VT_BOOL: EXPECT_EQ(echoed.value.boolVal, value.boolVal); break;
      case VT_BSTR: EXPECT_EQ(bstrToUtf8(echoed.value.bstrVal), bstrToUtf8(value.bstrVal)); break;
      case VT_DATE: EXPECT_EQ(echoed.value.date, value.date); break;
      case VT_DISPATCH: EXPECT_EQ(echoed.value.pdispVal, value.pdispVal); break;
      default: ADD_FAILURE() << "no check for this type";
    }
  }
}

}  // namespace
}  // namespace kvx::com::test

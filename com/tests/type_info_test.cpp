// The type information a host reads from a dual interface and a coclass.
#include <gtest/gtest.h>

#include "calc_object.h"
#include "dispatch_call.h"
#include "kvx/com/type_info.h"

namespace kvx::com::test {
namespace {

// Gives the events explicit types, as there are no C++ methods to take them from.
const MemberDescription kEventMembers[] = {
    dispEvent(1, u"Changed", {{u"newValue", VT_BSTR}, {u"count", VT_I4}}),
};
const InterfaceDescription kCalcEvents{
    {0x6D1E0A52, 0x3B7C, 0x4F1E, {0x9A, 0x11, 0x52, 0x0C, 0x7E, 0x44, 0x10, 0x01}}, u"_ICalcEvents", kEventMembers};
// Ties the calculator's interface and its events into one class. Their order matters in the
// coclass test, where the event interface is expected at index 1.
const ClassDescription kCalcClass{
    {0x6D1E0A53, 0x3B7C, 0x4F1E, {0x9A, 0x11, 0x52, 0x0C, 0x7E, 0x44, 0x10, 0x01}}, u"Calc", &kCalcInterface,
    &kCalcEvents, u"Calc Class"};

// Uses EXPECT and not ASSERT, since a fatal assertion returns without a value and so cannot stand
// in a function that returns one.
ComPtr<ITypeInfo> typeInfoOf(IDispatch* object) {
  UINT count = 0;
  EXPECT_EQ(object->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ComPtr<ITypeInfo> info;
  EXPECT_EQ(object->GetTypeInfo(0, 0, info.put()), S_OK);
  return info;
}

TEST(TypeInfo, AttributesOfADualInterface) {
  auto calc = makeCalc();
  auto info = typeInfoOf(calc.get());
  ComPtr<ITypeInfo> none;
  // The object reports one type description, so index 0 is the only valid one.
  EXPECT_EQ(calc->GetTypeInfo(1, 0, none.put()), DISP_E_BADINDEX);

  // The structure belongs to the type info that gave it out and has to go back to it through
  // ReleaseTypeAttr.
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->guid, ICalc::iid);
  // A dual interface is seen from its dispatch side by default; the FDUAL flag tells that a vtable
  // form exists too.
  EXPECT_EQ(attributes->typekind, TKIND_DISPATCH);
  EXPECT_EQ(attributes->cFuncs, std::size(kCalcMembers));
  EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FDUAL);
  EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FDISPATCHABLE);
  info->ReleaseTypeAttr(attributes);
}

TEST(TypeInfo, FunctionDescriptionInDispatchForm) {
  // The calculator is a temporary, released at the end of this line, so the type info has to stay
  // valid without the object it came from.
  auto info = typeInfoOf(makeCalc().get());
  FUNCDESC* combine = nullptr;
  // The 4 is a position in the function list, while the 3 checked below is the member id. They
  // drift apart because a getter and a setter take a position each.
  ASSERT_EQ(info->GetFuncDesc(4, &combine), S_OK);
  EXPECT_EQ(combine->memid, 3);
  EXPECT_EQ(combine->invkind, INVOKE_FUNC);
  EXPECT_EQ(combine->funckind, FUNC_DISPATCH);
  ASSERT_EQ(combine->cParams, 3);
  EXPECT_EQ(combine->elemdescFunc.tdesc.vt, VT_I4) << "the [retval] is the result";
  EXPECT_EQ(combine->lprgelemdescParam[0].tdesc.vt, VT_I4);
  EXPECT_EQ(combine->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FIN);
  EXPECT_EQ(combine->lprgelemdescParam[1].tdesc.vt, VT_I2);
  // An [out] argument appears as a pointer, with the type it points to one level down.
  EXPECT_EQ(combine->lprgelemdescParam[2].tdesc.vt, VT_PTR);
  EXPECT_EQ(combine->lprgelemdescParam[2].tdesc.lptdesc->vt, VT_BSTR);
  EXPECT_EQ(combine->lprgelemdescParam[2].paramdesc.wParamFlags, PARAMFLAG_FOUT);
  // IUnknown has three slots and IDispatch four more, so function 4 sits in slot 11: byte 88 with
  // 8-byte pointers.
  EXPECT_EQ(combine->oVft, static_cast<SHORT>((7 + 4) * sizeof(void*)));
  info->ReleaseFuncDesc(combine);

  FUNCDESC* enabledGet = nullptr;
  ASSERT_EQ(info->GetFuncDesc(2, &enabledGet), S_OK);
  EXPECT_EQ(enabledGet->invkind, INVOKE_PROPERTYGET);
  // The pointer the C++ getter writes through is its result in dispatch form, which leaves no
  // parameters.
  EXPECT_EQ(enabledGet->cParams, 0);
  EXPECT_EQ(enabledGet->elemdescFunc.tdesc.vt, VT_BOOL);
  info->ReleaseFuncDesc(enabledGet);

  FUNCDESC* past = nullptr;
  // The positions end at one less than the number of table entries.
  EXPECT_EQ(info->GetFuncDesc(std::size(kCalcMembers), &past), TYPE_E_ELEMENTNOTFOUND);
}

TEST(TypeInfo, NamesDocumentationAndIdentifiers) {
  auto info = typeInfoOf(makeCalc().get());
  BSTR names[5] = {};
  UINT count = 0;
  // The names come as the member first and then its parameters. Combine has three, so 4 of the 5
  // places are filled.
  ASSERT_EQ(info->GetNames(3, names, 5, &count), S_OK);
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(bstrToUtf8(names[0]), "Combine");
  EXPECT_EQ(bstrToUtf8(names[3]), "label");
  // The caller owns each string it was given.
  for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
  EXPECT_EQ(info->GetNames(42, names, 5, &count), TYPE_E_ELEMENTNOTFOUND);

  BSTR name = nullptr;
  BSTR doc = nullptr;
  ASSERT_EQ(info->GetDocumentation(3, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(bstrToUtf8(name), "Combine");
  EXPECT_EQ(bstrToUtf8(doc), "method Combine");
  SysFreeString(name);
  SysFreeString(doc);
  // MEMBERID_NIL asks about the interface itself instead of one of its members.
  ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(bstrToUtf8(name), "ICalc");
  EXPECT_EQ(bstrToUtf8(doc), "The test calculator");
  SysFreeString(name);
  SysFreeString(doc);

  // The first name is the member and the next one a parameter of it, both found without regard to
  // case. The member's id is 6, and "factor" gets 1, its position counted from 0.
  const char16_t* asked[] = {u"scale", u"FACTOR"};
  MEMBERID ids[2];
  ASSERT_EQ(info->GetIDsOfNames(const_cast<LPOLESTR*>(asked), 2, ids), S_OK);
  EXPECT_EQ(ids[0], 6);
  EXPECT_EQ(ids[1], 1);
}

TEST(TypeInfo, InvokeThroughTheTypeCallsTheInstance) {
  auto calc = makeCalc();
  auto info = typeInfoOf(calc.get());
  // The second argument is a FLOAT on purpose; the call still gives 3 * 2 = 6 as a double.
  DispatchCall call({Variant(DOUBLE{3}), Variant(FLOAT{2})});
  EXPECT_EQ(info->Invoke(calc.get(), 6, DISPATCH_METHOD, call.params(), &call.result, nullptr, nullptr), S_OK);
  EXPECT_EQ(call.result.dblVal, 6.0);
}

TEST(TypeInfo, CoclassNamesItsDefaultAndSourceInterfaces) {
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(createClassTypeInfo(kCalcClass, info.put()), S_OK);
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->typekind, TKIND_COCLASS);
  EXPECT_EQ(attributes->guid, kCalcClass.clsid);
  ASSERT_EQ(attributes->cImplTypes, 2);
  info->ReleaseTypeAttr(attributes);

  INT flags = 0;
  ASSERT_EQ(info->GetImplTypeFlags(1, &flags), S_OK);
  // Both flags together mark the event interface a host connects to unless it asks for another.
  EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
  HREFTYPE reference = 0;
  // Getting to an implemented interface takes two steps: its index gives a reference, and the
  // reference gives the type info.
  ASSERT_EQ(info->GetRefTypeOfImplType(1, &reference), S_OK);
  ComPtr<ITypeInfo> source;
  ASSERT_EQ(info->GetRefTypeInfo(reference, source.put()), S_OK);
  // The pointer is free to be used again, as the class attributes were released above. This
  // structure comes from source and goes back to source.
  ASSERT_EQ(source->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->guid, kCalcEvents.iid);
  EXPECT_FALSE(attributes->wTypeFlags & TYPEFLAG_FDUAL) << "an event interface is a pure dispinterface";
  source->ReleaseTypeAttr(attributes);
  // The two interfaces have the indexes 0 and 1, so 2 is past the end.
  EXPECT_EQ(info->GetRefTypeOfImplType(2, &reference), TYPE_E_ELEMENTNOTFOUND);
}

}  // namespace
}  // namespace kvx::com::test

/*
 * Describes the picture format object to COM as constant data, so that calls by name or number can
 * be matched to IPicFmt members without a type library. The data nests: the member table binds
 * dispatch ids, names and parameter names to member function pointers, an interface description
 * adds the interface id to that table, and the class description points at the incoming and the
 * outgoing interface. Nothing here runs or changes during a call; PicFmt takes the interface
 * description as a template argument and the class description through its control description.
 */
#include "pic_fmt_description.h"

#include "kvx/com/dispatch_binding.h"
#include "kvx/fmtengine/pic_fmt_interface.h"

namespace kvx::fmtengine {

using namespace kvx::com;

namespace {

// An id stands twice only as the get and put of one property: PicMask is 3 in both rows, and the
// kind of access tells them apart. A property with no dispPut row, such as RawPicMask, is
// read-only to callers that go through this table. Clients may have ids compiled in, so existing
// numbers must stay and a new member takes the next free one, 38. Among the dispMethod rows,
// retval marks the output handed back as the result of the call; SetFormatInfo and ValidateChar
// have none and answer through their HRESULT alone.
constexpr MemberDescription kMembers[] = {
    dispMethod<&IPicFmt::SetFormatInfo>(1, u"SetFormatInfo", {u"bstrPicMask", u"PicFlags"}, u"method SetFormatInfo"),
    dispGet<&IPicFmt::get_RawPicMask>(2, u"RawPicMask", {u"pVal"}, u"property RawPicMask"),
    dispGet<&IPicFmt::get_PicMask>(3, u"PicMask", {u"pVal"}, u"property PicMask"),
    dispPut<&IPicFmt::put_PicMask>(3, u"PicMask", {u"newVal"}, u"property PicMask"),
    dispGet<&IPicFmt::get_PicFlags>(4, u"PicFlags", {u"pVal"}, u"property PicFlags"),
    dispPut<&IPicFmt::put_PicFlags>(4, u"PicFlags", {u"newVal"}, u"property PicFlags"),
    dispGet<&IPicFmt::get_FormatType>(5, u"FormatType", {u"pVal"}, u"property FormatType"),
    dispGet<&IPicFmt::get_FormatMode>(6, u"FormatMode", {u"pVal"}, u"property FormatMode"),
    dispMethod<&IPicFmt::GetTotalChars>(7, u"GetTotalChars", {retval(u"pTotalChars")}, u"method GetTotalChars"),
    dispMethod<&IPicFmt::GetMaxChars>(8, u"GetMaxChars", {retval(u"pMaxChars")}, u"method GetMaxChars"),
    dispMethod<&IPicFmt::GetMinChars>(9, u"GetMinChars", {retval(u"pMinChars")}, u"method GetMinChars"),
    dispGet<&IPicFmt::get_Truncate>(10, u"Truncate", {u"pVal"}, u"property Truncate"),
    dispGet<&IPicFmt::get_Trim>(11, u"Trim", {u"pVal"}, u"property Trim"),
    dispGet<&IPicFmt::get_Signed>(12, u"Signed", {u"pVal"}, u"property Signed"),
    dispGet<&IPicFmt::get_NoPlusSign>(13, u"NoPlusSign", {u"pVal"}, u"property NoPlusSign"),
    dispGet<&IPicFmt::get_DecimalChars>(14, u"DecimalChars", {u"pVal"}, u"property DecimalChars"),
    dispGet<&IPicFmt::get_DecimalCharacter>(15, u"DecimalCharacter", {u"pVal"}, u"property DecimalCharacter"),
    dispPut<&IPicFmt::put_DecimalCharacter>(15, u"DecimalCharacter", {u"newVal"}, u"property DecimalCharacter"),
    dispGet<&IPicFmt::get_SeparatorCharacter>(16, u"SeparatorCharacter", {u"pVal"},
                                               u"property SeparatorCharacter"),
    dispPut<&IPicFmt::put_SeparatorCharacter>(16, u"SeparatorCharacter", {u"newVal"},
                                               u"property SeparatorCharacter"),
    dispGet<&IPicFmt::get_CurrencyString>(17, u"CurrencyString", {u"pVal"}, u"property CurrencyString"),
    dispPut<&IPicFmt::put_CurrencyString>(17, u"CurrencyString", {u"newVal"}, u"property CurrencyString"),
    dispGet<&IPicFmt::get_OverflowCharacter>(18, u"OverflowCharacter", {u"pVal"}, u"property OverflowCharacter"),
    dispPut<&IPicFmt::put_OverflowCharacter>(18, u"OverflowCharacter", {u"newVal"}, u"property OverflowCharacter"),
    dispGet<&IPicFmt::get_MaskEscapeCharacter>(19, u"MaskEscapeCharacter", {u"pVal"},
                                                u"property MaskEscapeCharacter"),
    dispPut<&IPicFmt::put_MaskEscapeCharacter>(19, u"MaskEscapeCharacter", {u"newVal"},
                                                u"property MaskEscapeCharacter"),
    dispMethod<&IPicFmt::GetIndexPosition>(20, u"GetIndexPosition", {u"nIndex", retval(u"pIndexPosition")},
                                           u"method GetIndexPosition"),
    dispMethod<&IPicFmt::FormatShort>(21, u"FormatShort", {u"nValue", retval(u"bstrFormattedString")},
                                      u"method FormatShort"),
    dispMethod<&IPicFmt::FormatInt>(22, u"FormatInt", {u"nValue", retval(u"bstrFormattedValue")},
                                    u"method FormatInt"),
    dispMethod<&IPicFmt::FormatLong>(23, u"FormatLong", {u"nValue", retval(u"bstrFormattedValue")},
                                     u"method FormatLong"),
    dispMethod<&IPicFmt::FormatFloat>(24, u"FormatFloat", {u"nValue", retval(u"bstrFormattedValue")},
                                      u"method FormatFloat"),
    dispMethod<&IPicFmt::FormatDouble>(25, u"FormatDouble", {u"nValue", retval(u"bstrFormattedValue")},
                                       u"method FormatDouble"),
    dispMethod<&IPicFmt::FormatString>(26, u"FormatString", {u"bstrValue", retval(u"bstrFormattedValue")},
                                       u"method FormatString"),
    dispMethod<&IPicFmt::FormatValue>(27, u"FormatValue", {u"bstrValue", retval(u"bstrFormattedString")},
                                      u"method FormatValue"),
    dispMethod<&IPicFmt::UnformatShort>(28, u"UnformatShort", {u"bstrFormattedValue", retval(u"nValue")},
                                        u"method UnformatShort"),
    dispMethod<&IPicFmt::UnformatInt>(29, u"UnformatInt", {u"bstrFormattedValue", retval(u"nValue")},
                                      u"method UnformatInt"),
    dispMethod<&IPicFmt::UnformatLong>(30, u"UnformatLong", {u"bstrFormattedValue", retval(u"nValue")},
                                       u"method UnformatLong"),
    dispMethod<&IPicFmt::UnformatFloat>(31, u"UnformatFloat", {u"bstrFormattedValue", retval(u"nValue")},
                                        u"method UnformatFloat"),
    dispMethod<&IPicFmt::UnformatDouble>(32, u"UnformatDouble", {u"bstrFormattedValue", retval(u"nValue")},
                                         u"method UnformatDouble"),
    dispMethod<&IPicFmt::UnformatString>(33, u"UnformatString",
                                         {u"bstrFormattedValue", retval(u"bstrUnformattedValue")},
                                         u"method UnformatString"),
    dispMethod<&IPicFmt::ValidateChar>(34, u"ValidateChar", {u"nChar", u"nIndex"}, u"method ValidateChar"),
    dispGet<&IPicFmt::get_ErrorLevel>(35, u"ErrorLevel", {u"pVal"}, u"property ErrorLevel"),
    dispPut<&IPicFmt::put_ErrorLevel>(35, u"ErrorLevel", {u"newVal"}, u"property ErrorLevel"),
    dispGet<&IPicFmt::get_LastError>(36, u"LastError", {u"pVal"}, u"property LastError"),
    dispGet<&IPicFmt::get_LastErrorID>(37, u"LastErrorID", {u"pVal"}, u"property LastErrorID"),
};

}  // namespace

// A constexpr object at namespace scope has internal linkage unless an earlier declaration says
// extern. The one in pic_fmt_description.h does, so that include must come before these
// definitions, or the other sources that name them would not link. The array kMembers is passed
// whole, so a new row needs no count changed here.
constexpr InterfaceDescription kPicFmtInterface{IPicFmt::iid, u"IPicFmt", kMembers,
                                                u"Velmora PicFormat IPicFmt Interface V01.00"};
// The member list is empty because the object raises no events; the interface is described all the
// same, so that the class can name an outgoing interface beside its incoming one.
constexpr InterfaceDescription kPicFmtEvents{kPicFmtEventsIid, u"_IPicFmtEvents", {},
                                             u"Velmora PicFormat _IPicFmtEvents Interface V01.00"};
// Holds the addresses of the two descriptions above, not copies, so it must follow them and they
// must keep static storage. Being constexpr, it is complete before any run-time initialisation
// starts, which lets kControl in pic_fmt_object.cpp be built from it whatever order the sources
// are initialised in.
constexpr ClassDescription kPicFmtClass{kPicFmtClsid, u"PicFmt", &kPicFmtInterface, &kPicFmtEvents,
                                        u"Velmora PicFormat Class V01.00"};

}  // namespace kvx::fmtengine

// Type information built from static descriptions.
#include "kvx/com/type_info.h"

#include <array>
#include <new>

#include "kvx/com/ref_count.h"

namespace kvx::com {
namespace {

// The slots of IDispatch that come before a dual interface's own members.
constexpr size_t kDispatchSlots = 7;

// Keeps "no text" apart from empty text: null stays a null BSTR, which SysFreeString accepts.
BSTR copyText(const char16_t* text) { return text ? SysAllocString(text) : nullptr; }

// One FUNCDESC and everything it points at, freed as one.
struct FuncDescBlock {
  // Must stay the first member, because callers hold a pointer to it that is later turned back
  // into a pointer to the block.
  FUNCDESC desc{};
  std::array<ELEMDESC, kMaxDispatchParams> params{};
  // Targets for the VT_PTR entries in params, at the same index. Since desc and params point into
  // the block, it can't be copied or moved once filled.
  std::array<TYPEDESC, kMaxDispatchParams> pointed{};
};
// ReleaseFuncDesc casts the FUNCDESC pointer straight to the block and deletes it, which needs
// both to have the same address.
static_assert(offsetof(FuncDescBlock, desc) == 0);

// Sets what interfaces and classes have in common and leaves the other fields zero, so callers add
// only the counts and flags that apply. ReleaseTypeAttr deletes the result, so it must come from
// plain new.
TYPEATTR* newTypeAttr(const GUID& guid, TYPEKIND kind) {
  auto* attributes = new (std::nothrow) TYPEATTR{};
  if (!attributes) return nullptr;
  attributes->guid = guid;
  // Zero would be a real dispid (DISPID_VALUE), so "no constructor" and "no destructor" have to be
  // set explicitly.
  attributes->memidConstructor = MEMBERID_NIL;
  attributes->memidDestructor = MEMBERID_NIL;
  attributes->typekind = kind;
  attributes->cbAlignment = alignof(void*);
  attributes->tdescAlias.vt = VT_EMPTY;
  return attributes;
}

// What both kinds of type share: identity, reference counting and the
// members that stay E_NOTIMPL.
class TypeInfoBase : public ITypeInfo {
public:
  KVX_COM_REFCOUNTED(TypeInfoBase)

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (answerInterface<ITypeInfo>(this, riid, object)) return S_OK;
    if (riid == IUnknown::iid) {
      // The pointer handed out carries its own reference, which the caller has to release.
      AddRef();
      *object = static_cast<IUnknown*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  HRESULT GetTypeComp(ITypeComp** comp) override {
    if (comp) *comp = nullptr;
    return E_NOTIMPL;
  }
  // Properties are described as get and put functions, not variables; this agrees with the zero
  // cVars left by newTypeAttr.
  HRESULT GetVarDesc(UINT, VARDESC** description) override {
    if (description) *description = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return E_NOTIMPL; }
  HRESULT AddressOfMember(MEMBERID, INVOKEKIND, void** address) override {
    if (address) *address = nullptr;
    return E_NOTIMPL;
  }
  HRESULT CreateInstance(IUnknown*, REFIID, void** object) override {
    if (object) *object = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetMops(MEMBERID, BSTR* mops) override {
    if (mops) *mops = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetContainingTypeLib(ITypeLib** library, UINT*) override {
    if (library) *library = nullptr;
    return E_NOTIMPL;
  }
  void ReleaseTypeAttr(TYPEATTR* attributes) override { delete attributes; }
  // Frees the parameter and pointer descriptions together with the FUNCDESC, so a caller must not
  // keep pointers into them.
  void ReleaseFuncDesc(FUNCDESC* description) override {
    delete reinterpret_cast<FuncDescBlock*>(description);
  }
  // Nothing to free, as GetVarDesc hands nothing out.
  void ReleaseVarDesc(VARDESC*) override {}

protected:
  virtual ~TypeInfoBase() = default;

  // Each output is optional, and describeType does pass null for some. The strings are fresh
  // copies that the caller frees.
  static HRESULT document(const char16_t* nameText, const char16_t* help, BSTR* name, BSTR* docString,
                          DWORD* helpContext, BSTR* helpFile) {
    if (name) *name = copyText(nameText);
    if (docString) *docString = copyText(help);
    if (helpContext) *helpContext = 0;
    if (helpFile) *helpFile = nullptr;
    return S_OK;
  }
};

// Presents one InterfaceDescription as type info. Functions are addressed by their index in the
// member list, while names and documentation go by dispid, which several members may share.
class InterfaceTypeInfo final : public TypeInfoBase {
public:
  explicit InterfaceTypeInfo(const InterfaceDescription& description) : description_(description) {}

  HRESULT GetTypeAttr(TYPEATTR** attributes) override {
    if (!attributes) return E_POINTER;
    *attributes = newTypeAttr(description_.iid, TKIND_DISPATCH);
    if (!*attributes) return E_OUTOFMEMORY;
    (*attributes)->cFuncs = static_cast<WORD>(description_.members.size());
    (*attributes)->wTypeFlags = TYPEFLAG_FDISPATCHABLE;
    // With 8-byte pointers, a dual interface with 3 members reports (7 + 3) * 8 = 80 bytes, and a
    // pure dispinterface the 56 bytes of IDispatch alone.
    if (isDual()) {
      (*attributes)->wTypeFlags |= TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION;
      (*attributes)->cbSizeVft = static_cast<WORD>((kDispatchSlots + description_.members.size()) * sizeof(void*));
    } else {
      (*attributes)->cbSizeVft = static_cast<WORD>(kDispatchSlots * sizeof(void*));
    }
    return S_OK;
  }

  // Builds a new block on each call; the caller gives it back through ReleaseFuncDesc.
  HRESULT GetFuncDesc(UINT index, FUNCDESC** description) override {
    if (!description) return E_POINTER;
    *description = nullptr;
    if (index >= description_.members.size()) return TYPE_E_ELEMENTNOTFOUND;
    const MemberDescription& member = description_.members[index];
    auto* block = new (std::nothrow) FuncDescBlock{};
    if (!block) return E_OUTOFMEMORY;
    FUNCDESC& desc = block->desc;
    desc.memid = member.dispid;
    desc.lprgelemdescParam = block->params.data();
    desc.funckind = FUNC_DISPATCH;
    // The cast relies on the values of member.kind matching those of INVOKEKIND.
    desc.invkind = static_cast<INVOKEKIND>(member.kind);
    desc.callconv = CC_STDCALL;
    desc.cParams = static_cast<SHORT>(member.argumentCount());
    // The offset follows the order of the member list: with 8-byte pointers index 2 gives (7 + 2)
    // * 8 = 72. Reordering the descriptions therefore changes the reported layout.
    desc.oVft = isDual() ? static_cast<SHORT>((kDispatchSlots + index) * sizeof(void*)) : 0;
    // Stands unless a retval parameter below replaces it.
    desc.elemdescFunc.tdesc.vt = VT_VOID;
    // Runs over all parameters, the retval included, and needs paramCount to stay within
    // kMaxDispatchParams, the size of the block's arrays.
    for (UINT i = 0; i < member.paramCount; ++i) {
      const ParamDescription& param = member.params[i];
      // A retval becomes the return type and fills no argument entry. The other parameters are
      // stored at their own index, so the retval has to come last or it would leave a gap among
      // the arguments.
      if (param.direction == ParamDirection::retval) {
        desc.elemdescFunc.tdesc.vt = param.vt;
        continue;
      }
      ELEMDESC& element = block->params[i];
      if (param.direction == ParamDirection::out) {
        // An out parameter is described as a pointer to its type: VT_I4 becomes VT_PTR whose
        // target, kept in the block, is VT_I4. valueType in type_description.cpp undoes this step.
        block->pointed[i].vt = param.vt;
        element.tdesc.vt = VT_PTR;
        element.tdesc.lptdesc = &block->pointed[i];
        element.paramdesc.wParamFlags = PARAMFLAG_FOUT;
      } else {
        element.tdesc.vt = param.vt;
        element.paramdesc.wParamFlags = PARAMFLAG_FIN;
      }
    }
    *description = &desc;
    return S_OK;
  }

  // Returns the member's name followed by its argument names, as far as capacity allows. The
  // caller frees the first *count strings.
  HRESULT GetNames(MEMBERID memberId, BSTR* names, UINT capacity, UINT* count) override {
    if (!names || !count) return E_POINTER;
    *count = 0;
    // A getter and setter with one dispid can't be told apart here, so the names come from
    // whichever is listed first.
    const MemberDescription* member = firstWithDispid(memberId);
    if (!member) return TYPE_E_ELEMENTNOTFOUND;
    if (capacity == 0) return S_OK;
    names[(*count)++] = copyText(member->name);
    for (UINT i = 0; i < member->argumentCount() && *count < capacity; ++i) {
      // Stops at the first nameless argument instead of skipping it; otherwise later names would
      // move up and belong to the wrong parameter.
      if (!member->params[i].name) break;
      names[(*count)++] = copyText(member->params[i].name);
    }
    return S_OK;
  }

  HRESULT GetRefTypeOfImplType(UINT, HREFTYPE*) override { return TYPE_E_ELEMENTNOTFOUND; }
  HRESULT GetImplTypeFlags(UINT, INT*) override { return TYPE_E_ELEMENTNOTFOUND; }

  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
    // GUID_NULL fills the interface id argument, which IDispatch reserves.
    return dispatchGetIDsOfNames(description_, GUID_NULL, names, count, ids);
  }

  HRESULT Invoke(void* instance, MEMBERID member, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argumentError) override {
    // The instance comes as void*, so its type can't be checked: it has to be an object of the
    // interface described here.
    if (!instance) return E_INVALIDARG;
    return dispatchInvoke(description_, instance, member, GUID_NULL, flags, params, result, exception,
                          argumentError);
  }

  HRESULT GetDocumentation(MEMBERID memberId, BSTR* name, BSTR* docString, DWORD* helpContext,
                           BSTR* helpFile) override {
    // MEMBERID_NIL selects the interface's own text; other ids go to the first member with that
    // dispid.
    if (memberId == MEMBERID_NIL)
      return document(description_.name, description_.helpString, name, docString, helpContext, helpFile);
    const MemberDescription* member = firstWithDispid(memberId);
    if (!member) return TYPE_E_ELEMENTNOTFOUND;
    return document(member->name, member->helpString, name, docString, helpContext, helpFile);
  }

  HRESULT GetRefTypeInfo(HREFTYPE, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }

private:
  // A description whose members carry calls is a dual interface; an event
  // interface is a pure dispinterface.
  bool isDual() const {
    // One member with a call is enough, so an interface without members counts as a pure
    // dispinterface.
    for (const MemberDescription& member : description_.members) {
      if (member.call) return true;
    }
    return false;
  }
  const MemberDescription* firstWithDispid(MEMBERID memberId) const {
    for (const MemberDescription& member : description_.members) {
      if (member.dispid == memberId) return &member;
    }
    return nullptr;
  }

  // Held by reference and not copied, so the description must outlive this object.
  const InterfaceDescription& description_;
};

// Presents a class as a list of at most two interfaces, its default interface and its default
// event source. One number serves as both the index and the type reference, and the interface's
// type info is made when it is asked for.
class ClassTypeInfo final : public TypeInfoBase {
public:
  explicit ClassTypeInfo(const ClassDescription& description) : description_(description) {
    // The default interface comes first when there is one. A class with only an event source has
    // that at index 0, so callers must go by the flags and not by the position.
    if (description.defaultInterface) implemented_[count_++] = {description.defaultInterface, IMPLTYPEFLAG_FDEFAULT};
    if (description.defaultSource)
      implemented_[count_++] = {description.defaultSource, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE};
  }

  HRESULT GetTypeAttr(TYPEATTR** attributes) override {
    if (!attributes) return E_POINTER;
    *attributes = newTypeAttr(description_.clsid, TKIND_COCLASS);
    if (!*attributes) return E_OUTOFMEMORY;
    (*attributes)->cImplTypes = static_cast<WORD>(count_);
    (*attributes)->wTypeFlags = TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL;
    return S_OK;
  }
  HRESULT GetFuncDesc(UINT, FUNCDESC** description) override {
    if (description) *description = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT GetNames(MEMBERID, BSTR*, UINT, UINT* count) override {
    if (count) *count = 0;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  // The reference is just the index, which is why only this object's GetRefTypeInfo can resolve
  // it.
  HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* reference) override {
    if (!reference) return E_POINTER;
    if (index >= count_) return TYPE_E_ELEMENTNOTFOUND;
    *reference = index;
    return S_OK;
  }
  HRESULT GetImplTypeFlags(UINT index, INT* flags) override {
    if (!flags) return E_POINTER;
    if (index >= count_) return TYPE_E_ELEMENTNOTFOUND;
    *flags = implemented_[index].flags;
    return S_OK;
  }
  HRESULT GetIDsOfNames(LPOLESTR*, UINT count, MEMBERID* ids) override {
    // Each id is set even though the call fails, so a caller that reads the array finds
    // DISPID_UNKNOWN in it.
    for (UINT i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(void*, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT GetDocumentation(MEMBERID memberId, BSTR* name, BSTR* docString, DWORD* helpContext,
                           BSTR* helpFile) override {
    if (memberId != MEMBERID_NIL) return TYPE_E_ELEMENTNOTFOUND;
    return document(description_.name, description_.helpString, name, docString, helpContext, helpFile);
  }
  HRESULT GetRefTypeInfo(HREFTYPE reference, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (reference >= count_) return TYPE_E_ELEMENTNOTFOUND;
    // Makes a new object on each call, so two requests for one reference give different pointers.
    // Below count_ the description isn't null, because the constructor stores only those that are
    // set.
    return createInterfaceTypeInfo(*implemented_[reference].description, info);
  }

private:
  struct Implemented {
    const InterfaceDescription* description = nullptr;
    INT flags = 0;
  };
  const ClassDescription& description_;
  // Only the first count_ entries are filled; the others hold a null description.
  std::array<Implemented, 2> implemented_{};
  UINT count_ = 0;
};

// Shared by both factories: creates the object and passes the caller one reference, or sets *info
// to null when memory runs out.
template <class Info, class Description>
HRESULT hand(const Description& description, ITypeInfo** info) {
  if (!info) return E_POINTER;
  auto* created = new (std::nothrow) Info(description);
  *info = created;
  if (!created) return E_OUTOFMEMORY;
  created->AddRef();
  return S_OK;
}

}  // namespace

// The type info keeps referring to the description, which therefore has to stay alive and in place
// as long as the object does.
HRESULT createInterfaceTypeInfo(const InterfaceDescription& description, ITypeInfo** info) {
  return hand<InterfaceTypeInfo>(description, info);
}

HRESULT createClassTypeInfo(const ClassDescription& description, ITypeInfo** info) {
  return hand<ClassTypeInfo>(description, info);
}

}  // namespace kvx::com

// Building member descriptions from pointers to interface member functions.
//
//   dispMethod<&IFoo::Name>(dispid, u"Name", {param names...}, help)
//   dispGet<&IFoo::get_Prop>(dispid, u"Prop", {param names...}, help)
//   dispPut<&IFoo::put_Prop>(dispid, u"Prop", {param names...}, help)
//
// The parameter types come from the member function's signature:
//   SHORT, USHORT, LONG, ULONG, LONGLONG, ULONGLONG, BYTE, FLOAT, DOUBLE,
//   BSTR, VARIANT, IDispatch*, IUnknown*   [in]
//   pointers to any of those                 [out]
// A property get's last parameter is its [retval]; a method marks its
// [retval] with retval(name). Because VARIANT_BOOL is a SHORT and DATE a
// DOUBLE in C++, a boolean or date parameter names its type:
// boolean(u"bOn"), date(u"stDate"), or {u"name", VT_BOOL}. A mistake in a
// table (more names than parameters, a [retval] that is not last or not a
// pointer, a type that does not fit the C++ parameter) stops compilation
// when the table is constexpr.
#pragma once

#include <initializer_list>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "kvx/com/dispatch_table.h"

namespace kvx::com {

// A parameter as the table author names it.
struct ParamName {
  const char16_t* name = nullptr;
  VARTYPE vt = VT_EMPTY;  // VT_EMPTY: the type deduced from C++
  bool isRetval = false;
  constexpr ParamName() = default;
  constexpr ParamName(const char16_t* n) : name(n) {}
  constexpr ParamName(const char16_t* n, VARTYPE type, bool retvalFlag = false)
      : name(n), vt(type), isRetval(retvalFlag) {}
};
constexpr ParamName retval(const char16_t* name, VARTYPE vt = VT_EMPTY) { return {name, vt, true}; }
constexpr ParamName boolean(const char16_t* name) { return {name, VT_BOOL}; }
constexpr ParamName date(const char16_t* name) { return {name, VT_DATE}; }

namespace dispatch_detail {

template <class T>
struct ValueType {
  static constexpr bool known = false;
};
#define KVX_DISPATCH_VALUE_TYPE(Type, Vt)     \
  template <>                                 \
  struct ValueType<Type> {                    \
    static constexpr bool known = true;       \
    static constexpr VARTYPE vt = Vt;         \
  };
KVX_DISPATCH_VALUE_TYPE(SHORT, VT_I2)
KVX_DISPATCH_VALUE_TYPE(USHORT, VT_UI2)
KVX_DISPATCH_VALUE_TYPE(LONG, VT_I4)
KVX_DISPATCH_VALUE_TYPE(ULONG, VT_UI4)
KVX_DISPATCH_VALUE_TYPE(LONGLONG, VT_I8)
KVX_DISPATCH_VALUE_TYPE(ULONGLONG, VT_UI8)
KVX_DISPATCH_VALUE_TYPE(BYTE, VT_UI1)
KVX_DISPATCH_VALUE_TYPE(FLOAT, VT_R4)
KVX_DISPATCH_VALUE_TYPE(DOUBLE, VT_R8)
KVX_DISPATCH_VALUE_TYPE(BSTR, VT_BSTR)
KVX_DISPATCH_VALUE_TYPE(VARIANT, VT_VARIANT)
KVX_DISPATCH_VALUE_TYPE(IDispatch*, VT_DISPATCH)
KVX_DISPATCH_VALUE_TYPE(IUnknown*, VT_UNKNOWN)
#undef KVX_DISPATCH_VALUE_TYPE

// How one C++ parameter type travels: by value for [in], by pointer for
// [out] and [retval].
template <class T>
struct Argument {
  static_assert(ValueType<T>::known, "this parameter type cannot be called through IDispatch");
  static constexpr VARTYPE vt = ValueType<T>::vt;
  static constexpr bool byPointer = false;
  static T get(VARIANT& slot) {
    if constexpr (std::is_same_v<T, VARIANT>) {
      return slot;
    } else {
      // Every value member of the VARIANT union starts at the same place.
      T value;
      __builtin_memcpy(&value, &slot.llVal, sizeof(T));
      return value;
    }
  }
};
template <class T>
  requires ValueType<T>::known
struct Argument<T*> {
  static constexpr VARTYPE vt = ValueType<T>::vt;
  static constexpr bool byPointer = true;
  static T* get(VARIANT& slot) { return static_cast<T*>(slot.byref); }
};
// BSTR, IDispatch* and IUnknown* are pointers themselves, and travel [in].
template <>
struct Argument<BSTR> {
  static constexpr VARTYPE vt = VT_BSTR;
  static constexpr bool byPointer = false;
  static BSTR get(VARIANT& slot) { return slot.bstrVal; }
};
template <>
struct Argument<IDispatch*> {
  static constexpr VARTYPE vt = VT_DISPATCH;
  static constexpr bool byPointer = false;
  static IDispatch* get(VARIANT& slot) { return slot.pdispVal; }
};
template <>
struct Argument<IUnknown*> {
  static constexpr VARTYPE vt = VT_UNKNOWN;
  static constexpr bool byPointer = false;
  static IUnknown* get(VARIANT& slot) { return slot.punkVal; }
};

template <class M>
struct MemberFunction;
template <class C, class... A>
struct MemberFunction<HRESULT (C::*)(A...)> {
  using Class = C;
  using Args = std::tuple<A...>;
  static constexpr size_t arity = sizeof...(A);
};
template <class C, class... A>
struct MemberFunction<HRESULT (C::*)(A...) noexcept> : MemberFunction<HRESULT (C::*)(A...)> {};

template <auto Method, class F, size_t... I>
HRESULT callWithSlots(typename F::Class* target, VARIANT* argumentSlots, std::index_sequence<I...>) {
  return (target->*Method)(Argument<std::tuple_element_t<I, typename F::Args>>::get(argumentSlots[I])...);
}

// The call itself. A C++ exception must not cross an interface, so it
// becomes the failure code the caller would expect of a failed call.
template <auto Method>
HRESULT callMember(void* object, VARIANT* argumentSlots) {
  using F = MemberFunction<decltype(Method)>;
  try {
    return callWithSlots<Method, F>(static_cast<typename F::Class*>(object), argumentSlots,
                                    std::make_index_sequence<F::arity>{});
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// An explicit type must describe the same C++ value as the deduced one.
constexpr bool fits(VARTYPE requested, VARTYPE deduced) {
  if (requested == VT_EMPTY || requested == deduced) return true;
  if (requested == VT_BOOL) return deduced == VT_I2;
  if (requested == VT_DATE) return deduced == VT_R8;
  if (requested == VT_ERROR || requested == VT_INT) return deduced == VT_I4;
  if (requested == VT_UINT) return deduced == VT_UI4;
  return false;
}

template <class Tuple>
struct ArgumentTable;
template <class... A>
struct ArgumentTable<std::tuple<A...>> {
  // A trailing entry keeps the arrays non-empty for members without
  // parameters.
  static constexpr std::array<VARTYPE, sizeof...(A) + 1> vt{Argument<A>::vt..., VT_EMPTY};
  static constexpr std::array<bool, sizeof...(A) + 1> byPointer{Argument<A>::byPointer..., false};
};

template <auto Method>
constexpr MemberDescription describe(DISPID dispid, const char16_t* name, MemberKind kind,
                                     std::initializer_list<ParamName> names, const char16_t* help) {
  using F = MemberFunction<decltype(Method)>;
  using Table = ArgumentTable<typename F::Args>;
  static_assert(F::arity <= kMaxDispatchParams, "too many parameters for a dispatch member");
  if (names.size() > F::arity) throw "more parameter names than parameters";

  MemberDescription member;
  member.name = name;
  member.dispid = dispid;
  member.kind = kind;
  member.paramCount = F::arity;
  member.helpString = help;
  member.call = &callMember<Method>;

  for (size_t i = 0; i < F::arity; ++i) {
    ParamName given = i < names.size() ? names.begin()[i] : ParamName{};
    if (!fits(given.vt, Table::vt[i])) throw "the named type does not fit the C++ parameter";
    ParamDescription& param = member.params[i];
    param.name = given.name;
    param.vt = given.vt == VT_EMPTY ? Table::vt[i] : given.vt;
    param.direction = Table::byPointer[i] ? ParamDirection::out : ParamDirection::in;
    bool last = i + 1 == F::arity;
    if (given.isRetval || (kind == MemberKind::propertyGet && last)) {
      if (!last || !Table::byPointer[i]) throw "a [retval] is the last parameter and a pointer";
      param.direction = ParamDirection::retval;
    }
  }
  if (kind == MemberKind::propertyGet && F::arity == 0) throw "a property get returns its value";
  if (kind == MemberKind::propertyPut && (F::arity == 0 || Table::byPointer[F::arity - 1]))
    throw "a property put takes its value [in]";
  return member;
}

}  // namespace dispatch_detail

template <auto Method>
constexpr MemberDescription dispMethod(DISPID dispid, const char16_t* name,
                                       std::initializer_list<ParamName> names = {},
                                       const char16_t* help = nullptr) {
  return dispatch_detail::describe<Method>(dispid, name, MemberKind::method, names, help);
}
template <auto Method>
constexpr MemberDescription dispGet(DISPID dispid, const char16_t* name,
                                    std::initializer_list<ParamName> names = {},
                                    const char16_t* help = nullptr) {
  return dispatch_detail::describe<Method>(dispid, name, MemberKind::propertyGet, names, help);
}
template <auto Method>
constexpr MemberDescription dispPut(DISPID dispid, const char16_t* name,
                                    std::initializer_list<ParamName> names = {},
                                    const char16_t* help = nullptr) {
  return dispatch_detail::describe<Method>(dispid, name, MemberKind::propertyPut, names, help);
}

// A member of an event interface: the sink implements it, so there is no
// C++ call; the parameters are all [in].
constexpr MemberDescription dispEvent(DISPID dispid, const char16_t* name,
                                      std::initializer_list<ParamDescription> params = {},
                                      const char16_t* help = nullptr) {
  if (params.size() > kMaxDispatchParams) throw "too many parameters for a dispatch member";
  MemberDescription member;
  member.name = name;
  member.dispid = dispid;
  member.kind = MemberKind::method;
  member.paramCount = static_cast<UINT>(params.size());
  member.helpString = help;
  for (size_t i = 0; i < params.size(); ++i) member.params[i] = params.begin()[i];
  return member;
}

}  // namespace kvx::com

// Dispatch tables: the automation members of an interface (names, DISPIDs, invoke kinds, parameter types and
// defaults) compiled into the server in place of a type library, and the name look-up and Invoke they answer.
//
// A server describes each scriptable interface once, next to its implementation:
//
//   const tomelo::com::DispatchTable<IShelf>& shelfTable() {
//     using namespace tomelo::com;
//     static const DispatchTable<IShelf> table{
//         property(u"name", 0x8FD, &IShelf::get_name, &IShelf::put_name),
//         getter(u"parent", 0x8FF, &IShelf::get_parent),
//         method(u"create", 0x962, &IShelf::create),                       // (BSTR kind, IDispatch** book)
//         method(u"add", 0xD9, &IShelf::add, required(u"item"), optional(u"position", -1)),
//     };
//     return table;
//   }
//
// The C++ signature gives the parameter types; a trailing pointer parameter is the result. Argument
// descriptions are needed only for names, optional arguments and defaults: give one per argument (the result
// excluded) or none at all. Every argument is converted to its parameter's type with VariantChangeType.
#pragma once

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "Platform/Com/DispatchEx.h"

// Invoke kinds of a member, as a type library records them.
#define INVOKE_FUNC 1
#define INVOKE_PROPERTYGET 2
#define INVOKE_PROPERTYPUT 4
#define INVOKE_PROPERTYPUTREF 8

namespace tomelo::com {

// One argument of a member: its name (for named arguments), whether a caller may leave it out, and what it
// then receives.
class DispatchArg {
 public:
  enum Presence : unsigned char { Required, Optional, Defaulted };

  DispatchArg() { VariantInit(&defaultValue_); }
  DispatchArg(const DispatchArg& other);
  DispatchArg& operator=(const DispatchArg& other);
  ~DispatchArg() { VariantClear(&defaultValue_); }

  // Overrides the type the C++ parameter gives, for types C++ cannot tell apart (VT_BOOL for a
  // VARIANT_BOOL, VT_DATE for a DATE); the two types must have the same size.
  DispatchArg as(VARTYPE type) const;

  const char16_t* name() const { return name_; }
  Presence presence() const { return presence_; }
  VARTYPE type() const { return type_; }
  VARTYPE typeOverride() const { return override_; }
  const VARIANT& defaultValue() const { return defaultValue_; }
  void setType(VARTYPE type) { type_ = type; }

 private:
  friend DispatchArg required(const char16_t*);
  friend DispatchArg optional(const char16_t*);
  friend DispatchArg optional(const char16_t*, const VARIANT&);

  const char16_t* name_ = nullptr;
  Presence presence_ = Required;
  VARTYPE type_ = VT_EMPTY;
  VARTYPE override_ = VT_EMPTY;
  VARIANT defaultValue_;
};

// An argument the caller must give.
DispatchArg required(const char16_t* name = nullptr);
// An argument the caller may leave out: a VARIANT then holds VT_ERROR with DISP_E_PARAMNOTFOUND, any other
// type its zero value (a null BSTR, 0, a null interface).
DispatchArg optional(const char16_t* name = nullptr);
// An argument that receives this value, converted to its type, when left out. A null text is a VT_BSTR
// holding a null BSTR.
DispatchArg optional(const char16_t* name, LONG value);
DispatchArg optional(const char16_t* name, int64_t value);
DispatchArg optional(const char16_t* name, double value);
DispatchArg optional(const char16_t* name, bool value);
DispatchArg optional(const char16_t* name, const char16_t* text);
DispatchArg optional(const char16_t* name, const VARIANT& value);  // a copy of the value

// One member function of an interface as the table keeps it. self points to the table's interface.
struct DispatchMember {
  std::u16string name;
  DISPID id = DISPID_UNKNOWN;
  WORD kind = INVOKE_FUNC;
  std::vector<DispatchArg> params;  // what a caller passes, in order; for a put the value is the last one
  VARTYPE result = VT_EMPTY;        // VT_EMPTY: the member returns nothing
  std::function<HRESULT(void* self, VARIANT* args, VARIANT* result)> call;
};

// The names, ids and kinds of a table, without a way to call them: what name look-up, member properties and
// enumeration need. Joined dispinterfaces are such tables.
class DispatchNames {
 public:
  DispatchNames() = default;
  // The members of several tables, in order: a dispinterface that joins interfaces of one object.
  DispatchNames(std::initializer_list<const DispatchNames*> joined);

  // One entry per member function (a property's get and put are two), in declaration order.
  const std::vector<DispatchMember>& members() const { return members_; }
  bool has(DISPID id) const;
  // The member of that id and kind, or null.
  const DispatchMember* find(DISPID id, WORD kind) const;

  // The first member of that name, case-insensitively unless asked otherwise; DISP_E_UNKNOWNNAME if none.
  HRESULT idOfName(const OLECHAR* name, bool caseSensitive, DISPID* id) const;
  // The name of the first member with that id, or null.
  const std::u16string* nameOf(DISPID id) const;
  // IDispatch::GetIDsOfNames: names[0] is the member, the others name its arguments (their positions).
  // Unknown names get DISPID_UNKNOWN and the answer DISP_E_UNKNOWNNAME.
  HRESULT getIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const;
  // The fdexProp flags of the member from its invoke kinds; DISP_E_MEMBERNOTFOUND for an unknown id.
  HRESULT memberProperties(DISPID id, DWORD fetch, DWORD* properties) const;
  // The id after id in table order (DISPID_STARTENUM gives the first); S_FALSE with DISPID_UNKNOWN at the
  // end, DISP_E_MEMBERNOTFOUND for an unknown id.
  HRESULT nextDispID(DISPID id, DISPID* next) const;

 protected:
  void add(DispatchMember member);
  // IDispatch::Invoke on the member chosen by id and flags. DISPATCH_METHOD|DISPATCH_PROPERTYGET calls a
  // method, or reads a property when there is none; flags 0 count as DISPATCH_METHOD. A put takes its value
  // from the named argument DISPID_PROPERTYPUT or else the last argument. Errors: DISP_E_MEMBERNOTFOUND
  // (no member of that id and kind), DISP_E_BADPARAMCOUNT (too many arguments), DISP_E_PARAMNOTOPTIONAL (a
  // required one missing), DISP_E_PARAMNOTFOUND (a named argument the member lacks), DISP_E_TYPEMISMATCH or
  // DISP_E_OVERFLOW (an argument that does not convert; *argErr is its index in rgvarg). Otherwise the
  // member's own answer, S_FALSE included, with its result in *result when it succeeded. A member that
  // fails after leaving error information (SetErrorInfo) gives DISP_E_EXCEPTION with that information and
  // its HRESULT as scode in *excepInfo, when the caller passed one.
  HRESULT invokeOn(void* self, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                   UINT* argErr) const;

 private:
  std::vector<DispatchMember> members_;
  std::vector<DISPID> order_;  // distinct ids in table order
};

namespace detail {

// How an automation type travels between a VARIANT and a C++ parameter.
template <class T>
struct AutoType {
  static constexpr VARTYPE vt = VT_EMPTY;  // not an automation type
};
#define TOMELO_AUTO_TYPE(Cxx, VT, field)                       \
  template <>                                                  \
  struct AutoType<Cxx> {                                       \
    static constexpr VARTYPE vt = VT;                          \
    static Cxx get(VARIANT& v) { return v.field; }             \
    static Cxx* slot(VARIANT& v) { return &v.field; }          \
  }
TOMELO_AUTO_TYPE(BSTR, VT_BSTR, bstrVal);
TOMELO_AUTO_TYPE(SHORT, VT_I2, iVal);
TOMELO_AUTO_TYPE(LONG, VT_I4, lVal);
TOMELO_AUTO_TYPE(LONGLONG, VT_I8, llVal);
TOMELO_AUTO_TYPE(BYTE, VT_UI1, bVal);
TOMELO_AUTO_TYPE(USHORT, VT_UI2, uiVal);
TOMELO_AUTO_TYPE(ULONG, VT_UI4, ulVal);
TOMELO_AUTO_TYPE(ULONGLONG, VT_UI8, ullVal);
TOMELO_AUTO_TYPE(FLOAT, VT_R4, fltVal);
TOMELO_AUTO_TYPE(DOUBLE, VT_R8, dblVal);
TOMELO_AUTO_TYPE(IDispatch*, VT_DISPATCH, pdispVal);
TOMELO_AUTO_TYPE(IUnknown*, VT_UNKNOWN, punkVal);
#undef TOMELO_AUTO_TYPE
template <>
struct AutoType<VARIANT> {
  static constexpr VARTYPE vt = VT_VARIANT;
  static VARIANT get(VARIANT& v) { return v; }  // a view: the table keeps and frees the value
  static VARIANT* slot(VARIANT& v) { return &v; }
};
// An argument passed as a VARIANT*: the caller's own variant when it passed one by reference.
template <>
struct AutoType<VARIANT*> {
  static constexpr VARTYPE vt = VT_VARIANT | VT_BYREF;
  static VARIANT* get(VARIANT& v) { return v.vt == (VT_VARIANT | VT_BYREF) ? v.pvarVal : &v; }
};

template <class T>
constexpr bool isResultPointer() {
  if constexpr (std::is_pointer_v<T>)
    return AutoType<std::remove_pointer_t<T>>::vt != VT_EMPTY && AutoType<std::remove_pointer_t<T>>::vt != (VT_VARIANT | VT_BYREF);
  else
    return false;
}

template <class... A>
struct Last {
  using type = void;
};
template <class A0, class... A>
struct Last<A0, A...> {
  using type = std::tuple_element_t<sizeof...(A), std::tuple<A0, A...>>;
};

template <class A, size_t I, size_t N, bool HasResult>
decltype(auto) argument(VARIANT* args, VARIANT* result) {
  if constexpr (HasResult && I + 1 == N) {
    using P = std::remove_pointer_t<A>;
    return AutoType<P>::slot(*result);
  } else {
    static_assert(AutoType<A>::vt != VT_EMPTY, "the parameter is not of an automation type");
    return AutoType<A>::get(args[I]);
  }
}

template <bool HasResult, class C, class... A, size_t... I>
HRESULT callMember(C* self, HRESULT (STDMETHODCALLTYPE C::*pmf)(A...), [[maybe_unused]] VARIANT* args,
                   [[maybe_unused]] VARIANT* result, std::index_sequence<I...>) {
  return (self->*pmf)(argument<A, I, sizeof...(A), HasResult>(args, result)...);
}

size_t variantSize(VARTYPE vt);
[[noreturn]] void badTable(const char* what);

template <class C>
struct TypedMember {
  DispatchMember shape;  // its call is unset
  std::function<HRESULT(C*, VARIANT*, VARIANT*)> call;
};

}  // namespace detail

// The members one description adds to a table (a property adds its get and its put). C is the interface that
// declares them: the table's interface or one it derives from.
template <class C>
struct DispatchMembers {
  using Interface = C;
  std::vector<detail::TypedMember<C>> list;

  // Overrides the result type the C++ pointer gives (VT_BOOL for a VARIANT_BOOL*), as DispatchArg::as does.
  DispatchMembers resultAs(VARTYPE vt) && {
    for (auto& m : list) {
      if (m.shape.result == VT_EMPTY) continue;
      if (detail::variantSize(vt) != detail::variantSize(m.shape.result)) detail::badTable("a type override of another size");
      m.shape.result = vt;
    }
    return std::move(*this);
  }
};

namespace detail {

template <WORD Kind, class C, class... A, class... G>
DispatchMembers<C> describe(const char16_t* name, DISPID id, HRESULT (STDMETHODCALLTYPE C::*pmf)(A...),
                            G... given) {
  static_assert((std::is_same_v<G, DispatchArg> && ...), "arguments are described with required() or optional()");
  constexpr size_t N = sizeof...(A);
  constexpr size_t Given = sizeof...(G);
  constexpr bool lastIsResult = isResultPointer<typename Last<A...>::type>();
  constexpr bool isPut = Kind == INVOKE_PROPERTYPUT || Kind == INVOKE_PROPERTYPUTREF;
  // A put has no result; a get always has one; a method has one when its last parameter is a result pointer
  // that no argument description claims.
  constexpr bool hasResult = isPut ? false : Kind == INVOKE_PROPERTYGET ? true : (Given == 0 ? lastIsResult : Given + 1 == N);
  static_assert(!hasResult || lastIsResult, "the last parameter must be the result pointer");
  static_assert(Kind != INVOKE_PROPERTYGET || lastIsResult, "a property get needs a result pointer");
  static_assert(!isPut || N >= 1, "a property put takes the value");
  constexpr size_t params = hasResult ? N - 1 : N;
  static_assert(Given == 0 || Given == params || (isPut && Given + 1 == params),
                "describe every argument (the result excluded) or none");

  DispatchMember shape;
  shape.name = name;
  shape.id = id;
  shape.kind = Kind;
  std::vector<DispatchArg> args{given...};
  args.resize(params, required());
  VARTYPE types[N + 1] = {AutoType<A>::vt..., VT_EMPTY};
  for (size_t i = 0; i < params; ++i) {
    VARTYPE vt = types[i];
    if (args[i].typeOverride() != VT_EMPTY) {
      if (variantSize(args[i].typeOverride()) != variantSize(vt)) badTable("a type override of another size");
      vt = args[i].typeOverride();
    }
    args[i].setType(vt);
  }
  shape.params = std::move(args);
  if constexpr (hasResult) shape.result = AutoType<std::remove_pointer_t<typename Last<A...>::type>>::vt;
  DispatchMembers<C> out;
  out.list.push_back({std::move(shape), [pmf](C* self, VARIANT* a, VARIANT* r) {
                        return callMember<hasResult>(self, pmf, a, r, std::index_sequence_for<A...>{});
                      }});
  return out;
}

}  // namespace detail

// A method; its last pointer parameter, when no argument description claims it, is the result.
template <class C, class... A, class... G>
DispatchMembers<C> method(const char16_t* name, DISPID id, HRESULT (STDMETHODCALLTYPE C::*pmf)(A...), G... given) {
  return detail::describe<INVOKE_FUNC>(name, id, pmf, given...);
}
// A property read; parameters before the result are its indexes.
template <class C, class... A, class... G>
DispatchMembers<C> getter(const char16_t* name, DISPID id, HRESULT (STDMETHODCALLTYPE C::*pmf)(A...), G... given) {
  return detail::describe<INVOKE_PROPERTYGET>(name, id, pmf, given...);
}
// A property write; its last parameter is the value.
template <class C, class... A, class... G>
DispatchMembers<C> putter(const char16_t* name, DISPID id, HRESULT (STDMETHODCALLTYPE C::*pmf)(A...), G... given) {
  return detail::describe<INVOKE_PROPERTYPUT>(name, id, pmf, given...);
}
template <class C, class... A, class... G>
DispatchMembers<C> putrefer(const char16_t* name, DISPID id, HRESULT (STDMETHODCALLTYPE C::*pmf)(A...), G... given) {
  return detail::describe<INVOKE_PROPERTYPUTREF>(name, id, pmf, given...);
}
// A property read and written.
template <class C, class... A, class... B>
DispatchMembers<C> property(const char16_t* name, DISPID id, HRESULT (STDMETHODCALLTYPE C::*get)(A...),
                            HRESULT (STDMETHODCALLTYPE C::*put)(B...)) {
  DispatchMembers<C> out = getter(name, id, get);
  out.list.push_back(std::move(putter(name, id, put).list.front()));
  return out;
}

// The dispatch table of interface Itf.
template <class Itf>
class DispatchTable : public DispatchNames {
 public:
  using Interface = Itf;

  template <class... C>
  explicit DispatchTable(DispatchMembers<C>... described) {
    static_assert((std::is_base_of_v<C, Itf> && ...), "a member of another interface");
    (take(std::move(described)), ...);
  }

  HRESULT invoke(Itf* self, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                 UINT* argErr) const {
    return invokeOn(self, id, flags, params, result, excepInfo, argErr);
  }

 private:
  template <class C>
  void take(DispatchMembers<C> described) {
    for (auto& m : described.list) {
      DispatchMember member = std::move(m.shape);
      member.call = [call = std::move(m.call)](void* self, VARIANT* a, VARIANT* r) {
        return call(static_cast<C*>(static_cast<Itf*>(self)), a, r);
      };
      add(std::move(member));
    }
  }
};

}  // namespace tomelo::com

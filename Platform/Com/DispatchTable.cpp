// Dispatch tables: name look-up, member properties, enumeration and the argument handling of Invoke.
#include "Platform/Com/DispatchTable.h"

#include <cstdio>
#include <cstring>

#include "Platform/Com/Bstr.h"
#include "Platform/Com/ErrorInfo.h"

namespace tomelo::com {

namespace detail {

// Answers name look-up, enumeration and Invoke from member descriptions held in memory. The
// required and optional builders make the argument descriptions that each DispatchMember carries,
// and DispatchNames keeps the members in order beside a list of their distinct ids. invokeOn picks
// a member by id and flags, maps the caller's arguments to parameters, converts them into variants
// held for the call, and only then runs the member. variantSize serves the check on type
// overrides, where one type may stand in for another only if both have the same size; 0 means the
// type is not handled.
size_t variantSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY: return 8;
    case VT_BSTR: case VT_DISPATCH: case VT_UNKNOWN: return sizeof(void*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

void badTable(const char* what) {
  fprintf(stderr, "dispatch table: %s\n", what);
  std::abort();  // a description that cannot work is a fault of the server's source, found at its start
}

}  // namespace detail

DispatchArg::DispatchArg(const DispatchArg& other)
    : name_(other.name_), presence_(other.presence_), type_(other.type_), override_(other.override_) {
  // VariantCopy clears its destination first, so the destination has to be a valid variant before
  // the copy.
  VariantInit(&defaultValue_);
  VariantCopy(&defaultValue_, &other.defaultValue_);
}

DispatchArg& DispatchArg::operator=(const DispatchArg& other) {
  if (this == &other) return *this;
  name_ = other.name_;
  presence_ = other.presence_;
  type_ = other.type_;
  override_ = other.override_;
  VariantCopy(&defaultValue_, &other.defaultValue_);
  return *this;
}

// Only records the override, on a copy. describe later compares the sizes and makes it the
// parameter's type.
DispatchArg DispatchArg::as(VARTYPE type) const {
  DispatchArg copy(*this);
  copy.override_ = type;
  return copy;
}

DispatchArg required(const char16_t* name) {
  DispatchArg a;
  a.name_ = name;
  return a;
}

DispatchArg optional(const char16_t* name) {
  DispatchArg a;
  a.name_ = name;
  a.presence_ = DispatchArg::Optional;
  return a;
}

// The value is stored unconverted. missingArgument converts it on each call that leaves the
// argument out, so a default that does not fit its parameter shows up only then.
DispatchArg optional(const char16_t* name, const VARIANT& value) {
  DispatchArg a = optional(name);
  a.presence_ = DispatchArg::Defaulted;
  VariantCopy(&a.defaultValue_, &value);
  return a;
}

DispatchArg optional(const char16_t* name, LONG value) {
  VARIANT v{};
  v.vt = VT_I4;
  v.lVal = value;
  return optional(name, v);
}

DispatchArg optional(const char16_t* name, int64_t value) {
  VARIANT v{};
  v.vt = VT_I8;
  v.llVal = value;
  return optional(name, v);
}

DispatchArg optional(const char16_t* name, double value) {
  VARIANT v{};
  v.vt = VT_R8;
  v.dblVal = value;
  return optional(name, v);
}

DispatchArg optional(const char16_t* name, bool value) {
  VARIANT v{};
  v.vt = VT_BOOL;
  // VARIANT_TRUE is -1, not 1, so the C++ bool cannot be stored directly.
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return optional(name, v);
}

// Without this overload a text literal would convert to bool and select the one above.
DispatchArg optional(const char16_t* name, const char16_t* text) {
  VARIANT v{};
  v.vt = VT_BSTR;
  v.bstrVal = text ? SysAllocString(text) : nullptr;
  DispatchArg a = optional(name, v);
  // optional has already copied the string, so the temporary one is freed here.
  VariantClear(&v);
  return a;
}

namespace {

// Folds only A to Z; other letters, accented ones included, must match exactly even in a
// case-insensitive look-up.
char16_t foldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

bool sameName(const std::u16string& a, const OLECHAR* b, bool caseSensitive) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    // Stops at the end of b before comparing, so b is not read past its terminator.
    if (!b[i]) return false;
    if (caseSensitive ? a[i] != b[i] : foldAscii(a[i]) != foldAscii(b[i])) return false;
  }
  // Rejects a longer b: "add" matches the start of "addBook", but b[3] is not 0.
  return b[i] == 0;
}

// Owns the converted arguments of one call.
struct Arguments {
  std::vector<VARIANT> values;
  // The vector zeroes the variants, which missingArgument relies on: it sets only the type of an
  // omitted optional argument and leaves 0 or null as the value.
  explicit Arguments(size_t n) : values(n) {
    for (auto& v : values) VariantInit(&v);
  }
  ~Arguments() {
    // Clearing a VT_BYREF variant frees nothing, so a caller's variant passed by reference
    // survives this.
    for (auto& v : values) VariantClear(&v);
  }
};

bool isMissing(const VARIANT& v) { return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND; }

bool isNothing(const VARIANT& v) {
  // Looks through one reference, since script variables often arrive as VT_VARIANT | VT_BYREF.
  VARTYPE t = v.vt == (VT_VARIANT | VT_BYREF) ? v.pvarVal->vt : v.vt;
  return t == VT_EMPTY || t == VT_NULL;
}

HRESULT convertArgument(VARTYPE type, const VARIANT& src, VARIANT& out) {
  if (type == (VT_VARIANT | VT_BYREF)) {
    if (src.vt == (VT_VARIANT | VT_BYREF)) {
      out = src;  // the caller's own variant, which the member may change; not owned here
      return S_OK;
    }
    // A plain value is copied into the slot, and the member gets a pointer to that copy; its
    // changes do not reach the caller.
    return VariantCopyInd(&out, &src);
  }
  if (type == VT_VARIANT) return VariantCopyInd(&out, &src);
  // Has to come before VariantChangeType, which does not turn an empty or null variant into an
  // object pointer.
  if ((type == VT_DISPATCH || type == VT_UNKNOWN) && isNothing(src)) {
    out.vt = type;
    out.punkVal = nullptr;  // script null and undefined reach object parameters as a null pointer
    return S_OK;
  }
  // For example, the string "12" becomes 12 for a VT_I4 parameter, while 70000 does not fit a
  // VT_I2 and gives DISP_E_OVERFLOW.
  return VariantChangeType(&out, &src, 0, type);
}

HRESULT missingArgument(const DispatchArg& p, VARIANT& out) {
  switch (p.presence()) {
    case DispatchArg::Required:
      return DISP_E_PARAMNOTOPTIONAL;
    case DispatchArg::Defaulted:
      return convertArgument(p.type(), p.defaultValue(), out);
    case DispatchArg::Optional:
      if (p.type() == VT_VARIANT || p.type() == (VT_VARIANT | VT_BYREF)) {
        out.vt = VT_ERROR;
        out.scode = DISP_E_PARAMNOTFOUND;
      } else {
        out.vt = p.type();
      }
      return S_OK;
  }
  return E_UNEXPECTED;
}

// A member that failed and left error information: its text goes to the caller as an exception.
HRESULT exceptionFromErrorInfo(HRESULT hr, EXCEPINFO* e) {
  IErrorInfo* info = nullptr;
  // GetErrorInfo also takes the object off the thread, so the reference is released below. Without
  // one, the member's own HRESULT goes back and *e is untouched.
  if (GetErrorInfo(0, &info) != S_OK || !info) return hr;
  memset(e, 0, sizeof *e);
  info->GetSource(&e->bstrSource);
  info->GetDescription(&e->bstrDescription);
  info->GetHelpFile(&e->bstrHelpFile);
  info->GetHelpContext(&e->dwHelpContext);
  info->Release();
  e->scode = hr;
  return DISP_E_EXCEPTION;
}

DWORD propertiesOf(WORD kinds) {
  // Starts with the abilities denied and flips those the kinds grant. A property with get and put
  // has kinds 2 | 4 = 6 and ends with CanGet, CanPut and CannotCall.
  DWORD p = fdexPropCannotGet | fdexPropCannotPut | fdexPropCannotPutRef | fdexPropCannotConstruct |
            fdexPropCannotSourceEvents;
  p |= (kinds & INVOKE_FUNC) ? fdexPropCanCall : fdexPropCannotCall;
  if (kinds & INVOKE_PROPERTYGET) p = (p & ~fdexPropCannotGet) | fdexPropCanGet;
  if (kinds & INVOKE_PROPERTYPUT) p = (p & ~fdexPropCannotPut) | fdexPropCanPut;
  if (kinds & INVOKE_PROPERTYPUTREF) p = (p & ~fdexPropCannotPutRef) | fdexPropCanPutRef;
  return p;
}

}  // namespace

// The copied members keep their call, but it expects a pointer to the interface of its original
// table. That is why JoinedDispatchImpl uses the joined table for names and invokes through the
// separate ones.
DispatchNames::DispatchNames(std::initializer_list<const DispatchNames*> joined) {
  for (const DispatchNames* t : joined)
    for (const DispatchMember& m : t->members_) add(m);
}

void DispatchNames::add(DispatchMember member) {
  // A property's get and put share an id; listing it once keeps the enumeration from returning it
  // twice.
  if (!has(member.id)) order_.push_back(member.id);
  members_.push_back(std::move(member));
}

bool DispatchNames::has(DISPID id) const {
  for (DISPID d : order_)
    if (d == id) return true;
  return false;
}

const DispatchMember* DispatchNames::find(DISPID id, WORD kind) const {
  for (const DispatchMember& m : members_)
    if (m.id == id && m.kind == kind) return &m;
  return nullptr;
}

HRESULT DispatchNames::idOfName(const OLECHAR* name, bool caseSensitive, DISPID* id) const {
  if (!name || !id) return E_INVALIDARG;
  for (const DispatchMember& m : members_) {
    if (sameName(m.name, name, caseSensitive)) {
      *id = m.id;
      return S_OK;
    }
  }
  *id = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

const std::u16string* DispatchNames::nameOf(DISPID id) const {
  for (const DispatchMember& m : members_)
    if (m.id == id) return &m.name;
  return nullptr;
}

HRESULT DispatchNames::getIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const {
  if (count == 0) return S_OK;
  if (!names || !ids) return E_INVALIDARG;
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  // The remaining names are parameters of this member, so they cannot be resolved without it.
  if (FAILED(idOfName(names[0], false, &ids[0]))) return DISP_E_UNKNOWNNAME;
  HRESULT hr = S_OK;
  for (UINT i = 1; i < count; ++i) {
    // Searches each member with that id, since a put may name parameters its get does not. The
    // first match stays, and its position becomes the id: the second parameter gets 1.
    for (const DispatchMember& m : members_) {
      if (m.id != ids[0]) continue;
      for (size_t p = 0; p < m.params.size() && ids[i] == DISPID_UNKNOWN; ++p)
        if (m.params[p].name() && names[i] && sameName(m.params[p].name(), names[i], false)) ids[i] = DISPID(p);
    }
    if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT DispatchNames::memberProperties(DISPID id, DWORD fetch, DWORD* properties) const {
  if (!properties) return E_POINTER;
  *properties = 0;
  WORD kinds = 0;
  // Joins the kinds of the members sharing the id, so get and put are reported together.
  for (const DispatchMember& m : members_)
    if (m.id == id) kinds |= m.kind;
  if (!kinds) return DISP_E_MEMBERNOTFOUND;
  *properties = propertiesOf(kinds) & fetch;
  return S_OK;
}

HRESULT DispatchNames::nextDispID(DISPID id, DISPID* next) const {
  if (!next) return E_POINTER;
  *next = DISPID_UNKNOWN;
  size_t at = 0;
  if (id != DISPID_STARTENUM) {
    while (at < order_.size() && order_[at] != id) ++at;
    if (at == order_.size()) return DISP_E_MEMBERNOTFOUND;
    // Steps past the given id. With ids 5 and 9, the start value gives 5, then 5 gives 9, and 9
    // gives S_FALSE.
    ++at;
  }
  if (at == order_.size()) return S_FALSE;
  *next = order_[at];
  return S_OK;
}

HRESULT DispatchNames::invokeOn(void* self, DISPID id, WORD flags, DISPPARAMS* dp, VARIANT* result,
                                EXCEPINFO* excepInfo, UINT* argErr) const {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  if (!dp) dp = &none;
  if ((dp->cArgs && !dp->rgvarg) || dp->cNamedArgs > dp->cArgs || (dp->cNamedArgs && !dp->rgdispidNamedArgs))
    return E_INVALIDARG;
  if (!self) return E_POINTER;
  if (!has(id)) return DISP_E_MEMBERNOTFOUND;
  if (flags == 0) flags = DISPATCH_METHOD;

  const DispatchMember* m = nullptr;
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    const DispatchMember* put = find(id, INVOKE_PROPERTYPUT);
    const DispatchMember* putref = find(id, INVOKE_PROPERTYPUTREF);
    // Either kind of put stands in when the other is not declared; if both flags are set, the
    // plain put is preferred.
    if (flags & DISPATCH_PROPERTYPUT) m = put ? put : putref;
    else m = putref ? putref : put;
  } else {
    // A method wins over a property read, and a property is not read unless DISPATCH_PROPERTYGET
    // is set.
    if (flags & DISPATCH_METHOD) m = find(id, INVOKE_FUNC);
    if (!m && (flags & DISPATCH_PROPERTYGET)) m = find(id, INVOKE_PROPERTYGET);
  }
  if (!m) return DISP_E_MEMBERNOTFOUND;
  bool isPut = m->kind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF);

  // Where each parameter comes from: an index into rgvarg, or -1 when the caller left it out.
  const UINT named = dp->cNamedArgs;
  std::vector<UINT> positional;  // first argument first
  // Named arguments fill the front of rgvarg and the rest are reversed. With cArgs 3 and one
  // named, this collects 2, then 1.
  for (UINT i = dp->cArgs; i > named; --i) positional.push_back(i - 1);
  long value = -1;
  if (isPut) {
    for (UINT k = 0; k < named; ++k)
      if (dp->rgdispidNamedArgs[k] == DISPID_PROPERTYPUT) value = long(k);
    if (value < 0) {
      if (positional.empty()) return DISP_E_PARAMNOTOPTIONAL;
      // Without a named value the last positional argument is it. For cArgs 2 the list is {1, 0}:
      // rgvarg[0] is the value and rgvarg[1] the index.
      value = long(positional.back());
      positional.pop_back();
    }
  }
  const size_t slots = m->params.size();
  // A put has at least one parameter, as describe asserts, so this cannot wrap below zero.
  const size_t indexes = isPut ? slots - 1 : slots;
  if (positional.size() > indexes) return DISP_E_BADPARAMCOUNT;
  std::vector<long> from(slots, -1);
  for (size_t i = 0; i < positional.size(); ++i) from[i] = long(positional[i]);
  for (UINT k = 0; k < named; ++k) {
    DISPID d = dp->rgdispidNamedArgs[k];
    if (isPut && d == DISPID_PROPERTYPUT) continue;
    // Refuses a position out of range, the value slot of a put, and a parameter already filled by
    // another argument.
    if (d < 0 || size_t(d) >= indexes || from[size_t(d)] >= 0) {
      if (argErr) *argErr = k;
      return DISP_E_PARAMNOTFOUND;
    }
    from[size_t(d)] = long(k);
  }
  if (isPut) from[slots - 1] = value;

  Arguments args(slots);
  for (size_t i = 0; i < slots; ++i) {
    const DispatchArg& p = m->params[i];
    const VARIANT* src = from[i] >= 0 ? &dp->rgvarg[from[i]] : nullptr;
    // A caller can skip an argument by passing the "not found" error value; it then counts as left
    // out, unless the parameter itself takes an error code.
    if (src && isMissing(*src) && p.type() != VT_ERROR) src = nullptr;
    HRESULT hr = src ? convertArgument(p.type(), *src, args.values[i]) : missingArgument(p, args.values[i]);
    if (FAILED(hr)) {
      if (src && argErr) *argErr = UINT(from[i]);
      return hr;
    }
  }

  VARIANT out;
  VariantInit(&out);
  // The member writes only the value field through its result pointer, so the type is set
  // beforehand. A VARIANT result is filled in whole by the member.
  if (m->result != VT_VARIANT) out.vt = m->result;
  // Drops error information left by earlier calls, which would otherwise be reported as this
  // member's if it fails without setting its own.
  SetErrorInfo(0, nullptr);
  HRESULT hr = m->call(self, args.values.data(), &out);
  if (FAILED(hr)) {
    VariantClear(&out);
    return excepInfo ? exceptionFromErrorInfo(hr, excepInfo) : hr;
  }
  // Hands the value over without a copy, so the caller must clear it. *result is overwritten as it
  // stands and should hold nothing that needs freeing.
  if (result) *result = out;
  else VariantClear(&out);
  return hr;
}

}  // namespace tomelo::com

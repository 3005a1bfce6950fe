// The bridge between script values and automation objects, on Duktape proxies and IDispatchEx wrappers.
//
// Duktape reports script errors by longjmp: a function that calls a Duktape operation able to throw must
// have no C++ object with a destructor alive at that point. The traps below therefore do their COM work in
// helpers that return plain structures, and only then push results or throw.
#include "Platform/Script/DispatchBridge.h"

#include <duktape.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Platform/Com/Bstr.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/DispatchImpl.h"
#include "Platform/Com/ErrorInfo.h"
#include "Platform/Script/ExecutionBudget.h"

namespace tomelo::script {

// Lets the bridge recognise its own wrappers when they come back from COM.
TOMELO_GUID(IID_IScriptValueWrapper, "5C0E7A21-8B4D-4F6A-9E31-2D7B6C9A0F14");

namespace {

const char kDisp[] = DUK_HIDDEN_SYMBOL("disp");      // IDispatch* (a reference, on proxy targets and methods)
const char kDispEx[] = DUK_HIDDEN_SYMBOL("dispex");  // IDispatchEx* or null (a reference likewise)
// Set by pushMethod on the functions it makes, next to kDisp and kDispEx, and read back by
// methodCall to know which member to invoke.
const char kDispId[] = DUK_HIDDEN_SYMBOL("dispid");
// The member name on a getter or setter made by defineMemberAccessor. The DISPID is not kept
// there, so each access looks the name up again.
const char kName[] = DUK_HIDDEN_SYMBOL("name");
// In the global stash: a pointer to a heap-allocated shared_ptr<BridgeState>, not to the state
// itself. installBridge creates it, and closeBridge deletes it and leaves a null pointer.
const char kBridge[] = DUK_HIDDEN_SYMBOL("bridge");
// In the global stash: the one handler object with the traps, shared by the proxies pushDispatch
// makes.
const char kHandler[] = DUK_HIDDEN_SYMBOL("handler");
// The script object of each COM object handed in, by its IUnknown, so that one object is one script value
// (== holds between two reads of the same member). The objects stay referenced until the heap closes.
const char kIdentities[] = DUK_HIDDEN_SYMBOL("identities");
// In the global stash: the script values held by ScriptValue wrappers, indexed by the wrapper's
// key. An entry here keeps the value from being collected while COM still refers to it.
const char kValues[] = DUK_HIDDEN_SYMBOL("values");

constexpr LCID kLcid = LOCALE_USER_DEFAULT;

// The pointers of one COM object as read from a script object. They are borrowed: whoever holds a
// Target must not release them and may use them only while the script object or a caller's
// reference keeps the object alive. A null dispEx means calls go through plain IDispatch.
struct Target {
  IDispatch* disp;
  IDispatchEx* dispEx;
};

// Gives a borrowed pointer and leaves the value stack as it was. The result is null once
// closeBridge has cleared the stash entry.
BridgeState* bridgeOf(duk_context* ctx) {
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, kBridge);
  auto* state = static_cast<std::shared_ptr<BridgeState>*>(duk_get_pointer(ctx, -1));
  duk_pop_2(ctx);
  return state ? state->get() : nullptr;
}

// Both pointers come back null for a value that is not an object or lacks the hidden properties,
// because duk_get_pointer gives null for anything that is not a pointer. Callers use a null disp
// as the test for "not a COM object". No reference is added.
Target targetAt(duk_context* ctx, duk_idx_t idx) {
  Target t{nullptr, nullptr};
  if (!duk_is_object(ctx, idx)) return t;
  idx = duk_normalize_index(ctx, idx);  // a relative index would move with the values read
  duk_get_prop_string(ctx, idx, kDisp);
  t.disp = static_cast<IDispatch*>(duk_get_pointer(ctx, -1));
  duk_get_prop_string(ctx, idx, kDispEx);
  t.dispEx = static_cast<IDispatchEx*>(duk_get_pointer(ctx, -1));
  duk_pop_2(ctx);
  return t;
}

// The name of a property key as a BSTR (null for a symbol); a[2] gives its key as the number 2.
BSTR keyName(duk_context* ctx, duk_idx_t idx) {
  if (duk_is_symbol(ctx, idx) || !(duk_is_string(ctx, idx) || duk_is_number(ctx, idx))) return nullptr;
  // The conversion replaces the value in place, so it works on a copy; the key on the stack stays
  // a number for the caller. The BSTR returned at the end belongs to the caller.
  duk_dup(ctx, idx);
  duk_size_t n = 0;
  const char* s = duk_to_lstring(ctx, -1, &n);  // a primitive: converting it cannot throw
  std::u16string u = fromScriptText(std::string_view(s, n));
  duk_pop(ctx);
  return SysAllocStringLen(u.data(), UINT(u.size()));
}

void pushName(duk_context* ctx, const char16_t* s, size_t n) {
  std::string text = toScriptText(std::u16string_view(s, n));
  duk_push_lstring(ctx, text.data(), text.size());
}

// The outcome of one dispatch call, in a form that needs no destructor.
struct Outcome {
  HRESULT hr;
  DISPID id;
  VARIANT value;
  // On failure this may own three strings. throwHresult frees them by way of describeFailure; a
  // path that does not throw has to free them itself, as readMember and defaultValue do.
  EXCEPINFO excep;
};

// Clears every part that a later step reads or frees, so VariantClear and SysFreeString are
// harmless even when no call was made.
Outcome emptyOutcome() {
  Outcome o;
  o.hr = S_OK;
  o.id = DISPID_UNKNOWN;
  VariantInit(&o.value);
  memset(&o.excep, 0, sizeof o.excep);
  return o;
}

// Looks a name up by the richest interface there is. With ensure, an IDispatchEx object may create
// the member, which lets a script add a new property by assigning to it; plain IDispatch has no
// such option, so there an unknown name fails for writes as well.
HRESULT idOf(const Target& t, BSTR name, bool ensure, DISPID* id) {
  if (t.dispEx) return t.dispEx->GetDispID(name, fdexNameCaseSensitive | (ensure ? fdexNameEnsure : 0), id);
  LPOLESTR names[1] = {name};
  return t.disp->GetIDsOfNames(IID_NULL, names, 1, kLcid, id);
}

HRESULT invokeOn(const Target& t, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep) {
  if (excep && excep->pfnDeferredFillIn) excep->pfnDeferredFillIn(excep);
  HRESULT hr;
  if (t.dispEx) {
    hr = t.dispEx->InvokeEx(id, kLcid, flags, params, result, excep, nullptr);
  } else {
    UINT argErr = 0;
    hr = t.disp->Invoke(id, IID_NULL, kLcid, flags, params, result, excep, &argErr);
  }
  // A callee may leave its error texts to be filled in on demand. They are fetched here because
  // describeFailure reads the strings directly, and the pointer is cleared so that the fetch is
  // not repeated for this failure.
  if (hr == DISP_E_EXCEPTION && excep && excep->pfnDeferredFillIn) {
    excep->pfnDeferredFillIn(excep);
    excep->pfnDeferredFillIn = nullptr;
  }
  return hr;
}

// What readMember found. Value leaves the result in the Outcome for the caller to clear, Method
// leaves the member's id there, and Failed leaves the error code and its EXCEPINFO for
// throwHresult.
enum class Read { Value, Missing, Method, Failed };

// Reads a member: its value, or that it is a method, or that it does not exist.
Read readMember(const Target& t, BSTR name, Outcome& o) {
  // Any failure of the lookup counts as a missing member, so the script sees undefined instead of
  // an error.
  o.hr = idOf(t, name, false, &o.id);
  if (FAILED(o.hr)) return Read::Missing;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  o.hr = invokeOn(t, o.id, DISPATCH_PROPERTYGET, &none, &o.value, &o.excep);
  if (SUCCEEDED(o.hr)) return Read::Value;
  // COM does not say beforehand whether a member is a property or a method, so the reading is
  // tried first and these refusals are taken to mean "needs a call". For example, an item member
  // that wants an index answers a get without arguments with DISP_E_PARAMNOTOPTIONAL; the script
  // then receives a function, and o.item(3) calls it.
  if (o.hr == DISP_E_MEMBERNOTFOUND || o.hr == DISP_E_BADPARAMCOUNT || o.hr == DISP_E_PARAMNOTOPTIONAL) {
    // The refusal is not reported to the script, so nothing later would free its strings.
    SysFreeString(o.excep.bstrSource);
    SysFreeString(o.excep.bstrDescription);
    SysFreeString(o.excep.bstrHelpFile);
    memset(&o.excep, 0, sizeof o.excep);
    return Read::Method;
  }
  return Read::Failed;
}

// Takes over value and clears it on success and failure alike; the caller must not clear it again.
HRESULT writeMember(const Target& t, BSTR name, VARIANT& value, Outcome& o) {
  o.hr = idOf(t, name, true, &o.id);
  if (SUCCEEDED(o.hr)) {
    // Automation expects the new value of a property put as a named argument with the id
    // DISPID_PROPERTYPUT, hence one argument that is also the one named argument.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &put, 1, 1};
    o.hr = invokeOn(t, o.id, DISPATCH_PROPERTYPUT, &params, nullptr, &o.excep);
  }
  VariantClear(&value);
  return o.hr;
}

// The arguments of a call from the script's stack, in the reverse order of DISPPARAMS.
VARIANT* argumentsFrom(duk_context* ctx, duk_idx_t count) {
  // At least one element is allocated, so a call without arguments still has a block for
  // callMember to free. The zeroed memory also reads as VT_EMPTY.
  auto* args = static_cast<VARIANT*>(calloc(count ? size_t(count) : 1, sizeof(VARIANT)));
  for (duk_idx_t i = 0; i < count; ++i) {
    // Reads stack indexes 0 to count - 1, so the arguments must lie at the very bottom. For f(1,
    // 2, 3) the 1 goes to args[2] and the 3 to args[0].
    VARIANT& v = args[count - 1 - i];
    VariantInit(&v);
    HRESULT hr = toVariant(ctx, i, &v);
    // An argument that has no COM form is passed as VT_EMPTY, the same as undefined, and the call
    // still goes ahead.
    if (FAILED(hr)) VariantInit(&v);
  }
  return args;
}

// Consumes args: each value is cleared and the block freed whatever the call returned.
void callMember(const Target& t, DISPID id, VARIANT* args, UINT count, Outcome& o) {
  DISPPARAMS params{args, nullptr, count, 0};
  // A script writes a method call and an indexed property read the same way, so both flags are
  // given and the object picks the one that fits.
  o.hr = invokeOn(t, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, &o.value, &o.excep);
  for (UINT i = 0; i < count; ++i) VariantClear(&args[i]);
  free(args);
}

// The finalizer that holdTarget sets. Besides the stored pointers it needs nothing from the
// bridge, so it also works after closeBridge, while the heap is being destroyed.
duk_ret_t releaseHeld(duk_context* ctx) {
  Target t = targetAt(ctx, 0);
  if (t.disp) t.disp->Release();
  if (t.dispEx) t.dispEx->Release();
  // The pointers are nulled after the release, so a second run of the finalizer on the same object
  // releases nothing and a later call through it ends in E_UNEXPECTED.
  duk_push_pointer(ctx, nullptr);
  duk_put_prop_string(ctx, 0, kDisp);
  duk_push_pointer(ctx, nullptr);
  duk_put_prop_string(ctx, 0, kDispEx);
  return 0;
}

// Stores the object's pointers, with a reference each, on obj; the finalizer gives them back.
void holdTarget(duk_context* ctx, duk_idx_t obj, const Target& t) {
  // The pushes below would shift a relative index such as -1, so it is made absolute first.
  obj = duk_normalize_index(ctx, obj);
  // Takes references of its own, leaving the caller's untouched. That is why pushDispatch and
  // defineMemberAccessor release the IDispatchEx they queried for after calling this.
  t.disp->AddRef();
  if (t.dispEx) t.dispEx->AddRef();
  duk_push_pointer(ctx, t.disp);
  duk_put_prop_string(ctx, obj, kDisp);
  duk_push_pointer(ctx, t.dispEx);
  duk_put_prop_string(ctx, obj, kDispEx);
  duk_push_c_function(ctx, releaseHeld, 2);
  duk_set_finalizer(ctx, obj);
}

// Calls member id of t with the count values at the bottom of the stack and pushes its result.
duk_ret_t callWithStack(duk_context* ctx, const Target& t, DISPID id, duk_idx_t count) {
  if (!t.disp) return throwHresult(ctx, E_UNEXPECTED, nullptr);
  // From here until callMember returns, the argument block is owned by this function; callMember
  // then frees it, before anything can be thrown for the call's result.
  VARIANT* args = argumentsFrom(ctx, count);
  Outcome o = emptyOutcome();
  callMember(t, id, args, UINT(count), o);
  if (FAILED(o.hr)) return throwHresult(ctx, o.hr, &o.excep);
  // pushVariant copies texts and takes its own references on objects, so the result can be cleared
  // right after it.
  pushVariant(ctx, o.value);
  VariantClear(&o.value);
  return 1;
}

// The body of each function made by pushMethod. The object comes from the function itself and not
// from the script's this, so a method stored in a variable and called later still reaches its
// object.
duk_ret_t methodCall(duk_context* ctx) {
  duk_idx_t count = duk_get_top(ctx);
  duk_push_current_function(ctx);
  Target t = targetAt(ctx, -1);
  duk_get_prop_string(ctx, -1, kDispId);
  DISPID id = duk_get_int(ctx, -1);
  // Removes the function and the id again, which leaves just the arguments on the stack, as
  // callWithStack requires.
  duk_pop_2(ctx);
  return callWithStack(ctx, t, id, count);
}

// A collection called as a function, all("x") or frames(0): its DISPID_VALUE with the arguments.
duk_ret_t trapApply(duk_context* ctx) {
  Target t = targetAt(ctx, 0);
  if (!t.disp) return throwHresult(ctx, E_UNEXPECTED, nullptr);
  // The trap receives (target, this, argument array). The array is unpacked onto the stack, and
  // then the three trap arguments are removed from below, so that for all("x") the stack goes from
  // [target this array "x"] to ["x"].
  duk_idx_t count = duk_idx_t(duk_get_length(ctx, 2));
  // The number of arguments is up to the script, so room is reserved before they are pushed.
  duk_require_stack(ctx, count);
  for (duk_idx_t i = 0; i < count; ++i) duk_get_prop_index(ctx, 2, duk_uarridx_t(i));
  duk_remove(ctx, 0);
  duk_remove(ctx, 0);
  duk_remove(ctx, 0);
  return callWithStack(ctx, t, DISPID_VALUE, count);
}

void pushMethod(duk_context* ctx, const Target& t, DISPID id) {
  // Variable arguments make duk_get_top in methodCall the number the script really passed; a fixed
  // count would pad or cut the list.
  duk_push_c_function(ctx, methodCall, DUK_VARARGS);
  holdTarget(ctx, -1, t);
  duk_push_int(ctx, id);
  duk_put_prop_string(ctx, -2, kDispId);
}

// The value property of the object this, for string and number conversions.
duk_ret_t defaultValue(duk_context* ctx, bool asText) {
  duk_push_this(ctx);
  Target t = targetAt(ctx, -1);
  Outcome o = emptyOutcome();
  if (t.disp) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    o.hr = invokeOn(t, DISPID_VALUE, DISPATCH_PROPERTYGET, &none, &o.value, &o.excep);
    if (SUCCEEDED(o.hr) && asText) o.hr = VariantChangeType(&o.value, &o.value, 0, VT_BSTR);
    // A conversion has to end in a primitive, so an object as the default value counts as a
    // failure and takes the fallback below.
    if (SUCCEEDED(o.hr) && (o.value.vt == VT_DISPATCH || o.value.vt == VT_UNKNOWN)) o.hr = E_FAIL;
  }
  SysFreeString(o.excep.bstrSource);
  SysFreeString(o.excep.bstrDescription);
  SysFreeString(o.excep.bstrHelpFile);
  // On failure the object pushed by duk_push_this is still on top. For valueOf it is returned as
  // it stands; for toString the fixed text is pushed above it. No error is thrown, so joining such
  // an object to a string works.
  if (!t.disp || FAILED(o.hr)) {
    VariantClear(&o.value);
    if (asText) duk_push_string(ctx, "[object]");
    return 1;  // valueOf gives the object itself, so that conversion goes on to toString
  }
  pushVariant(ctx, o.value);
  VariantClear(&o.value);
  return 1;
}
duk_ret_t comToString(duk_context* ctx) { return defaultValue(ctx, true); }
duk_ret_t comValueOf(duk_context* ctx) { return defaultValue(ctx, false); }

bool isNamed(BSTR name, const char16_t* what) { return name && std::u16string_view(name) == what; }

// Shared by the proxy's get trap and the accessor getters. It takes over name and frees it on
// every path; a null name, as for a symbol key, reads as a missing member.
duk_ret_t getMember(duk_context* ctx, const Target& t, BSTR name) {
  Outcome o = emptyOutcome();
  Read r = name && t.disp ? readMember(t, name, o) : Read::Missing;
  // Compared before the name is freed, although the answers matter only when the member is
  // missing.
  bool toString = isNamed(name, u"toString"), valueOf = isNamed(name, u"valueOf");
  SysFreeString(name);
  switch (r) {
    case Read::Value:
      pushVariant(ctx, o.value);
      VariantClear(&o.value);
      return 1;
    case Read::Method:
      pushMethod(ctx, t, o.id);
      return 1;
    case Read::Failed:
      return throwHresult(ctx, o.hr, &o.excep);
    case Read::Missing:
      break;
  }
  // An object without members of these names still needs them when the script converts it, so
  // built-in functions based on DISPID_VALUE stand in. Any other missing member returns 0 values,
  // which Duktape turns into undefined.
  if (toString) duk_push_c_function(ctx, comToString, 0);
  else if (valueOf) duk_push_c_function(ctx, comValueOf, 0);
  else return 0;
  return 1;
}

// Shared by the proxy's set trap and the accessor setters. It takes over name, throws on failure
// and pushes nothing on success.
duk_ret_t putMember(duk_context* ctx, const Target& t, BSTR name, duk_idx_t valueIdx) {
  if (!name || !t.disp) {
    SysFreeString(name);
    // The pointer is only compared with null here, to tell a key that has no name from an object
    // whose pointers are gone.
    return throwHresult(ctx, name ? E_UNEXPECTED : DISP_E_UNKNOWNNAME, nullptr);
  }
  VARIANT value;
  VariantInit(&value);
  // A value with no COM form is written as VT_EMPTY instead of failing the assignment.
  if (FAILED(toVariant(ctx, valueIdx, &value))) VariantInit(&value);
  Outcome o = emptyOutcome();
  writeMember(t, name, value, o);
  SysFreeString(name);
  if (FAILED(o.hr)) return throwHresult(ctx, o.hr, &o.excep);
  return 0;
}

// Proxy traps: (target, key, receiver), (target, key, value, receiver), (target, key), (target).
duk_ret_t trapGet(duk_context* ctx) { return getMember(ctx, targetAt(ctx, 0), keyName(ctx, 1)); }

duk_ret_t trapSet(duk_context* ctx) {
  putMember(ctx, targetAt(ctx, 0), keyName(ctx, 1), 2);
  // Reached only when the write succeeded, since putMember throws otherwise. A trap that returned
  // a false value would make the assignment a TypeError in strict code.
  duk_push_true(ctx);
  return 1;
}

duk_ret_t trapHas(duk_context* ctx) {
  Target t = targetAt(ctx, 0);
  BSTR name = keyName(ctx, 1);
  DISPID id;
  bool found = name && t.disp && SUCCEEDED(idOf(t, name, false, &id));
  SysFreeString(name);
  duk_push_boolean(ctx, found);
  return 1;
}

duk_ret_t trapDelete(duk_context* ctx) {
  Target t = targetAt(ctx, 0);
  BSTR name = keyName(ctx, 1);
  // Only IDispatchEx can remove members. The comparison is with S_OK and not SUCCEEDED, because
  // S_FALSE is a success code that says the member could not be deleted.
  bool deleted = name && t.dispEx && t.dispEx->DeleteMemberByName(name, fdexNameCaseSensitive) == S_OK;
  SysFreeString(name);
  duk_push_boolean(ctx, deleted);
  return 1;
}

// The names of an object's members, as a zero-separated list of UTF-16 names in malloc'd memory.
struct NameList {
  char16_t* data;
  size_t size;
};

// The caller frees data. An IDispatchEx object lists its own names; a plain IDispatch cannot, so
// it is treated as a collection and its indexes are listed from its length: a length of 3 gives
// "0", "1" and "2", each followed by a zero. An object without a length gives an empty list.
NameList memberNames(const Target& t) {
  std::u16string all;
  if (t.dispEx) {
    DISPID id = DISPID_STARTENUM;
    // The bound ends the loop even if an object keeps handing out ids. The id goes in as the last
    // one seen and comes back as the next.
    for (int guard = 0; guard < 100000 && t.dispEx->GetNextDispID(fdexEnumAll, id, &id) == S_OK; ++guard) {
      BSTR name = nullptr;
      if (SUCCEEDED(t.dispEx->GetMemberName(id, &name)) && name) all.append(name, SysStringLen(name)).push_back(0);
      SysFreeString(name);
    }
  } else if (t.disp) {
    Outcome o = emptyOutcome();
    BSTR length = SysAllocString(u"length");
    if (readMember(t, length, o) == Read::Value && SUCCEEDED(VariantChangeType(&o.value, &o.value, 0, VT_I4))) {
      for (LONG i = 0; i < o.value.lVal && i < 1000000; ++i) {
        std::string digits = std::to_string(i);
        all.append(digits.begin(), digits.end()).push_back(0);
      }
    }
    // Runs whether the read or the conversion failed or not; emptyOutcome makes that harmless.
    VariantClear(&o.value);
    SysFreeString(o.excep.bstrSource);
    SysFreeString(o.excep.bstrDescription);
    SysFreeString(o.excep.bstrHelpFile);
    SysFreeString(length);
  }
  // One extra element keeps the allocation from being of size zero for an empty list. If it fails,
  // the size becomes 0 and the caller's loop does not run.
  NameList list{static_cast<char16_t*>(malloc((all.size() + 1) * sizeof(char16_t))), all.size()};
  if (list.data) memcpy(list.data, all.data(), all.size() * sizeof(char16_t));
  else list.size = 0;
  return list;
}

duk_ret_t trapOwnKeys(duk_context* ctx) {
  NameList names = memberNames(targetAt(ctx, 0));
  duk_push_array(ctx);
  duk_uarridx_t n = 0;
  for (size_t at = 0; at < names.size;) {
    size_t len = 0;
    while (names.data[at + len]) ++len;
    pushName(ctx, names.data + at, len);
    // Enumeration keeps only the keys the target has as enumerable properties, so the target mirrors them.
    duk_dup(ctx, -1);
    duk_push_true(ctx);
    // Takes the name's copy and the true as key and value for the proxy's target at index 0. The
    // value is only a marker: a read through the proxy goes to the get trap and from there to the
    // COM object.
    duk_put_prop(ctx, 0);
    duk_put_prop_index(ctx, -2, n++);
    at += len + 1;
  }
  free(names.data);
  return 1;
}

// Script values handed to COM. Each keeps its value in the heap's table of values under its key.
class ScriptValue final : public com::WithoutTypeInfo<IDispatchEx> {
 public:
  // Starts with one reference, which belongs to the caller of wrapValue. Sharing the state keeps
  // it valid for as long as COM holds the wrapper, even past the end of the heap.
  ScriptValue(std::shared_ptr<BridgeState> state, unsigned key) : state_(std::move(state)), key_(key) {}

  unsigned key() const { return key_; }
  BridgeState* state() const { return state_.get(); }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // The bridge's private interface answers with the same IDispatchEx pointer as the others, and
    // pushDispatch relies on exactly that when it casts the result back to ScriptValue.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IDispatchEx || riid == IID_IScriptValueWrapper) {
      *ppv = static_cast<IDispatchEx*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --refs_;
    if (left == 0) {
      // The table entry goes first, while key_ and state_ still exist; after that the script value
      // may be collected.
      forget();
      delete this;
    }
    return left;
  }

  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    // Names after the first would be parameter names, which script functions do not offer through
    // here. They are marked unknown, and the whole call reports DISP_E_UNKNOWNNAME even when the
    // member itself was found and its id stored.
    for (UINT i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    HRESULT hr = GetDispID(names[0], 0, ids);
    return FAILED(hr) ? hr : count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep, UINT*) override {
    return InvokeEx(id, lcid, flags, params, result, excep, nullptr);
  }

  STDMETHODIMP GetDispID(BSTR name, DWORD flags, DISPID* id) override;
  STDMETHODIMP InvokeEx(DISPID id, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                        IServiceProvider*) override;
  STDMETHODIMP DeleteMemberByName(BSTR name, DWORD flags) override;
  STDMETHODIMP DeleteMemberByDispID(DISPID id) override;
  STDMETHODIMP GetMemberProperties(DISPID id, DWORD fetch, DWORD* properties) override;
  STDMETHODIMP GetMemberName(DISPID id, BSTR* name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    // Ids start at 1, since 0 is DISPID_VALUE; id 1 is names_[0].
    if (id <= 0 || size_t(id) > names_.size()) return DISP_E_MEMBERNOTFOUND;
    const std::u16string& n = names_[size_t(id) - 1];
    *name = SysAllocStringLen(n.data(), UINT(n.size()));
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP GetNextDispID(DWORD flags, DISPID id, DISPID* next) override;
  STDMETHODIMP GetNameSpaceParent(IUnknown** parent) override {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    return S_FALSE;
  }

  // Pushes the value (state must be open).
  void push(duk_context* ctx) const {
    // The stash and the table are removed from beneath the value, so the net effect is one value
    // pushed.
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kValues);
    duk_get_prop_index(ctx, -1, key_);
    duk_remove(ctx, -2);
    duk_remove(ctx, -2);
  }

 private:
  void forget() {
    // A null ctx means closeBridge has run; the table belongs to the heap, so there is nothing
    // left to remove.
    duk_context* ctx = state_->ctx;
    if (!ctx) return;
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kValues);
    duk_del_prop_index(ctx, -1, key_);
    duk_pop_2(ctx);
  }
  // Ids are positions in names_ plus one and entries are never removed, so an id stays valid for
  // the life of the wrapper, even after the member is deleted from the script object. The first
  // name added gets id 1, the next id 2.
  DISPID idOfName(const std::u16string& name, bool add) {
    for (size_t i = 0; i < names_.size(); ++i)
      if (names_[i] == name) return DISPID(i + 1);
    if (!add) return DISPID_UNKNOWN;
    names_.push_back(name);
    return DISPID(names_.size());
  }

  std::atomic<ULONG> refs_{1};
  std::shared_ptr<BridgeState> state_;
  unsigned key_;
  std::vector<std::u16string> names_;  // member names by id - 1; DISPID_VALUE is the value itself

  friend struct ValueCall;
};

// One call into a script value, run protected: every Duktape error is caught and handed back.
struct ValueCall {
  ScriptValue* self;
  const char16_t* name;  // null for the value itself
  size_t nameLength;
  // Chooses the branch in runValueCall and how runOnValue reads the outcome: for 0 and 4 the
  // boolean becomes S_OK or S_FALSE, for 5 the string becomes keys, and for the others toVariant
  // fills result.
  int op;  // 0 has, 1 get, 2 put, 3 call, 4 delete, 5 keys
  DISPPARAMS* params;
  VARIANT* result;
  HRESULT hr;
  char16_t* keys;  // op 5: zero-separated names in malloc'd memory
  size_t keysSize;
};

void pushParams(duk_context* ctx, DISPPARAMS* params, UINT skipNamed) {
  if (!params) return;
  // rgvarg holds the arguments last first, with named ones at the front. Counting down therefore
  // pushes them in script order and leaves the named ones out: with 3 arguments of which 1 is
  // named, rgvarg[2] and then rgvarg[1] are pushed.
  for (UINT i = params->cArgs; i > skipNamed; --i) pushVariant(ctx, params->rgvarg[i - 1]);
}

// Runs inside duk_safe_call, so a script error anywhere in here unwinds to runOnValue. One value
// is returned, or none when the member cannot be called.
duk_ret_t runValueCall(duk_context* ctx, void* udata) {
  auto* c = static_cast<ValueCall*>(udata);
  c->self->push(ctx);  // [value]
  if (c->op == 5) {
    duk_enum(ctx, -1, DUK_ENUM_OWN_PROPERTIES_ONLY);
    duk_push_string(ctx, "");  // accumulates "name\0name\0"
    while (duk_next(ctx, -2, 0)) {
      duk_push_lstring(ctx, "\0", 1);
      // Joins the text so far, the key and the zero into one string, which leaves the enumerator
      // just below it again for the next duk_next.
      duk_concat(ctx, 3);
    }
    return 1;
  }
  if (c->op == 1 && !c->name) {
    duk_to_string(ctx, -1);  // the value property of a script object is its text
  }
  if (c->name) pushName(ctx, c->name, c->nameLength);
  switch (c->op) {
    case 0:
      duk_push_boolean(ctx, duk_has_prop(ctx, -2));
      return 1;
    case 1:
      if (c->name) duk_get_prop(ctx, -2);
      break;
    case 2: {
      pushVariant(ctx, c->params->rgvarg[0]);  // the named DISPID_PROPERTYPUT value, or the only argument
      duk_put_prop(ctx, -3);
      duk_push_undefined(ctx);
      break;
    }
    case 3: {
      duk_idx_t fn;
      if (c->name) {
        duk_dup(ctx, -1);
        duk_get_prop(ctx, -3);  // [value key fn]
        duk_remove(ctx, -2);    // [value fn]
        duk_swap(ctx, -1, -2);  // [fn value]: the value is this
        fn = duk_get_top_index(ctx) - 1;
      } else {
        // Called as a plain function, with undefined as this; above, the value itself is passed as
        // this because a member is being called.
        duk_push_undefined(ctx);  // [fn undefined]
        fn = duk_get_top_index(ctx) - 1;
      }
      duk_idx_t before = duk_get_top(ctx);
      pushParams(ctx, c->params, c->params ? c->params->cNamedArgs : 0);
      // Reported as a code and not thrown, so that InvokeEx can tell "not a function" from an
      // error raised by the function and fall back to a read.
      if (!duk_is_callable(ctx, fn)) {
        c->hr = DISP_E_MEMBERNOTFOUND;
        return 0;
      }
      duk_call_method(ctx, duk_get_top(ctx) - before);
      break;
    }
    case 4:
      duk_push_boolean(ctx, duk_del_prop(ctx, -2));
      return 1;
  }
  // A caller that does not want the result passes null, and so does InvokeEx for a property put.
  if (c->result) {
    VariantInit(c->result);
    c->hr = toVariant(ctx, -1, c->result);
  }
  return 1;
}

// The single way from COM into the script. It resets the outputs in c, so the same structure can
// be run again with another op, as InvokeEx does. Script errors end here and become
// DISP_E_EXCEPTION with the details in excep, if one is given.
HRESULT runOnValue(ValueCall& c, EXCEPINFO* excep) {
  duk_context* ctx = c.self->state()->ctx;
  // The heap has been closed while COM still held the wrapper.
  if (!ctx) return E_UNEXPECTED;
  c.hr = S_OK;
  c.keys = nullptr;
  c.keysSize = 0;
  ExecutionBudget* budget = budgetOf(ctx);
  BudgetScope scope(budget);
  // Asks for exactly one result, so both on success and on error one value lies on the stack and a
  // single duk_pop restores it.
  if (duk_safe_call(ctx, runValueCall, &c, 0, 1) != DUK_EXEC_SUCCESS) {
    // An error that throwHresult raised for a failed COM call carries its HRESULT, so the original
    // code survives the trip through the script; other errors become E_FAIL.
    HRESULT code = errorNumber(ctx, -1, E_FAIL);
    std::u16string text = budget && budget->spent ? fromScriptText(kOutOfBudget) : fromScriptText(duk_safe_to_string(ctx, -1));
    duk_pop(ctx);
    if (excep) {
      // Whatever the structure held is overwritten without being freed. The two strings set next
      // belong to the caller.
      memset(excep, 0, sizeof *excep);
      excep->scode = code;
      excep->bstrDescription = SysAllocStringLen(text.data(), UINT(text.size()));
      excep->bstrSource = SysAllocString(u"JScript runtime error");
    }
    // Also as the thread's error information, for a member that only passes the HRESULT on.
    ICreateErrorInfo* create = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&create))) {
      create->SetDescription(text.data());
      create->SetSource(const_cast<LPOLESTR>(u"JScript runtime error"));
      IErrorInfo* info = nullptr;
      if (SUCCEEDED(create->QueryInterface(&info))) {
        SetErrorInfo(0, info);
        info->Release();
      }
      create->Release();
    }
    return DISP_E_EXCEPTION;
  }
  // S_FALSE is still a success code, so callers that need the member to exist must compare with
  // S_OK, as GetDispID does.
  if (c.op == 0 || c.op == 4) c.hr = duk_get_boolean(ctx, -1) ? S_OK : S_FALSE;
  if (c.op == 5) {
    duk_size_t n = 0;
    const char* s = duk_get_lstring(ctx, -1, &n);
    std::u16string all = fromScriptText(std::string_view(s ? s : "", s ? n : 0));
    c.keys = static_cast<char16_t*>(malloc((all.size() + 1) * sizeof(char16_t)));
    if (c.keys) {
      memcpy(c.keys, all.data(), all.size() * sizeof(char16_t));
      c.keysSize = all.size();
    }
  }
  duk_pop(ctx);
  return c.hr;
}

STDMETHODIMP ScriptValue::GetDispID(BSTR name, DWORD flags, DISPID* id) {
  if (!id) return E_POINTER;
  *id = DISPID_UNKNOWN;
  if (!name) return E_INVALIDARG;
  std::u16string n(name, com::olestrLen(name));  // also reached from GetIDsOfNames, whose names are no BSTRs
  DISPID known = idOfName(n, false);
  if (known != DISPID_UNKNOWN) {
    *id = known;
    return S_OK;
  }
  // A name not seen before is looked up in the script value with op 0, which also finds inherited
  // members.
  ValueCall c{this, n.data(), n.size(), 0, nullptr, nullptr, S_OK, nullptr, 0};
  HRESULT hr = runOnValue(c, nullptr);
  // With fdexNameEnsure the name receives an id even though the member does not exist yet; the
  // property itself is created by the later put. Without it, an absent member and a failing check
  // both give DISP_E_UNKNOWNNAME, and only a closed heap is reported as such.
  if (hr != S_OK && !(flags & fdexNameEnsure)) return hr == E_UNEXPECTED ? hr : DISP_E_UNKNOWNNAME;
  *id = idOfName(n, true);
  return S_OK;
}

STDMETHODIMP ScriptValue::InvokeEx(DISPID id, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* excep, IServiceProvider*) {
  if (!state_->ctx) return E_UNEXPECTED;
  if (id != DISPID_VALUE && (id <= 0 || size_t(id) > names_.size())) return DISP_E_MEMBERNOTFOUND;
  const std::u16string* name = id == DISPID_VALUE ? nullptr : &names_[size_t(id) - 1];
  ValueCall c{this, name ? name->data() : nullptr, name ? name->size() : 0, 1, params, result, S_OK, nullptr, 0};
  // Treats a caller that names no kind of access as making a call.
  if (flags == 0) flags = DISPATCH_METHOD;
  // The order of these tests decides for combined flags: a put wins over a call, and a call over a
  // get. METHOD together with PROPERTYGET, which callMember also sends, is thus tried as a call
  // first.
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    if (!name) return DISP_E_MEMBERNOTFOUND;
    if (!params || params->cArgs == 0) return DISP_E_PARAMNOTOPTIONAL;
    c.op = 2;
    c.result = nullptr;
  } else if (flags & DISPATCH_METHOD) {
    c.op = 3;
  } else if (flags & DISPATCH_PROPERTYGET) {
    if (params && params->cArgs) return DISP_E_BADPARAMCOUNT;
    c.op = 1;
  } else {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT hr = runOnValue(c, excep);
  // The read is a second, separate run on the value. It is allowed only if the caller also asked
  // for a get; a pure method call on something that is not a function keeps DISP_E_MEMBERNOTFOUND.
  if (hr == DISP_E_MEMBERNOTFOUND && c.op == 3 && (flags & DISPATCH_PROPERTYGET)) {
    c.op = 1;  // a call of something that is not a function reads it, as a property get
    hr = runOnValue(c, excep);
  }
  return hr;
}

STDMETHODIMP ScriptValue::DeleteMemberByName(BSTR name, DWORD) {
  if (!name) return E_INVALIDARG;
  std::u16string n(name, com::olestrLen(name));
  ValueCall c{this, n.data(), n.size(), 4, nullptr, nullptr, S_OK, nullptr, 0};
  // S_OK or S_FALSE according to what the script's delete returned. The name keeps its id in
  // names_.
  return runOnValue(c, nullptr);
}

STDMETHODIMP ScriptValue::DeleteMemberByDispID(DISPID id) {
  if (id <= 0 || size_t(id) > names_.size()) return DISP_E_MEMBERNOTFOUND;
  const std::u16string& n = names_[size_t(id) - 1];
  ValueCall c{this, n.data(), n.size(), 4, nullptr, nullptr, S_OK, nullptr, 0};
  return runOnValue(c, nullptr);
}

STDMETHODIMP ScriptValue::GetMemberProperties(DISPID id, DWORD fetch, DWORD* properties) {
  if (!properties) return E_POINTER;
  *properties = 0;
  // Checks only that the id was handed out, not that the member still exists. The answer is the
  // same for each id, because a script property may hold a function one moment and a plain value
  // the next.
  if (id != DISPID_VALUE && (id <= 0 || size_t(id) > names_.size())) return DISP_E_MEMBERNOTFOUND;
  *properties = (fdexPropCanGet | fdexPropCanPut | fdexPropCannotPutRef | fdexPropCanCall | fdexPropDynamicType) & fetch;
  return S_OK;
}

STDMETHODIMP ScriptValue::GetNextDispID(DWORD, DISPID id, DISPID* next) {
  if (!next) return E_POINTER;
  *next = DISPID_UNKNOWN;
  // Lists the keys anew at each step, so the enumeration follows changes made in between. With
  // keys a and b, DISPID_STARTENUM gives a, the id of a gives b, and the id of b gives S_FALSE.
  ValueCall c{this, nullptr, 0, 5, nullptr, nullptr, S_OK, nullptr, 0};
  HRESULT hr = runOnValue(c, nullptr);
  if (FAILED(hr)) return hr;
  std::vector<std::u16string> keys;
  for (size_t at = 0; at < c.keysSize;) {
    size_t len = 0;
    while (at + len < c.keysSize && c.keys[at + len]) ++len;
    keys.emplace_back(c.keys + at, len);
    at += len + 1;
  }
  free(c.keys);
  size_t from = 0;
  if (id != DISPID_STARTENUM) {
    if (id <= 0 || size_t(id) > names_.size()) return DISP_E_MEMBERNOTFOUND;
    while (from < keys.size() && keys[from] != names_[size_t(id) - 1]) ++from;
    // The member the caller stood on is gone, so its place in the order is lost and the
    // enumeration ends.
    if (from == keys.size()) return S_FALSE;
    ++from;
  }
  if (from >= keys.size()) return S_FALSE;
  *next = idOfName(keys[from], true);
  return S_OK;
}

}  // namespace

// Encodes each UTF-16 unit by itself, so a surrogate pair becomes two three-byte sequences instead
// of one of four bytes. Duktape keeps non-BMP characters this way, which gives such a string
// length 2 in script. U+1F600 is D83D DE00 and becomes ED A0 BD ED B8 80; fromScriptText turns
// this back into the same two units.
std::string toScriptText(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (char16_t c : text) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Accepts the heap's form, with surrogates encoded singly, and ordinary four-byte UTF-8 as well.
// It does not fail: each byte that starts no complete sequence becomes U+FFFD.
std::u16string fromScriptText(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    // The number of bytes that follow the first one; -1 marks a byte that cannot start a sequence.
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // Catches a bad first byte and a sequence cut off by the end of the text. For a two-byte
    // sequence starting at the last byte of a two-byte text, i is 1 and extra is 1, and 1 + 1 >= 2
    // holds. The added 1 keeps a plain ASCII last byte out of this branch.
    if (extra < 0 || i + size_t(extra) >= text.size() + (extra == 0 ? 1 : 0)) {
      if (extra != 0) {
        out.push_back(u'\uFFFD');
        ++i;
        continue;
      }
    }
    uint32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char cb = static_cast<unsigned char>(text[i + size_t(k)]);
      if ((cb & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cb & 0x3F);
    }
    if (!ok) {
      out.push_back(u'\uFFFD');
      // Moves on by one byte and not by the whole sequence, so a valid character that follows a
      // broken start is still read.
      ++i;
      continue;
    }
    i += size_t(extra) + 1;
    if (cp >= 0x10000) {
      // Splits the code point into a pair: 1F600 less 10000 is F600, whose upper bits give D83D
      // and whose lower ten bits give DE00.
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 | (cp >> 10)));
      out.push_back(char16_t(0xDC00 | (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

std::shared_ptr<BridgeState> installBridge(duk_context* ctx) {
  auto state = std::make_shared<BridgeState>();
  state->ctx = ctx;
  duk_push_global_stash(ctx);
  // The stash owns a shared_ptr of its own in heap memory, because Duktape can store only a raw
  // pointer. wrapValue copies from it, and closeBridge has to delete it.
  duk_push_pointer(ctx, new std::shared_ptr<BridgeState>(state));
  duk_put_prop_string(ctx, -2, kBridge);
  duk_push_object(ctx);
  duk_put_prop_string(ctx, -2, kValues);
  duk_push_object(ctx);
  duk_put_prop_string(ctx, -2, kIdentities);
  duk_push_object(ctx);
  const duk_function_list_entry traps[] = {{"get", trapGet, 3},         {"set", trapSet, 4},
                                           {"has", trapHas, 2},         {"deleteProperty", trapDelete, 2},
                                           {"ownKeys", trapOwnKeys, 1}, {"apply", trapApply, 3},
                                           {nullptr, nullptr, 0}};
  duk_put_function_list(ctx, -1, traps);
  duk_put_prop_string(ctx, -2, kHandler);
  duk_pop(ctx);
  return state;
}

// Must run while the heap still exists. The caller needs its own shared_ptr to the state, since
// the stash's is deleted here and the state is written to afterwards. A second call finds ctx null
// and does nothing.
void closeBridge(BridgeState& state) {
  duk_context* ctx = state.ctx;
  if (!ctx) return;
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, kBridge);
  delete static_cast<std::shared_ptr<BridgeState>*>(duk_get_pointer(ctx, -1));
  duk_pop(ctx);
  duk_push_pointer(ctx, nullptr);
  duk_put_prop_string(ctx, -2, kBridge);
  duk_pop(ctx);
  // Tells the ScriptValue wrappers that outlive the heap not to touch it: runOnValue then returns
  // E_UNEXPECTED and forget does nothing.
  state.ctx = nullptr;
}

// Pushes exactly one value and leaves the caller's reference on object alone. A wrapper of this
// heap is unwrapped to its script value, an object seen before gives the proxy made then, and
// anything else gets a new proxy that is remembered.
void pushDispatch(duk_context* ctx, IDispatch* object) {
  if (!object) {
    duk_push_null(ctx);
    return;
  }
  IUnknown* own = nullptr;
  if (SUCCEEDED(object->QueryInterface(IID_IScriptValueWrapper, reinterpret_cast<void**>(&own))) && own) {
    auto* value = static_cast<ScriptValue*>(static_cast<IDispatchEx*>(own));
    // A wrapper made by another heap holds a value that cannot be pushed here, so it is treated
    // like any other COM object.
    bool ours = value->state() == bridgeOf(ctx);
    if (ours) value->push(ctx);
    own->Release();
    if (ours) return;
  }
  IUnknown* unknown = nullptr;
  // By the rules of COM, asking for IUnknown gives the same pointer whichever interface one starts
  // from, so it serves as the object's identity.
  if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)))) unknown = nullptr;
  if (unknown) unknown->Release();  // the script object holds its own references
  // Two hex digits per byte, plus room for a 0x prefix and the final zero: 20 characters with
  // 8-byte pointers, of which at most 19 are used in that form.
  char key[2 * sizeof(void*) + 4];
  std::snprintf(key, sizeof key, "%p", static_cast<void*>(unknown));
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, kIdentities);
  duk_get_prop_string(ctx, -1, key);
  // The stored proxy keeps its object referenced, so the address in the key cannot be reused by a
  // different object while the entry exists.
  if (unknown && duk_is_object(ctx, -1)) {
    duk_remove(ctx, -2);
    duk_remove(ctx, -2);
    return;
  }
  duk_pop_3(ctx);
  Target t{object, nullptr};
  if (FAILED(object->QueryInterface(IID_IDispatchEx, reinterpret_cast<void**>(&t.dispEx)))) t.dispEx = nullptr;
  // The target holds the references; a plain IDispatch with an item member (a collection) can be called.
  LPOLESTR item[1] = {const_cast<LPOLESTR>(u"item")};
  DISPID itemId = DISPID_UNKNOWN;
  // A proxy can be called only if its target is a function. methodCall just provides such a
  // target; a call on the proxy goes to trapApply instead.
  if (!t.dispEx && SUCCEEDED(object->GetIDsOfNames(IID_NULL, item, 1, kLcid, &itemId)))
    duk_push_c_function(ctx, methodCall, DUK_VARARGS);
  else duk_push_object(ctx);
  holdTarget(ctx, -1, t);
  if (t.dispEx) t.dispEx->Release();  // holdTarget took its own
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, kHandler);
  duk_remove(ctx, -2);
  // Consumes the target and the handler from the stack and leaves the proxy in their place.
  duk_push_proxy(ctx, 0);
  // The proxy carries the pointers too (without references), so that the bridge knows it when it comes back.
  duk_push_pointer(ctx, t.disp);
  duk_put_prop_string(ctx, -2, kDisp);
  duk_push_pointer(ctx, t.dispEx);
  duk_put_prop_string(ctx, -2, kDispEx);
  // Without an identity there is no key to store it under, so the next read of the same object
  // makes a new proxy.
  if (!unknown) return;
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, kIdentities);
  duk_dup(ctx, -3);
  duk_put_prop_string(ctx, -2, key);
  duk_pop_2(ctx);
}

// Pushes one value for any input and leaves the input's ownership with the caller.
void pushVariant(duk_context* ctx, const VARIANT& in) {
  VARIANT v;
  VariantInit(&v);
  if (in.vt & VT_BYREF) {
    // Makes a copy with the reference resolved. Unlike the view below, it is owned, so it is
    // cleared at the end.
    if (FAILED(VariantCopyInd(&v, &in))) {
      duk_push_undefined(ctx);
      return;
    }
  } else {
    v = in;  // a view: only scalars are read from it below, objects and texts are copied
  }
  const VARIANT& s = v;
  bool owned = (in.vt & VT_BYREF) != 0;
  switch (s.vt) {
    case VT_EMPTY: duk_push_undefined(ctx); break;
    case VT_NULL: duk_push_null(ctx); break;
    case VT_I1: duk_push_int(ctx, s.cVal); break;
    case VT_UI1: duk_push_uint(ctx, s.bVal); break;
    case VT_I2: duk_push_int(ctx, s.iVal); break;
    case VT_UI2: duk_push_uint(ctx, s.uiVal); break;
    case VT_I4: duk_push_int(ctx, s.lVal); break;
    case VT_INT: duk_push_int(ctx, s.intVal); break;
    case VT_UI4: duk_push_uint(ctx, s.ulVal); break;
    case VT_UINT: duk_push_uint(ctx, s.uintVal); break;
    // Script numbers are doubles, so 64-bit integers beyond 2^53 may lose their lowest digits.
    case VT_I8: duk_push_number(ctx, double(s.llVal)); break;
    case VT_UI8: duk_push_number(ctx, double(s.ullVal)); break;
    case VT_R4: duk_push_number(ctx, s.fltVal); break;
    case VT_R8: duk_push_number(ctx, s.dblVal); break;
    case VT_BOOL: duk_push_boolean(ctx, s.boolVal != VARIANT_FALSE); break;
    // DISP_E_PARAMNOTFOUND is how automation passes an omitted optional argument, so the script
    // sees undefined; any other error code arrives as its number.
    case VT_ERROR: s.scode == DISP_E_PARAMNOTFOUND ? duk_push_undefined(ctx) : duk_push_int(ctx, s.scode); break;
    case VT_BSTR: {
      std::string text = s.bstrVal ? toScriptText(std::u16string_view(s.bstrVal, SysStringLen(s.bstrVal))) : std::string();
      duk_push_lstring(ctx, text.data(), text.size());
      break;
    }
    case VT_DISPATCH: pushDispatch(ctx, s.pdispVal); break;
    case VT_UNKNOWN: {
      IDispatch* d = nullptr;
      if (s.punkVal && SUCCEEDED(s.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d)))) {
        pushDispatch(ctx, d);
        d->Release();
      } else {
        duk_push_null(ctx);
      }
      break;
    }
    default: {
      VARIANT r;
      VariantInit(&r);
      // Types without a case of their own, such as VT_CY and VT_DATE, go through automation's
      // conversion to a double; those that have none, such as arrays, become undefined.
      if (SUCCEEDED(VariantChangeType(&r, &s, 0, VT_R8))) duk_push_number(ctx, r.dblVal);
      else duk_push_undefined(ctx);
      break;
    }
  }
  if (owned) VariantClear(&v);
}

// On success the caller owns out and must clear it; on failure out remains VT_EMPTY.
HRESULT toVariant(duk_context* ctx, int idx, VARIANT* out) {
  if (!out) return E_POINTER;
  VariantInit(out);
  switch (duk_get_type(ctx, idx)) {
    case DUK_TYPE_NONE:
    case DUK_TYPE_UNDEFINED:
      return S_OK;
    case DUK_TYPE_NULL:
      out->vt = VT_NULL;
      return S_OK;
    case DUK_TYPE_BOOLEAN:
      out->vt = VT_BOOL;
      out->boolVal = duk_get_boolean(ctx, idx) ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    case DUK_TYPE_NUMBER: {
      double d = duk_get_number(ctx, idx);
      // Whole numbers in the range of a LONG are sent as VT_I4, the usual type for indexes and
      // counts. 2147483648 is one too large and goes as VT_R8, as do fractions, NaN and negative
      // zero, whose sign an integer would lose.
      if (std::isfinite(d) && d == std::trunc(d) && d >= -2147483648.0 && d <= 2147483647.0 && !(d == 0 && std::signbit(d))) {
        out->vt = VT_I4;
        out->lVal = LONG(d);
      } else {
        out->vt = VT_R8;
        out->dblVal = d;
      }
      return S_OK;
    }
    case DUK_TYPE_STRING: {
      duk_size_t n = 0;
      const char* s = duk_get_lstring(ctx, idx, &n);
      std::u16string text = fromScriptText(std::string_view(s, n));
      out->bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
      if (!out->bstrVal) return E_OUTOFMEMORY;
      // The type is set only after the allocation succeeded, so a failure leaves an empty VARIANT
      // and not a VT_BSTR without its text.
      out->vt = VT_BSTR;
      return S_OK;
    }
    case DUK_TYPE_OBJECT: {
      Target t = targetAt(ctx, idx);
      // A COM object that the script got earlier is passed back as itself, with a new reference,
      // and not wrapped a second time.
      if (t.disp) {
        t.disp->AddRef();
        out->vt = VT_DISPATCH;
        out->pdispVal = t.disp;
        return S_OK;
      }
      IDispatchEx* wrapped = nullptr;
      HRESULT hr = wrapValue(ctx, idx, &wrapped);
      if (FAILED(hr)) return hr;
      out->vt = VT_DISPATCH;
      out->pdispVal = wrapped;
      return S_OK;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

// Each call makes a new wrapper with a key of its own, so one script object handed out twice is
// two COM objects. Both lead back to the same script value in pushDispatch.
HRESULT wrapValue(duk_context* ctx, int idx, IDispatchEx** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  duk_idx_t value = duk_normalize_index(ctx, idx);
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, kBridge);
  auto* state = static_cast<std::shared_ptr<BridgeState>*>(duk_get_pointer(ctx, -1));
  duk_pop(ctx);
  if (!state) {
    duk_pop(ctx);
    return E_UNEXPECTED;
  }
  unsigned key = (*state)->nextKey++;
  duk_get_prop_string(ctx, -1, kValues);
  duk_dup(ctx, value);
  // The value is in the table before the wrapper exists, so the wrapper's push finds it from the
  // start.
  duk_put_prop_index(ctx, -2, key);
  duk_pop_2(ctx);
  *out = new ScriptValue(*state, key);
  return S_OK;
}

namespace {

const char* describeHresult(HRESULT hr) {
  switch (hr) {
    case E_FAIL: return "Unspecified error";
    case E_INVALIDARG: return "Invalid argument";
    case E_NOTIMPL: return "Not implemented";
    case E_POINTER: return "Invalid pointer";
    case E_OUTOFMEMORY: return "Out of memory";
    case E_UNEXPECTED: return "Unexpected failure";
    case E_NOINTERFACE: return "No such interface supported";
    case E_ACCESSDENIED: return "Access is denied";
    case DISP_E_MEMBERNOTFOUND: return "Member not found";
    case DISP_E_UNKNOWNNAME: return "Object doesn't support this property or method";
    case DISP_E_TYPEMISMATCH: return "Type mismatch";
    case DISP_E_BADPARAMCOUNT: return "Wrong number of arguments";
    case DISP_E_PARAMNOTOPTIONAL: return "Argument not optional";
    case DISP_E_PARAMNOTFOUND: return "Parameter not found";
    case DISP_E_OVERFLOW: return "Overflow";
    case DISP_E_BADINDEX: return "Invalid index";
    default: return nullptr;
  }
}

// Writes the description of a failure into buf (UTF-8 of the heap) and frees the EXCEPINFO's strings.
HRESULT describeFailure(HRESULT hr, EXCEPINFO* e, char* buf, size_t size) {
  HRESULT number = hr;
  buf[0] = 0;
  if (e) {
    // Prefers the callee's own code; a 16-bit wCode is placed in the script error range instead. A
    // wCode of 438 (hex 1B6) becomes 0x800A01B6.
    if (hr == DISP_E_EXCEPTION) number = e->scode ? e->scode : e->wCode ? HRESULT(0x800A0000u | e->wCode) : hr;
    if (e->bstrDescription && SysStringLen(e->bstrDescription)) {
      std::string text = toScriptText(std::u16string_view(e->bstrDescription, SysStringLen(e->bstrDescription)));
      snprintf(buf, size, "%s", text.c_str());
    }
    SysFreeString(e->bstrSource);
    SysFreeString(e->bstrDescription);
    SysFreeString(e->bstrHelpFile);
    memset(e, 0, sizeof *e);
  }
  // No description came with the failure, so the code supplies one; buf is therefore not empty on
  // return.
  if (!buf[0]) {
    const char* known = describeHresult(number);
    if (known) snprintf(buf, size, "%s", known);
    else snprintf(buf, size, "Automation error 0x%08X", unsigned(number));
  }
  return number;
}

// The object and member name an accessor function was made for.
Target accessorTarget(duk_context* ctx, BSTR* name) {
  // Works as methodCall does: the data lies on the running function, not on this. The name is a
  // new BSTR, which getMember or putMember frees.
  duk_push_current_function(ctx);
  Target t = targetAt(ctx, -1);
  duk_get_prop_string(ctx, -1, kName);
  *name = keyName(ctx, -1);
  duk_pop_2(ctx);
  return t;
}

duk_ret_t accessorGet(duk_context* ctx) {
  BSTR name;
  Target t = accessorTarget(ctx, &name);
  return getMember(ctx, t, name);
}

duk_ret_t accessorSet(duk_context* ctx) {
  BSTR name;
  Target t = accessorTarget(ctx, &name);
  return putMember(ctx, t, name, 0);
}

}  // namespace

// Does not return: duk_throw jumps out. The int result only lets a Duktape function write "return
// throwHresult(...)". The text is kept in a plain array because a destructor would be skipped by
// that jump.
int throwHresult(duk_context* ctx, HRESULT hr, EXCEPINFO* excepInfo) {
  char buf[600];
  HRESULT number = describeFailure(hr, excepInfo, buf, sizeof buf);
  duk_push_error_object_raw(ctx, DUK_ERR_ERROR, nullptr, 0, "%s", buf);  // no C file and line for the script to see
  // errorNumber reads this property when the error leaves the script again, so the HRESULT is kept
  // across the boundary.
  duk_push_int(ctx, number);
  duk_put_prop_string(ctx, -2, "number");
  duk_push_string(ctx, buf);
  duk_put_prop_string(ctx, -2, "description");
  return duk_throw(ctx);
}

// Makes name on the object at idx a live view of the same member of object, which must not be
// null: reads and writes are passed on at the time they happen. The property is configurable and
// hidden from enumeration.
void defineMemberAccessor(duk_context* ctx, int idx, std::u16string_view name, IDispatch* object) {
  idx = duk_normalize_index(ctx, idx);
  Target t{object, nullptr};
  if (FAILED(object->QueryInterface(IID_IDispatchEx, reinterpret_cast<void**>(&t.dispEx)))) t.dispEx = nullptr;
  std::string key = toScriptText(name);
  duk_push_lstring(ctx, key.data(), key.size());
  // Leaves key, getter and setter on the stack in the order duk_def_prop expects. Each function
  // holds references of its own and a copy of the name.
  for (auto fn : {accessorGet, accessorSet}) {
    duk_push_c_function(ctx, fn, fn == accessorGet ? 0 : 1);
    holdTarget(ctx, -1, t);
    duk_push_lstring(ctx, key.data(), key.size());
    duk_put_prop_string(ctx, -2, kName);
  }
  if (t.dispEx) t.dispEx->Release();
  duk_def_prop(ctx, idx, DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_SET_CONFIGURABLE |
                             DUK_DEFPROP_CLEAR_ENUMERABLE);
}

// The counterpart of throwHresult: gives back the HRESULT stored on an error, or code when there
// is none.
HRESULT errorNumber(duk_context* ctx, int idx, HRESULT code) {
  if (!duk_is_error(ctx, idx)) return code;  // other objects could run code when read
  duk_get_prop_string(ctx, idx, "number");  // an own data property of errors thrown for HRESULTs
  HRESULT hr = duk_is_number(ctx, -1) ? HRESULT(int32_t(duk_get_int(ctx, -1))) : code;
  duk_pop(ctx);
  return hr;
}

}  // namespace tomelo::script

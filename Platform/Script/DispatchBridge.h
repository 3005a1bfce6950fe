// The bridge between script values and automation: COM objects seen by scripts as objects whose members are
// their dispatch members, script values handed to COM as IDispatchEx objects, VARIANTs to values and back.
//
// Rules a script sees (as the classic engine gives them):
// - o.name reads the property (DISPATCH_PROPERTYGET); a member that cannot be read without arguments is a
//   method, and o.name(...) calls it with DISPATCH_METHOD|DISPATCH_PROPERTYGET. o[2] and o["2"] look up the
//   name "2"; a missing member reads as undefined.
// - o.name = v writes it (DISPATCH_PROPERTYPUT); on an IDispatchEx object a new name is asked for with
//   fdexNameEnsure.
// - A failing HRESULT is thrown as an Error whose number is the HRESULT (a signed 32-bit number) and whose
//   description and message tell it; a success code (S_FALSE included) gives the result, null included.
// - for...in walks an IDispatchEx object's members, or the indexes 0..length-1 of an object with a length.
// - One COM object (one IUnknown) is one script object, so == compares identities; the script object keeps
//   its COM object until the heap closes. A plain IDispatch with an item member can be called: c(x) is DISPID_VALUE
//   with the arguments (such objects are of type "function").
// - VT_EMPTY reads as undefined, VT_NULL as null, numbers as numbers, VT_BOOL as a boolean, BSTR as a string
//   (a null BSTR as ""), objects as objects. Back: an integral number in the 32-bit range is VT_I4, any
//   other number VT_R8, a string a BSTR, undefined VT_EMPTY, null VT_NULL, a script object or function an
//   IDispatchEx whose DISPID_VALUE call runs it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Platform/Com/DispatchEx.h"

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace tomelo::script {

// What the bridge keeps of one script heap. Objects handed out to COM outlive the heap safely: once the
// heap is closed (ctx null) they answer E_UNEXPECTED.
struct BridgeState {
  duk_context* ctx = nullptr;
  unsigned nextKey = 1;
};

// Installs the bridge on a new heap (its proxy handler and the table of values handed out).
std::shared_ptr<BridgeState> installBridge(duk_context* ctx);
// Cuts the values handed out from the heap, before the heap is destroyed.
void closeBridge(BridgeState& state);

// Script texts are UTF-16 units, each kept as its own three-byte sequence so that script lengths and
// indexes count UTF-16 units; four-byte sequences read back as surrogate pairs.
std::string toScriptText(std::u16string_view text);
std::u16string fromScriptText(std::string_view text);

// Pushes the script value of a VARIANT.
void pushVariant(duk_context* ctx, const VARIANT& value);
// Pushes the script object of a COM object (null gives null).
void pushDispatch(duk_context* ctx, IDispatch* object);
// The VARIANT of the value at idx (caller clears it).
HRESULT toVariant(duk_context* ctx, int idx, VARIANT* out);
// The value at idx as an IDispatchEx of the bridge (one reference for the caller).
HRESULT wrapValue(duk_context* ctx, int idx, IDispatchEx** out);

// Throws a script Error for a failing HRESULT; EXCEPINFO (may be null) gives its description and code and
// has its strings freed. Never returns.
int throwHresult(duk_context* ctx, HRESULT hr, EXCEPINFO* excepInfo);

// Defines name on the object at idx as an accessor that reads and writes the member of that name of object
// (the global members of a named item).
void defineMemberAccessor(duk_context* ctx, int idx, std::u16string_view name, IDispatch* object);

// The HRESULT a failing script error carries: its number when it has one, else code.
HRESULT errorNumber(duk_context* ctx, int idx, HRESULT code);

}  // namespace tomelo::script

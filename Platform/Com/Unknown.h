// IUnknown, the method-declaration macros and the GUID constants and interface-identifier trait every interface uses.
#pragma once

#include <type_traits>

#include "Platform/Win32/WinTypes.h"

#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define PURE = 0
// Entry points are exported even from a module built with hidden symbols.
#define STDAPI extern "C" __attribute__((visibility("default"))) HRESULT STDAPICALLTYPE
#define STDAPI_(type) extern "C" __attribute__((visibility("default"))) type STDAPICALLTYPE
#define EXTERN_C extern "C"

namespace tomelo::com {

constexpr int hexDigit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

constexpr uint64_t hexField(const char* s, int digits) {
  uint64_t v = 0;
  for (int i = 0; i < digits; ++i) {
    int d = hexDigit(s[i]);
    if (d < 0) throw "not a hexadecimal digit";  // a compile-time error inside a constant expression
    v = v * 16 + uint64_t(d);
  }
  return v;
}

// A GUID from its text "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (no braces); usable in constant expressions,
// where a malformed text stops the build.
constexpr GUID makeGuid(const char* s) {
  for (int i = 0; i < 36; ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if ((s[i] == '-') != dash || s[i] == 0) throw "malformed GUID text";
  }
  if (s[36] != 0) throw "malformed GUID text";
  GUID g{uint32_t(hexField(s, 8)), uint16_t(hexField(s + 9, 4)), uint16_t(hexField(s + 14, 4)), {}};
  g.Data4[0] = uint8_t(hexField(s + 19, 2));
  g.Data4[1] = uint8_t(hexField(s + 21, 2));
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = uint8_t(hexField(s + 24 + 2 * i, 2));
  return g;
}

}  // namespace tomelo::com

// A GUID constant with one definition shared by every module of the process.
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}
// The same from the GUID's text, e.g. TOMELO_GUID(CLSID_Foo, "7E00A400-CA0B-11D1-829E-0060979B3BF2").
#define TOMELO_GUID(name, text) inline constexpr GUID name = ::tomelo::com::makeGuid(text)

// Declares interface Itf and its identifier IID_Itf, and ties them together for __uuidof(Itf). Usable in
// any namespace; the identifier is found through the interface's own namespace, and an interface without
// one of its own never silently answers that of its base.
#define TOMELO_INTERFACE_IID(Itf, text) \
  struct Itf;                           \
  TOMELO_GUID(IID_##Itf, text);         \
  constexpr const IID& tomeloInterfaceIid(::std::type_identity<Itf>) { return IID_##Itf; }

// The identifier of an interface type (a type name, not an expression).
#define __uuidof(Itf) (tomeloInterfaceIid(::std::type_identity<Itf>{}))

TOMELO_GUID(GUID_NULL, "00000000-0000-0000-0000-000000000000");
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL

TOMELO_INTERFACE_IID(IUnknown, "00000000-0000-0000-C000-000000000046");
struct IUnknown {
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) PURE;
  STDMETHOD_(ULONG, AddRef)() PURE;
  STDMETHOD_(ULONG, Release)() PURE;

  // Asks for the interface of the pointer's type.
  template <class Q>
  HRESULT QueryInterface(Q** pp) {
    return QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
  }

 protected:
  ~IUnknown() = default;  // objects die through Release, never through delete of an interface
};
typedef IUnknown* LPUNKNOWN;

// Puts an interface pointer into the out parameter of a QueryInterface, with its reference.
#define IID_PPV_ARGS(pp) __uuidof(std::remove_pointer_t<std::remove_reference_t<decltype(*(pp))>>), reinterpret_cast<void**>(pp)

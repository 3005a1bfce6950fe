// An element of any kind the serializer reads, whose properties come from a table: the forms the browser
// core never gives (numbers, failing calls, missing style sheets).
#pragma once

#include <map>
#include <string>

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"
#include "Platform/Html/HtmlFacets.h"

namespace tldom::test {

namespace facets = tomelo::html::facets;

// A property of a stub: the value it gives, and whether the call answers E_FAIL while still giving it.
struct StubValue {
  // The variant's type matters as much as its value: the typed getters below give their empty
  // value when it is not the type they expect.
  CComVariant value;
  bool fails = false;
};

inline StubValue text(const char* value, bool fails = false) { return {CComVariant(tomelo::com::toUtf16(value).c_str()), fails}; }
inline StubValue i4(int value) { return {CComVariant(value)}; }
// Sets the type by hand to get VT_UINT. Only getAttrV passes such a value on; getAttrL accepts
// VT_I4 alone and gives 0.
inline StubValue uint(unsigned value) {
  StubValue v;
  v.value.vt = VT_UINT;
  v.value.uintVal = value;
  return v;
}
// VARIANT_TRUE is -1, not 1, so the C++ bool is translated instead of being stored as it is.
inline StubValue flag(bool on) {
  StubValue v;
  v.value.vt = VT_BOOL;
  v.value.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}
// The value stays VT_EMPTY, so getAttrV gives an empty variant with E_FAIL, whereas an absent
// property gives VT_NULL with S_OK.
inline StubValue failing() { return {CComVariant(), true}; }

// An element of any kind the serializer reads, whose properties come from a table by attribute name.
class StubElement final : public facets::HtmlElement<StubElement>,
                          public facets::HtmlTitleElement<StubElement>,
                          public facets::HtmlScriptElement<StubElement>,
                          public facets::HtmlStyleElement<StubElement>,
                          public facets::HtmlBaseElement<StubElement>,
                          public facets::HtmlLinkElement<StubElement>,
                          public facets::HtmlMetaElement<StubElement>,
                          public facets::HtmlBGsound<StubElement>,
                          public facets::HtmlBaseFontElement<StubElement>,
                          public facets::HtmlFrameSetElement<StubElement>,
                          public facets::HtmlFrameBase<StubElement>,
                          public facets::HtmlFrameElement<StubElement>,
                          public facets::HtmlIFrameElement<StubElement> {
 public:
  // The tag is compared exactly, so it has to be given in capitals for the element to offer its
  // special interface.
  StubElement(std::string tag, std::map<std::string, StubValue> values) : tag_(std::move(tag)), values_(std::move(values)) {}

  // The tag decides which interfaces are offered: a "TITLE" stub answers for IHTMLTitleElement and
  // refuses IHTMLMetaElement, though the class implements both. FRAME and IFRAME each have two,
  // the shared frame base and their own.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    auto is = [&](const char* tag) { return tag_ == tag; };
// Each use begins with "else", so the uses must directly follow the first if, with no statement
// between them. The cast picks the right base, as each interface has its own address within the
// object.
#define STUB_KIND(Itf, cond) \
  else if (riid == IID_##Itf && (cond)) *ppv = static_cast<Itf*>(this);
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHTMLElement) *ppv = static_cast<IHTMLElement*>(this);
    STUB_KIND(IHTMLTitleElement, is("TITLE"))
    STUB_KIND(IHTMLScriptElement, is("SCRIPT"))
    STUB_KIND(IHTMLStyleElement, is("STYLE"))
    STUB_KIND(IHTMLBaseElement, is("BASE"))
    STUB_KIND(IHTMLLinkElement, is("LINK"))
    STUB_KIND(IHTMLMetaElement, is("META"))
    STUB_KIND(IHTMLBGsound, is("BGSOUND"))
    STUB_KIND(IHTMLBaseFontElement, is("BASEFONT"))
    STUB_KIND(IHTMLFrameSetElement, is("FRAMESET"))
    STUB_KIND(IHTMLFrameBase, is("FRAME") || is("IFRAME"))
    STUB_KIND(IHTMLFrameElement, is("FRAME"))
    STUB_KIND(IHTMLIFrameElement, is("IFRAME"))
#undef STUB_KIND
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // The counts are fixed and nothing is ever deleted, so a stub can live on the stack but must
  // outlast the pointers to it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  STDMETHODIMP get_tagName(BSTR* out) override {
    *out = CComBSTR(tag_.c_str()).Detach();
    return S_OK;
  }

  // The members the facets route here; an absent property is unset (null, VT_NULL, 0, FALSE).
  HRESULT getAttrS(const char* name, BSTR* out) {
    *out = nullptr;
    // A value of another type leaves the text null, yet the status still comes from the entry
    // alone. The copy is made by length, so a null character inside the text survives, and the
    // caller owns it.
    const StubValue* v = find(name);
    if (v && v->value.vt == VT_BSTR) *out = SysAllocStringLen(v->value.bstrVal, SysStringLen(v->value.bstrVal));
    return result(v);
  }
  // Copies the value with whatever type it has, which is how a test gets a number where a text is
  // usual.
  HRESULT getAttrV(const char* name, VARIANT* out) {
    VariantInit(out);
    const StubValue* v = find(name);
    if (v) VariantCopy(out, &v->value);
    else out->vt = VT_NULL;
    return result(v);
  }
  HRESULT getAttrL(const char* name, long* out) {
    const StubValue* v = find(name);
    *out = v && v->value.vt == VT_I4 ? v->value.lVal : 0;
    return result(v);
  }
  HRESULT getAttrB(const char* name, VARIANT_BOOL* out) {
    const StubValue* v = find(name);
    *out = v && v->value.vt == VT_BOOL ? v->value.boolVal : VARIANT_FALSE;
    return result(v);
  }
  // The setters refuse and leave the table alone, so a stub keeps the properties it was built
  // with.
  HRESULT putAttrS(const char*, BSTR) { return E_NOTIMPL; }
  HRESULT putAttrV(const char*, VARIANT) { return E_NOTIMPL; }
  HRESULT putAttrL(const char*, long) { return E_NOTIMPL; }
  HRESULT putAttrB(const char*, VARIANT_BOOL) { return E_NOTIMPL; }

 private:
  // The pointer leads into the map and stays good because nothing changes the map after
  // construction.
  const StubValue* find(const char* name) const {
    auto it = values_.find(name);
    return it == values_.end() ? nullptr : &it->second;
  }
  // An absent property counts as success. The getters fill their out parameter before they return
  // this, so a call can fail and still deliver a value.
  static HRESULT result(const StubValue* v) { return v && v->fails ? E_FAIL : S_OK; }
  std::string tag_;
  std::map<std::string, StubValue> values_;
};

}  // namespace tldom::test

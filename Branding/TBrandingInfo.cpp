// The branding information object: this edition's partner identity and the module's own place.
#include "Branding/TBrandingInfo.h"

#include <string>

#include "Platform/Win32/Resources.h"
#include "Resources/ProductInfo.h"

// Fixes four strings when the object is made and gives the caller a new copy of one at each read.
// Two more properties are looked up in the module's string table when asked for, and the module
// path is also read at the time of the call.
extern CComModule _Module;

HRESULT TBrandingInfo::FinalConstruct() {
  m_readerPartnerRedirect = TOMELO_HOME_PAGE;
  m_publicReaderPartner = "";
  m_readerPartner = TOMELO_MAKER_PARTNER;
  m_readerSKU = TOMELO_SKU;
  return S_OK;
}

HRESULT TBrandingInfo::give(const CComBSTR& text, BSTR* value) {
  if (!value) return E_INVALIDARG;
  *value = text.Copy();
  return *value ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP TBrandingInfo::get_BrandingFullPath(BSTR* value) {
  if (!value) return E_INVALIDARG;
  _Module.GetModuleInstance();
  return give(CComBSTR(std::string_view(_Module.GetModulePath())), value);
}

HRESULT TBrandingInfo::giveString(UINT id, BSTR* value) {
  if (!value) return E_INVALIDARG;
  *value = nullptr;
  std::string text(256, '\0');
  for (;;) {
    int length = LoadString(_Module.GetResourceInstance(), id, text.data(), int(text.size()));
    // A length of size minus one may mean the text was cut: 254 in a buffer of 256 is accepted,
    // 255 doubles the buffer and loads again.
    if (length == 0) return E_FAIL;
    if (length < int(text.size()) - 1) {
      text.resize(size_t(length));
      break;
    }
    text.resize(text.size() * 2);
  }
  return give(CComBSTR(std::string_view(text)), value);
}

// The branding information object: the partner identity under which this installation was distributed.
#pragma once
#include "Platform/Com/Ole.h"

TOMELO_GUID(CLSID_TBrandingInfo, "3EDD6A52-1081-11D3-AB6C-881C60B48610");
TOMELO_INTERFACE_IID(IBrandingInfo, "3EDD6A51-1081-11D3-AB6C-881C60B48610");

// Property getters: each stores a new text that the caller frees, E_INVALIDARG for a null
// pointer.
struct IBrandingInfo : IUnknown {
  STDMETHOD(get_ReaderPartner)(BSTR* value) PURE;
  STDMETHOD(get_ReaderSKU)(BSTR* value) PURE;
  STDMETHOD(get_BrandingFullPath)(BSTR* value) PURE;
  STDMETHOD(get_ReaderPartnerRedirect)(BSTR* value) PURE;
  STDMETHOD(get_PartnerUploadSite)(BSTR* value) PURE;
  STDMETHOD(get_PartnerWebBookRoot)(BSTR* value) PURE;
  STDMETHOD(get_PublicReaderPartner)(BSTR* value) PURE;
};

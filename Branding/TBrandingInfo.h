// TBrandingInfo: the identity of the partner that distributed this copy, fixed when the object is made.
#pragma once

#include "Branding/BrandingLib.h"
#include "Platform/Com/AtlCom.h"

class TBrandingInfo : public CComObjectRoot,
                      public CComCoClass<TBrandingInfo, &CLSID_TBrandingInfo>,
                      public IBrandingInfo {
 public:
  DECLARE_REGISTRY_RESOURCEID(IDR_BRANDING_INFO)
  BEGIN_COM_MAP(TBrandingInfo)
    COM_INTERFACE_ENTRY(IBrandingInfo)
  END_COM_MAP()

  HRESULT FinalConstruct();

  STDMETHODIMP get_ReaderPartner(BSTR* value) override { return give(m_readerPartner, value); }
  STDMETHODIMP get_ReaderSKU(BSTR* value) override { return give(m_readerSKU, value); }
  STDMETHODIMP get_BrandingFullPath(BSTR* value) override;
  STDMETHODIMP get_ReaderPartnerRedirect(BSTR* value) override { return give(m_readerPartnerRedirect, value); }
  STDMETHODIMP get_PartnerUploadSite(BSTR* value) override { return giveString(17001, value); }
  STDMETHODIMP get_PartnerWebBookRoot(BSTR* value) override { return giveString(17002, value); }
  STDMETHODIMP get_PublicReaderPartner(BSTR* value) override { return give(m_publicReaderPartner, value); }

 private:
  static HRESULT give(const CComBSTR& text, BSTR* value);
  // A string of the module's own table: per-partner editions of the module carry them.
  static HRESULT giveString(UINT id, BSTR* value);

  CComBSTR m_readerPartnerRedirect;
  CComBSTR m_publicReaderPartner;
  CComBSTR m_readerPartner;
  CComBSTR m_readerSKU;
};

// TBrandingViewer: the control that shows the partner's logo or a rotation of banners through the module's page
// in a hosted browser, and turns a click into a visit through the maker's click-tracking address.
#pragma once

#include <string>
#include <vector>

#include "Branding/BrandingLib.h"
#include "Platform/Com/AtlCtl.h"
#include "Platform/Com/DispatchImpl.h"
#include "Platform/Html/WebBrowser.h"

class TSysExternal;

class TBrandingViewer : public CComObjectRoot,
                        public CComCoClass<TBrandingViewer, &CLSID_TBrandingViewer>,
                        public CComControl<TBrandingViewer>,
                        public tomelo::com::DispatchImpl<TBrandingViewer, ITBrandingViewer, brandingViewerTable> {
 public:
  static constexpr DWORD kMiscStatus = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                                       OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST;
  static constexpr UINT_PTR kRotationTimer = 1789;
  static constexpr UINT kLayoutAgain = WM_APP + 1789;

  DECLARE_REGISTRY_RESOURCEID(IDR_BRANDING_VIEWER)
  BEGIN_COM_MAP(TBrandingViewer)
    COM_INTERFACE_ENTRY(ITBrandingViewer)
    COM_INTERFACE_ENTRY2(IDispatch, ITBrandingViewer)
    COM_CONTROL_ENTRIES()
  END_COM_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();

  STDMETHODIMP get_BookAuthorUser(BSTR* value) override { return give(m_bookAuthorUser, value); }
  STDMETHODIMP put_BookAuthorUser(BSTR value) override { return take(m_bookAuthorUser, value); }
  STDMETHODIMP get_BookAuthorSKU(BSTR* value) override { return give(m_bookAuthorSKU, value); }
  STDMETHODIMP put_BookAuthorSKU(BSTR value) override { return take(m_bookAuthorSKU, value); }
  STDMETHODIMP get_BookAuthorPartner(BSTR* value) override { return give(m_bookAuthorPartner, value); }
  STDMETHODIMP put_BookAuthorPartner(BSTR value) override { return take(m_bookAuthorPartner, value); }
  STDMETHODIMP get_ReaderUser(BSTR* value) override { return give(m_readerUser, value); }
  STDMETHODIMP put_ReaderUser(BSTR value) override { return take(m_readerUser, value); }
  STDMETHODIMP get_ReaderSKU(BSTR* value) override { return give(m_readerSKU, value); }
  STDMETHODIMP put_ReaderSKU(BSTR value) override { return take(m_readerSKU, value); }
  STDMETHODIMP get_ReaderPartner(BSTR* value) override { return give(m_readerPartner, value); }
  STDMETHODIMP put_ReaderPartner(BSTR value) override { return take(m_readerPartner, value); }
  STDMETHODIMP get_ImageSource(BSTR* value) override;
  STDMETHODIMP put_ImageSource(BSTR value) override;
  STDMETHODIMP get_ClickSource(BSTR* value) override { return give(m_clickSource, value); }
  STDMETHODIMP put_ClickSource(BSTR value) override;
  STDMETHODIMP get_Redirect(BSTR* value) override;
  STDMETHODIMP put_Redirect(BSTR value) override { return take(m_redirect, value); }
  STDMETHODIMP get_PageID(BSTR* value) override { return give(m_pageId, value); }
  STDMETHODIMP put_PageID(BSTR value) override { return take(m_pageId, value); }
  STDMETHODIMP AddBanner(BSTR image, BSTR redirect, BSTR pageId) override;
  STDMETHODIMP get_BannerDelay(long* seconds) override { return give(m_bannerDelay, seconds); }
  STDMETHODIMP put_BannerDelay(long seconds) override;
  STDMETHODIMP get_AlphaImage(BSTR* value) override;
  STDMETHODIMP put_AlphaImage(BSTR value) override { return take(m_alphaImage, value); }
  STDMETHODIMP get_AlphaColor(VARIANT* value) override;
  STDMETHODIMP put_AlphaColor(VARIANT value) override;
  STDMETHODIMP get_Bannering(long* value) override { return give(m_rotating ? 1L : 0L, value); }
  STDMETHODIMP put_Bannering(long value) override;
  STDMETHODIMP ResetBanners() override;
  STDMETHODIMP GetImageGoodSize(VARIANT* width, VARIANT* height) override;
  STDMETHODIMP ResizeImage(long, long) override { return S_OK; }
  STDMETHODIMP get_ImageWidth(long* value) override { return give(m_imageWidth, value); }
  STDMETHODIMP put_ImageWidth(long value) override;
  STDMETHODIMP get_ImageHeight(long* value) override { return give(m_imageHeight, value); }
  STDMETHODIMP put_ImageHeight(long value) override;
  STDMETHODIMP ForceRedraw() override;

  // What the page's external object asks of its control.
  HRESULT OnClick();
  HRESULT OnLoadImage();
  std::string currentRedirect() const;
  const CComBSTR& currentPageId() const;

  bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

  // A picture of width x height fitted into a box of boxWidth x boxHeight keeping its proportions, in single
  // precision as the page has always been laid out.
  static void FitImage(long width, long height, long boxWidth, long boxHeight, float& fittedWidth,
                       float& fittedHeight);
  // The address that counts a click before it goes on to redirect, with each value escaped for the query.
  std::string ClickAddress(const std::string& redirect, const std::string& localTime,
                           const std::string& localZone) const;

 private:
  static HRESULT give(const CComBSTR& text, BSTR* value);
  static HRESULT give(long number, long* value);
  static HRESULT take(CComBSTR& field, BSTR value);

  bool showsBanner() const;
  // The module's file path, which "%s" of a picture address stands for.
  static std::string modulePath();
  void reload();
  // False when the picture has no size yet, and the layout is still to be done.
  bool layout();
  void startTimer();
  void stopTimer();
  LRESULT onCreate();
  void onDestroy();

  CComBSTR m_bookAuthorUser, m_bookAuthorSKU, m_bookAuthorPartner, m_readerUser, m_readerSKU, m_readerPartner;
  CComBSTR m_imageSource, m_clickSource, m_redirect, m_pageId, m_alphaImage;
  CComVariant m_alphaColor;
  long m_bannerDelay = 0;
  bool m_rotating = false;
  long m_imageWidth = -1;
  long m_imageHeight = 124;

  std::vector<CComBSTR> m_bannerImages, m_bannerRedirects, m_bannerPageIds;
  long m_bannerIndex = -1;
  UINT_PTR m_timer = 0;
  bool m_needsLayout = true;
  int m_bannerKind = 1;
  long m_width = 0, m_height = 0;

  CComPtr<IUnknown> m_host;
  CComPtr<IWebBrowser2> m_browser;
  CComObject<TSysExternal>* m_external = nullptr;
};

// The page's window.external: reaches its control while the control lives.
class TSysExternal : public CComObjectRoot,
                     public tomelo::com::DispatchImpl<TSysExternal, ISysExternal, sysExternalTable> {
 public:
  BEGIN_COM_MAP(TSysExternal)
    COM_INTERFACE_ENTRY(ISysExternal)
    COM_INTERFACE_ENTRY2(IDispatch, ISysExternal)
  END_COM_MAP()

  STDMETHODIMP get_BrandingViewer(IDispatch** viewer) override;
  STDMETHODIMP get_Tomelo(IDispatch** external) override;
  STDMETHODIMP OnClick() override { return m_viewer ? m_viewer->OnClick() : S_OK; }
  STDMETHODIMP OnLoadImage() override { return m_viewer ? m_viewer->OnLoadImage() : S_OK; }
  STDMETHODIMP get_IsScript(VARIANT_BOOL* value) override;
  STDMETHODIMP get_ScriptUrl(BSTR* value) override;
  STDMETHODIMP get_PageID(BSTR* value) override;

  TBrandingViewer* m_viewer = nullptr;  // not counted: the control clears it when it goes
};

// SimplePublisher: lists, creates and deletes the user's publishing sites, connects to one through its
// provider, posts files and folder trees to it, and keeps the last failure as a code and a text.
#pragma once

#include <string>
#include <vector>

#include "BookPress/BookPressLib.h"
#include "Platform/Com/AtlCom.h"
#include "Platform/Com/DispatchImpl.h"
#include "Platform/Publish/WebPost.h"

// The publisher's own codes, 1798000 to 1798010.
enum : LONG {
  kPublishEmptyDirPath = 1798000,
  kPublishNoPostEx = 1798001,
  kPublishNoCreateSiteEx = 1798002,
  kPublishNoWebPost = 1798003,
  kPublishCancelled = 1798004,
  kPublishNoSiteConnected = 1798005,
  kPublishMissingFunction = 1798006,
  kPublishUnknownProvider = 1798007,
  kPublishSiteWithoutKeys = 1798008,
  kPublishNoProviderInterface = 1798009,
  kPublishSiteDisconnected = 1798010,
};

// The fixed text of an own code; null for any other.
const char* OwnCodeText(LONG code);

// The library of the Web Publishing API and its nine entries, looked up in this order.
struct WebPostApi {
  HMODULE library = nullptr;
  PFN_WPCREATESITEEXA createSiteEx = nullptr;
  PFN_WPCREATESITEA createSite = nullptr;
  PFN_WPDELETESITEA deleteSite = nullptr;
  PFN_WPLISTSITESA listSites = nullptr;
  PFN_WPGETERRORSTRINGA getErrorString = nullptr;
  PFN_WPDOESSITEEXISTA doesSiteExist = nullptr;
  PFN_WPPOSTA post = nullptr;
  PFN_WPPOSTEXA postEx = nullptr;
  PFN_WPENUMPROVIDERSA enumProviders = nullptr;
};

struct ProviderInfo {
  std::string name;
  std::string clsid;
  std::string library;
};

class SimplePublisher : public CComObjectRoot,
                        public CComCoClass<SimplePublisher, &CLSID_SimplePublisher>,
                        public tomelo::com::DispatchImpl<SimplePublisher, ISimplePublisher, simplePublisherTable>,
                        public ISupportErrorInfoImpl<&IID_ISimplePublisher> {
 public:
  DECLARE_REGISTRY_RESOURCEID(IDR_SIMPLEPUBLISHER)
  BEGIN_COM_MAP(SimplePublisher)
    COM_INTERFACE_ENTRY(ISimplePublisher)
    COM_INTERFACE_ENTRY2(IDispatch, ISimplePublisher)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();

  STDMETHODIMP get_Version(BSTR* version) override;
  STDMETHODIMP get_LastErrorString(BSTR* text) override;
  STDMETHODIMP get_LastErrorCode(LONG* code) override;
  STDMETHODIMP get_IsTomeloCode(LONG* own) override;
  STDMETHODIMP get_NbSites(LONG* count) override;
  STDMETHODIMP get_SiteNames(LONG NumSite, BSTR* SiteName) override;
  STDMETHODIMP get_SiteURLs(LONG NumSite, BSTR* URL) override;
  STDMETHODIMP get_CheckSystem(LONG* IsOk) override;
  STDMETHODIMP CreateSite(BSTR SiteName, BSTR URL) override;
  STDMETHODIMP DeleteSite(BSTR SiteName) override;
  STDMETHODIMP SiteExists(BSTR SiteName, LONG* Exist) override;
  STDMETHODIMP PostDir(BSTR SiteName, BSTR DirPath) override;
  STDMETHODIMP CreateFullSite(BSTR SiteName, BSTR URL, BSTR UserName, BSTR Password) override;
  STDMETHODIMP FullPostDir(BSTR SiteName, BSTR DirPath, BSTR URL) override;
  STDMETHODIMP ConnectSite(BSTR SiteName, LONG* ErrCode) override;
  STDMETHODIMP DisconnectSite(LONG* ErrCode) override;
  STDMETHODIMP PostFile(BSTR FullFileName, BSTR FullUrlDest, LONG* ErrCode) override;
  STDMETHODIMP PostErrorString(LONG ErrCode, BSTR* pMes) override;
  STDMETHODIMP NewPostDir(BSTR DirPath, BSTR URL, LONG* pRes) override;

  // After every call into the API or a provider: a failure (negative, or in the own range) is kept, the
  // two network codes as the disconnected code and the cancel code as the cancelled one; anything else
  // clears the last error.
  void RecordResult(HRESULT result, bool fromProvider, const char* label);
  const std::vector<ProviderInfo>& providers() const { return m_providers; }
  // The binding's test, in this order: the library, WpCreateSiteExA, WpPostExA, the seven others.
  static LONG CheckBinding(const WebPostApi& api);

 private:
  LONG checkBinding() const { return CheckBinding(m_api); }
  // The binding's code recorded; true when the API may be called.
  bool bindingReady();
  HRESULT outcome() const { return m_lastError == 0 ? S_OK : S_FALSE; }
  HRESULT giveError(LONG* out) const;
  // The record at `index` of the site list: 0 its name, 1 its posting URL.
  HRESULT siteField(LONG index, int field, BSTR* out, const char* label1, const char* label2);
  std::string listSiteFailure();
  void trace(const std::string& line) const;

  WebPostApi m_api;
  LONG m_lastError = 0;
  bool m_fromProvider = false;
  std::vector<ProviderInfo> m_providers;
  IWPSite* m_site = nullptr;
};

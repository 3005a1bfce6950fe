// ISimplePublisher: the Web-book publisher's dual interface: sites, a connected site's posts and the last error.
#pragma once
#include "Platform/Com/Dispatch.h"
#include "Platform/Com/Unknown.h"

TOMELO_GUID(CLSID_SimplePublisher, "98189382-6EC0-11D3-AB6C-9628EC3FD23A");
TOMELO_INTERFACE_IID(ISimplePublisher, "98189381-6EC0-11D3-AB6C-9628EC3FD23A");

// Operations answer S_OK when the last error is 0 after the call and S_FALSE otherwise; a null out
// pointer of a property, of SiteExists or of PostErrorString gives E_INVALIDARG, the ErrCode and pRes
// out arguments may be null.
struct ISimplePublisher : IDispatch {
  enum : DISPID {
    DISPID_Version = 1,          // BSTR "Simple Publisher : 1.0"
    DISPID_LastErrorString = 2,  // BSTR
    DISPID_LastErrorCode = 3,    // long
    DISPID_IsTomeloCode = 4,     // long: the last code is one of the publisher's own
    DISPID_NbSites = 5,
    DISPID_SiteNames = 6,
    DISPID_SiteURLs = 7,
    DISPID_CheckSystem = 8,      // long: the system's publishing components are usable
    DISPID_CreateSite = 9,
    DISPID_DeleteSite = 10,
    DISPID_SiteExists = 11,
    DISPID_PostDir = 12,
    DISPID_CreateFullSite = 13,
    DISPID_FullPostDir = 14,
    DISPID_ConnectSite = 15,
    DISPID_DisconnectSite = 16,
    DISPID_PostFile = 17,
    DISPID_PostErrorString = 18,
    DISPID_NewPostDir = 19,
  };

  STDMETHOD(get_Version)(BSTR* version) PURE;
  STDMETHOD(get_LastErrorString)(BSTR* text) PURE;
  STDMETHOD(get_LastErrorCode)(LONG* code) PURE;
  STDMETHOD(get_IsTomeloCode)(LONG* own) PURE;
  STDMETHOD(get_NbSites)(LONG* count) PURE;
  STDMETHOD(get_SiteNames)(LONG NumSite, BSTR* SiteName) PURE;
  STDMETHOD(get_SiteURLs)(LONG NumSite, BSTR* URL) PURE;
  STDMETHOD(get_CheckSystem)(LONG* IsOk) PURE;
  STDMETHOD(CreateSite)(BSTR SiteName, BSTR URL) PURE;
  STDMETHOD(DeleteSite)(BSTR SiteName) PURE;
  STDMETHOD(SiteExists)(BSTR SiteName, LONG* Exist) PURE;
  STDMETHOD(PostDir)(BSTR SiteName, BSTR DirPath) PURE;
  STDMETHOD(CreateFullSite)(BSTR SiteName, BSTR URL, BSTR UserName, BSTR Password) PURE;
  STDMETHOD(FullPostDir)(BSTR SiteName, BSTR DirPath, BSTR URL) PURE;
  STDMETHOD(ConnectSite)(BSTR SiteName, LONG* ErrCode) PURE;
  STDMETHOD(DisconnectSite)(LONG* ErrCode) PURE;
  STDMETHOD(PostFile)(BSTR FullFileName, BSTR FullUrlDest, LONG* ErrCode) PURE;
  STDMETHOD(PostErrorString)(LONG ErrCode, BSTR* pMes) PURE;
  STDMETHOD(NewPostDir)(BSTR DirPath, BSTR URL, LONG* pRes) PURE;
};

// TNewSiteRequest: what the identification page hands to the worker that creates a site, and what comes back.
#pragma once
#include <atomic>

#include "Interface/Main/TLGui.h"
#include "Platform/Mfc/CString.h"

class CPropPagePublishNewServerIdent;
struct ISimplePublisher;

class TLGUI_API TNewSiteRequest {
 public:
  TNewSiteRequest() = default;
  // Wipes its copy of the password.
  ~TNewSiteRequest();
  TNewSiteRequest(const TNewSiteRequest&) = delete;
  TNewSiteRequest& operator=(const TNewSiteRequest&) = delete;

  CPropPagePublishNewServerIdent* m_pPage = nullptr;
  // The page's publisher, with a reference of the request's own; COM is in-process here, with no apartments, so
  // the worker calls it directly while the page's thread only waits.
  ISimplePublisher* m_pPublisher = nullptr;
  CString m_strNewSiteName, m_strNewSiteUrl, m_strNewSiteBrowsingUrl, m_strNewSiteUser, m_strNewSitePassword;
  std::atomic<bool>* m_pDone = nullptr;
  // 1 when the site was created.
  int m_nResult = 0;
};

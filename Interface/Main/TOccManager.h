// TOccManager: the control-container manager of the main process, which gives a pagelet container's control its pagelet site.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/MfcWin/AfxOcc.h"

// A maker of sites for some containers: 0 with `site` set when it made one.
class TOleControlSiteFactory {
 public:
  virtual ~TOleControlSiteFactory() = default;
  virtual int CreateSite(COleControlContainer* container, COleControlSite** site) = 0;
};

class TLGUI_API TOccManager : public COccManager {
 public:
  TOccManager();
  ~TOccManager() override;

  // The target's events go to the target mapped for it, when there is one.
  BOOL OnEvent(CCmdTarget* target, UINT idCtrl, AFX_EVENT* event, AFX_CMDHANDLERINFO* handlerInfo) override;
  // The class library's container; a pagelet container's window gets its pagelet site made at once.
  COleControlContainer* CreateContainer(CWnd* wnd) override;
  // The site made in advance for the container's window (handed out once), else a factory's, else the
  // class library's.
  COleControlSite* CreateSite(COleControlContainer* container) override;

 private:
  CPtrArray m_siteFactories;      // TOleControlSiteFactory*; the program registers none
  CMapPtrToPtr m_containerWnds;   // container -> its window
  CMapPtrToPtr m_presetSites;     // window -> the site made for it
  CMapPtrToPtr m_eventTargets;    // target -> the target receiving its events instead; none entered
};

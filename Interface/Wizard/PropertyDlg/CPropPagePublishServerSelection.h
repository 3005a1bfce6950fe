// CPropPagePublishServerSelection: the publish wizard's choice of site: the user's sites, the folder under the
// chosen one, the whole address the book goes to, removing a site and asking for a new one.
#pragma once
#include "Interface/Wizard/CPropPageIndirect.h"
#include "Platform/MfcWin/AfxCmn.h"

class TPublishLinkWnd;

class TLGUI_API CPropPagePublishServerSelection : public CPropPageIndirect {
  DECLARE_DYNAMIC(CPropPagePublishServerSelection)
  DECLARE_MESSAGE_MAP()
 public:
  enum { IDD = 181 };
  enum { IDC_SITES = 1164, IDC_NEW_SITE = 1165, IDC_REMOVE_SITE = 1166, IDC_TARGET_URL = 1167, IDC_LINK = 1176,
         IDC_SITE_PATH = 1177 };
  enum { IDS_NO_URL = 121, IDS_NO_SITE = 122, IDS_NONE_CHOSEN = 123, IDS_REMOVE_QUESTION = 136,
         IDS_LEAVES_SITE = 137, IDS_STEP = 537, IDS_SUMMARY_TITLE = 10003, IDS_SUMMARY_TARGET = 10004,
         IDM_NO_SITE_CHOSEN = 1162, IDM_UNKNOWN_SITE = 1165, IDM_SITE_WITHOUT_URL = 1168 };

  explicit CPropPagePublishServerSelection(CPropSheetTavu* sheet);

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  void ApplyDefaults() override;
  void AppendSummary(CString& summary) override;
  bool AppendStepLine(int& number, CString& list) override;
  BOOL ValidateData() override;

  void OnSiteChosen();
  void OnNewSite();
  void OnRemoveSite();
  void OnSitePathChanged();

  // Fills the list from the publisher and chooses the site of the wizard data, or the first one.
  void FillSiteList();
  // The address line after the choice and the folder.
  void UpdateUrl();

  BOOL m_bSiteChosen = FALSE;
  TPublishLinkWnd* m_pLinkWnd = nullptr;
  CComboBox m_comboSites;
  CEdit m_editTargetUrl;
  CEdit m_editSitePath;

 private:
  void makeLinkWindow();
  void fitListToEntries();
  void disableFinish();
  CString textOf(int id) const;
};

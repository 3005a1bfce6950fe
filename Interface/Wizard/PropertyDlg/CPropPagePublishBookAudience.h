// CPropPagePublishBookAudience: the published book's readers: the start-page option, the announcement by mail and
// the address at which readers open the book, proposed from the site.
#pragma once
#include "Interface/Wizard/CPropPageIndirect.h"

class TLGUI_API CPropPagePublishBookAudience : public CPropPageIndirect {
  DECLARE_DYNAMIC(CPropPagePublishBookAudience)
  DECLARE_MESSAGE_MAP()
 public:
  enum { IDD = 186 };
  enum { IDC_START_PAGE = 1179, IDC_ANNOUNCE = 1180, IDC_BROWSING_URL = 1182 };
  enum { IDS_SUMMARY_TITLE = 10005, IDS_SUMMARY_START_PAGE = 10006, IDS_SUMMARY_ANNOUNCE = 10007,
         IDS_SUMMARY_URL = 10008, IDS_STEP = 538, IDM_BAD_URL = 1230 };

  explicit CPropPagePublishBookAudience(CPropSheetTavu* sheet);

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  void ApplyDefaults() override;
  BOOL ValidateData() override;
  void StoreData() override;
  void AppendSummary(CString& summary) override;
  bool AppendStepLine(int& number, CString& list) override;
  void OnStartPageClicked();
  void OnAnnounceClicked();

  // The address readers are offered: the site's browsing address, else its posting address, with the folder.
  CString ProposedBrowsingUrl();

  BOOL m_bMapiAvailable;
  BOOL m_bUrlFromSite = FALSE;

 private:
  void showControls();
};

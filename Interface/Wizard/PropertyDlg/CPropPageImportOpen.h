// CPropPageImportOpen: where the import comes from (a book archive and its path, the browser's favourites, a
// bookmark file), checked before the wizard goes on.
#pragma once
#include "Interface/Wizard/CPropPageIndirect.h"
#include "Platform/MfcWin/AfxCmn.h"

class TLGUI_API CPropPageImportOpen : public CPropPageIndirect {
  DECLARE_DYNAMIC(CPropPageImportOpen)
  DECLARE_MESSAGE_MAP()
 public:
  enum { IDD = 136 };
  enum { IDC_PATH = 1094, IDC_BROWSE = 1095, IDC_ARCHIVE = 1130, IDC_FAVORITES = 1131, IDC_BOOKMARKS = 1132 };
  // The summary (heading, then one line by source), the default names of a browser import, the file dialog's filter
  // and title, the step line, and the boxes of an empty path, a path that names nothing, a folder, and a file that
  // is no book archive.
  enum { IDS_SUMMARY_TITLE = 32, IDS_SUMMARY_ARCHIVE = 33, IDS_SUMMARY_FAVORITES = 34, IDS_SUMMARY_BOOKMARKS = 35,
         IDS_NAME_FAVORITES = 80, IDS_NAME_BOOKMARKS = 81, IDS_FILTER = 109, IDS_BROWSE_TITLE = 113, IDS_STEP = 528,
         IDM_NO_PATH = 1033, IDM_NO_FILE = 1042, IDM_FOLDER = 1084, IDM_BAD_ARCHIVE = 1081 };

  explicit CPropPageImportOpen(CPropSheetTavu* sheet, UINT templateId = IDD);

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  void DoDataExchange(CDataExchange* dx) override;
  void ApplyDefaults() override;
  BOOL ValidateData() override;
  void StoreData() override;
  void AppendSummary(CString& summary) override;
  bool AppendStepLine(int& number, CString& list) override;
  BOOL CanActivate() override;
  void OnBrowse();
  void OnSourceClicked();

  // The source of the checked radio button (1 favourites, 2 bookmarks, 3 archive), 0 when none is checked.
  int CheckedMode();

  CString m_strPath;
  CEdit m_editPath;
  CButton m_btnBrowse;
  CButton m_btnArchive;
  CButton m_btnFavorites;
  CButton m_btnBookmarks;

 private:
  // Shows the box, gives the path edit the focus with all its text selected, and refuses.
  BOOL refuse(int box);
  BOOL m_bSkipped = FALSE;
};

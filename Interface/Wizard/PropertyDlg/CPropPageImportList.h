// CPropPageImportList: the books of the archive in a list with check boxes, every one checked at first; the
// checked ones are imported.
#pragma once
#include "Interface/Wizard/CPropPageIndirect.h"
#include "Platform/MfcWin/AfxCmn.h"

class TLGUI_API CPropPageImportList : public CPropPageIndirect {
  DECLARE_DYNAMIC(CPropPageImportList)
 public:
  enum { IDD = 148, IDC_LIST = 1090 };
  // The column headers (title, author, pages), the summary line, the step line and its import note, and the box of
  // a list with nothing checked.
  enum { IDS_TITLE = 73, IDS_AUTHOR = 74, IDS_PAGES = 75, IDS_SUMMARY = 52, IDS_STEP = 529, IDS_STEP_IMPORT = 533,
         IDM_NOTHING_CHOSEN = 1036 };

  explicit CPropPageImportList(CPropSheetTavu* sheet, UINT templateId = IDD);

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  void ApplyDefaults() override;
  BOOL ValidateData() override;
  void StoreData() override;
  void AppendSummary(CString& summary) override;
  bool AppendStepLine(int& number, CString& list) override;
  BOOL CanActivate() override;

  CListCtrl m_list;

 private:
  void fillList();
  bool archiveImport() const;
  BOOL m_bShown = FALSE;
};

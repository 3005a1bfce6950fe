// CPropPageImportLoop: one book of the archive at a time (its title, author and picture); with the storage page it
// forms the loop walked once for each chosen book, from the last to the first.
#pragma once
#include "Interface/Wizard/CPropPageIndirect.h"

class TBookIconWnd;
class TImportWizardData;
class TPtrArray;

class TLGUI_API CPropPageImportLoop : public CPropPageIndirect {
  DECLARE_DYNAMIC(CPropPageImportLoop)
 public:
  enum { IDD = 149, IDC_TITLE = 1091, IDC_AUTHOR = 1092, IDC_ICON = 1093, IDD_STORAGE = 140 };
  enum { IDS_STEP = 530, IDS_STEP_IMPORT = 533 };

  explicit CPropPageImportLoop(CPropSheetTavu* sheet, UINT templateId = IDD);

  // The n-th record of the list whose chosen flag is set (n from 1); null when there is none.
  static TImportWizardData* ChosenRecord(TPtrArray* records, int n);

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  void DoDataExchange(CDataExchange* dx) override;
  void ApplyDefaults() override;
  bool AppendStepLine(int& number, CString& list) override;
  BOOL CanActivate() override;

  CString m_strTitle;
  CString m_strAuthor;
  TBookIconWnd* m_pIconWnd = nullptr;
};

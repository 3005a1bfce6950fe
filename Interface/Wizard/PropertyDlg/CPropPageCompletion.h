// CPropPageCompletion: the closing page of the wizards, with the summary of what the pages were given.
#pragma once
#include "Interface/Wizard/PropertyDlg/CPropPageWelcome.h"

class TLGUI_API CPropPageCompletion : public CPropPageIndirect {
  DECLARE_DYNAMIC(CPropPageCompletion)
 public:
  enum { IDD = 146, IDC_SUMMARY = 1067, IDC_NOTE = 1147 };

  explicit CPropPageCompletion(CPropSheetTavu* sheet, UINT templateId = IDD);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  void DoDataExchange(CDataExchange* dx) override;
  // Every page's summary lines in sheet order.
  CString BuildSummary();

  CString m_strSummary;
  CString m_strNote;
};

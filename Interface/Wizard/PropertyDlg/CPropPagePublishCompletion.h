// CPropPagePublishCompletion: the publish wizard's last page: what the wizard will do and the size of the Web book
// made for the site; its Finish uploads the Web book through the publishing dialog and tells how it went.
#pragma once
#include "Interface/Wizard/CPropPageIndirect.h"

class TLGUI_API CPropPagePublishCompletion : public CPropPageIndirect {
  DECLARE_DYNAMIC(CPropPagePublishCompletion)
 public:
  enum { IDD = 185, IDC_SUMMARY = 1175, IDC_SIZE = 1178 };
  enum { IDS_SIZE = 127, IDS_PUBLISHED = 140, IDS_NOT_PUBLISHED = 141 };
  // The sheet's buttons, frozen while the upload runs.
  enum { ID_BACK = 12323, ID_NEXT = 12324, ID_FINISH = 12325 };

  explicit CPropPagePublishCompletion(CPropSheetTavu* sheet);

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnWizardFinish() override;
  void DoDataExchange(CDataExchange* dx) override;

  // The summary of every page of the sheet, and the size line of the Web book's folder ("" when unknown).
  void FillSummaryAndSize();
  // Runs the upload on the publishing thread and waits for it, the messages of this thread dispatched meanwhile;
  // the result (1 published) and the message that explains a failure.
  int Publish(CString& message);

  CString m_strSummary;
  CString m_strSize;
  BOOL m_bBackEnabled = FALSE, m_bNextEnabled = FALSE, m_bFinishEnabled = FALSE, m_bCancelEnabled = FALSE;

 private:
  void freezeButtons();
  void restoreButtons();
};

// CPropPageWelcome: the first page of the wizards, which says what the wizard is for and lists the numbered steps of
// its pages.
#pragma once
#include "Interface/Wizard/CPropPageIndirect.h"

class TLGUI_API CPropPageWelcome : public CPropPageIndirect {
  DECLARE_DYNAMIC(CPropPageWelcome)
 public:
  enum { IDD = 145, IDC_TITLE = 1104, IDC_STEPS = 1105, IDC_NOTE = 1146 };
  // The title by wizard kind, and the export wizard's note.
  enum { IDS_TITLE_CREATE = 512, IDS_NOTE_EXPORT = 119 };

  explicit CPropPageWelcome(CPropSheetTavu* sheet, UINT templateId = IDD);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // The numbered steps of the sheet's pages in sheet order, each line followed by "\r\n\r\n".
  CString BuildStepList();

  CString m_strTitle;
  CString m_strSteps;
  CString m_strNote;
};

// Shared by both pages: the export wizard's note shown, or the text control lengthened to the page's bottom.
void TLGUI_API ShowNoteOrLengthen(CPropPageIndirect* page, int noteId, CString& note, int textId);

// The welcome page: its title by wizard kind and the step lines gathered from the other pages of the sheet.
#include "Interface/Wizard/PropertyDlg/CPropPageWelcome.h"

#include "Interface/Wizard/CPropSheetTavu.h"

// Prepares a wizard's first page once, while its dialog is being created. OnInitDialog takes the
// title from the wizard kind, settles the note, collects the step lines of the sheet's pages and
// only then sends the three strings to the controls. They travel one way, from members to
// controls, and are not read back.
IMPLEMENT_DYNAMIC(CPropPageWelcome, CPropPageIndirect)

namespace {
DWORD gWelcomeHelpIds[] = {CPropPageWelcome::IDC_TITLE,  CPropPageIndirect::HelpId(CPropPageWelcome::IDD, CPropPageWelcome::IDC_TITLE),
                           CPropPageIndirect::IDC_PICTURE, CPropPageIndirect::HELP_ID_PICTURE,
                           CPropPageWelcome::IDC_STEPS,  CPropPageIndirect::HelpId(CPropPageWelcome::IDD, CPropPageWelcome::IDC_STEPS),
                           0, 0};
}  // namespace

void ShowNoteOrLengthen(CPropPageIndirect* page, int noteId, CString& note, int textId) {
  if (page->m_pSheet->m_nWizardKind == CPropSheetTavu::KIND_EXPORT) {
    note.LoadString(CPropPageWelcome::IDS_NOTE_EXPORT);
    if (CWnd* control = page->GetDlgItem(noteId)) control->ShowWindow(SW_SHOW);
    return;
  }
  CWnd* text = page->GetDlgItem(textId);
  if (!text) return;
  CRect r, client;
  text->GetWindowRect(&r);
  // GetWindowRect gives screen coordinates, while client.bottom is the page's own; once r is
  // converted, a text whose top is at 40 in a page 200 high becomes 160 high.
  page->ScreenToClient(&r);
  page->GetClientRect(&client);
  text->SetWindowPos(nullptr, 0, 0, r.Width(), client.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CPropPageWelcome::CPropPageWelcome(CPropSheetTavu* sheet, UINT templateId) : CPropPageIndirect(templateId, sheet) {
  m_pszHelpTopic = "help_proppage_welcome.htm";
  m_pHelpIds = gWelcomeHelpIds;
}

void CPropPageWelcome::DoDataExchange(CDataExchange* dx) {
  CPropPageIndirect::DoDataExchange(dx);
  if (dx->m_bSaveAndValidate) return;  // the page only shows its texts
  DDX_Text(dx, IDC_TITLE, m_strTitle);
  DDX_Text(dx, IDC_STEPS, m_strSteps);
  DDX_Text(dx, IDC_NOTE, m_strNote);
}

CString CPropPageWelcome::BuildStepList() {
  CString list;
  int number = 1;
  for (int i = 0; i < m_pSheet->m_arrPages.GetSize(); ++i) {
    auto* page = dynamic_cast<CPropPageIndirect*>(m_pSheet->GetPageAt(i));
    // The count is handed on by reference, so that each page numbers on from the one before it; a
    // page that answers false adds no blank line.
    if (page && page->AppendStepLine(number, list)) list += "\r\n\r\n";
  }
  return list;
}

BOOL CPropPageWelcome::OnInitDialog() {
  CPropPageIndirect::OnInitDialog();
  ApplyDefaults();
  const int kind = m_pSheet->m_nWizardKind;
  // The kind is an offset from 512, so the title strings must keep the order of the kinds; a kind
  // outside the range leaves the title as it stands.
  if (kind >= CPropSheetTavu::KIND_CREATE && kind <= CPropSheetTavu::KIND_PUBLISH)
    m_strTitle.LoadString(static_cast<UINT>(IDS_TITLE_CREATE + kind));
  ShowNoteOrLengthen(this, IDC_NOTE, m_strNote, IDC_STEPS);
  m_strSteps = BuildStepList();
  UpdateData(FALSE);
  return TRUE;
}


// The completion page: the summary gathered from the other pages each time it is shown.
#include "Interface/Wizard/PropertyDlg/CPropPageCompletion.h"

#include "Interface/Wizard/CPropSheetTavu.h"

// Shows a read-only summary that BuildSummary collects by calling AppendSummary on the sheet's
// pages. It is built when the dialog starts and again at each activation, so changes made after
// going back appear in it.
IMPLEMENT_DYNAMIC(CPropPageCompletion, CPropPageIndirect)

namespace {
DWORD gCompletionHelpIds[] = {CPropPageIndirect::IDC_PICTURE, CPropPageIndirect::HELP_ID_PICTURE,
                              CPropPageCompletion::IDC_SUMMARY,
                              CPropPageIndirect::HelpId(CPropPageCompletion::IDD, CPropPageCompletion::IDC_SUMMARY), 0, 0};
}  // namespace

CPropPageCompletion::CPropPageCompletion(CPropSheetTavu* sheet, UINT templateId) : CPropPageIndirect(templateId, sheet) {
  m_pszHelpTopic = "help_proppage_completion.htm";
  m_pHelpIds = gCompletionHelpIds;
}

void CPropPageCompletion::DoDataExchange(CDataExchange* dx) {
  CPropPageIndirect::DoDataExchange(dx);
  // Text goes only from the members to the controls, never back.
  if (dx->m_bSaveAndValidate) return;
  DDX_Text(dx, IDC_SUMMARY, m_strSummary);
  DDX_Text(dx, IDC_NOTE, m_strNote);
}

CString CPropPageCompletion::BuildSummary() {
  CString summary;
  // Pages the wizard skips are asked too; such a page has to add nothing by itself, as
  // CPropPageBook does for an archive import.
  for (int i = 0; i < m_pSheet->m_arrPages.GetSize(); ++i)
    if (auto* page = dynamic_cast<CPropPageIndirect*>(m_pSheet->GetPageAt(i))) page->AppendSummary(summary);
  return summary;
}

BOOL CPropPageCompletion::OnInitDialog() {
  CPropPageIndirect::OnInitDialog();
  ApplyDefaults();
  ShowNoteOrLengthen(this, IDC_NOTE, m_strNote, IDC_SUMMARY);
  m_strSummary = BuildSummary();
  UpdateData(FALSE);
  return FALSE;
}

BOOL CPropPageCompletion::OnSetActive() {
  if (!CPropPageIndirect::OnSetActive()) return FALSE;
  m_strSummary = BuildSummary();
  UpdateData(FALSE);
  return TRUE;
}

LRESULT CPropPageCompletion::OnWizardBack() {
  const LRESULT target = CPropPageIndirect::OnWizardBack();
  // A result of -1 means the page is not left, so the index moves only when Back really happens.
  if (target != -1 && m_pSheet->m_nWizardKind != CPropSheetTavu::KIND_CREATE) ++m_pSheet->m_nImportIndex;
  return target;
}

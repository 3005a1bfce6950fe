// The new site's description: a name no other site has, a full posting address, a browsing address when given,
// both ending with "/".
#include "Interface/Wizard/PropertyDlg/CPropPagePublishNewServerDescr.h"

#include "Interface/Wizard/CPropSheetTavu.h"
#include "Interface/Wizard/PropertyDlg/TPublisherSites.h"

// Collects the name and addresses of a new site into the sheet's m_strNewSite fields, from which
// the identification page creates it. ValidateData refuses the first bad field and writes
// corrected addresses back into the edits; StoreData reads the edits again, so it has to run after
// it to get the corrected text. Back gives the new site up and clears its fields.
IMPLEMENT_DYNAMIC(CPropPagePublishNewServerDescr, CPropPageIndirect)

namespace {
using Page = CPropPagePublishNewServerDescr;
constexpr DWORD help(UINT control) { return CPropPageIndirect::HelpId(Page::IDD, control); }
DWORD gDescrHelpIds[] = {CPropPageIndirect::IDC_PICTURE, CPropPageIndirect::HELP_ID_PICTURE,
                         Page::IDC_NAME,                 help(Page::IDC_NAME),
                         Page::IDC_POSTING_URL,          help(Page::IDC_POSTING_URL),
                         Page::IDC_BROWSING_URL,         help(Page::IDC_BROWSING_URL),
                         0,                              0};
}  // namespace

CPropPagePublishNewServerDescr::CPropPagePublishNewServerDescr(CPropSheetTavu* sheet) : CPropPageIndirect(IDD, sheet) {
  m_pszHelpTopic = "help_proppage_publishnewserverdescr.htm";
  m_pHelpIds = gDescrHelpIds;
}

void CPropPagePublishNewServerDescr::showData() {
  SetDlgItemText(IDC_NAME, m_pSheet->m_strNewSiteName);
  SetDlgItemText(IDC_POSTING_URL, m_pSheet->m_strNewSiteUrl);
  SetDlgItemText(IDC_BROWSING_URL, m_pSheet->m_strNewSiteBrowsingUrl);
}

BOOL CPropPagePublishNewServerDescr::OnInitDialog() {
  CPropPageIndirect::OnInitDialog();
  ApplyDefaults();
  showData();
  return TRUE;
}

BOOL CPropPagePublishNewServerDescr::OnSetActive() {
  if (!CPropPageIndirect::OnSetActive()) return FALSE;
  // The site does not exist yet on this page, so Finish is off; going Back turns it on again.
  if (CWnd* finish = m_pSheet->GetDlgItem(ID_WIZFINISH)) finish->EnableWindow(FALSE);
  // Drawn again on each activation, so a return to the page shows what the sheet holds.
  showData();
  return TRUE;
}

BOOL CPropPagePublishNewServerDescr::ValidateData() {
  CString name, posting, browsing;
  GetDlgItemText(IDC_NAME, name);
  GetDlgItemText(IDC_POSTING_URL, posting);
  GetDlgItemText(IDC_BROWSING_URL, browsing);
  if (name.IsEmpty()) return RefuseField(IDM_NO_NAME, IDC_NAME);
  // Find gives an index, so 0 is already a match.
  if (TPublisherSites::Find(m_pSheet->m_pPublisher, name) >= 0) return RefuseField(IDM_NAME_TAKEN, IDC_NAME);
  if (!TPublisherSites::IsWebAddress(posting)) return RefuseField(IDM_BAD_POSTING_URL, IDC_POSTING_URL);
  // The correction goes into the edit, not the sheet: an address ending in "books" then ends in
  // "books/". The edit is touched only when the text differs.
  if (TPublisherSites::WithSlash(posting) != posting) SetDlgItemText(IDC_POSTING_URL, TPublisherSites::WithSlash(posting));
  // The browsing address is optional: an empty one passes and gets no slash.
  if (browsing.IsEmpty()) return TRUE;
  if (!TPublisherSites::IsWebAddress(browsing)) return RefuseField(IDM_BAD_BROWSING_URL, IDC_BROWSING_URL);
  if (TPublisherSites::WithSlash(browsing) != browsing) SetDlgItemText(IDC_BROWSING_URL, TPublisherSites::WithSlash(browsing));
  return TRUE;
}

void CPropPagePublishNewServerDescr::StoreData() {
  GetDlgItemText(IDC_NAME, m_pSheet->m_strNewSiteName);
  GetDlgItemText(IDC_POSTING_URL, m_pSheet->m_strNewSiteUrl);
  GetDlgItemText(IDC_BROWSING_URL, m_pSheet->m_strNewSiteBrowsingUrl);
}

LRESULT CPropPagePublishNewServerDescr::OnWizardBack() {
  const LRESULT id = CPropPageIndirect::OnWizardBack();
  if (CWnd* finish = m_pSheet->GetDlgItem(ID_WIZFINISH)) finish->EnableWindow(TRUE);
  // The flag and all five fields go together, including the user and password typed on the
  // identification page, so a new start finds them blank.
  m_pSheet->m_bNewSite = 0;
  m_pSheet->m_strNewSiteName.Empty();
  m_pSheet->m_strNewSiteUrl.Empty();
  m_pSheet->m_strNewSiteBrowsingUrl.Empty();
  m_pSheet->m_strNewSiteUser.Empty();
  m_pSheet->m_strNewSitePassword.Empty();
  return id;
}

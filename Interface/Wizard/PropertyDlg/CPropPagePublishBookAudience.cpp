// The publish wizard's audience page: its flags and the browsing address, remembered for the site when it came
// from the site's posting address.
#include "Interface/Wizard/PropertyDlg/CPropPagePublishBookAudience.h"

#include "Interface/Wizard/CPropSheetTavu.h"
#include "Interface/Wizard/PropertyDlg/CPropPagePublishExportInfo.h"
#include "Interface/Wizard/PropertyDlg/TPublisherSites.h"
#include "Os/Utils/TMAPIHelpers.h"
#include "Os/Utils/TWebPublisherHelpers.h"

// Collects the start-page flag, the mail announcement flag and the address at which readers open
// the published book. The flags live on the sheet: each click writes its box there, and
// showControls redraws the controls from it. The address stays in the edit field until StoreData
// copies it to the sheet. It is proposed from the site's profile or its posting address when the
// page is set up, and again on activation if it was emptied by going back.
IMPLEMENT_DYNAMIC(CPropPagePublishBookAudience, CPropPageIndirect)

BEGIN_MESSAGE_MAP(CPropPagePublishBookAudience, CPropPageIndirect)
ON_BN_CLICKED(IDC_START_PAGE, OnStartPageClicked)
ON_BN_CLICKED(IDC_ANNOUNCE, OnAnnounceClicked)
END_MESSAGE_MAP()

namespace {
using Page = CPropPagePublishBookAudience;
constexpr DWORD help(UINT control) { return CPropPageIndirect::HelpId(Page::IDD, control); }
DWORD gAudienceHelpIds[] = {CPropPageIndirect::IDC_PICTURE, CPropPageIndirect::HELP_ID_PICTURE,
                            Page::IDC_START_PAGE,           help(Page::IDC_START_PAGE),
                            Page::IDC_ANNOUNCE,             help(Page::IDC_ANNOUNCE),
                            Page::IDC_BROWSING_URL,         help(Page::IDC_BROWSING_URL),
                            0,                              0};
}  // namespace

CPropPagePublishBookAudience::CPropPagePublishBookAudience(CPropSheetTavu* sheet)
    : CPropPageIndirect(IDD, sheet), m_bMapiAvailable(TMAPIHelpers::CheckMAPIAvailable()) {
  m_pszHelpTopic = "help_proppage_publishbookaudience.htm";
  m_pHelpIds = gAudienceHelpIds;
}

CString CPropPagePublishBookAudience::ProposedBrowsingUrl() {
  // Both the profile and the posting address are looked up by site name, so without one there is
  // nothing to propose.
  if (m_pSheet->m_strSiteName.IsEmpty()) return "";
  CString url;
  TWebPublisherProfileExtension profile(m_pSheet->m_strSiteName);
  // A nonzero result or an empty address both count as no saved browsing address. The posting
  // address then takes its place, and the flag tells StoreData to save an address for the site.
  if (profile.GetBrowsingBaseUrl(url) != 0 || url.IsEmpty()) {
    TPublisherSites::PostingUrl(m_pSheet->m_pPublisher, m_pSheet->m_strSiteName, url);
    url = TPublisherSites::WithSlash(url);
    m_bUrlFromSite = TRUE;
  }
  // The folder is added last, so it applies to a saved browsing address and to a posting address
  // alike.
  if (!m_pSheet->m_strSitePath.IsEmpty()) url = TPublisherSites::Combine(url, m_pSheet->m_strSitePath);
  return url;
}

void CPropPagePublishBookAudience::ApplyDefaults() {
  m_pSheet->m_bStartPageFlag = 1;
  m_pSheet->m_bAnnounceByMail = 1;
  // Without a site name the sheet's address is left alone rather than overwritten with an empty
  // proposal.
  if (!m_pSheet->m_strSiteName.IsEmpty()) m_pSheet->m_strBrowsingUrl = ProposedBrowsingUrl();
}

BOOL CPropPagePublishBookAudience::OnInitDialog() {
  CPropPageIndirect::OnInitDialog();
  ApplyDefaults();
  SetDlgItemText(IDC_BROWSING_URL, m_pSheet->m_strBrowsingUrl);
  showControls();
  return TRUE;
}

BOOL CPropPagePublishBookAudience::OnSetActive() {
  if (!CPropPageIndirect::OnSetActive()) return FALSE;
  // ApplyDefaults turns the announcement on regardless of mail support. Without mail its box is
  // disabled and the user could not clear it, and ValidateData would refuse the page.
  if (!m_bMapiAvailable) m_pSheet->m_bAnnounceByMail = 0;
  if (m_pSheet->m_strBrowsingUrl.IsEmpty()) m_pSheet->m_strBrowsingUrl = ProposedBrowsingUrl();
  SetDlgItemText(IDC_BROWSING_URL, m_pSheet->m_strBrowsingUrl);
  showControls();
  return TRUE;
}

LRESULT CPropPagePublishBookAudience::OnWizardBack() {
  const LRESULT id = CPropPageIndirect::OnWizardBack();
  // Emptying the address makes the next activation propose a new one, so a site changed on an
  // earlier page is taken into account. Edits to the old address are lost.
  m_pSheet->m_strBrowsingUrl.Empty();
  return id;
}

void CPropPagePublishBookAudience::showControls() {
  if (CWnd* announce = GetDlgItem(IDC_ANNOUNCE)) announce->EnableWindow(m_bMapiAvailable);
  CheckDlgButton(IDC_START_PAGE, m_pSheet->m_bStartPageFlag ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_ANNOUNCE, m_pSheet->m_bAnnounceByMail ? BST_CHECKED : BST_UNCHECKED);
  // The address can be edited only while mail is available and the announcement is checked, so
  // each click on that box has to pass through here.
  if (CWnd* url = GetDlgItem(IDC_BROWSING_URL)) url->EnableWindow(m_bMapiAvailable && m_pSheet->m_bAnnounceByMail);
}

void CPropPagePublishBookAudience::OnStartPageClicked() {
  m_pSheet->m_bStartPageFlag = IsDlgButtonChecked(IDC_START_PAGE) == BST_CHECKED;
  showControls();
}

void CPropPagePublishBookAudience::OnAnnounceClicked() {
  m_pSheet->m_bAnnounceByMail = IsDlgButtonChecked(IDC_ANNOUNCE) == BST_CHECKED;
  showControls();
}

BOOL CPropPagePublishBookAudience::ValidateData() {
  // The controls are redrawn from the sheet before refusing, so the boxes show the state that was
  // refused.
  if (!m_bMapiAvailable && m_pSheet->m_bAnnounceByMail) {
    showControls();
    return FALSE;
  }
  CString url;
  // The address is tested even when the announcement is off, so a disabled field must hold a web
  // address too.
  GetDlgItemText(IDC_BROWSING_URL, url);
  return TPublisherSites::IsWebAddress(url) ? TRUE : RefuseField(IDM_BAD_URL, IDC_BROWSING_URL);
}

void CPropPagePublishBookAudience::StoreData() {
  CString url;
  GetDlgItemText(IDC_BROWSING_URL, url);
  // When the proposal came from a saved browsing address and the flag is clear, the profile is not
  // written.
  if (m_bUrlFromSite && !m_pSheet->m_strSiteName.IsEmpty())
    TWebPublisherProfileExtension(m_pSheet->m_strSiteName).SetBrowsingBaseUrl(TPublisherSites::Combine(url, "/"));
  m_pSheet->m_strBrowsingUrl = url;
}

void CPropPagePublishBookAudience::AppendSummary(CString& summary) {
  // The summary may be asked for before this page has a window; the sheet's flags are then used in
  // place of the boxes.
  const bool startPage = GetSafeHwnd() ? IsDlgButtonChecked(IDC_START_PAGE) == BST_CHECKED : m_pSheet->m_bStartPageFlag != 0;
  const bool announce = GetSafeHwnd() ? IsDlgButtonChecked(IDC_ANNOUNCE) == BST_CHECKED : m_pSheet->m_bAnnounceByMail != 0;
  CString title, start, mail;
  title.LoadString(IDS_SUMMARY_TITLE);
  start.FormatMessage(IDS_SUMMARY_START_PAGE, static_cast<LPCSTR>(CPropPagePublishExportInfo::YesNo(startPage)));
  mail.FormatMessage(IDS_SUMMARY_ANNOUNCE, static_cast<LPCSTR>(CPropPagePublishExportInfo::YesNo(announce)));
  summary += title + "\r\n" + start + "\r\n" + mail;
  // The address line appears only with an announcement. It comes from the sheet, not the edit
  // field, so it shows the address last stored.
  if (announce) {
    CString where;
    where.FormatMessage(IDS_SUMMARY_URL, static_cast<LPCSTR>(m_pSheet->m_strBrowsingUrl));
    summary += "\r\n" + where;
  }
  summary += "\r\n\r\n";
}

bool CPropPagePublishBookAudience::AppendStepLine(int& number, CString& list) {
  AppendNumberedStep(IDS_STEP, number, list);
  return true;
}

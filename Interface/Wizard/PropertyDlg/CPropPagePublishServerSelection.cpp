// The site page of the publish wizard: the user's sites from the publisher, the last one used chosen first, the
// target address shown as the folder is typed, and a folder that would lead off the site refused.
#include "Interface/Wizard/PropertyDlg/CPropPagePublishServerSelection.h"

#include "Interface/Main/ISimplePublisher.h"
#include "Interface/Wizard/CPropSheetTavu.h"
#include "Interface/Wizard/PropertyDlg/TPublishLinkWnd.h"
#include "Interface/Wizard/PropertyDlg/TPublisherSites.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TWebPublisherHelpers.h"
#include "Platform/Com/AtlBase.h"

// Lets the user pick one of the publisher's sites and a folder under it, and shows the joined
// target address. The choice lives in the sheet's site name and site path, while m_bSiteChosen
// tells whether that name stands for a real site. Handlers change these first and then call
// UpdateUrl, which redraws the address and the folder box from them. FillSiteList must run before
// UpdateUrl, because it may replace both the name and the flag. ValidateData finally asks the
// publisher about the site and checks the address shown before the page may be left.
IMPLEMENT_DYNAMIC(CPropPagePublishServerSelection, CPropPageIndirect)

BEGIN_MESSAGE_MAP(CPropPagePublishServerSelection, CPropPageIndirect)
ON_CONTROL(CBN_SELENDOK, IDC_SITES, OnSiteChosen)
ON_CBN_SELCHANGE(IDC_SITES, OnSiteChosen)
ON_BN_CLICKED(IDC_NEW_SITE, OnNewSite)
ON_BN_CLICKED(IDC_REMOVE_SITE, OnRemoveSite)
ON_EN_CHANGE(IDC_SITE_PATH, OnSitePathChanged)
END_MESSAGE_MAP()

namespace {
using Page = CPropPagePublishServerSelection;
constexpr DWORD help(UINT control) { return CPropPageIndirect::HelpId(Page::IDD, control); }
// Pairs of control id and help id, ended by a pair of zeros. The constructor stores a pointer to
// this table, so it must live as long as the pages do.
DWORD gSelectionHelpIds[] = {CPropPageIndirect::IDC_PICTURE, CPropPageIndirect::HELP_ID_PICTURE,
                             Page::IDC_SITES,                help(Page::IDC_SITES),
                             Page::IDC_NEW_SITE,             help(Page::IDC_NEW_SITE),
                             Page::IDC_REMOVE_SITE,          help(Page::IDC_REMOVE_SITE),
                             Page::IDC_TARGET_URL,           help(Page::IDC_TARGET_URL),
                             Page::IDC_SITE_PATH,            help(Page::IDC_SITE_PATH),
                             Page::IDC_LINK,                 help(Page::IDC_LINK),
                             0,                              0};

CString loaded(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}
}  // namespace

CPropPagePublishServerSelection::CPropPagePublishServerSelection(CPropSheetTavu* sheet) : CPropPageIndirect(IDD, sheet) {
  m_pszHelpTopic = "help_proppage_publishserverselection.htm";
  m_pHelpIds = gSelectionHelpIds;
}

// A control that does not exist gives an empty text, so callers need no check of their own.
CString CPropPagePublishServerSelection::textOf(int id) const {
  CString text;
  if (CWnd* control = GetDlgItem(id)) control->GetWindowText(text);
  return text;
}

// Called after the base class has handled an activation or a step back, so that its button
// settings do not win over this one.
void CPropPagePublishServerSelection::disableFinish() {
  if (CWnd* finish = m_pSheet->GetDlgItem(ID_WIZFINISH)) finish->EnableWindow(FALSE);
}

void CPropPagePublishServerSelection::ApplyDefaults() {
  CString last;
  // Without a remembered name there is nothing to look up, and FillSiteList will fall back to the
  // first site.
  if (TWebPublisherProfileExtension::GetLastUsedWebPublisherProfileName(last) != 0 || last.IsEmpty()) {
    m_bSiteChosen = FALSE;
    return;
  }
  CString stored;
  if (TPublisherSites::Find(m_pSheet->m_pPublisher, last, &stored) >= 0) {
    // The name kept is the one Find hands back from the publisher, since FillSiteList later
    // searches the list for exactly this text.
    m_pSheet->m_strSiteName = stored;
    m_bSiteChosen = TRUE;
    return;
  }
  // The site used last has gone since: it is forgotten.
  TWebPublisherProfileExtension::SetLastUsedWebPublisherProfileName("");
}

BOOL CPropPagePublishServerSelection::OnInitDialog() {
  CPropPageIndirect::OnInitDialog();
  // The defaults come before the list is filled, because FillSiteList selects by the site name and
  // flag set here.
  ApplyDefaults();
  // The three controls are attached before the first fill: FillSiteList and UpdateUrl return at
  // once while their control has no window.
  m_comboSites.SubclassDlgItem(IDC_SITES, this);
  m_editTargetUrl.SubclassDlgItem(IDC_TARGET_URL, this);
  m_editSitePath.SubclassDlgItem(IDC_SITE_PATH, this);
  makeLinkWindow();
  FillSiteList();
  UpdateUrl();
  return TRUE;
}

BOOL CPropPagePublishServerSelection::OnSetActive() {
  if (!CPropPageIndirect::OnSetActive()) return FALSE;
  // An emptied site name overrides an old choice, so FillSiteList picks the first site instead of
  // searching for an empty text.
  if (m_pSheet->m_strSiteName.IsEmpty()) m_bSiteChosen = FALSE;
  // The list is built anew at each activation, so sites added or removed since the last visit show
  // up correctly.
  FillSiteList();
  UpdateUrl();
  disableFinish();
  return TRUE;
}

LRESULT CPropPagePublishServerSelection::OnWizardBack() {
  const LRESULT id = CPropPageIndirect::OnWizardBack();
  disableFinish();
  return id;
}

void CPropPagePublishServerSelection::makeLinkWindow() {
  if (m_pLinkWnd) return;
  CRect r;
  if (!TakePlaceholder(IDC_LINK, r)) return;
  auto* link = new TPublishLinkWnd;
  // The logical space is twice the placeholder in both directions: a placeholder of 100 by 20
  // gives a space of 200 by 40.
  link->setLogicalSpace(r.Width() * 2, r.Height() * 2);
  link->setLogicalPoint(r.TopLeft());
  link->setLogicalSize(r.Size());
  // A window that cannot be made takes its object with it.
  if (!link->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, r, this, IDC_LINK)) return;
  // Set only after the window exists, so a failed attempt leaves the pointer null and the guard at
  // the top lets a later call try again.
  m_pLinkWnd = link;
}

void CPropPagePublishServerSelection::FillSiteList() {
  if (!m_comboSites.GetSafeHwnd()) return;
  m_comboSites.ResetContent();
  const long count = TPublisherSites::Count(m_pSheet->m_pPublisher);
  // With no sites the list still gets one entry, a notice, and m_bSiteChosen is what tells that
  // notice from a real site.
  if (count < 1) {
    m_comboSites.AddString(loaded(IDS_NO_SITE));
    m_comboSites.SetCurSel(0);
    m_bSiteChosen = FALSE;
  } else {
    for (long i = 0; i < count; ++i) {
      CString name;
      // A site whose name cannot be read is left out, so a position in the list need not equal the
      // publisher's index. The other methods therefore pass names on, not positions.
      if (TPublisherSites::NameAt(m_pSheet->m_pPublisher, i, name)) m_comboSites.AddString(name);
    }
    // The chosen site's own entry, not another whose name merely starts with it.
    int chosen = m_bSiteChosen ? m_comboSites.FindStringExact(-1, m_pSheet->m_strSiteName) : CB_ERR;
    if (m_bSiteChosen && chosen == CB_ERR) chosen = m_comboSites.FindString(-1, m_pSheet->m_strSiteName);
    if (chosen != CB_ERR) {
      m_comboSites.SetCurSel(chosen);
    } else if (m_comboSites.GetCount() > 0) {
      m_comboSites.SetCurSel(0);
      // The sheet takes over the first entry's name, so the data match what the list shows.
      m_comboSites.GetLBText(0, m_pSheet->m_strSiteName);
      m_bSiteChosen = TRUE;
    } else {
      // Reached when the publisher counts sites but not one name could be read; the page then
      // behaves as if there were none.
      m_comboSites.AddString(loaded(IDS_NO_SITE));
      m_comboSites.SetCurSel(0);
      m_bSiteChosen = FALSE;
    }
  }
  fitListToEntries();
}

void CPropPagePublishServerSelection::fitListToEntries() {
  CClientDC dc(&m_comboSites);
  CFont* font = m_comboSites.GetFont();
  // The text is measured in the combo box's own font, as a fresh device context starts with the
  // system font. The old font goes back before the context is released.
  CFont* old = font ? dc.SelectObject(font) : nullptr;
  int widest = 0;
  for (int i = 0; i < m_comboSites.GetCount(); ++i) {
    CString entry;
    m_comboSites.GetLBText(i, entry);
    widest = std::max(widest, static_cast<int>(dc.GetTextExtent(entry).cx));
  }
  if (old) dc.SelectObject(old);
  // Room for the widest entry, the scroll bar and both edges: with a text of 200, a scroll bar of
  // 17 and edges of 2 the list drops 221 pixels wide.
  m_comboSites.SetDroppedWidth(static_cast<UINT>(widest + ::GetSystemMetrics(SM_CXVSCROLL) + 2 * ::GetSystemMetrics(SM_CXEDGE)));
  CRect client;
  m_comboSites.GetClientRect(&client);
  CRect box;
  m_comboSites.GetWindowRect(&box);
  ScreenToClient(&box);
  // For a combo box with a drop-down list the height set here includes the list. A client height
  // of 21 and items of 16 give 21 + 9 * 16 = 165; width and position stay.
  m_comboSites.SetWindowPos(nullptr, 0, 0, box.Width(), client.Height() + 9 * m_comboSites.GetItemHeight(0),
                            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CPropPagePublishServerSelection::UpdateUrl() {
  if (!m_editTargetUrl.GetSafeHwnd()) return;
  if (m_bSiteChosen) {
    CString url;
    if (!TPublisherSites::PostingUrl(m_pSheet->m_pPublisher, m_pSheet->m_strSiteName, url)) {
      TErr::trace(TErr::D_LOG | TErr::D_BOX, TErr::G_WAR, IDM_SITE_WITHOUT_URL, __FILE__, __LINE__);
      m_editTargetUrl.SetWindowText(loaded(IDS_NO_URL));
    } else {
      m_editTargetUrl.SetWindowText(TPublisherSites::Combine(TPublisherSites::WithSlash(url), m_pSheet->m_strSitePath));
      // The caret goes to the end, which keeps the folder part of a long address in view.
      const int end = m_editTargetUrl.GetWindowTextLength();
      m_editTargetUrl.SetSel(end, end);
    }
    m_editSitePath.EnableWindow(TRUE);
  } else {
    // Puts the notice back as the only entry, which also covers OnRemoveSite after the last site
    // has gone.
    m_comboSites.ResetContent();
    m_comboSites.AddString(loaded(IDS_NO_SITE));
    m_comboSites.SetCurSel(0);
    m_editTargetUrl.SetWindowText(loaded(IDS_NONE_CHOSEN));
    m_editSitePath.EnableWindow(FALSE);
  }
  // Setting the text raises EN_CHANGE, which leads through OnSitePathChanged back here. The
  // comparison ends that circle, and it keeps the caret in place while the user types.
  if (textOf(IDC_SITE_PATH) != m_pSheet->m_strSitePath) m_editSitePath.SetWindowText(m_pSheet->m_strSitePath);
}

// Mapped to two notifications, so one pick may run it twice; the second run just stores the same
// values again.
void CPropPagePublishServerSelection::OnSiteChosen() {
  const int selected = m_comboSites.GetCurSel();
  if (selected < 0) return;
  CString name;
  m_comboSites.GetLBText(selected, name);
  // The entry standing for an empty list is no site.
  if (TPublisherSites::Count(m_pSheet->m_pPublisher) < 1) return;
  m_pSheet->m_strSiteName = name;
  m_bSiteChosen = TRUE;
  // A folder belongs to the site it was typed for, so choosing a site starts with an empty one.
  m_pSheet->m_strSitePath.Empty();
  UpdateUrl();
}

void CPropPagePublishServerSelection::OnSitePathChanged() {
  m_pSheet->m_strSitePath = textOf(IDC_SITE_PATH);
  UpdateUrl();
}

void CPropPagePublishServerSelection::OnNewSite() {
  // Set before Next is pressed: with this flag ValidateData passes the page without a chosen site.
  m_pSheet->m_bNewSite = 1;
  m_pSheet->m_strSitePath.Empty();
  m_pSheet->PressButton(PSBTN_NEXT);
}

void CPropPagePublishServerSelection::OnRemoveSite() {
  const int selected = m_comboSites.GetCurSel();
  ISimplePublisher* publisher = m_pSheet->m_pPublisher;
  if (selected < 0 || !m_bSiteChosen || !publisher) return;
  CString name;
  m_comboSites.GetLBText(selected, name);
  // Removing a site drops its address and its stored password for good: the user says so first.
  CString question;
  question.FormatMessage(IDS_REMOVE_QUESTION, static_cast<LPCSTR>(name));
  if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
  // Starts as a failure, so if the error code cannot be fetched the site's profile and its list
  // entry stay.
  LONG error = -1;
  publisher->DeleteSite(CComBSTR(static_cast<LPCSTR>(name)));
  publisher->get_LastErrorCode(&error);
  if (error == 0) {
    // The stored profile goes only after the publisher has reported the deletion as done.
    TWebPublisherProfileExtension(name).Remove();
    m_comboSites.DeleteString(static_cast<UINT>(selected));
    const long count = TPublisherSites::Count(publisher);
    if (count < 1) {
      m_bSiteChosen = FALSE;
      m_pSheet->m_strSiteName.Empty();
    } else {
      m_comboSites.SetCurSel(0);
      m_comboSites.GetLBText(0, m_pSheet->m_strSiteName);
      m_bSiteChosen = TRUE;
    }
  }
  m_pSheet->m_strSitePath.Empty();
  UpdateUrl();
}

BOOL CPropPagePublishServerSelection::ValidateData() {
  if (m_pSheet->m_bNewSite) return TRUE;
  if (!m_bSiteChosen) {
    TErr::trace(TErr::D_LOG | TErr::D_BOX, TErr::G_WAR, IDM_NO_SITE_CHOSEN, __FILE__, __LINE__);
    m_comboSites.SetFocus();
    return FALSE;
  }
  LONG exists = 0;
  ISimplePublisher* publisher = m_pSheet->m_pPublisher;
  // Only S_OK together with a nonzero answer counts as existing; a missing publisher is treated
  // like a failed call.
  const HRESULT asked = publisher ? publisher->SiteExists(CComBSTR(static_cast<LPCSTR>(m_pSheet->m_strSiteName)), &exists)
                                  : E_FAIL;
  if (asked != S_OK || !exists) {
    TErr::trace(TErr::D_LOG | TErr::D_BOX, TErr::G_WAR, IDM_UNKNOWN_SITE, __FILE__, __LINE__);
    m_comboSites.SetFocus();
    return FALSE;
  }
  CString site;
  TPublisherSites::PostingUrl(publisher, m_pSheet->m_strSiteName, site);
  site = TPublisherSites::WithSlash(site);
  // Taken from the address box itself, so the text checked is the one the user sees and
  // AppendSummary reports.
  const CString target = textOf(IDC_TARGET_URL);
  // The files and the site's user name and password go where the target says: never off the site.
  if (!TPublisherSites::StaysOnSite(site, target)) {
    CString text;
    text.FormatMessage(IDS_LEAVES_SITE, static_cast<LPCSTR>(target), static_cast<LPCSTR>(site));
    AfxMessageBox(text, MB_OK | MB_ICONWARNING);
    m_editSitePath.SetFocus();
    // Selects the whole folder, so that typing replaces the refused one.
    m_editSitePath.SetSel(0, -1);
    return FALSE;
  }
  return TRUE;
}

void CPropPagePublishServerSelection::AppendSummary(CString& summary) {
  CString line;
  line.FormatMessage(IDS_SUMMARY_TARGET, static_cast<LPCSTR>(textOf(IDC_TARGET_URL)));
  summary += loaded(IDS_SUMMARY_TITLE) + "\r\n" + line + "\r\n\r\n";
}

bool CPropPagePublishServerSelection::AppendStepLine(int& number, CString& list) {
  AppendNumberedStep(IDS_STEP, number, list);
  return true;
}

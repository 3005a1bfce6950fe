// The publish wizard's export information: two check boxes over the stickers and highlights bits of the options.
#include "Interface/Wizard/PropertyDlg/CPropPagePublishExportInfo.h"

#include "Interface/Wizard/CPropSheetTavu.h"

// Lets the user choose which annotations go into the Web book. The sheet's m_nPublishOptions holds
// the choice: the boxes are drawn from it, a click changes its bit at once through toggle, and
// StoreData rebuilds it from the boxes. The generation page later reads the same bits for its
// export request.
IMPLEMENT_DYNAMIC(CPropPagePublishExportInfo, CPropPageIndirect)

BEGIN_MESSAGE_MAP(CPropPagePublishExportInfo, CPropPageIndirect)
ON_BN_CLICKED(IDC_STICKERS, OnStickersClicked)
ON_BN_CLICKED(IDC_HIGHLIGHTS, OnHighlightsClicked)
END_MESSAGE_MAP()

namespace {
using Page = CPropPagePublishExportInfo;
constexpr DWORD help(UINT control) { return CPropPageIndirect::HelpId(Page::IDD, control); }
DWORD gExportInfoHelpIds[] = {CPropPageIndirect::IDC_PICTURE, CPropPageIndirect::HELP_ID_PICTURE,
                              Page::IDC_STICKERS,             help(Page::IDC_STICKERS),
                              Page::IDC_HIGHLIGHTS,           help(Page::IDC_HIGHLIGHTS),
                              0,                              0};
}  // namespace

CPropPagePublishExportInfo::CPropPagePublishExportInfo(CPropSheetTavu* sheet) : CPropPageIndirect(IDD, sheet) {
  m_pszHelpTopic = "help_proppage_publishexportinfo.htm";
  m_pHelpIds = gExportInfoHelpIds;
}

CString CPropPagePublishExportInfo::YesNo(bool yes) {
  CString word;
  word.LoadString(yes ? IDS_YES : IDS_NO);
  return word;
}

// 25 is 1 + 8 + 16: the stored bit, stickers and highlights, so both boxes start ticked.
void CPropPagePublishExportInfo::ApplyDefaults() { m_pSheet->m_nPublishOptions = DEFAULT_OPTIONS; }

BOOL CPropPagePublishExportInfo::OnInitDialog() {
  CPropPageIndirect::OnInitDialog();
  // Must precede showChecks, which draws the boxes from the options set here.
  ApplyDefaults();
  showChecks();
  return TRUE;
}

BOOL CPropPagePublishExportInfo::OnSetActive() {
  if (!CPropPageIndirect::OnSetActive()) return FALSE;
  showChecks();
  return TRUE;
}

void CPropPagePublishExportInfo::showChecks() {
  CheckDlgButton(IDC_HIGHLIGHTS, (m_pSheet->m_nPublishOptions & OPTION_HIGHLIGHTS) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_STICKERS, (m_pSheet->m_nPublishOptions & OPTION_STICKERS) ? BST_CHECKED : BST_UNCHECKED);
}

bool CPropPagePublishExportInfo::isOn(int control) const {
  const CWnd* box = GetDlgItem(control);
  // A missing or disabled box counts as off, even if it still shows a tick.
  return box && box->IsWindowEnabled() && IsDlgButtonChecked(control) == BST_CHECKED;
}

void CPropPagePublishExportInfo::toggle(int control, int bit) {
  // Ticking stickers turns 17 into 25; clearing highlights turns 25 into 9. The other bits are
  // kept.
  if (IsDlgButtonChecked(control) == BST_CHECKED) m_pSheet->m_nPublishOptions |= bit;
  else m_pSheet->m_nPublishOptions &= ~bit;
  showChecks();
}

void CPropPagePublishExportInfo::OnStickersClicked() { toggle(IDC_STICKERS, OPTION_STICKERS); }
void CPropPagePublishExportInfo::OnHighlightsClicked() { toggle(IDC_HIGHLIGHTS, OPTION_HIGHLIGHTS); }

void CPropPagePublishExportInfo::StoreData() {
  // Starts afresh, so bits without a box here are dropped. With both boxes clear the result is 1,
  // not 0.
  int options = OPTION_STORED;
  if (isOn(IDC_STICKERS)) options |= OPTION_STICKERS;
  if (isOn(IDC_HIGHLIGHTS)) options |= OPTION_HIGHLIGHTS;
  m_pSheet->m_nPublishOptions = options;
}

void CPropPagePublishExportInfo::AppendSummary(CString& summary) {
  // A page never shown says what its defaults are.
  auto checked = [&](int control, int bit) {
    // Without a window there are no boxes to ask, so the sheet's bits answer instead.
    return GetSafeHwnd() ? IsDlgButtonChecked(control) == BST_CHECKED : (m_pSheet->m_nPublishOptions & bit) != 0;
  };
  CString title, stickers, highlights;
  title.LoadString(IDS_SUMMARY_TITLE);
  // FormatMessage takes variable arguments, so the string is passed as a plain pointer; the
  // temporary lives until the call ends.
  stickers.FormatMessage(IDS_SUMMARY_STICKERS, static_cast<LPCSTR>(YesNo(checked(IDC_STICKERS, OPTION_STICKERS))));
  highlights.FormatMessage(IDS_SUMMARY_HIGHLIGHTS, static_cast<LPCSTR>(YesNo(checked(IDC_HIGHLIGHTS, OPTION_HIGHLIGHTS))));
  summary += title + "\r\n" + stickers + "\r\n" + highlights + "\r\n\r\n";
}

bool CPropPagePublishExportInfo::AppendStepLine(int& number, CString& list) {
  AppendNumberedStep(IDS_STEP, number, list);
  return true;
}

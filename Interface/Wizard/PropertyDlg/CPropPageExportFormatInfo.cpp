// The export's form page: two forms, the contents question and two options, kept in the sheet's format and bits.
#include "Interface/Wizard/PropertyDlg/CPropPageExportFormatInfo.h"

#include "Interface/Wizard/CPropSheetTavu.h"
#include "Interface/Wizard/TExportWork.h"

// Lets the user pick one of two export forms and four option bits, with the sheet's
// m_nExportFormat and m_nExportOptions as the single state behind the buttons. A click handler
// changes the sheet first and then calls Refresh, which redraws the option boxes from it, so the
// rules on which box is enabled sit in one place. OnInitDialog must run ApplyDefaults before it
// sets the radio buttons, since they are drawn from the sheet. StoreData goes the other way and
// rebuilds the sheet from the buttons, while AppendSummary reads the buttons as they stand.
IMPLEMENT_DYNAMIC(CPropPageExportFormatInfo, CPropPageIndirect)

BEGIN_MESSAGE_MAP(CPropPageExportFormatInfo, CPropPageIndirect)
ON_BN_CLICKED(CPropPageExportFormatInfo::IDC_ARCHIVE, OnArchive)
ON_BN_CLICKED(CPropPageExportFormatInfo::IDC_WEB_BOOK, OnWebBook)
ON_BN_CLICKED(CPropPageExportFormatInfo::IDC_CONTENTS, OnContents)
ON_BN_CLICKED(CPropPageExportFormatInfo::IDC_NO_CONTENTS, OnNoContents)
ON_BN_CLICKED(CPropPageExportFormatInfo::IDC_STICKERS, OnStickers)
ON_BN_CLICKED(CPropPageExportFormatInfo::IDC_HIGHLIGHTS, OnHighlights)
END_MESSAGE_MAP()

namespace {
using Page = CPropPageExportFormatInfo;
constexpr DWORD help(UINT control) { return CPropPageIndirect::HelpId(Page::IDD, control); }
// Pairs of control id and help id, closed by a pair of zeros. The page keeps a pointer to the
// table, so it has to outlive the page and cannot be a local of the constructor.
DWORD gFormatHelpIds[] = {CPropPageIndirect::IDC_PICTURE, CPropPageIndirect::HELP_ID_PICTURE,
                          Page::IDC_ARCHIVE,              help(Page::IDC_ARCHIVE),
                          Page::IDC_WEB_BOOK,             help(Page::IDC_WEB_BOOK),
                          Page::IDC_STICKERS,             help(Page::IDC_STICKERS),
                          Page::IDC_HIGHLIGHTS,           help(Page::IDC_HIGHLIGHTS),
                          Page::IDC_CONTENTS,             help(Page::IDC_CONTENTS),
                          Page::IDC_NO_CONTENTS,          help(Page::IDC_NO_CONTENTS),
                          0,                              0};

constexpr int kContents = TExportWork::OPTION_CONTENTS;
constexpr int kNoContents = TExportWork::OPTION_NO_CONTENTS;
constexpr int kStickers = TExportWork::OPTION_STICKERS;
constexpr int kHighlights = TExportWork::OPTION_HIGHLIGHTS;

// A button without a window counts as unchecked, so callers need no test of their own before the
// controls are attached.
bool checked(const CButton& button) { return button.GetSafeHwnd() && button.GetCheck() == BST_CHECKED; }
// A box that is checked but greyed does not count; StoreData relies on this to drop options that
// do not apply.
bool enabledAndChecked(const CButton& button) { return checked(button) && button.IsWindowEnabled(); }
void show(CButton& button, bool check, bool enable) {
  if (!button.GetSafeHwnd()) return;
  button.SetCheck(check ? BST_CHECKED : BST_UNCHECKED);
  button.EnableWindow(enable);
}
CString answer(bool yes) {
  CString text;
  text.LoadString(yes ? Page::IDS_YES : Page::IDS_NO);
  return text;
}
// FormatMessage takes its arguments through an ellipsis, so the string is passed as a plain
// character pointer and not as a CString object.
CString line(UINT id, const CString& argument) {
  CString text;
  text.FormatMessage(id, static_cast<LPCSTR>(argument));
  return text;
}
}  // namespace

CPropPageExportFormatInfo::CPropPageExportFormatInfo(CPropSheetTavu* sheet, UINT templateId)
    : CPropPageIndirect(templateId, sheet) {
  m_pszHelpTopic = "help_proppage_exportformatinfo.htm";
  m_pHelpIds = gFormatHelpIds;
}

void CPropPageExportFormatInfo::DoDataExchange(CDataExchange* dx) {
  CPropPageIndirect::DoDataExchange(dx);
  DDX_Control(dx, IDC_ARCHIVE, m_btnArchive);
  DDX_Control(dx, IDC_WEB_BOOK, m_btnWebBook);
  DDX_Control(dx, IDC_CONTENTS, m_btnContents);
  DDX_Control(dx, IDC_NO_CONTENTS, m_btnNoContents);
  DDX_Control(dx, IDC_STICKERS, m_btnStickers);
  DDX_Control(dx, IDC_HIGHLIGHTS, m_btnHighlights);
}

void CPropPageExportFormatInfo::ApplyDefaults() {
  m_pSheet->m_nExportFormat = TExportWork::FORMAT_WEB_BOOK;
  m_pSheet->m_nExportOptions = kContents | kStickers | kHighlights;
}

BOOL CPropPageExportFormatInfo::OnInitDialog() {
  CPropPageIndirect::OnInitDialog();
  // Overwrites whatever format and options the sheet held before the dialog was made, so values
  // set earlier do not survive to this point.
  ApplyDefaults();
  UpdateData(FALSE);
  if (m_btnArchive.GetSafeHwnd()) m_btnArchive.SetCheck(m_pSheet->m_nExportFormat == TExportWork::FORMAT_ARCHIVE);
  if (m_btnWebBook.GetSafeHwnd()) m_btnWebBook.SetCheck(m_pSheet->m_nExportFormat == TExportWork::FORMAT_WEB_BOOK);
  Refresh();
  return TRUE;
}

BOOL CPropPageExportFormatInfo::OnSetActive() {
  if (!CPropPageIndirect::OnSetActive()) return FALSE;
  // A Web book always carries the pages' contents.
  if (m_pSheet->m_nExportFormat == TExportWork::FORMAT_WEB_BOOK)
    m_pSheet->m_nExportOptions = (m_pSheet->m_nExportOptions & ~kNoContents) | kContents;
  Refresh();
  return TRUE;
}

// Works from the sheet alone and never reads a button, so it can be called after any change of the
// format or the bits. It leaves the two form buttons alone; OnInitDialog sets those.
void CPropPageExportFormatInfo::Refresh() {
  const int options = m_pSheet->m_nExportOptions;
  show(m_btnContents, options & kContents, true);
  show(m_btnNoContents, options & kNoContents, m_pSheet->m_nExportFormat != TExportWork::FORMAT_WEB_BOOK);
  // Highlights depend on the contents: with kNoContents set the box is greyed but keeps its check,
  // because its bit stays in the sheet. Choosing the contents again brings the earlier answer
  // back.
  show(m_btnHighlights, options & kHighlights, !(options & kNoContents));
  show(m_btnStickers, options & kStickers, true);
}

void CPropPageExportFormatInfo::setBit(int bit, bool on) {
  if (on) m_pSheet->m_nExportOptions |= bit;
  else m_pSheet->m_nExportOptions &= ~bit;
}

void CPropPageExportFormatInfo::OnArchive() {
  m_pSheet->m_nExportFormat = TExportWork::FORMAT_ARCHIVE;
  Refresh();
}

void CPropPageExportFormatInfo::OnWebBook() {
  m_pSheet->m_nExportFormat = TExportWork::FORMAT_WEB_BOOK;
  Refresh();
}

void CPropPageExportFormatInfo::OnContents() {
  // The two answers are separate bits, so the opposite one has to be cleared by hand; OnNoContents
  // does the same the other way round.
  setBit(kNoContents, false);
  setBit(kContents, true);
  Refresh();
}

void CPropPageExportFormatInfo::OnNoContents() {
  setBit(kContents, false);
  setBit(kNoContents, true);
  Refresh();
}

void CPropPageExportFormatInfo::OnHighlights() {
  // Takes the box's state after the click instead of flipping the bit, so box and bit cannot drift
  // apart.
  setBit(kHighlights, checked(m_btnHighlights));
  Refresh();
}

void CPropPageExportFormatInfo::OnStickers() {
  setBit(kStickers, checked(m_btnStickers));
  Refresh();
}

// With neither form button checked the sheet keeps its format. The options are built up from zero,
// so a bit is kept only if its box is both checked and enabled. For example, after OnNoContents
// the highlights box may still be checked, but it is greyed, and kHighlights is dropped here
// although Refresh had left it in the sheet.
void CPropPageExportFormatInfo::StoreData() {
  if (checked(m_btnArchive)) m_pSheet->m_nExportFormat = TExportWork::FORMAT_ARCHIVE;
  else if (checked(m_btnWebBook)) m_pSheet->m_nExportFormat = TExportWork::FORMAT_WEB_BOOK;
  int options = 0;
  if (enabledAndChecked(m_btnContents)) options |= kContents;
  if (enabledAndChecked(m_btnNoContents)) options |= kNoContents;
  if (enabledAndChecked(m_btnStickers)) options |= kStickers;
  if (enabledAndChecked(m_btnHighlights)) options |= kHighlights;
  m_pSheet->m_nExportOptions = options;
}

void CPropPageExportFormatInfo::AppendSummary(CString& summary) {
  CString title, form;
  title.LoadString(IDS_SUMMARY_TITLE);
  summary += title + "\r\n";
  if (checked(m_btnArchive)) form.LoadString(IDS_ARCHIVE);
  else if (checked(m_btnWebBook)) form.LoadString(IDS_WEB_BOOK);
  summary += line(IDS_SUMMARY_FORMAT, form) + "\r\n";
  CString contents;
  if (checked(m_btnContents)) contents = answer(true);
  else if (checked(m_btnNoContents)) contents = answer(false);
  summary += line(IDS_SUMMARY_CONTENTS, contents) + "\r\n";
  // No line break here: the highlights line brings its own in front, and without contents it is
  // left out altogether. Either way the closing pair of breaks leaves one blank line before the
  // next page's text.
  summary += line(IDS_SUMMARY_STICKERS, answer(checked(m_btnStickers)));
  if (checked(m_btnContents)) summary += "\r\n" + line(IDS_SUMMARY_HIGHLIGHTS, answer(checked(m_btnHighlights)));
  summary += "\r\n\r\n";
}

bool CPropPageExportFormatInfo::AppendStepLine(int& number, CString& list) {
  CString text;
  // The step gets the number as it came in and the caller's counter moves on by one, ready for the
  // next page's line.
  text.FormatMessage(IDS_STEP, number++);
  list += text;
  return true;
}

// The page setup dialog: sections split and joined at "&b", samples of the codes, margins in the user's unit, code buttons.
#include "Interface/Utils/CPageSetupDlg.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Interface/Main/TGuiApplication.h"
#include "Interface/Utils/CHtmlHelpHook.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Help/HtmlHelp.h"
#include "Platform/Win32/Locale.h"

namespace {

// Edits the header, footer and margins of printouts and keeps them in the preferences. Header and
// footer are each one string of three sections separated by "&b", and margins are stored as text
// in inches whatever unit the user sees. OnInitDialog attaches the edits and buttons, loads the
// settings and spreads them over the controls; OnOK validates, converts back, joins and saves. The
// edits and buttons find each other through window lists at file scope, which OnInitDialog fills.
constexpr const char* kSection = "Interface\\PageSetup";
constexpr UINT kMetricUnit = 630, kInchUnit = 631, kSampleBook = 635, kSamplePage = 636;
constexpr double kMillimetresPerInch = 25.4;

// What the section edits and code buttons share, emptied when the last of a class is gone.
std::vector<HWND> gSectionEdits;
std::vector<HWND> gCodeButtons;
HWND gLastFocused = nullptr;
CString gSampleBook, gSamplePage;
int gEditCount = 0, gButtonCount = 0;

// The buttons' codes, by control id from 1217, then 1227 and 1228.
const char* const kCodes[] = {"&d", "&D", "&t", "&T", "&K", "&k", "&g", "&G", "&p", "&P"};

// LOCALE_NOUSEROVERRIDE gives the locale's own format, not the user's changes to it. The null time
// means today, and a failed call leaves the text empty.
CString dateText(DWORD flags) {
  char text[128] = "";
  GetDateFormat(LOCALE_USER_DEFAULT, flags | LOCALE_NOUSEROVERRIDE, nullptr, nullptr, text, sizeof text);
  return text;
}

CString timeText(DWORD flags) {
  char text[128] = "";
  GetTimeFormat(LOCALE_USER_DEFAULT, flags, nullptr, "hh':'mm':'ss tt", text, sizeof text);
  return text;
}

// The sample address of "&u": the maker's home page.
CString sampleAddress() { return TAppInfo().BuildTomeloWebUrl(""); }

CString windowText(HWND window) {
  CString text;
  // The reported length leaves out the terminator, hence the extra character. It may also exceed
  // the real length, so ReleaseBuffer measures the text again.
  const int length = ::GetWindowTextLength(window);
  ::GetWindowText(window, text.GetBuffer(length + 1), length + 1);
  text.ReleaseBuffer();
  return text;
}

}  // namespace

// ---- section edits ----

BEGIN_MESSAGE_MAP(CPageSetupCodeEdit, CEdit)
  ON_WM_SETFOCUS()
  ON_WM_KILLFOCUS()
  ON_CONTROL_REFLECT(EN_CHANGE, OnChange)
END_MESSAGE_MAP()

CPageSetupCodeEdit::CPageSetupCodeEdit() {
  // Only the first edit loads the two sample names; the others share them.
  if (gEditCount++ == 0) {
    gSampleBook.LoadString(kSampleBook);
    gSamplePage.LoadString(kSamplePage);
  }
}

// The clearing is crosswise: the last edit empties the buttons' list, and the last button empties
// the edits' list and the last focus. Without it, handles of a closed dialog would still be listed
// when the next one opens.
CPageSetupCodeEdit::~CPageSetupCodeEdit() {
  if (--gEditCount == 0) gCodeButtons.clear();
}

HWND CPageSetupCodeEdit::lastFocused() { return gLastFocused; }

void CPageSetupCodeEdit::addSectionEdit(HWND edit) { gSectionEdits.push_back(edit); }

// Copies plain characters and replaces each two-character code, so "&g / &G" becomes "1 / 5" and
// "&&" becomes "&".
CString CPageSetupCodeEdit::expandSample(const CString& text) {
  CString out;
  const int length = text.GetLength();
  for (int i = 0; i < length; ++i) {
    const char c = text[i];
    // An ampersand at the very end has no code letter after it and is copied as it is.
    if (c != '&' || i + 1 == length) {
      out += c;
      continue;
    }
    const char code = text[++i];
    switch (code) {
      case '&': out += '&'; break;
      case 'd': out += dateText(DATE_SHORTDATE); break;
      case 'D': out += dateText(DATE_LONGDATE); break;
      case 't': out += timeText(0); break;
      case 'T': out += timeText(TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT); break;
      case 'p': out += '1'; break;
      case 'P': out += '2'; break;
      case 'K': out += gSampleBook; break;
      case 'k': out += gSamplePage; break;
      case 'g': out += '1'; break;
      case 'G': out += '5'; break;
      case 'u': out += sampleAddress(); break;
      case 'w':
      // These two codes show nothing in the sample.
      case 'b': break;
      default:
        // An unknown code stays visible with both its characters.
        out += '&';
        out += code;
    }
  }
  return out;
}

void CPageSetupCodeEdit::OnSetFocus(CWnd* old) {
  CEdit::OnSetFocus(old);
  gLastFocused = m_hWnd;
  CPageSetupCodeButton::enableAll(TRUE);
}

void CPageSetupCodeEdit::OnKillFocus(CWnd* next) {
  CEdit::OnKillFocus(next);
  // When the focus goes to a code button, the buttons must stay enabled, or the one being clicked
  // would be disabled before the mouse is released.
  if (!next || !CPageSetupCodeButton::isCodeButton(next->m_hWnd)) CPageSetupCodeButton::enableAll(FALSE);
}

void CPageSetupCodeEdit::OnChange() {
  if (m_pSample && m_pSample->m_hWnd) m_pSample->SetWindowText(expandSample(windowText(m_hWnd)));
}

// ---- code buttons ----

BEGIN_MESSAGE_MAP(CPageSetupCodeButton, CButton)
  ON_WM_SETFOCUS()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CPageSetupCodeButton::CPageSetupCodeButton() { ++gButtonCount; }

CPageSetupCodeButton::~CPageSetupCodeButton() {
  if (--gButtonCount == 0) {
    gSectionEdits.clear();
    gLastFocused = nullptr;
  }
}

void CPageSetupCodeButton::addCodeButton(HWND button) { gCodeButtons.push_back(button); }

void CPageSetupCodeButton::enableAll(BOOL enable) {
  for (HWND button : gCodeButtons)
    if (::IsWindow(button)) ::EnableWindow(button, enable);
}

bool CPageSetupCodeButton::isCodeButton(HWND window) {
  return window && std::find(gCodeButtons.begin(), gCodeButtons.end(), window) != gCodeButtons.end();
}

// Hands the focus straight back to the section edit it came from and remembers that edit for
// OnLButtonUp. Focus from another window leaves the earlier target in place.
void CPageSetupCodeButton::OnSetFocus(CWnd* old) {
  CButton::OnSetFocus(old);
  if (!old || std::find(gSectionEdits.begin(), gSectionEdits.end(), old->m_hWnd) == gSectionEdits.end()) return;
  m_hTarget = old->m_hWnd;
  ::SetFocus(m_hTarget);
}

void CPageSetupCodeButton::OnLButtonUp(UINT flags, CPoint point) {
  CButton::OnLButtonUp(flags, point);
  CRect client;
  GetClientRect(&client);
  // Releasing the mouse outside the button types nothing. Otherwise the code replaces the target's
  // selection, or goes in at the caret if nothing is selected; FALSE means the insertion cannot be
  // undone.
  if (!client.PtInRect(point) || !m_hTarget || !::IsWindow(m_hTarget)) return;
  ::SendMessage(m_hTarget, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(m_strCode)));
}

// ---- the dialog ----

BEGIN_MESSAGE_MAP(CPageSetupDlg, CDialog)
  ON_BN_CLICKED(IDC_HELP_BUTTON, OnHelpButton)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CPageSetupDlg::CPageSetupDlg(CWnd* parent)
    : CDialog(IDD, parent),
      m_strHeader("&k&b&b&g / &G"),
      m_strFooter("&u&b&b&d - &p / &P"),
      m_strMarginRight("0.7500"),
      m_strMarginLeft("0.7500"),
      m_strMarginTop("0.7500"),
      m_strMarginBottom("0.7500") {}

CPageSetupDlg::~CPageSetupDlg() { delete m_pHelpHook; }

// The table is built on the first call and lives until the program ends, so the help hook can keep
// the pointer.
const DWORD* CPageSetupDlg::helpIds() {
  static const std::vector<DWORD> table = [] {
    std::vector<DWORD> t = {1066, 0x80000001};
    auto add = [&t](DWORD id, DWORD item) {
      t.push_back(id);
      // The dialog id goes in the high word: 187 is 0xBB, so control 1200 (0x4B0) gets 0x80BB04B0.
      t.push_back(0x80000000u | (DWORD(IDD) << 16) | item);
    };
    for (DWORD id = 1200; id <= 1205; ++id) add(id, id);
    // From 1211 on, the item number is one below the control id, because the help button 1210 has
    // no pair.
    for (DWORD id = 1211; id <= 1226; ++id) add(id, id - 1);
    add(1228, 1227);
    add(1227, 1226);
    for (DWORD id = 1206; id <= 1209; ++id) add(id, id);
    t.push_back(0);
    t.push_back(0);
    return t;
  }();
  return table.data();
}

void CPageSetupDlg::loadSettings() {
  TPreferences preferences(kSection);
  // GetString fills a temporary, and the value is replaced only on a result of 0, so the
  // constructor's default survives a missing entry.
  auto read = [&preferences](LPCSTR name, CString& value) {
    CString stored;
    if (preferences.GetString(name, stored) == 0) value = stored;
  };
  read("header", m_strHeader);
  read("footer", m_strFooter);
  read("margin_top", m_strMarginTop);
  read("margin_bottom", m_strMarginBottom);
  read("margin_left", m_strMarginLeft);
  read("margin_right", m_strMarginRight);
}

void CPageSetupDlg::saveSettings() {
  TPreferences preferences(kSection);
  preferences.SetString("header", m_strHeader);
  preferences.SetString("footer", m_strFooter);
  preferences.SetString("margin_top", m_strMarginTop);
  preferences.SetString("margin_bottom", m_strMarginBottom);
  preferences.SetString("margin_left", m_strMarginLeft);
  preferences.SetString("margin_right", m_strMarginRight);
}

// Cuts the text at each "&b". "&k&b&b&g / &G" gives "&k", an empty section and "&g / &G", with
// present set to true, false, true. Text after a third "&b" is dropped.
void CPageSetupDlg::splitSections(const CString& text, CString sections[3], bool present[3]) {
  CString current;
  int index = 0;
  const int length = text.GetLength();
  for (int i = 0; i < length && index < 3; ++i) {
    const char c = text[i];
    if (c == '&' && i + 1 < length) {
      const char next = text[++i];
      if (next == 'b') {
        sections[index] = current;
        present[index] = !current.IsEmpty();
        current.Empty();
        ++index;
        continue;
      }
      // Other codes are copied as a pair, so in "&&b" the second ampersand is used up and the b is
      // no separator.
      current += c;
      current += next;
      continue;
    }
    current += c;
  }
  // The last section ends with the text instead of a separator, so it is stored here.
  if (index < 3) {
    sections[index] = current;
    present[index] = !current.IsEmpty();
  }
}

// Both separators are written even around empty sections, so each section returns to its own place
// when split.
CString CPageSetupDlg::joinSections(const CString& left, const CString& centre, const CString& right) {
  CString joined;
  joined.Format("%s&b%s&b%s", static_cast<LPCSTR>(left), static_cast<LPCSTR>(centre), static_cast<LPCSTR>(right));
  return joined;
}

BOOL CPageSetupDlg::OnInitDialog() {
  // Edits 0 to 2 are the header and 3 to 5 the footer, and ids run in step: edit 4 is control 1204
  // with sample 1215.
  for (int i = 0; i < 6; ++i) {
    m_edits[i].SubclassDlgItem(IDC_HEADER_LEFT + i, this);
    m_edits[i].setSample(GetDlgItem(IDC_SAMPLE_FIRST + i));
    CPageSetupCodeEdit::addSectionEdit(m_edits[i].m_hWnd);
  }
  for (int i = 0; i < 12; ++i) {
    // The first ten buttons have consecutive ids from 1217. The last two are out of order: index
    // 10 is 1228 and index 11 is 1227.
    const int id = i < 10 ? IDC_CODE_FIRST + i : (i == 10 ? IDC_CODE_URL : IDC_CODE_AMPERSAND);
    m_buttons[i].SubclassDlgItem(id, this);
    m_buttons[i].setCode(i < 10 ? kCodes[i] : (i == 10 ? "&u" : "&&"));
    CPageSetupCodeButton::addCodeButton(m_buttons[i].m_hWnd);
  }

  char measure[4] = "";
  GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, sizeof measure);
  // Windows reports "0" for metric. If the call fails, the buffer stays empty and inches are used.
  m_bMetric = measure[0] == '0';
  if (CWnd* caption = GetDlgItem(IDC_MARGINS_CAPTION)) {
    CString unit;
    unit.LoadString(m_bMetric ? kMetricUnit : kInchUnit);
    CString format;
    // The caption's own text is the format string into which the unit's name is inserted.
    caption->GetWindowText(format);
    m_strMarginsCaption.FormatMessage(static_cast<LPCSTR>(format), static_cast<LPCSTR>(unit));
    caption->SetWindowText(m_strMarginsCaption);
  }

  loadSettings();
  // Stored inches become the user's unit: "0.7500" shows as 19.05 in millimetres. This must come
  // before CDialog::OnInitDialog, which copies the margin fields into the controls through
  // DoDataExchange.
  const double scale = m_bMetric ? kMillimetresPerInch : 1.0;
  m_fMarginLeft = float(strtod(m_strMarginLeft, nullptr) * scale);
  m_fMarginRight = float(strtod(m_strMarginRight, nullptr) * scale);
  m_fMarginTop = float(strtod(m_strMarginTop, nullptr) * scale);
  m_fMarginBottom = float(strtod(m_strMarginBottom, nullptr) * scale);
  CDialog::OnInitDialog();

  for (int part = 0; part < 2; ++part) {
    CString sections[3];
    bool present[3] = {false, false, false};
    splitSections(part == 0 ? m_strHeader : m_strFooter, sections, present);
    for (int i = 0; i < 3; ++i)
      if (present[i]) m_edits[part * 3 + i].SetWindowText(sections[i]);
  }

  m_pHelpHook = new CHtmlHelpHook(const_cast<DWORD*>(helpIds()));
  m_pHelpHook->HookWindow(this);
  return TRUE;
}

void CPageSetupDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_MARGIN_LEFT, m_fMarginLeft);
  // Each range check directly follows its own field's exchange, so a refused value puts the focus
  // back on that field. The limit of 100 is in the unit shown, millimetres or inches.
  DDV_MinMaxFloat(dx, m_fMarginLeft, 0.f, 100.f);
  DDX_Text(dx, IDC_MARGIN_RIGHT, m_fMarginRight);
  DDV_MinMaxFloat(dx, m_fMarginRight, 0.f, 100.f);
  DDX_Text(dx, IDC_MARGIN_TOP, m_fMarginTop);
  DDV_MinMaxFloat(dx, m_fMarginTop, 0.f, 100.f);
  DDX_Text(dx, IDC_MARGIN_BOTTOM, m_fMarginBottom);
  DDV_MinMaxFloat(dx, m_fMarginBottom, 0.f, 100.f);
}

// Only values that passed the validation are kept: a refused margin does not survive a later Cancel.
void CPageSetupDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  const double scale = m_bMetric ? kMillimetresPerInch : 1.0;
  auto inches = [scale](float value) {
    CString text;
    // The reverse of the scaling in OnInitDialog: 19.05 / 25.4 is written as "0.7500", the form of
    // the defaults.
    text.Format("%.4f", value / scale);
    return text;
  };
  m_strMarginLeft = inches(m_fMarginLeft);
  m_strMarginRight = inches(m_fMarginRight);
  m_strMarginTop = inches(m_fMarginTop);
  m_strMarginBottom = inches(m_fMarginBottom);
  CString sections[6];
  // DoDataExchange covers only the margins, so the sections are read straight from the edits.
  for (int i = 0; i < 6; ++i) sections[i] = windowText(m_edits[i].m_hWnd);
  m_strHeader = joinSections(sections[0], sections[1], sections[2]);
  m_strFooter = joinSections(sections[3], sections[4], sections[5]);
  saveSettings();
  // CDialog::OnOK would run the exchange and validation a second time, so the dialog is ended
  // directly.
  EndDialog(IDOK);
}

void CPageSetupDlg::OnHelpButton() {
  [[maybe_unused]] const int moved = chdir(TAppInfo().GetPath());
  TGuiApplication* app = TGuiApplication::Get();
  if (!app || app->GetHelpFilePath().IsEmpty()) return;
  // The part after "::/" is the topic inside the help file, and the name after ">" is the help
  // window that shows it.
  HtmlHelp(m_hWnd, app->GetHelpFilePath() + "::/PageSetup.htm>Wizard", HH_DISPLAY_TOPIC, 0);
}

void CPageSetupDlg::OnDestroy() {
  if (m_pHelpHook) {
    // The hook is detached while the window still exists and only then deleted. The null pointer
    // keeps the destructor from deleting it again.
    m_pHelpHook->HookWindow(static_cast<CWnd*>(nullptr));
    delete m_pHelpHook;
    m_pHelpHook = nullptr;
  }
  CDialog::OnDestroy();
}

// The filling page: the folder depth with its up-down control, three options, and the date and time pickers made
// in place of their placeholders.
#include "Interface/Wizard/PropertyDlg/CPropPageFilling.h"

#include "Interface/Wizard/CPropSheetTavu.h"
#include "Platform/Win32/Time.h"

// Asks for a folder depth, three options and a moment, and hands them to the sheet. OnInitDialog
// writes the defaults to the sheet, makes the two pickers over their placeholders, starts them on
// the moment StartMoment works out, and then fills the controls from the sheet. The date and the
// time live in separate pickers; chosen reads both and ChosenMoment joins them, for the check in
// ValidateData as well as for StoreData. The depth takes another way, through m_nDepth and the
// dialog data exchange.
IMPLEMENT_DYNAMIC(CPropPageFilling, CPropPageIndirect)

BEGIN_MESSAGE_MAP(CPropPageFilling, CPropPageIndirect)
ON_BN_CLICKED(IDC_OPTION3, OnOption3)
END_MESSAGE_MAP()

namespace {
constexpr DWORD help(UINT control) { return CPropPageIndirect::HelpId(CPropPageFilling::IDD, control); }
DWORD gFillingHelpIds[] = {CPropPageIndirect::IDC_PICTURE, CPropPageIndirect::HELP_ID_PICTURE,
                           CPropPageFilling::IDC_OPTION3,  help(CPropPageFilling::IDC_OPTION3),
                           CPropPageFilling::IDC_OPTION2,  help(CPropPageFilling::IDC_OPTION2),
                           CPropPageFilling::IDC_OPTION1,  help(CPropPageFilling::IDC_OPTION1),
                           CPropPageFilling::IDC_DATE,     help(CPropPageFilling::IDC_DATE),
                           CPropPageFilling::IDC_TIME,     help(CPropPageFilling::IDC_TIME),
                           CPropPageFilling::IDC_DEPTH,    help(CPropPageFilling::IDC_DEPTH),
                           0,                              0};

// Hours and minutes on a 24-hour clock. Seconds are not shown, which is why StartMoment sets them
// to zero.
constexpr char kTimeFormat[] = "HH : mm";
constexpr int kLastHourOfToday = 22;

// A picker made over its placeholder, which it replaces.
bool replace(CPropPageIndirect* page, int id, DWORD style, CDateTimeCtrl& picker) {
  CRect place;
  if (!page->TakePlaceholder(UINT(id), place)) return false;
  if (!picker.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | style, place, page, id)) return false;
  picker.SetFont(page->GetFont());
  return true;
}

void check(CWnd* page, int id, int option) { page->CheckDlgButton(id, option != 0 ? BST_CHECKED : BST_UNCHECKED); }
int checked(const CWnd* page, int id) { return page->IsDlgButtonChecked(id) == BST_CHECKED ? 1 : 0; }
}  // namespace

CPropPageFilling::CPropPageFilling(CPropSheetTavu* sheet, UINT templateId) : CPropPageIndirect(templateId, sheet) {
  m_pszHelpTopic = "help_proppage_filling.htm";
  m_pHelpIds = gFillingHelpIds;
}

void CPropPageFilling::StartMoment(const SYSTEMTIME& now, const SYSTEMTIME& pickerDate, SYSTEMTIME& date,
                                   SYSTEMTIME& time) {
  date = pickerDate;
  // The start is 23:00, so it still lies ahead while the hour is 22 or less: at 22:59 the date
  // stays today's, at 23:05 it moves to tomorrow. The new date comes from now, not from the
  // picker.
  if (now.wHour > kLastHourOfToday) (CTime(now) + CTimeSpan(1, 0, 0, 0)).GetAsSystemTime(date);
  time = pickerDate;
  time.wHour = 23;
  time.wMinute = 0;
  time.wSecond = 0;
  time.wMilliseconds = 0;
}

CTime CPropPageFilling::ChosenMoment(const SYSTEMTIME& date, const SYSTEMTIME& time) {
  // Takes the day from one structure and the clock time from the other. The time of day in date
  // and the day in time are ignored, so StartMoment need not keep them in step.
  return CTime(date.wYear, date.wMonth, date.wDay, time.wHour, time.wMinute, time.wSecond);
}

void CPropPageFilling::DoDataExchange(CDataExchange* dx) {
  CPropPageIndirect::DoDataExchange(dx);
  DDX_Text(dx, IDC_DEPTH, m_nDepth);
  // The range check has to follow its own DDX call directly, since a failure puts the focus back
  // on the control exchanged last.
  DDV_MinMaxInt(dx, m_nDepth, MIN_DEPTH, MAX_DEPTH);
}

void CPropPageFilling::ApplyDefaults() {
  m_pSheet->m_nFillingDepth = 1;
  m_pSheet->m_nFillingOption1 = 1;
  m_pSheet->m_nFillingOption2 = 1;
  m_pSheet->m_nFillingOption3 = 0;
}

BOOL CPropPageFilling::OnInitDialog() {
  CPropPageIndirect::OnInitDialog();
  ApplyDefaults();
  // The member must have the sheet's depth before the closing UpdateData(FALSE), which writes it
  // into the edit.
  m_nDepth = m_pSheet->m_nFillingDepth;
  // Registers the date picker's window class; creating a picker before that could fail.
  INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_DATE_CLASSES | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&init);
  // The second picker is not tried when the first fails, and the start moment is set only when
  // both exist.
  const bool pickers = replace(this, IDC_DATE, DTS_LONGDATEFORMAT, m_date) && replace(this, IDC_TIME, DTS_TIMEFORMAT, m_time);
  if (pickers) {
    m_time.SetFormat(kTimeFormat);
    SYSTEMTIME now{}, first{}, date{}, time{};
    GetLocalTime(&now);
    // A new picker stands on the current date, which serves as the base for the start moment.
    m_date.GetTime(&first);
    StartMoment(now, first, date, time);
    m_date.SetTime(&date);
    m_time.SetTime(&time);
  }
  check(this, IDC_OPTION1, m_pSheet->m_nFillingOption1);
  check(this, IDC_OPTION2, m_pSheet->m_nFillingOption2);
  check(this, IDC_OPTION3, m_pSheet->m_nFillingOption3);
  // Must come after the option boxes are set, because it reads the third one.
  enablePickers();
  if (m_spin.SubclassDlgItem(IDC_SPIN, this)) {
    m_spin.SetBuddy(GetDlgItem(IDC_DEPTH));
    m_spin.SetRange(MIN_DEPTH, MAX_DEPTH);
    m_spin.SetPos(m_pSheet->m_nFillingDepth);
  }
  UpdateData(FALSE);
  return TRUE;
}

// The moment is asked for only with the third option.
void CPropPageFilling::enablePickers() {
  const bool on = checked(this, IDC_OPTION3) != 0;
  // The window test lets this run even when a picker could not be made.
  for (CWnd* picker : {static_cast<CWnd*>(&m_date), static_cast<CWnd*>(&m_time)})
    if (picker->GetSafeHwnd()) picker->EnableWindow(on);
}

void CPropPageFilling::OnOption3() { enablePickers(); }

CTime CPropPageFilling::chosen() const {
  SYSTEMTIME date{}, time{};
  if (m_date.GetSafeHwnd()) m_date.GetTime(&date);
  if (m_time.GetSafeHwnd()) m_time.GetTime(&time);
  return ChosenMoment(date, time);
}

// A moment already past keeps the user on the page; the pickers show what is wrong.
BOOL CPropPageFilling::ValidateData() { return chosen() >= CTime::GetCurrentTime(); }

void CPropPageFilling::StoreData() {
  // The depth is the value the last data exchange left in m_nDepth; the edit is not read here,
  // unlike the option boxes and the pickers below.
  m_pSheet->m_nFillingDepth = m_nDepth;
  m_pSheet->m_nFillingOption1 = checked(this, IDC_OPTION1);
  m_pSheet->m_nFillingOption2 = checked(this, IDC_OPTION2);
  m_pSheet->m_nFillingOption3 = checked(this, IDC_OPTION3);
  m_pSheet->m_timeFilling = chosen();
}

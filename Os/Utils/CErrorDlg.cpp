// CErrorDlg: filling the controls of dialog 130 for a report, its help button and its closing.
#include "Os/Utils/CErrorDlg.h"

#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TSound.h"
#include "Platform/Help/HtmlHelp.h"
#include "Platform/Win32/SystemPictures.h"

namespace {

// Fills the controls of the error dialog from the values given to the constructor and opens the
// matching help page. OnInitDialog picks icon, caption and sound by gravity, writes the texts and
// the number, and shows the help button only when HelpPageOf knows the identifier. OnHelp asks the
// same lookup again, so button and page always agree.
constexpr int kIcon = 1035, kTitle = 1026, kDescription = 1023, kDescriptionLabel = 1036, kCorrection = 1024,
              kCorrectionLabel = 1037, kNumber = 1053, kHelp = 1151;

// The program-wide help-page table, filled on the first opening.
CMapWordToPtr& helpPages() {
  // The 10 is the map's allocation block size, not a limit: fourteen pages are stored.
  static CMapWordToPtr pages(10);
  return pages;
}

void fillHelpPages() {
  static const struct {
    WORD id;
    const char* page;
  } kPages[] = {
      {1030, "HELP_ERR_LIBRARY_FULL.htm"},
      {1039, "HELP_ERR_BAD_DB_SCHEMA_VERSION.htm"},
      {1060, "HELP_ERR_LIBRARY_DB_LOCATION_NOT_FOUND.htm"},
      {1066, "HELP_ERR_LOW_LEVEL_DB_ERR_AT_LAUNCH.htm"},
      {1069, "HELP_ERR_UNSPECIFIED_DB_ERR_AT_LAUNCH.htm"},
      {1075, "HELP_ERR_CANNOT_HIGHLIGHT.htm"},
      {1090, "HELP_ERR_FILENAME_RELATIVE.htm"},
      {1093, "HELP_ERR_CANNOT_LOAD_LIBRARY.htm"},
      {1096, "HELP_ERR_ACTIVE_DELIVERY.htm"},
      {1099, "HELP_ERR_BAD_LOOK.htm"},
      {1108, "HELP_ERR_CANNOT_LOAD_LANGUAGE.htm"},
      {1141, "HELP_ERR_LOCKED_DB_ERR_AT_LAUNCH.htm"},
      {1144, "HELP_ERR_CREATE_DEFAULT_DB_FAILED.htm"},
      {1174, "HELP_ERR_CREATE_DEFAULT_DB_FAILED.htm"},
  };
  if (!helpPages().IsEmpty()) return;
  // The map holds plain void pointers, hence the cast. They point to string literals, which live
  // as long as the program and must not be written to or freed.
  for (const auto& p : kPages) helpPages().SetAt(p.id, const_cast<char*>(p.page));
}

}  // namespace

BEGIN_MESSAGE_MAP(CErrorDlg, CDialog)
  ON_BN_CLICKED(kHelp, OnHelp)
END_MESSAGE_MAP()

CErrorDlg::CErrorDlg(int gravity, int id, LPCSTR title, LPCSTR description, LPCSTR correction, CWnd* parent)
    : CDialog(UINT(IDD), parent), m_nGravity(gravity), m_nId(id), m_strTitle(title), m_strDescription(description),
      m_strCorrection(correction) {}

LPCSTR CErrorDlg::HelpPageOf(int id) {
  fillHelpPages();
  void* page = nullptr;
  // The range test comes before the cast to WORD, which would wrap: 66566 would otherwise find the
  // page of 1030.
  if (id < 0 || id > 0xFFFF || !helpPages().Lookup(WORD(id), page)) return nullptr;
  return static_cast<LPCSTR>(page);
}

// Only these two texts go through data exchange; OnInitDialog writes the title and the number
// directly.
void CErrorDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, kDescription, m_strDescription);
  DDX_Text(dx, kCorrection, m_strCorrection);
}

BOOL CErrorDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  fillHelpPages();

  LPCSTR icon = nullptr;
  UINT caption = 0, sound = 0;
  // An unknown gravity leaves all three values at zero, so the template's icon and caption stay
  // and no sound is played.
  switch (m_nGravity) {
    case TErr::G_INF: icon = IDI_ASTERISK, caption = 103, sound = 120; break;
    case TErr::G_WAR: icon = IDI_EXCLAMATION, caption = 104, sound = 121; break;
    case TErr::G_FAT: icon = IDI_HAND, caption = 105, sound = 122; break;
    default: break;
  }
  if (icon) ::SendDlgItemMessage(m_hWnd, kIcon, STM_SETICON, reinterpret_cast<WPARAM>(::LoadIcon(nullptr, icon)), 0);
  if (caption) {
    CString text;
    text.LoadString(caption);
    SetWindowText(text);
  }

  SetDlgItemText(kTitle, m_strTitle);
  // A label is hidden when its text is empty, so that no heading stands above a blank field.
  if (m_strDescription.IsEmpty()) if (CWnd* label = GetDlgItem(kDescriptionLabel)) label->ShowWindow(SW_HIDE);
  if (m_strCorrection.IsEmpty()) if (CWnd* label = GetDlgItem(kCorrectionLabel)) label->ShowWindow(SW_HIDE);
  m_fontTitle.CreatePointFont(10, "MS Sans Serif");
  // The control does not own the font it is given, so the font is a member and lives as long as
  // the dialog object.
  if (CWnd* title = GetDlgItem(kTitle)) title->SetFont(&m_fontTitle);

  CString number;
  // The template's own text serves as the prefix, and the identifier is appended with at least
  // four digits: 42 becomes "0042".
  GetDlgItemText(kNumber, number);
  CString digits;
  digits.Format("%04d", m_nId);
  SetDlgItemText(kNumber, number + digits);

  if (CWnd* help = GetDlgItem(kHelp)) help->ShowWindow(HelpPageOf(m_nId) ? SW_SHOW : SW_HIDE);
  UpdateData(FALSE);
  if (sound) TSoundManager::PlayFromResource(int(sound));
  return TRUE;
}

// Escape and the close box arrive here; the base class would end the dialog with IDCANCEL instead.
void CErrorDlg::OnCancel() { EndDialog(IDOK); }

void CErrorDlg::OnHelp() {
  LPCSTR page = HelpPageOf(m_nId);
  if (!page) return;
  TAppInfo info;
  ::SetCurrentDirectory(info.GetPath());
  CWinApp* app = AfxGetApp();
  // In HTML Help syntax "::/" parts the help file from the page inside it, and ">Wizard" names the
  // help window to show it in.
  CString topic = CString(app && app->m_pszHelpFilePath ? app->m_pszHelpFilePath : "") + "::/" + page + ">Wizard";
  ::HtmlHelp(nullptr, topic, HH_DISPLAY_TOPIC, 0);
}

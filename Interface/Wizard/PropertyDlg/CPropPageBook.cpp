// The book page: name, style and read protection of the book the wizard makes or changes.
#include "Interface/Wizard/PropertyDlg/CPropPageBook.h"

#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/TReadPassword.h"
#include "Interface/Wizard/CPropSheetTavu.h"
#include "Os/Utils/TErr.h"

// Carries the book's name, style and password from the sheet to the controls and back.
// ApplyDefaults fills the sheet from the book, OnInitDialog and OnSetActive fill the controls from
// the sheet, and StoreData returns name and password once ValidateData has accepted them; a
// clicked style goes to the sheet at once. The stored password stays in m_strStored beside the
// edits, and keepsStoredPassword decides for both ValidateData and StoreData whether it still
// holds.
IMPLEMENT_DYNAMIC(CPropPageBook, CPropPageIndirect)

BEGIN_MESSAGE_MAP(CPropPageBook, CPropPageIndirect)
ON_COMMAND(IDC_STYLES, OnStyleClicked)
ON_BN_CLICKED(IDC_PROTECT, OnProtectClicked)
END_MESSAGE_MAP()

namespace {
constexpr DWORD help(UINT control) { return CPropPageIndirect::HelpId(CPropPageBook::IDD, control); }
// Pairs of control id and help id, closed by a pair of zeros. The two password labels share the
// picture's help id.
DWORD gBookHelpIds[] = {CPropPageIndirect::IDC_PICTURE,       CPropPageIndirect::HELP_ID_PICTURE,
                        CPropPageBook::IDC_NAME,              help(CPropPageBook::IDC_NAME),
                        CPropPageBook::IDC_STYLES,            help(CPropPageBook::IDC_STYLES),
                        CPropPageBook::IDC_PROTECT,           help(CPropPageBook::IDC_PROTECT),
                        CPropPageBook::IDC_PASSWORD_LABEL,    CPropPageIndirect::HELP_ID_PICTURE,
                        CPropPageBook::IDC_CONFIRM,           help(CPropPageBook::IDC_CONFIRM),
                        CPropPageBook::IDC_CONFIRM_LABEL,     CPropPageIndirect::HELP_ID_PICTURE,
                        CPropPageBook::IDC_PASSWORD,          help(CPropPageBook::IDC_PASSWORD),
                        0,                                    0};

// Whether the book's "Security Properties" says it is read-protected, and the value stored.
bool storedProtection(TBookModel* book, CString& stored) {
  stored.Empty();
  if (!book) return false;
  TModelPtr<TPropertyObjectModel> security;
  security.Attach(book->getProperty(TContextModel::kSecurityProperties));
  return TReadPassword::readProtection(security, stored);
}
}  // namespace

CPropPageBook::CPropPageBook(CPropSheetTavu* sheet, UINT templateId) : CPropPageIndirect(templateId, sheet) {
  m_pszHelpTopic = "help_proppage_book.htm";
  m_pHelpIds = gBookHelpIds;
}

CString CPropPageBook::DefaultName(int importMode) {
  CString name;
  // The three string ids must stay consecutive: mode 2 loads 79 + 2 = 81, the bookmark file's
  // name.
  if (importMode >= 0 && importMode <= 2) name.LoadString(static_cast<UINT>(IDS_NAME_CREATE + importMode));
  return name;
}

void CPropPageBook::DoDataExchange(CDataExchange* dx) {
  CPropPageIndirect::DoDataExchange(dx);
  DDX_Control(dx, IDC_PASSWORD, m_editPassword);
  DDX_Text(dx, IDC_PASSWORD, m_strPassword);
  DDX_Control(dx, IDC_CONFIRM, m_editConfirm);
  DDX_Text(dx, IDC_CONFIRM, m_strConfirm);
  DDX_Text(dx, IDC_NAME, m_strName);
  DDX_Control(dx, IDC_PROTECT, m_btnProtect);
  DDX_Control(dx, IDC_PASSWORD_LABEL, m_lblPassword);
  DDX_Control(dx, IDC_CONFIRM_LABEL, m_lblConfirm);
}

// Without a book only the name is set. With one, password and style are always taken from the
// book, but a name already in the sheet is kept.
void CPropPageBook::ApplyDefaults() {
  TBookModel* book = m_pSheet->m_pBook;
  if (!book) {
    m_pSheet->m_strBookName = DefaultName(0);
    return;
  }
  // The sheet carries the stored value as it is: the flush compares it and keeps it when nothing changed.
  m_pSheet->m_strReadPassword.Empty();
  if (storedProtection(book, m_strStored)) m_pSheet->m_strReadPassword = m_strStored;
  if (m_pSheet->m_strBookName.IsEmpty()) {
    const CString name = book->getName();
    m_pSheet->m_strBookName = name.IsEmpty() ? DefaultName(m_pSheet->m_nImportMode) : name;
  }
  m_pSheet->m_nBookStyle = book->getBookStyle();
}

BOOL CPropPageBook::OnInitDialog() {
  CPropPageIndirect::OnInitDialog();
  ApplyDefaults();
  // A stored password is never shown, not even as dots: the edits start empty.
  m_strPassword.Empty();
  m_strConfirm.Empty();
  // Left empty on purpose: OnSetActive fills a name only where it finds none.
  m_strName.Empty();
  if (m_picker.SubclassDlgItem(IDC_STYLES, this)) {
    m_picker.Layout();
    // Layout has already selected style 0, so only another style needs a call.
    if (m_pSheet->m_nBookStyle != 0) m_picker.Select(m_pSheet->m_nBookStyle);
  }
  CString stored;
  // Attaches the controls through DDX_Control; SetProtection passes over a control that has no
  // window yet.
  UpdateData(FALSE);
  SetProtection(storedProtection(m_pSheet->m_pBook, stored));
  UpdateData(FALSE);
  return TRUE;
}

BOOL CPropPageBook::OnSetActive() {
  if (!CPropPageIndirect::OnSetActive()) return FALSE;
  // Reads the edit first, so a name typed on an earlier visit survives; only an empty one is
  // filled again.
  UpdateData(TRUE);
  if (m_strName.IsEmpty()) {
    m_strName = m_pSheet->m_strBookName.IsEmpty() ? DefaultName(m_pSheet->m_nImportMode) : m_pSheet->m_strBookName;
    UpdateData(FALSE);
  }
  return TRUE;
}

// Switching off also wipes both passwords, in the members and in the edits, so that StoreData then
// hands the sheet an empty password.
void CPropPageBook::SetProtection(bool on) {
  if (!on) {
    m_strConfirm.Empty();
    m_strPassword.Empty();
    if (m_editConfirm.GetSafeHwnd()) m_editConfirm.SetWindowText("");
    if (m_editPassword.GetSafeHwnd()) m_editPassword.SetWindowText("");
  }
  if (m_btnProtect.GetSafeHwnd()) m_btnProtect.SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
  for (CWnd* control : std::initializer_list<CWnd*>{&m_lblPassword, &m_lblConfirm, &m_editPassword, &m_editConfirm})
    if (control->GetSafeHwnd()) control->EnableWindow(on);
}

void CPropPageBook::OnProtectClicked() {
  // Fetches what was typed before the last UpdateData writes the members back; otherwise the name
  // edit would fall back to an older text.
  UpdateData(TRUE);
  const bool on = m_btnProtect.GetCheck() == BST_CHECKED;
  SetProtection(on);
  // Only now can the edit take the focus: SetProtection has just enabled it.
  if (on) m_editPassword.SetFocus();
  UpdateData(FALSE);
}

void CPropPageBook::OnStyleClicked() { m_pSheet->m_nBookStyle = m_picker.GetSelection(); }

bool CPropPageBook::keepsStoredPassword() const {
  return !m_strStored.IsEmpty() && m_strPassword.IsEmpty() && m_strConfirm.IsEmpty();
}

// Works on the members as the last exchange left them. With protection on, "abc" against "abd" is
// refused, and so are two empty edits, unless a stored password exists: then empty edits mean that
// it stays.
BOOL CPropPageBook::ValidateData() {
  const bool on = m_btnProtect.GetSafeHwnd() && m_btnProtect.GetCheck() == BST_CHECKED;
  if (on && !keepsStoredPassword() &&
      (m_strConfirm.IsEmpty() || m_strConfirm.GetLength() != m_strPassword.GetLength() || m_strConfirm != m_strPassword)) {
    TErr::trace(TErr::D_BOX | TErr::D_LOG, TErr::G_FAT, IDM_CONFIRMATION, __FILE__, __LINE__);
    m_editPassword.SetFocus();
    m_editPassword.SetSel(0, -1);
    return FALSE;
  }
  if (m_strName.IsEmpty()) {
    TErr::trace(TErr::D_BOX | TErr::D_LOG, TErr::G_FAT, IDM_NO_NAME, __FILE__, __LINE__);
    if (CWnd* name = GetDlgItem(IDC_NAME)) name->SetFocus();
    return FALSE;
  }
  return TRUE;
}

void CPropPageBook::StoreData() {
  m_pSheet->m_strBookName = m_strName;
  const bool on = m_btnProtect.GetSafeHwnd() && m_btnProtect.GetCheck() == BST_CHECKED;
  // Protection on with untouched edits passes the stored value through; a new password comes from
  // the confirmation, which ValidateData has found equal. With protection off the confirmation is
  // empty.
  m_pSheet->m_strReadPassword = on && keepsStoredPassword() ? m_strStored : m_strConfirm;
}

void CPropPageBook::AppendSummary(CString& summary) {
  if (IsArchiveImport()) return;
  CString title, line;
  title.LoadString(IDS_SUMMARY_TITLE);
  line.FormatMessage(IDS_SUMMARY_NAME, static_cast<LPCSTR>(m_strName));
  summary += title + "\r\n" + line + "\r\n\r\n";
}

bool CPropPageBook::AppendStepLine(int& number, CString& list) {
  AppendNumberedStep(IDS_STEP, number, list);
  return true;
}

BOOL CPropPageBook::CanActivate() {
  CPropPageIndirect::CanActivate();
  return !IsArchiveImport();
}

// CDialog and the data exchange: modal and modeless dialogs from templates, OnInitDialog, OK and Cancel, DDX and DDV.
#include <cerrno>
#include <cstdlib>

#include "Platform/MfcWin/AfxDialog.h"
#include "Platform/MfcWin/ModalState.h"
#include "Platform/Win32/Resources.h"

// Runs dialogs from templates and moves values between their controls and a window's fields. Once
// the window exists, OnInitDialog fills the controls with UpdateData(FALSE), and OnOK reads them
// back with UpdateData(TRUE). UpdateData hands one CDataExchange to DoDataExchange, and the DDX_
// and DDV_ functions share its direction flag and its last control. A refused value makes Fail
// throw a CUserException, which UpdateData turns into FALSE, so OnOK leaves the dialog open.
IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
ON_COMMAND(IDOK, OnOKCommand)
ON_COMMAND(IDCANCEL, OnCancelCommand)
END_MESSAGE_MAP()

CDialog::CDialog() = default;
CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCE(templateId)), m_nIDHelp(templateId), m_pParentWnd(parent) {}
CDialog::CDialog(LPCSTR templateName, CWnd* parent) : m_lpszTemplateName(templateName), m_pParentWnd(parent) {}
CDialog::~CDialog() {
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
}

namespace {
const void* findTemplate(LPCSTR name, HINSTANCE& module) {
  module = AfxFindResourceHandle(name, RT_DIALOG);
  HRSRC res = ::FindResource(module, name, RT_DIALOG);
  return res ? ::LockResource(::LoadResource(module, res)) : nullptr;
}
}  // namespace

// A template in m_lpDialogTemplate wins over the name. With neither, or with a name that is not
// found, the result is -1 and no window is made.
INT_PTR CDialog::DoModal() {
  HINSTANCE module = AfxGetResourceHandle();
  const void* tmpl = m_lpDialogTemplate;
  if (!tmpl && m_lpszTemplateName) tmpl = findTemplate(m_lpszTemplateName, module);
  if (!tmpl) return -1;
  HWND owner = nullptr;
  CWnd::GetSafeOwner(m_pParentWnd, &owner);
  m_bModal = TRUE;
  m_nModalResult = -1;
  HookCreate(this);
  INT_PTR result;
  {
    tomelo::mfc::ModalStateScope modal;
    result = ::DialogBoxIndirectParam(module, tmpl, owner, nullptr, 0);
  }
  UnhookCreate(this);
  m_bModal = FALSE;
  // The dialog window is destroyed by the time DialogBoxIndirectParam returns, so a handle still
  // held here is dead and must be let go before the object is used again or destroyed.
  if (m_hWnd) Detach();
  return result;
}

BOOL CDialog::CreateIndirect(const void* dialogTemplate, CWnd* parent) {
  if (!dialogTemplate) return FALSE;
  HookCreate(this);
  HWND hwnd = ::CreateDialogIndirectParam(AfxGetResourceHandle(), dialogTemplate, parent ? parent->m_hWnd : nullptr,
                                          nullptr, 0);
  UnhookCreate(this);
  return hwnd != nullptr;
}

BOOL CDialog::Create(LPCSTR templateName, CWnd* parent) {
  // A null name keeps the one given to the constructor. When no template is found, CreateIndirect
  // gets null and returns FALSE.
  if (templateName) m_lpszTemplateName = templateName;
  m_pParentWnd = parent;
  HINSTANCE module;
  return CreateIndirect(m_lpszTemplateName ? findTemplate(m_lpszTemplateName, module) : nullptr, parent);
}

void CDialog::EndDialog(int result) {
  // Only a dialog run by DoModal can be ended with a result. A modeless one is just hidden: its
  // window and object live on, and result is dropped.
  if (m_bModal) ::EndDialog(m_hWnd, result);
  else ShowWindow(SW_HIDE);
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) {
  Default();
  return OnInitDialog();
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;  // the failed control has the focus back
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Gives keyboard messages to the dialog manager, which handles keys such as Tab and Enter. TRUE
// means the message has been dealt with and must not be dispatched again.
BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) return ::IsDialogMessage(m_hWnd, msg);
  return FALSE;
}

// A dialog's commands go to the dialog, then to its owner's handlers when the owner is a frame.
BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  return CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- data exchange ----

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (CUserException* e) {
    // Only CUserException, the type Fail throws, counts as a refused value; other exceptions pass
    // on to the caller. Fields exchanged before the refused one keep their new values.
    e->Delete();
    return FALSE;
  }
  return TRUE;
}

HWND CDataExchange::PrepareCtrl(int id) {
  HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  m_hWndLastControl = control;
  m_bEditLastControl = FALSE;
  return control;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND control = PrepareCtrl(id);
  m_bEditLastControl = TRUE;
  return control;
}

void CDataExchange::Fail() {
  if (!m_bSaveAndValidate) return;  // filling the controls never fails
  if (m_hWndLastControl) {
    ::SetFocus(m_hWndLastControl);
    if (m_bEditLastControl) ::SendMessage(m_hWndLastControl, EM_SETSEL, 0, -1);
  }
  throw new CUserException;
}

namespace {
CString controlText(HWND control) {
  const int n = ::GetWindowTextLength(control);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  ::GetWindowText(control, s.data(), n + 1);
  return CString(s.c_str());
}

void failWith(CDataExchange* dx, LPCSTR text) {
  // The message box comes first, as it takes the focus while it is open; Fail then puts the focus
  // back on the control.
  AfxMessageBox(text, MB_ICONEXCLAMATION);
  dx->Fail();
}

template <class T>
void exchangeNumber(CDataExchange* dx, int id, T& value, const char* format, bool (*parse)(const char*, T&)) {
  HWND control = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    const CString text = controlText(control);
    T parsed{};
    // failWith throws when saving, so value keeps its old content unless the whole text parsed.
    if (!parse(text, parsed)) failWith(dx, "Please enter a number.");
    value = parsed;
  } else {
    char buffer[64];
    snprintf(buffer, sizeof buffer, format, value);
    ::SetWindowText(control, buffer);
  }
}

const char* skipSpaces(const char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  return s;
}
bool restIsBlank(const char* end) { return *skipSpaces(end) == 0; }

bool parseInt(const char* s, int& out) {
  s = skipSpaces(s);
  char* end;
  errno = 0;
  const long long v = strtoll(s, &end, 10);
  // Refuses text without digits, text with anything but blanks after the number, and numbers
  // outside 32 bits: " 12 " gives 12, "12a" fails, and 2147483648 fits the long long but fails the
  // range test.
  if (end == s || !restIsBlank(end) || errno || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int>(v);
  return true;
}
bool parseUInt(const char* s, UINT& out) {
  s = skipSpaces(s);
  char* end;
  errno = 0;
  // strtoull accepts a minus sign and wraps the value round, so -18446744073709551615 would come
  // out as 1; the sign is therefore refused beforehand.
  if (*s == '-') return false;
  const unsigned long long v = strtoull(s, &end, 10);
  if (end == s || !restIsBlank(end) || errno || v > UINT32_MAX) return false;
  out = static_cast<UINT>(v);
  return true;
}
bool parseLong(const char* s, long& out) {
  int v;
  if (!parseInt(s, v)) return false;
  out = v;  // the class library's long is 32 bits
  return true;
}
bool parseDouble(const char* s, double& out) {
  s = skipSpaces(s);
  char* end;
  errno = 0;
  const double v = strtod(s, &end);
  if (end == s || !restIsBlank(end) || errno) return false;
  out = v;
  return true;
}
bool parseFloat(const char* s, float& out) {
  double v;
  // The limits are those of float, so 1e39, which is a good double, is refused here instead of
  // overflowing in the cast.
  if (!parseDouble(s, v) || v > 3.402823466e38 || v < -3.402823466e38) return false;
  out = static_cast<float>(v);
  return true;
}
}  // namespace

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND control = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) value = controlText(control);
  else ::SetWindowText(control, value);
}

void DDX_Text(CDataExchange* dx, int id, int& value) { exchangeNumber<int>(dx, id, value, "%d", parseInt); }
void DDX_Text(CDataExchange* dx, int id, UINT& value) { exchangeNumber<UINT>(dx, id, value, "%u", parseUInt); }
void DDX_Text(CDataExchange* dx, int id, long& value) { exchangeNumber<long>(dx, id, value, "%ld", parseLong); }
void DDX_Text(CDataExchange* dx, int id, double& value) { exchangeNumber<double>(dx, id, value, "%.15g", parseDouble); }
void DDX_Text(CDataExchange* dx, int id, float& value) { exchangeNumber<float>(dx, id, value, "%.6g", parseFloat); }

void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) value = static_cast<int>(::SendMessage(control, BM_GETCHECK, 0, 0));
  else ::SendMessage(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
  HWND control = dx->PrepareCtrl(id);
  // A group with no button checked saves as -1, and loading -1 clears the radio buttons of the
  // group.
  if (dx->m_bSaveAndValidate) value = -1;
  int index = 0;
  // The group runs from the first button to the next control with WS_GROUP.
  for (HWND c = control; c; c = ::GetWindow(c, GW_HWNDNEXT), ++index) {
    if (c != control && (::GetWindowLong(c, GWL_STYLE) & WS_GROUP)) break;
    if (!(::SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)) continue;
    if (dx->m_bSaveAndValidate) {
      if (::SendMessage(c, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
    } else {
      ::SendMessage(c, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // A control already attached is left alone: DoDataExchange runs again with each UpdateData and
  // must not subclass the window twice.
  if (control.m_hWnd) return;
  HWND hwnd = dx->PrepareCtrl(id);
  if (hwnd) control.SubclassWindow(hwnd);
}

void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars) {
  // When loading, the limit is set on the control prepared last, so this call must directly follow
  // the DDX_Text of the same control. When saving, the length of the value is checked instead.
  if (!dx->m_bSaveAndValidate) {
    if (dx->m_hWndLastControl) ::SendMessage(dx->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(maxChars), 0);
    return;
  }
  if (value.GetLength() > maxChars) failWith(dx, "The text is too long.");
}

namespace {
template <class T>
void checkRange(CDataExchange* dx, T value, T minValue, T maxValue) {
  // Both limits are inclusive: with 1 and 10 the ends pass and 11 is refused. Loading checks
  // nothing, so a starting value outside the range is still shown.
  if (!dx->m_bSaveAndValidate) return;
  if (value < minValue || value > maxValue) {
    char text[160];
    snprintf(text, sizeof text, "Please enter a number between %.15g and %.15g.", static_cast<double>(minValue),
             static_cast<double>(maxValue));
    failWith(dx, text);
  }
}
}  // namespace

void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue) { checkRange(dx, value, minValue, maxValue); }
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue) { checkRange(dx, value, minValue, maxValue); }
void DDV_MinMaxLong(CDataExchange* dx, long value, long minValue, long maxValue) { checkRange(dx, value, minValue, maxValue); }
void DDV_MinMaxFloat(CDataExchange* dx, const float& value, float minValue, float maxValue) {
  checkRange(dx, value, minValue, maxValue);
}
void DDV_MinMaxDouble(CDataExchange* dx, const double& value, double minValue, double maxValue) {
  checkRange(dx, value, minValue, maxValue);
}

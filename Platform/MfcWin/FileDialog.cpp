// CFileDialog over the window layer's open and save dialogs, and CFormView, a view laid out by a dialog template.
#include <cstring>

#include "Platform/MfcWin/AfxDlgs.h"
#include "Platform/Win32/Resources.h"

// Shows the open and save dialogs through an OPENFILENAME record, and builds a scrolling view from
// a dialog template. The constructor points the record at the object's own buffers and puts the
// object in lCustData; while DoModal runs the dialog, fileDialogHook finds the object again and
// calls its handlers. Afterwards the path methods read the result from the same record. CFormView
// creates its window from a child copy of the template and takes its scroll range from the
// template's size.
IMPLEMENT_DYNAMIC(CFileDialog, CDialog)
IMPLEMENT_DYNAMIC(CFormView, CScrollView)

// ---- file dialog ----

UINT_PTR CALLBACK fileDialogHook(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Only WM_INITDIALOG brings the record in lParam, so the object is taken from lCustData once
    // and kept as a window property for the later messages.
    auto* self = reinterpret_cast<CFileDialog*>(reinterpret_cast<LPOPENFILENAME>(lParam)->lCustData);
    ::SetProp(dialog, "tomelo.filedialog", self);
    self->m_hWnd = dialog;  // not attached: the dialog belongs to the window layer, the object only speaks to it
    self->OnInitDialog();
    return TRUE;
  }
  auto* self = static_cast<CFileDialog*>(::GetProp(dialog, "tomelo.filedialog"));
  if (!self || message != WM_NOTIFY) return 0;
  const auto* nm = reinterpret_cast<const OFNOTIFY*>(lParam);
  switch (nm->hdr.code) {
    case CDN_INITDONE: self->OnInitDone(); return 0;
    case CDN_FOLDERCHANGE: self->OnFolderChange(); return 0;
    case CDN_TYPECHANGE: self->OnTypeChange(); return 0;
    case CDN_FILEOK:
      // A nonzero answer from OnFileNameOK refuses the file and keeps the dialog open. A dialog
      // procedure passes such an answer on through DWLP_MSGRESULT as well as returning nonzero.
      if (self->OnFileNameOK()) {
        ::SetWindowLongPtr(dialog, DWLP_MSGRESULT, 1);
        return 1;
      }
      return 0;
  }
  return 0;
}

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defaultExt, LPCSTR fileName, DWORD flags, LPCSTR filter, CWnd* parent)
    : m_bOpenFileDialog(openFileDialog) {
  m_pParentWnd = parent;
  m_ofn.lStructSize = sizeof m_ofn;
  m_ofn.Flags = flags | OFN_EXPLORER | OFN_ENABLEHOOK;
  m_ofn.lpstrDefExt = defaultExt;
  m_ofn.lpstrFile = m_szFileName;
  m_ofn.nMaxFile = sizeof m_szFileName;
  m_ofn.lpstrFileTitle = m_szFileTitle;
  m_ofn.nMaxFileTitle = sizeof m_szFileTitle;
  m_ofn.lpfnHook = fileDialogHook;
  m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
  if (fileName) strncpy(m_szFileName, fileName, sizeof m_szFileName - 1);
  if (filter) {
    // The class library's form: "label|patterns|...|" becomes NUL-separated pairs.
    m_strFilter = filter;
    std::string f(filter);
    for (char& c : f)
      if (c == '|') c = '\0';
    // The list must end in two NULs: "Text|*.txt|" becomes Text, NUL, *.txt, NUL, and this adds
    // the second. The text is then kept in m_filterBlock, because the record stores only a
    // pointer.
    f.push_back('\0');
    m_filterBlock = f;
    m_ofn.lpstrFilter = m_filterBlock.c_str();
  }
}

INT_PTR CFileDialog::DoModal() {
  HWND owner = nullptr;
  CWnd::GetSafeOwner(m_pParentWnd, &owner);
  m_ofn.hwndOwner = owner;
  m_ofn.lpstrFile = m_szFileName;
  m_ofn.lpfnHook = fileDialogHook;
  m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
  m_ofn.Flags |= OFN_ENABLEHOOK;
  const BOOL ok = m_bOpenFileDialog ? ::GetOpenFileName(&m_ofn) : ::GetSaveFileName(&m_ofn);
  // The dialog has closed, so its handle is dropped, and SetControlText and HideControl do nothing
  // from here on. A failed call is reported as IDCANCEL, just like a cancelled one.
  m_hWnd = nullptr;
  return ok ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const {
  if (m_ofn.Flags & OFN_ALLOWMULTISELECT) {
    POSITION pos = GetStartPosition();
    return pos ? GetNextPathName(pos) : CString();
  }
  return CString(m_ofn.lpstrFile);
}

CString CFileDialog::GetFileName() const {
  const CString path = GetPathName();
  const int slash = path.ReverseFind('/');
  return slash < 0 ? path : path.Mid(slash + 1);
}

CString CFileDialog::GetFileExt() const {
  const CString name = GetFileName();
  // Only the last dot counts: "a.tar.gz" has the extension "gz" and, in GetFileTitle, the title
  // "a.tar".
  const int dot = name.ReverseFind('.');
  return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
  const CString name = GetFileName();
  const int dot = name.ReverseFind('.');
  return dot < 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFolderPath() const {
  const CString path = GetPathName();
  const int slash = path.ReverseFind('/');
  // For a file in the root the slash is at index 0, where Left(0) would give an empty folder, so
  // "/" is returned.
  return slash <= 0 ? CString("/") : path.Left(slash);
}

// Several files come as the folder, NUL, then the names each NUL-ended; one file as its full path.
POSITION CFileDialog::GetStartPosition() const {
  return m_ofn.lpstrFile && *m_ofn.lpstrFile ? reinterpret_cast<POSITION>(m_ofn.lpstrFile) : nullptr;
}

// A position points into the record's buffer and holds only while that content stays. For "/docs",
// "a.txt", "b.txt" the first call skips the folder, returns "/docs/a.txt" and moves the position
// to "b.txt"; the second returns "/docs/b.txt" and sets the position to null.
CString CFileDialog::GetNextPathName(POSITION& position) const {
  const char* at = reinterpret_cast<const char*>(position);
  const char* block = m_ofn.lpstrFile;
  const char* firstName = block + strlen(block) + 1;
  if (at == block && !*firstName) {  // a single path
    position = nullptr;
    return CString(block);
  }
  if (at == block) at = firstName;
  CString path = CString(block) + (strcmp(block, "/") == 0 ? "" : "/") + at;
  const char* next = at + strlen(at) + 1;
  position = *next ? reinterpret_cast<POSITION>(const_cast<char*>(next)) : nullptr;
  return path;
}

void CFileDialog::SetControlText(int id, LPCSTR text) {
  if (m_hWnd) ::SendMessage(m_hWnd, CDM_SETCONTROLTEXT, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(text));
}

void CFileDialog::HideControl(int id) {
  if (m_hWnd) ::SendMessage(m_hWnd, CDM_HIDECONTROL, static_cast<WPARAM>(id), 0);
}

// ---- form view ----

CFormView::CFormView(UINT templateId) : m_lpszTemplateName(MAKEINTRESOURCE(templateId)) {}
CFormView::CFormView(LPCSTR templateName) : m_lpszTemplateName(templateName) {}

BOOL CFormView::Create(LPCSTR, LPCSTR, DWORD style, const RECT& rect, CWnd* parent, UINT id, CCreateContext* context) {
  // The template's own window style gives way to the view's: a child of the frame.
  HINSTANCE module = nullptr;
  std::vector<BYTE> copy =
      tomelo::mfc::childTemplate(m_lpszTemplateName, style & (WS_VISIBLE | WS_BORDER | WS_CLIPCHILDREN), &module);
  if (copy.empty()) return FALSE;
  SIZE units{};
  tomelo::gui::DialogTemplateSize(copy.data(), &units);
  HookCreate(this);
  HWND hwnd = ::CreateDialogIndirectParam(module, copy.data(), parent ? parent->GetSafeHwnd() : nullptr, nullptr, 0);
  UnhookCreate(this);
  if (!hwnd) return FALSE;
  ::SetWindowLongPtr(hwnd, GWLP_ID, id);
  ::SetWindowPos(hwnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  // The creation call above is given no context, so the view joins its document here, unless it
  // already has one.
  if (context && context->m_pCurrentDoc && !m_pDocument) context->m_pCurrentDoc->AddView(this);
  // The template's size is in dialog units; MapDialogRect turns it into pixels before it becomes
  // the scroll range.
  RECT total{0, 0, units.cx, units.cy};
  ::MapDialogRect(hwnd, &total);
  SetScrollSizes(MM_TEXT, CSize(total.right, total.bottom));
  return TRUE;
}

void CFormView::OnInitialUpdate() {
  UpdateData(FALSE);
  CScrollView::OnInitialUpdate();
}

BOOL CFormView::PreTranslateMessage(MSG* msg) {
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && ::IsDialogMessage(m_hWnd, msg)) return TRUE;
  return CScrollView::PreTranslateMessage(msg);
}

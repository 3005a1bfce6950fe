// The console: running typed text on the site, the snippets of the registry, loading snippet files.
#include "Data/Script/TScriptConsole.h"

#include "Data/Script/TScriptHtmlDialog.h"
#include "Os/Utils/TScripts.h"
#include "Platform/Com/Bstr.h"
#include "Platform/Com/ComText.h"

// Runs typed script text on a site and keeps named snippets in the registry. Open creates the
// window, OnInitDialog attaches the controls and fills the list, and from then on button and list
// messages lead to Save, Remove and Load. The edit control holds the working text, m_text its last
// copy, and m_current the snippet last loaded or saved, which keeps Load from reading the same one
// twice.
BEGIN_MESSAGE_MAP(TScriptConsole, CDialog)
ON_BN_CLICKED(kConsoleSave, Save)
ON_BN_CLICKED(kConsoleRemove, Remove)
ON_CBN_SELCHANGE(kConsoleSnippets, Load)
ON_CONTROL(CBN_SELENDOK, kConsoleSnippets, Load)
ON_WM_PAINT()
ON_MESSAGE(WM_QUERYDRAGICON, OnQueryDragIcon)
END_MESSAGE_MAP()

TScriptConsole::TScriptConsole(TScriptSite* site) : CDialog(kScriptConsoleTemplate), m_site(site) {
  if (m_site) m_site->AddRef();
  m_icon = LoadScriptIcon();
  // Without the key the console still works: the later registry steps test m_hKey and are skipped.
  if (m_key.Create(HKEY_CURRENT_USER, kConsoleSnippetKey) != ERROR_SUCCESS) m_key.Close();
  tomelo::mfc::AddModalStateListener(this);
}

TScriptConsole::~TScriptConsole() {
  tomelo::mfc::RemoveModalStateListener(this);
  if (m_site) {
    // The engine is closed while the console's own reference still keeps the site alive.
    m_site->CloseScriptEngine();
    m_site->Release();
  }
}

HWND TScriptConsole::Open(TScriptSite* site) {
  auto* console = new TScriptConsole(site);
  if (!console->Create(kScriptConsoleTemplate, nullptr)) {
    delete console;
    return nullptr;
  }
  console->ShowWindow(SW_SHOWNORMAL);
  return console->m_hWnd;
}

BOOL TScriptConsole::OnInitDialog() {
  CDialog::OnInitDialog();
  SetIcon(m_icon, TRUE);
  SetIcon(m_icon, FALSE);
  // Must come before FillList, which adds its entries through this wrapper.
  m_snippets.Attach(::GetDlgItem(m_hWnd, kConsoleSnippets));
  m_edit.Attach(::GetDlgItem(m_hWnd, kConsoleText));
  FillList();
  return TRUE;
}

void TScriptConsole::EnableModeless(int enable) {
  if (m_hWnd) EnableWindow(enable);
}

CString TScriptConsole::textOfEdit() const {
  CString text;
  GetDlgItemText(kConsoleText, text);
  return text;
}

CString TScriptConsole::typedName() const {
  CString name;
  if (m_snippets.m_hWnd) m_snippets.GetWindowText(name);
  return name;
}

void TScriptConsole::FillList() {
  if (!m_key.m_hKey) return;
  CString name, data;
  for (DWORD i = 0; m_key.EnumValue(i, name, data) != ERROR_NO_MORE_ITEMS; ++i)
    if (!name.IsEmpty()) m_snippets.AddString(name);
  CString sub, keyClass;
  for (DWORD i = 0; m_key.EnumKey(i, sub, keyClass) != ERROR_NO_MORE_ITEMS; ++i) {
    if (sub.IsEmpty()) continue;
    TRegKey subKey;
    if (subKey.Open(m_key, sub, KEY_READ) != ERROR_SUCCESS) continue;
    // Values of a subkey are listed with its name in front: value "b" under subkey "a" shows as
    // "a/b", the form that Load splits again. Only one level of subkeys is read.
    for (DWORD j = 0; subKey.EnumValue(j, name, data) != ERROR_NO_MORE_ITEMS; ++j)
      if (!name.IsEmpty()) m_snippets.AddString(sub + "/" + name);
  }
}

void TScriptConsole::Run() {
  m_text = textOfEdit();
  if (!m_site) return;
  // The length is passed along, so the text is not cut at an embedded zero character.
  std::u16string wide = tomelo::com::toUtf16(std::string_view(static_cast<LPCSTR>(m_text), size_t(m_text.GetLength())));
  BSTR text = SysAllocStringLen(wide.data(), UINT(wide.size()));
  m_site->ParseAndRun(text);
  SysFreeString(text);
}

void TScriptConsole::Save() {
  m_text = textOfEdit();
  CString name = typedName();
  if (name.IsEmpty()) return;
  if (m_snippets.FindString(-1, name) == CB_ERR) m_snippets.AddString(name);
  if (m_key.m_hKey) m_key.SetValue(m_text, name);
  m_current = name;
}

void TScriptConsole::Remove() {
  CString name = typedName();
  if (name.IsEmpty()) return;
  int found = m_snippets.FindString(-1, name);
  if (found == CB_ERR) return;
  m_snippets.DeleteString(UINT(found));
  if (m_key.m_hKey) m_key.DeleteValue(name);
  // Moves on to the first remaining entry, so list and text show a snippet again after the
  // removal.
  m_snippets.SetCurSel(0);
  Load();
}

void TScriptConsole::Load() {
  const int selected = m_snippets.GetCurSel();
  if (selected == CB_ERR) return;
  CString entry;
  m_snippets.GetLBText(selected, entry);
  // One selection can arrive through both list messages of the map; the second stops here because
  // the entry is already current.
  if (entry.IsEmpty() || entry == m_current || !m_key.m_hKey) return;
  const int slash = entry.Find('/');
  CString value;
  bool read = false, isFile = false;
  // "a/b" opens subkey "a" and reads value "b", while "b" alone reads from the snippet key itself.
  // A leading slash leaves no subkey name, so "/b" goes straight to the lookup below.
  if (slash != 0) {
    CString subName = slash < 0 ? CString() : entry.Left(slash);
    CString valueName = slash < 0 ? entry : entry.Mid(slash + 1);
    TRegKey sub;
    if ((subName.IsEmpty() ? sub.Open(m_key, nullptr, KEY_READ) : sub.Open(m_key, subName, KEY_READ)) == ERROR_SUCCESS) {
      read = sub.QueryValue(value, valueName) == ERROR_SUCCESS;
      // For a value whose name starts with "file", the data is the file to load, not the script
      // text.
      isFile = read && valueName.Left(4) == "file";
    }
  }
  // A name with "/" may be a value of the snippet key itself: saving writes it there.
  if (!read) read = m_key.QueryValue(value, entry) == ERROR_SUCCESS;
  if (!read) return;
  m_text = value;
  if (isFile) {
    CString content;
    // If the file cannot be loaded, the edit control is emptied instead of showing the file name
    // as script.
    if (LoadScriptFile(value, content) == S_OK) m_text = content;
    else m_text.Empty();
  }
  SetDlgItemText(kConsoleText, m_text);
  m_current = entry;
}

void TScriptConsole::OnPaint() { PaintScriptWindow(this, m_icon); }

LRESULT TScriptConsole::OnQueryDragIcon(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_icon); }

// The script console: a modeless window that runs typed JScript on an engine's site, keeps named snippets
// in the registry and loads them (or the script files they name) again.
#pragma once

#include "Data/Script/TScriptSite.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/MfcWin/AfxCmn.h"
#include "Platform/MfcWin/AfxDialog.h"
#include "Platform/MfcWin/ModalState.h"

inline constexpr UINT kScriptConsoleTemplate = 101;
inline constexpr int kConsoleSnippets = 1101;
inline constexpr int kConsoleSave = 1102;
inline constexpr int kConsoleRemove = 1103;
inline constexpr int kConsoleText = 201;
inline constexpr char kConsoleSnippetKey[] = "Software\\Tomelo\\Tomelo\\Script";

class TScriptConsole : public CDialog, public tomelo::mfc::ModalStateListener {
 public:
  explicit TScriptConsole(TScriptSite* site);
  ~TScriptConsole() override;

  // A new console on the site, shown modeless without parent; its window, or null when it cannot be made.
  static HWND Open(TScriptSite* site);

  BOOL OnInitDialog() override;
  void OnOK() override { Run(); }
  // Closing only hides the console.
  void OnCancel() override { ShowWindow(SW_HIDE); }
  void PostNcDestroy() override { delete this; }
  void EnableModeless(int enable) override;

  void Run();
  void Save();
  void Remove();
  void Load();
  void FillList();
  void OnPaint();
  LRESULT OnQueryDragIcon(WPARAM, LPARAM);

 private:
  CString textOfEdit() const;
  CString typedName() const;

  CString m_text;
  CString m_current;  // the snippet last loaded or saved
  CComboBox m_snippets;
  CEdit m_edit;
  HICON m_icon = nullptr;
  TRegKey m_key;
  TScriptSite* m_site;

  DECLARE_MESSAGE_MAP()
};

// The HTML dialog of showDialog: its feature string, the dialog window hosting the browser control, the
// control's site and the host handler through which a page closes it.
#pragma once

#include <string>

#include "Platform/Com/Variant.h"
#include "Platform/MfcWin/AfxDialog.h"
#include "Platform/MfcWin/AfxOcc.h"
#include "Platform/Win32/Registry.h"

inline constexpr UINT kScriptHtmlDialogTemplate = 102;
inline constexpr UINT kScriptIcon = 128;
inline constexpr UINT kScriptDialogBrowserId = 6502;

struct TScriptDialogFeatures {
  int height = 300;
  int left = -1;
  int top = -1;
  int width = 400;
  int center = 1;
  int help = 0;
  int resizable = 0;  // read, and without effect
  int modal = 1;
};

// Cuts the next token off rest: it ends at the first blank or ":" when one comes before the first ";",
// else at that ";"; false (rest unchanged) when there is no ";" left.
bool NextFeatureToken(std::string& rest, std::string& token);
// "yes"/"1" set 1, "no"/"0" set 0, anything else leaves the field.
void ParseFeatureFlag(const std::string& value, int& field);
// The features of the text, from the defaults; names are compared exactly, unknown names skipped.
TScriptDialogFeatures ParseDialogFeatures(const char* text);

// The icon of the script windows, along the resource chain.
HICON LoadScriptIcon();
// A minimised script window shows its icon centred; else the window paints as it would.
void PaintScriptWindow(CWnd* window, HICON icon);

class TScriptHtmlDialog : public CDialog {
 public:
  TScriptHtmlDialog();
  ~TScriptHtmlDialog() override;

  void SetUrl(BSTR url);
  void SetArguments(const VARIANT& arguments);
  void SetFeatures(const TScriptDialogFeatures& features) { m_features = features; }
  const TScriptDialogFeatures& Features() const { return m_features; }

  // Shown at once without owner; the object then goes with its window.
  BOOL CreateModeless();
  // Ends a modal dialog with the result; a modeless one is destroyed once the current message is done.
  void Finish(int result);

  BOOL OnInitDialog() override;
  void OnOK() override { Finish(IDOK); }
  void OnCancel() override { Finish(IDCANCEL); }
  void PostNcDestroy() override;

  int OnCreate(LPCREATESTRUCT cs);
  void OnPaint();
  LRESULT OnQueryDragIcon(WPARAM, LPARAM);
  LRESULT OnDestroyLater(WPARAM, LPARAM);
  void OnTitleChange(LPCSTR title);
  void OnQuit();

  CWnd m_browser;

 private:
  std::u16string m_url;
  VARIANT m_arguments;
  TScriptDialogFeatures m_features;
  HICON m_icon = nullptr;
  HKEY m_key = nullptr;
  bool m_modeless = false;

  DECLARE_MESSAGE_MAP()
  DECLARE_EVENTSINK_MAP()
};

// The control-container manager of this module: its site factory (when one is registered) makes the sites,
// else the class library's own site.
class TScriptOccManager : public COccManager {
 public:
  using SiteFactory = COleControlSite* (*)(COleControlContainer* container);
  COleControlSite* CreateSite(COleControlContainer* container) override;
  void RegisterSiteFactory(SiteFactory factory) { m_factory = factory; }

 private:
  SiteFactory m_factory = nullptr;
};

// The site of the dialog's browser: it answers IDocHostUIHandler with a handler bound to the dialog.
class TScriptControlSite : public COleControlSite {
 public:
  explicit TScriptControlSite(COleControlContainer* container) : COleControlSite(container) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
};

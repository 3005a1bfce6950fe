// TMainApp: the order of the program's initialisation and exit, its command line, class registration and shortcuts.
#include "Main/TMainApp.h"

#include <strings.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Interface/Main/TOleDataObject.h"
#include "Interface/Main/TTavuDoc.h"
#include "Main/TGlobals.h"
#include "Os/Utils/IScriptEngine.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/UserInterface/TLogicalSpace.h"
#include "Os/Utils/TScripts.h"
#include "Platform/Com/AtlRegistrar.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/Guid.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/MfcWin/AfxOle.h"
#include "Platform/MfcWin/AfxWin.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/ShellRegistration.h"
#include "Resources/ResourceIds.h"

namespace {
// The program's OLE document class, which its registry script names.
const char kDocumentClsid[] = "{7E00A100-7777-7777-829E-0060979B3BF2}";
// The OLE class under which the template serves the library document.
const CLSID kLibraryClsid = {0xC5382625, 0xAEB6, 0x11D2, {0x8A, 0xF7, 0x00, 0xA0, 0x24, 0x4E, 0x2D, 0xEF}};
// The main document's template: its menu, keys and title strings.
constexpr long kMainTemplate = 128;
}  // namespace

// GetKeyState sets the top bit of its result while the key is down, which makes the value
// negative. Ctrl and Alt together give 2 | 4 = 6.
int GetModifierKeys() {
  int keys = 0;
  if (GetKeyState(VK_SHIFT) < 0) keys |= 1;
  if (GetKeyState(VK_CONTROL) < 0) keys |= 2;
  if (GetKeyState(VK_MENU) < 0) keys |= 4;
  return keys;
}

void TMainCommandLineInfo::ParseParam(LPCSTR param, BOOL flag, BOOL last) {
  // The base class goes first and takes the standard switches and the file name; an argument that
  // is no switch needs nothing more.
  CCommandLineInfo::ParseParam(param, flag, last);
  if (!flag) return;
  struct Switch {
    const char* name;
    bool TMainCommandLineInfo::*flag;
  };
  // Pairs a switch with the member it sets, so a new switch needs one row here and one field. Case
  // does not matter in the comparison below.
  static const Switch switches[] = {{"REGSERVER", &TMainCommandLineInfo::REGSERVER},
                                    {"UNREGSERVER", &TMainCommandLineInfo::UNREGSERVER},
                                    {"SAFEMODE", &TMainCommandLineInfo::SAFEMODE},
                                    {"EXPORTNOBRANDING", &TMainCommandLineInfo::EXPORTNOBRANDING},
                                    {"EXPORTNOAUTHORPHOTO", &TMainCommandLineInfo::EXPORTNOAUTHORPHOTO}};
  for (const Switch& s : switches)
    if (strcasecmp(param, s.name) == 0) this->*s.flag = true;
}

TMainApp::TMainApp() : CWinApp(nullptr) {}

TMainApp::~TMainApp() { free(topicsPopupPath); }

// The cast gives null both when there is no application object and when it is of another class.
TMainApp* GetMainApp() { return dynamic_cast<TMainApp*>(AfxGetApp()); }

// FALSE means that no message loop follows, which covers orderly ends as well as failures.
// startFailed tells the two apart for runProgram.
BOOL TMainApp::InitInstance() {
  startFailed = false;
  TMainCommandLineInfo info;
  // Comes before the DDE server and the window classes are set up: a second instance passes on its
  // document and leaves without either.
  if (!checkFirstInstance()) {
    ParseCommandLine(info);
    handOffDocument(info);
    return FALSE;
  }
  ParseCommandLine(info);
  exportNoAuthorPhoto = info.EXPORTNOAUTHORPHOTO;
  exportNoBranding = info.EXPORTNOBRANDING;
  initDdeServer();  // the program runs on without a DDE server
  // Set ahead of the steps that can fail, so that their early returns report a failure; cleared
  // again once they are through.
  startFailed = true;
  if (!AfxOleInit()) return FALSE;
  if (!registerAppClass() || !registerPopClass()) return FALSE;
  // The three-dimensional look of the dialog controls is the window core's own drawing.
  SetRegistryKey("Tomelo");
  LoadStdProfileSettings(8);
  free(topicsPopupPath);
  topicsPopupPath = nullptr;
  startFailed = false;
  // Handled before TGlobals::init and the main window, so a registration run shows no window.
  // Given both switches, REGSERVER wins.
  if (info.REGSERVER || info.UNREGSERVER) {
    UpdateRegistry(info.REGSERVER);
    // The desktop's association follows the switches alone: a plain start leaves the user's choice of
    // application as it is.
    if (info.REGSERVER) tomelo::shell::SetDesktopDefault(tomelo::shell::kBookMimeType, tomelo::shell::kDesktopEntry);
    else tomelo::shell::ClearDesktopDefault(tomelo::shell::kBookMimeType, tomelo::shell::kDesktopEntry);
    return FALSE;
  }
  UpdateRegistry(true);
  // The condition groups as (SAFEMODE or keys equal to 2) ? 1 : 0. Ctrl must be held alone: Ctrl
  // with Shift gives 3 and starts normally.
  safeMode = info.SAFEMODE || GetModifierKeys() == 2 ? 1 : 0;
  if (!TGlobals::init(&safeMode)) {
    startFailed = true;
    return FALSE;
  }
  TOleDataObject::RegisterClipboardFormatA();
  return openMainWindow(info) ? TRUE : FALSE;
}

bool TMainApp::openMainWindow(const TMainCommandLineInfo& info) {
  // The embedded and in-place menus have no container to show them here: only the template's own
  // menu is used, so no server information goes to the template.
  CSingleDocTemplate* docTemplate = GetSingleDocTemplate(kMainTemplate);
  if (!docTemplate) return false;
  AddDocTemplate(docTemplate);
  templateServer.ConnectTemplate(kLibraryClsid, docTemplate, FALSE);
  // Started by COM, the program stops here with the template connected and no window; true lets
  // the message loop run to serve requests.
  if (info.m_bRunEmbedded || info.m_bRunAutomated) return true;
  templateServer.UpdateRegistry(OAT_INPLACE_SERVER);
  // Keeps the frame hidden while the document opens, so that it first appears after its view has
  // received the logical space.
  m_nCmdShow = SW_HIDE;
  if (!docTemplate->OpenDocumentFile(nullptr, FALSE)) return false;
  CFrameWnd* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd);
  if (!frame) return false;
  if (CView* view = frame->GetActiveView()) {
    // A view without this interface keeps its own settings, and the window is shown all the same.
    if (auto* space = reinterpret_cast<TLogicalSpace*>(view->GetInterface(&IID_TLogicalSpace))) {
      CRect client;
      frame->GetClientRect(&client);
      space->setLogicalSpace(client.Width(), client.Height());
      space->setLogicalPoint(CPoint(0, 0));
      space->setLogicalSize(CSize(client.Width(), client.Height()));
    }
  }
  m_nCmdShow = SW_SHOWDEFAULT;
  frame->ShowWindow(SW_SHOWDEFAULT);
  frame->UpdateWindow();
  // The close has to wait for OnIdle, because the message loop has not begun yet.
  closeWhenIdle = tomelo::headless::IsHeadless();
  TL_TRACE(TErr::D_LOG, TErr::G_INF, TErr::NO_ID,
           closeWhenIdle ? "Main window shown; without a display it closes once the start-up is done"
                         : "Main window shown");
  return true;
}

int TMainApp::ExitInstance() {
  exitDdeServer();
  // The flag is cleared only when the class is really gone, so it keeps telling whether the class
  // is registered.
  if (appClassRegistered && UnregisterClass(GetAppClassName(), AfxGetInstanceHandle())) appClassRegistered = false;
  if (popClassRegistered && UnregisterClass(GetPopClassName(), AfxGetInstanceHandle())) popClassRegistered = false;
  const int code = CWinApp::ExitInstance();
  // A second instance returned from InitInstance before TGlobals::init, so it must not run the
  // matching exit.
  if (code == 0 && isFirstInstance) TGlobals::exit();
  free(topicsPopupPath);
  topicsPopupPath = nullptr;
  return code;
}

int TMainApp::runProgram() {
  if (!InitInstance()) {
    // Run calls ExitInstance itself when the loop ends; without a loop it has to be called here.
    const int code = ExitInstance();
    return startFailed ? 1 : code;
  }
  return Run();
}

bool TMainApp::checkFirstInstance() {
  // A window of the application class marks a running instance. Minimising it first makes the
  // restore take effect whatever state it was in, which brings it to the user's attention.
  if (HWND running = FindWindow(GetAppClassName(), nullptr)) {
    ShowWindow(running, SW_MINIMIZE);
    ShowWindow(running, SW_RESTORE);
    isFirstInstance = false;
    return false;
  }
  isFirstInstance = true;
  return true;
}

namespace {
bool registerClass(LPCSTR name, HICON icon, HBRUSH background) {
  WNDCLASSA wc{};
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC;
  // Windows of these classes get default behaviour unless their creator puts its own procedure in
  // place.
  wc.lpfnWndProc = DefWindowProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.hIcon = icon;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  return RegisterClass(&wc) != 0;
}
}  // namespace

bool TMainApp::registerAppClass() {
  // A system colour stands in for a brush as its index plus one, hence COLOR_WINDOW + 1 for the
  // background.
  appClassRegistered =
      registerClass(GetAppClassName(), TLLoadIcon(IDR_MAINFRAME), reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  if (!appClassRegistered)
    TL_TRACE(TErr::D_LOG | TErr::D_OUT, TErr::G_INF, TErr::NO_ID, "App Class Registration Failed");
  return appClassRegistered;
}

bool TMainApp::registerPopClass() {
  // With a null brush the system does not erase the background, so popup windows must paint their
  // whole area.
  popClassRegistered = registerClass(GetPopClassName(), nullptr, nullptr);
  if (!popClassRegistered)
    TL_TRACE(TErr::D_LOG | TErr::D_OUT, TErr::G_INF, TErr::NO_ID, "Popup Class Registration Failed");
  return popClassRegistered;
}

void TMainApp::UpdateRegistry(bool doRegister) {
  char module[PATH_MAX] = "";
  // Without a module path or a script resource the registry is left untouched and the caller is
  // not told.
  if (GetModuleFileName(nullptr, module, sizeof module) == 0) return;
  HRSRC found = FindResource(nullptr, MAKEINTRESOURCE(IDR_REGISTRY_DOCUMENT), "REGISTRY");
  HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
  const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  if (!bytes) return;
  // The resource is not terminated: the script is its bytes up to the first zero.
  std::string script(bytes, SizeofResource(nullptr, found));
  script.resize(strnlen(script.c_str(), script.size()));
  CRegObject registrar;
  // The script names these values as placeholders, so they must be in place before it is run in
  // either direction.
  registrar.AddReplacement("MODULE", tomelo::com::quoteForScript(module));
  registrar.AddReplacement("TOMELO_COMPANY", "Tomelo");
  registrar.AddReplacement("TOMELO_PRODUCT_NAME", "Tomelo");
  registrar.AddReplacement("CLSID_TDocument_plx", kDocumentClsid);
  if (doRegister)
    registrar.StringRegister(script);
  else
    registrar.StringUnregister(script);
}

BOOL TMainApp::OnIdle(LONG count) {
  // The base class finishes its own idle work first; TRUE asks the loop for another call.
  if (CWinApp::OnIdle(count)) return TRUE;
  if (!firstIdle) {
    // The exchange clears the request as it reads it, so WM_CLOSE is posted once however many idle
    // calls follow.
    if (std::exchange(closeWhenIdle, false)) closeMainWindow();
    return FALSE;
  }
  // Cleared before the script runs, so that an idle call arising inside the script does not start
  // it again.
  firstIdle = false;
  // Groups as (script result above 0 or closeWhenIdle) ? TRUE : FALSE. A pending close thus gets
  // its next idle call without waiting for a message.
  return RunScriptForKey("OnFirstIdle", FALSE) > 0 || closeWhenIdle ? TRUE : FALSE;
}

BOOL TMainApp::PreTranslateMessage(MSG* msg) {
  // With Alt held, keys can arrive as WM_SYSKEYDOWN, so both messages are looked at.
  if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) {
    const int keys = GetModifierKeys();
    // 7 is Shift, Ctrl and Alt together.
    if (keys == 7 && msg->wParam == 'J') {
      IScriptEngine* engine = nullptr;
      if (SUCCEEDED(CoCreateInstance(CLSID_TScriptEngine, nullptr, CLSCTX_ALL, IID_IScriptEngine,
                                     reinterpret_cast<void**>(&engine))) &&
          engine) {
        engine->ShowConsole(&consoleWindow);
        engine->Release();
      }
    } else if ((keys & 1) && msg->wParam == VK_F1) {
      // Shift is tested as a bit, so F1 with Shift and Ctrl counts too. The flag stays set until
      // the main window clears it.
      helpKeyPressed = true;
    } else if (consoleWindow) {
      // The console takes plain keys: the main window's accelerators stay out of its way.
      if (IsWindow(consoleWindow)) return FALSE;
      // The console was closed since the last key; from here on accelerators work again, beginning
      // with this key.
      consoleWindow = nullptr;
    }
  }
  return CWinApp::PreTranslateMessage(msg);
}

void TMainApp::closeMainWindow() {
  // Posted rather than sent, so the caller finishes before the window starts to close.
  if (m_pMainWnd && m_pMainWnd->m_hWnd) ::PostMessage(m_pMainWnd->m_hWnd, WM_CLOSE, 0, 0);
}

// The main frame: creation and start-up order, the mode-view switch, the program-wide commands, the menu state and context help.
#include "Interface/Main/TTavuFrame.h"

#include <unistd.h>

#include <algorithm>

#include "Control/TLControl.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/Book/TBookModeView.h"
#include "Interface/Book/TBookStandModeView.h"
#include "Interface/Book/TPageModeView.h"
#include "Interface/Main/COlePageDoc.h"
#include "Interface/Main/DeleteHook.h"
#include "Interface/Main/TPageKinds.h"
#include "Interface/Main/TSystemBooks.h"
#include "Interface/Main/TTavuView.h"
#include "Interface/Modes/TLibraryManager.h"
#include "Interface/Modes/TLibraryModeView.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/System/Panel/CPanelFrame.h"
#include "Interface/Utils/CHtmlHelpHook.h"
#include "Interface/Utils/CPageSetupDlg.h"
#include "Interface/Utils/CWindowPlacement.h"
#include "Os/UserInterface/TCustomPalette.h"
#include "Os/UserInterface/TExtensionToShellNewHelper.h"
#include "Os/UserInterface/TFlashClip.h"
#include "Os/Utils/IScriptEngine.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TSound.h"
#include "Os/Utils/TValueObject.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Help/HtmlHelp.h"
#include "Platform/MfcWin/AfxCmn.h"
#include "Platform/Net/WinInet.h"
#include "Platform/Win32/ShellExecute.h"

// Runs the main window: start-up in stages, the swap of the view when the mode changes, the menu
// commands and the menu state. A mode command just sets the mode in the global context; the
// context's event reaches the listener, which posts WM_TAVU_CHANGE_VIEW_MODE, and OnChangeViewMode
// then builds the new view. Creation posts WM_TAVU_STARTUP, so that the panel and the first mode
// view come once the window exists. When a popup opens, its state is worked out afresh from the
// context and the library selection. OnClose gives up the page document and the panel before the
// window goes.
IMPLEMENT_DYNCREATE(TTavuFrame, CFrameWnd)

namespace {
// Commands of the frame's menu.
enum : UINT {
  // Handlers of a range subtract its first id to get an index, so the ids within a range must stay
  // consecutive and in the same order for menu and keys: kBookMode 15839 - 15837 and kBookKey
  // 40007 - 40005 both give 2.
  kNewBook = 15799, kNewDocument = 15800, kExit = 15801, kCloseBook = 15802, kExport = 15804, kPrint = 15806,
  kRemove = 15807, kHighlight = 15808, kSticker = 15809, kEditPage = 15811,
  kCatalogBook = 15812, kSurfBook = 15813, kPreferencesBook = 15814, kHelpBook = 15815,
  kFirstRecentBook = 15816, kLastRecentBook = 15836,
  kLibraryMode = 15837, kBookStandMode = 15838, kBookMode = 15839, kPageMode = 15840,
  kOnline = 15841, kOffline = 15842, kShowPanel = 15843, kHidePanel = 15844, kHelp = 15845, kContextHelp = 15846,
  kHelpTopics = 15847, kAbout = 15848, kInsertUrlPage = 15849, kSecondHelp = 15851, kInsertFiles = 15860, kTipOfDay = 15861,
  kShowTrash = 15863, kTour = 15865, kContact = 15866, kPageSetup = 15873, kSend = 15874, kPublish = 15875,
  kRunScript = 15876, kPreferences = 15880, kViewInBrowser = 15882,
  kFirstWebPage = 15680, kLastWebPage = 15686,
  kExitKey = 40004, kLibraryKey = 40005, kBookStandKey = 40006, kBookKey = 40007, kPageKey = 40008,
  kPreviousMode = 40009, kNextMode = 40010, kTogglePanel = 40011, kToggleOnline = 40041,
  kHelpIndex = 57667, kClassLibraryHelp = 57670, kHelpUsing = 57671,
};

constexpr UINT kSoundOnline = 115;
constexpr UINT kSoundOffline = 123;
// Position in the menu bar, counted from zero.
constexpr int kRecentBooksMenu = 2;
// The command code for the book controler that goes with a page as its argument, as in
// OnPreferences.
constexpr int kBookControlerGivenPage = 15;
// The class library's context-help command.
constexpr UINT kContextHelpCommand = ID_CONTEXT_HELP;

TContextModel* context() { return TContextModel::gContext; }

// Empty without a context, so callers test the result before they use it.
TModelPtr<TBookModel> currentBook() {
  TModelPtr<TBookModel> book;
  if (context()) context()->getBook(&book);
  return book;
}

// Without a context the answer is 0, which equals none of the four modes: no mode item gets a
// check mark, and updateMenuState counts it as being outside the library.
int contextMode() { return context() ? context()->getViewMode() : 0; }

// A page shown by a property pagelet, or one whose content is a file of a type with a "New" template.
bool isEditablePage(TPageModel* page) {
  // Tested before the content, because a property page counts as editable whatever its address is.
  if (PageStringProperty(page, "Pagelet-Type") == "property") return true;
  TModelPtr<TContentModel> content;
  content.Attach(page->getContent());
  if (!content) return false;
  char canonical[4096] = "";
  DWORD size = sizeof canonical;
  // A failure, which includes an address too long for the 4096-byte buffer, makes the page not
  // editable.
  if (!InternetCanonicalizeUrl(content->getUrl(), canonical, &size, 0)) return false;
  CString url(canonical);
  if (url.Left(5).CompareNoCase("file:") != 0) return false;
  const int end = url.FindOneOf("?#");
  if (end >= 0) url = url.Left(end);
  const int dot = url.ReverseFind('.');
  if (dot < 0 || dot < url.ReverseFind('/')) return false;
  TExtensionToShellNewHelper helper;
  return helper.GetItemForExtension(url.Mid(dot)) != nullptr;
}

// The mode view of a mode, or null for a value that names none.
TTavuView* newModeView(int mode) {
  // The caller owns the new view, which has no window yet. A null answer makes OnChangeViewMode
  // fall back to the book stand.
  switch (mode) {
    case TContextModel::kLibraryMode: return new TLibraryModeView;
    case TContextModel::kBookStandMode: return new TBookStandModeView;
    case TContextModel::kBookMode: return new TBookModeView;
    case TContextModel::kPageMode: return new TPageModeView;
    default: return nullptr;
  }
}

// The current directory is moved to the application's path before the call, so that a relative
// help file name is taken from there. An empty name opens nothing.
void openHelpFile(HWND caller, const CString& file) {
  if (file.IsEmpty()) return;
  chdir(TAppInfo().GetPath());
  HtmlHelp(caller, file, HH_DISPLAY_TOPIC, 0);
}

// Sends WM_CANCELMODE to a window and then, by recursion, to its whole tree of children, so that
// an open menu, a drag or a capture ends wherever it was started. A null handle ends the call at
// once.
void cancelModes(HWND window) {
  if (!window) return;
  ::SendMessage(window, WM_CANCELMODE, 0, 0);
  for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) cancelModes(child);
}
}  // namespace

// A menu id and its key twin lead to the same handler. The class library offers a command to the
// active view before it tries this map, which is how items such as kExport in the frame's menu
// reach the view.
BEGIN_MESSAGE_MAP(TTavuFrame, CFrameWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_CLOSE()
  ON_WM_INITMENUPOPUP()
  ON_WM_SYSCOMMAND()
  ON_WM_GETMINMAXINFO()
  ON_WM_MOVING()
  ON_MESSAGE(WM_TAVU_STARTUP, OnStartup)
  ON_MESSAGE(WM_TAVU_CHANGE_VIEW_MODE, OnChangeViewMode)
  ON_MESSAGE(WM_TAVU_REAPPLY_VIEW_MODE, OnReapplyViewMode)
  ON_MESSAGE(WM_TAVU_FIRE_CURRENT_STATE, OnFireCurrentState)
  ON_MESSAGE(WM_TAVU_GET_PAGE_DOC, OnGetPageDoc)
  ON_COMMAND_RANGE(kLibraryMode, kPageMode, OnViewMode)
  ON_COMMAND_RANGE(kLibraryKey, kPageKey, OnViewMode)
  ON_COMMAND(kPreviousMode, OnPreviousViewMode)
  ON_COMMAND(kNextMode, OnNextViewMode)
  ON_COMMAND(kOnline, OnOnline)
  ON_COMMAND(kOffline, OnOffline)
  ON_COMMAND(kToggleOnline, OnToggleOnline)
  ON_COMMAND(kShowPanel, OnShowPanel)
  ON_COMMAND(kHidePanel, OnHidePanel)
  ON_COMMAND(kTogglePanel, OnTogglePanel)
  ON_COMMAND(kPreferences, OnPreferences)
  ON_COMMAND(kAbout, OnAbout)
  ON_COMMAND(kHelp, OnHelp)
  ON_COMMAND(kSecondHelp, OnSecondHelp)
  ON_COMMAND(kContextHelp, OnContextHelpMode)
  ON_COMMAND(kContextHelpCommand, OnContextHelpMode)
  ON_COMMAND(kHelpIndex, OnHelpIndex)
  ON_COMMAND(kHelpTopics, OnHelpTopics)
  ON_COMMAND(kTipOfDay, OnTipOfDay)
  ON_COMMAND(kHelpUsing, OnHelpIndex)
  ON_COMMAND(kClassLibraryHelp, OnClassLibraryHelp)
  ON_COMMAND(kTour, OnTour)
  ON_COMMAND_RANGE(kFirstWebPage, kLastWebPage, OnWebPage)
  ON_COMMAND_RANGE(kContact, kContact, OnWebPage)
  ON_COMMAND(kPageSetup, OnPageSetup)
  ON_COMMAND(kExit, OnExit)
  ON_COMMAND(kExitKey, OnExit)
  ON_COMMAND_RANGE(kFirstRecentBook, kLastRecentBook, OnRecentBook)
END_MESSAGE_MAP()

void TTavuFrameViewModeListener::propertyChange(TPropertyChangeEvent* event) {
  // The frame's destructor invalidates the listener, so a late event is dropped here before the
  // frame pointer is used.
  if (!isValid() || !m_pFrame) return;
  // An event without a new value posts mode 0. That names no view, and OnChangeViewMode answers it
  // by setting the book-stand mode.
  const auto* mode = static_cast<const TInteger*>(event->getNewValue());
  // Posted: the view that asked for the change must outlive its own handler.
  if (m_pFrame->m_hWnd) ::PostMessage(m_pFrame->m_hWnd, WM_TAVU_CHANGE_VIEW_MODE, mode ? int(*mode) : 0, 0);
}

// The listener is registered before the frame has a window. Mode events until then are dropped,
// since there is nothing to post to; OnStartup makes up for this by setting the current mode
// again.
TTavuFrame::TTavuFrame() {
  TLibraryManager::init();
  m_pHelpInfo = new HELPINFO{};
  // The size field has to be filled before the record travels with WM_HELP; the other fields start
  // at zero, so no help target is pending.
  m_pHelpInfo->cbSize = sizeof(HELPINFO);
  m_hArrowCursor = ::LoadCursor(nullptr, IDC_ARROW);
  m_pViewModeListener = new TTavuFrameViewModeListener(this);
  if (context()) context()->addPropertyChangeListener(m_pViewModeListener, TContextModel::T_CHANGE_VIEW_MODE);
}

TTavuFrame::~TTavuFrame() {
  // Destroyed without a close: the page document goes with it all the same.
  if (m_pOlePageDoc) m_pOlePageDoc->OnCloseDocument();
  // The tool-tip object is held by plain pointer and lives until here, though its window goes
  // earlier, with the frame's.
  delete m_pToolTip;
  delete m_pHelpInfo;
  // Taken off the context first and invalidated after, so an event that still reaches the listener
  // does nothing with the dying frame.
  if (context()) context()->removePropertyChangeListener(m_pViewModeListener, TContextModel::T_CHANGE_VIEW_MODE);
  m_pViewModeListener->invalidate();
}

// The class name and the extended style go into cs before the base call, because the window is
// created from these values.
BOOL TTavuFrame::PreCreateWindow(CREATESTRUCT& cs) {
  cs.lpszClass = GetAppClassName();
  cs.dwExStyle |= WS_EX_CONTEXTHELP;
  return CFrameWnd::PreCreateWindow(cs);
}

// The document sets the title.
void TTavuFrame::OnUpdateFrameTitle(BOOL) {}

// The base call comes first, since the helpers hook or attach to a window that must already be set
// up; -1 makes the creation fail. The three hooks are removed again in OnDestroy.
int TTavuFrame::OnCreate(LPCREATESTRUCT cs) {
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  m_menuManager.Install(this);
  m_pPlacement = new CWindowPlacement("WorkSpace");
  m_pPlacement->HookWindow(this);
  m_pPaletteHook = new CColorPaletteHook;
  m_pPaletteHook->HookWindow(this);
  m_pHelpHook = new CHtmlHelpHook(m_helpIDs);
  m_pHelpHook->HookWindow(this);
  // The frame holds this document until OnClose, or the destructor when there was no close, ends
  // it through OnCloseDocument.
  m_pOlePageDoc = new COlePageDoc;
  m_pToolTip = new CToolTipCtrl;
  // When this fails the object stays without a window, and PreTranslateMessage tests for that
  // before it relays messages.
  if (m_pToolTip->Create(this, TTS_ALWAYSTIP)) {
    m_pToolTip->Activate(TRUE);
    // Both times are in milliseconds: a tip appears after 50 and stays for 32767, the longest time
    // the control takes.
    m_pToolTip->SetDelayTime(TTDT_INITIAL, 50);
    m_pToolTip->SetDelayTime(TTDT_AUTOPOP, 32767);
  }
  // Posted and not sent, so that OnStartup runs from the message loop after the creation has
  // finished.
  PostMessage(WM_TAVU_STARTUP);
  return 0;
}

// The tool-tip control learns about the mouse over other windows just through relayed messages.
// The range takes moves and button presses and releases; the left and right double clicks inside
// it are left out, and the middle one lies beyond its end. The message then goes on as usual.
BOOL TTavuFrame::PreTranslateMessage(MSG* msg) {
  const UINT m = msg->message;
  if (m_pToolTip && m_pToolTip->m_hWnd && m >= WM_MOUSEMOVE && m <= WM_MBUTTONUP && m != WM_LBUTTONDBLCLK &&
      m != WM_RBUTTONDBLCLK) {
    m_pToolTip->Activate(TRUE);
    m_pToolTip->RelayEvent(msg);
  }
  return CFrameWnd::PreTranslateMessage(msg);
}

// The order of the queue counts here. The sent message sets the mode again; a mode event fired
// during that call has already posted the view change when WM_TAVU_FIRE_CURRENT_STATE joins the
// queue behind it, so the new view exists when the current state is announced.
LRESULT TTavuFrame::OnStartup(WPARAM, LPARAM) {
  createPanel();
  SendMessage(WM_TAVU_REAPPLY_VIEW_MODE);
  PostMessage(WM_TAVU_FIRE_CURRENT_STATE);
  if (CPanelFrame* panel = GetPanelFrame()) {
    // The panel reopens in the show state its placement has saved, or plainly shown when it has no
    // placement.
    CWindowPlacement* placement = panel->GetWinPlacement();
    panel->ShowWindow(placement ? placement->GetSavedShowCmd() : SW_SHOW);
  }
  return 0;
}

// Can be called again at will: a panel whose window lives is returned as it is. Otherwise both
// members are cleared first, so that a failed creation leaves no pointer to a panel that is gone.
CPanelFrame* TTavuFrame::createPanel() {
  if (CPanelFrame* live = GetPanelFrame()) return live;
  m_pPanelFrame = nullptr;
  m_hPanelWnd = nullptr;
  auto* panel = new CPanelFrame;
  // As a popup with this frame as its owner, the panel stays above the main window and is
  // destroyed along with it. PlaceBeside then moves it from the corner.
  if (!panel->CreateEx(WS_EX_WINDOWEDGE, GetPopClassName(), "Panel", WS_POPUP, 0, 0, 516, 100, m_hWnd, nullptr)) {
    delete panel;
    return nullptr;
  }
  panel->PlaceBeside(this);
  // The pointer and the window handle are set together, because GetPanelFrame trusts the pointer
  // just as long as the handle names a window.
  m_pPanelFrame = panel;
  m_hPanelWnd = panel->m_hWnd;
  return panel;
}

LRESULT TTavuFrame::OnReapplyViewMode(WPARAM, LPARAM) {
  // The mode keeps its value here, so the call depends on the second argument being true; the mode
  // commands pass false.
  if (context()) context()->setViewMode(context()->getViewMode(), true);
  return 0;
}

LRESULT TTavuFrame::OnFireCurrentState(WPARAM, LPARAM) {
  if (context()) context()->fireCurrentState();
  return 0;
}

// TTavuView fetches the document with this message and casts the answer back. It is null once
// OnClose has given the document up.
LRESULT TTavuFrame::OnGetPageDoc(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_pOlePageDoc); }

// Replaces the active view by one for the given mode. The new view takes over from the old one and
// gets its window while the old one is still whole, so when the creation fails the old view simply
// stays in place.
LRESULT TTavuFrame::OnChangeViewMode(WPARAM mode, LPARAM) {
  BeginWaitCursor();
  TTavuView* view = newModeView(static_cast<int>(mode));
  // The mode set here brings a new event and with it a new WM_TAVU_CHANGE_VIEW_MODE, so the view
  // is built on that second pass.
  if (!view) {
    if (context()) context()->setViewMode(TContextModel::kBookStandMode, false);
    EndWaitCursor();
    return 0;
  }
  // Null when there is no active view or it is of another class, so takeOverFrom must accept null.
  auto* old = dynamic_cast<TTavuView*>(GetActiveView());
  view->takeOverFrom(old);
  CRect client;
  GetClientRect(&client);
  // The class library finds the view that fills the client area by the id AFX_IDW_PANE_FIRST, so
  // the new view needs it for RecalcLayout to size it.
  if (!view->Create(nullptr, "ModeView", WS_CHILD | WS_VISIBLE | WS_BORDER, client, this, AFX_IDW_PANE_FIRST)) {
    EndWaitCursor();
    return 0;
  }
  view->ShowWindow(SW_SHOW);
  CView* previous = GetActiveView();
  if (previous) previous->ShowWindow(SW_HIDE);
  if (CDocument* doc = previous ? previous->GetDocument() : nullptr) {
    // The new view is added before the old one is removed: a document that loses its last view may
    // close itself in the class library.
    doc->AddView(view);
    doc->RemoveView(previous);
  }
  // The new view becomes active before the old window is destroyed, so the frame does not go on
  // pointing at a dead view. The layout comes last, when the old view no longer takes part in it.
  SetActiveView(view, TRUE);
  if (previous) previous->DestroyWindow();
  RecalcLayout();
  EndWaitCursor();
  return 0;
}

void TTavuFrame::OnViewMode(UINT id) {
  static constexpr int modes[] = {TContextModel::kLibraryMode, TContextModel::kBookStandMode,
                                  TContextModel::kBookMode, TContextModel::kPageMode};
  // The key ids lie above the menu ids, so one comparison tells them apart. Id 40006 gives index
  // 1, as does 15838, and both choose the book stand.
  const UINT index = id >= kLibraryKey ? id - kLibraryKey : id - kLibraryMode;
  if (context() && index < 4) context()->setViewMode(modes[index], false);
}

void TTavuFrame::OnPreviousViewMode() {
  // The modes are the single bits 1, 2, 4 and 8, so halving goes one step back: 4 becomes 2, while
  // 1 would become 0 and is held at 1.
  if (context()) context()->setViewMode(std::max(context()->getViewMode() / 2, 1), false);
}

void TTavuFrame::OnNextViewMode() {
  // Doubling goes one step on: 2 becomes 4, while 8 would become 16 and is held at 8.
  if (context()) context()->setViewMode(std::min(context()->getViewMode() * 2, 8), false);
}

void TTavuFrame::OnOnline() {
  TSoundManager::PlayFromResource(kSoundOnline);
  if (context()) context()->setOnline(true, true);
}

void TTavuFrame::OnOffline() {
  TSoundManager::PlayFromResource(kSoundOffline);
  if (context()) context()->setOnline(false, true);
}

void TTavuFrame::OnToggleOnline() {
  // Without a context this counts as offline, and OnOnline then does no more than play its sound.
  if (context() && context()->isOnline())
    OnOffline();
  else
    OnOnline();
}

void TTavuFrame::OnShowPanel() {
  // createPanel returns the live panel or makes a new one, so the command also works after the
  // user has closed the panel.
  if (CPanelFrame* panel = createPanel()) panel->ShowWindow(SW_SHOWNORMAL);
}

void TTavuFrame::OnHidePanel() {
  if (CPanelFrame* panel = GetPanelFrame()) panel->ShowWindow(SW_HIDE);
}

void TTavuFrame::OnTogglePanel() {
  // A hidden panel and one that no longer exists both lead to OnShowPanel.
  if (CPanelFrame* panel = GetPanelFrame(); panel && panel->IsWindowVisible())
    OnHidePanel();
  else
    OnShowPanel();
}

void TTavuFrame::OnPreferences() {
  // Sent and not posted: the view has handled the command when the next line reads the current
  // book, which is then the preferences book if the library has one.
  if (CView* view = GetActiveView()) view->SendMessage(WM_COMMAND, kPreferencesBook, 0);
  TModelPtr<TBookModel> book = currentBook();
  if (!book) return;
  TModelPtr<TPageModel> page;
  page.Attach(book->findPageByIdentifier("lookPref"));
  // A book without a "lookPref" page ends the command here, with that book left open.
  if (!page) return;
  CComPtr<IBookControler> controler;
  if (FAILED(CoCreateInstance(CLSID_TBookControler, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                              IID_IBookControler, reinterpret_cast<void**>(&controler))) ||
      !controler)
    return;
  controler->Execute(kBookControlerGivenPage, 0, tlcontrol::modelVariant(static_cast<TPageModel*>(page)));
}

void TTavuFrame::OnAbout() {
  CString size;
  if (!size.LoadString(208) || size.IsEmpty()) size = "dialogWidth:500px;dialogHeight:550px";
  CComPtr<IScriptEngine> engine;
  if (FAILED(CoCreateInstance(CLSID_TScriptEngine, nullptr, CLSCTX_ALL, IID_IScriptEngine,
                              reinterpret_cast<void**>(&engine))) ||
      !engine)
    return;
  // The size text is placed inside a quoted script string, so it must hold no single quote. The
  // fallback gives the options 'dialogWidth:500px;dialogHeight:550px;center:yes;'.
  const CString script = "showDialog('internal:///about.dlg', null, '" + size + ";center:yes;');";
  CComBSTR text(static_cast<LPCSTR>(script));
  engine->Execute(text);
}

void TTavuFrame::OnHelp() {
  if (TGuiApplication* app = TGuiApplication::Get()) openHelpFile(m_hWnd, app->GetHelpFilePath());
}

void TTavuFrame::OnSecondHelp() {
  if (TGuiApplication* app = TGuiApplication::Get()) openHelpFile(m_hWnd, app->GetSecondHelpFilePath());
}

// The help file's own pages: its index, its contents (its first page) and its tips.
void TTavuFrame::OnHelpIndex() {
  // In HTML Help the part after "::" names a page inside the help file.
  if (TGuiApplication* app = TGuiApplication::Get()) openHelpFile(m_hWnd, app->GetHelpFilePath() + "::/helpindex.htm");
}

void TTavuFrame::OnHelpTopics() {
  if (TGuiApplication* app = TGuiApplication::Get()) openHelpFile(m_hWnd, app->GetHelpFilePath() + "::/index.htm");
}

void TTavuFrame::OnTipOfDay() {
  if (TGuiApplication* app = TGuiApplication::Get()) openHelpFile(m_hWnd, app->GetHelpFilePath() + "::/tips.htm");
}
void TTavuFrame::OnClassLibraryHelp() { OnHelp(); }

void TTavuFrame::OnContextHelpMode() {
  // The base call runs the whole help mode and returns when it is over; then the arrow loaded in
  // the constructor replaces the help cursor.
  CFrameWnd::OnContextHelp();
  ::SetCursor(m_hArrowCursor);
}

// Ignores its arguments: the target is the window in the record that GetPendingHelpInfo hands out.
// Menus, drags and captures are ended first in this frame, in its top-level parent if that is
// another window, and in the window holding the capture.
void TTavuFrame::WinHelp(DWORD_PTR, UINT) {
  cancelModes(m_hWnd);
  if (CWnd* top = GetTopLevelParent(); top && top->m_hWnd != m_hWnd) cancelModes(top->m_hWnd);
  if (HWND capture = ::GetCapture()) ::SendMessage(capture, WM_CANCELMODE, 0, 0);
  // The receiver reads its own window from the record: it is cleared only after the answer.
  HWND target = static_cast<HWND>(m_pHelpInfo->hItemHandle);
  // The modes cancelled above may have destroyed the target, so its handle is tested before the
  // message is sent.
  if (target && ::IsWindow(target)) ::SendMessage(target, WM_HELP, 0, reinterpret_cast<LPARAM>(m_pHelpInfo));
  m_pHelpInfo->hItemHandle = nullptr;
}

void TTavuFrame::OnTour() {
  // GetKeyState is negative while a key is down, so holding Shift or Ctrl sets skipLocal.
  const bool skipLocal = GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0;
  TFlashClip("TomeloTour", "/asp/TomeloRegProcessing/GetClips.asp").Show(false, skipLocal, true);
}

void TTavuFrame::OnWebPage(UINT id) {
  // String 897 is left out of the table because it belongs to kContact, whose id lies outside the
  // range. Id 15686 gives index 6 and string 898.
  static constexpr UINT paths[] = {891, 892, 893, 894, 895, 896, 898};
  const UINT stringId = id == kContact ? 897 : paths[id - kFirstWebPage];
  CString path;
  path.LoadString(stringId);
  TAppInfo info;
  const CString address = info.BuildTomeloWebUrl(path + info.BuildFullUrlParameters());
  ShellExecute(m_hWnd, "open", "IEXPLORE.EXE", address, nullptr, SW_SHOWNORMAL);
}

void TTavuFrame::OnPageSetup() {
  CPageSetupDlg dialog;
  dialog.DoModal();
}

// The menu, the key and the close box all end up here, so that the application decides how the
// window closes. Without an application object WM_CLOSE is posted, and the current handler can
// finish first.
void TTavuFrame::OnExit() {
  if (TGuiApplication* app = TGuiApplication::Get())
    app->CloseMainWindow();
  else
    PostMessage(WM_CLOSE);
}

void TTavuFrame::OnRecentBook(UINT id) {
  CMenu* menu = GetMenu();
  CMenu* books = menu ? menu->GetSubMenu(kRecentBooksMenu) : nullptr;
  if (!books || !context()) return;
  MENUITEMINFO item{};
  item.cbSize = sizeof item;
  item.fMask = MIIM_DATA;
  // The book is kept as a pointer in the item's data, put there by addWindowMenuItem; an item
  // without data is ignored.
  if (!books->GetMenuItemInfo(id, &item) || !item.dwItemData) return;
  auto* view = dynamic_cast<TTavuView*>(GetActiveView());
  // The mode is taken from the view on screen. Coming from the library, the book stand is chosen
  // before the book is set.
  if (view && view->getViewMode() == TContextModel::kLibraryMode)
    context()->setViewMode(TContextModel::kBookStandMode, false);
  context()->setBook(reinterpret_cast<TBookModel*>(item.dwItemData), false);
}

// The item keeps a bare pointer to the book, so removeWindowMenuItem has to run before the book is
// deleted. A book already in the menu is not added twice.
void TTavuFrame::addWindowMenuItem(TBookModel* book) {
  CMenu* menu = GetMenu();
  CMenu* books = menu ? menu->GetSubMenu(kRecentBooksMenu) : nullptr;
  if (!books || !book) return;
  const UINT count = books->GetMenuItemCount();
  for (UINT i = 0; i < count; ++i) {
    MENUITEMINFO item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_DATA;
    if (books->GetMenuItemInfo(i, &item, TRUE) && item.dwItemData == reinterpret_cast<ULONG_PTR>(book)) return;
  }
  // After a removal the count may name an id a later item still carries: then the first free id is
  // taken, so that each command opens its own book and the ids stay without gaps.
  auto taken = [books](UINT id) { return books->GetMenuState(id, MF_BYCOMMAND) != UINT(-1); };
  // With 4 items present the id is 15812 + 4 = 15816, the first recent one. Suppose books hold
  // 15816 to 15818 and 15817 is removed: the count is 6, 15818 is taken, and the search from 15816
  // finds 15817 free.
  UINT id = kCatalogBook + count;
  if (taken(id))
    for (id = kFirstRecentBook; taken(id); ++id) {
    }
  books->AppendMenu(MF_STRING, id, book->getName());
  MENUITEMINFO item{};
  item.cbSize = sizeof item;
  item.fMask = MIIM_DATA;
  item.dwItemData = reinterpret_cast<ULONG_PTR>(book);
  // AppendMenu sets no data for a text item, so a second call does. The count was read before the
  // append and is therefore the new item's position.
  books->SetMenuItemInfo(count, &item, TRUE);
}

void TTavuFrame::removeWindowMenuItem(TBookModel* book) {
  CMenu* menu = GetMenu();
  CMenu* books = menu ? menu->GetSubMenu(kRecentBooksMenu) : nullptr;
  if (!books || !book) return;
  for (UINT i = 0; i < books->GetMenuItemCount(); ++i) {
    MENUITEMINFO item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_DATA;
    if (!books->GetMenuItemInfo(i, &item, TRUE) || item.dwItemData != reinterpret_cast<ULONG_PTR>(book)) continue;
    // Deleted by position, and the loop ends at once because a book has at most one item. The
    // other items keep their ids.
    books->DeleteMenu(i, MF_BYPOSITION);
    return;
  }
}

void TTavuFrame::OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu) {
  CFrameWnd::OnInitMenuPopup(popup, index, sysMenu);
  // The base class runs first because it greys items by its own rules, and the frame's table has
  // to have the last word. The system menu is left alone.
  if (!sysMenu && popup) updateMenuState(popup);
}

// Menu calls by command id do nothing for an id the popup lacks, so one table serves whichever
// popup is opening.
void TTavuFrame::updateMenuState(CMenu* popup) {
  TModelPtr<TBookModel> book = currentBook();
  TModelPtr<TPageModel> page;
  if (book) book->getSelectedPage(&page);
  TPtrArray* selected = TLibraryManager::getSelection();
  const int selection = selected ? selected->getSize() : 0;
  const int mode = contextMode();
  const bool notLibrary = mode != TContextModel::kLibraryMode;
  const int systemKind = GetSystemBookKind(book);
  const bool system = systemKind >= 0;
  const bool writable = book && book->isWritable();
  // A system book as the current book greys these commands even when other books are selected.
  const bool someBooks = (selection > 0 || book) && !system;
  // Publishing takes one book: the current one with nothing selected, or a single selected one if
  // there is no current book or isBookModelStoredForSelection accepts it. Two selected books grey
  // the item.
  const bool publishable = ((book && selection == 0) ||
                            (selection == 1 && (!book || TLibraryManager::isBookModelStoredForSelection(book)))) &&
                           !system;
  // A book without a selected page counts as viewable; with one, chapters and pages of special
  // behaviour do not.
  bool viewable = false;
  if (book)
    viewable = !page || !(page->isKindOf(T_CHAPTER_MODEL_NAME) || hasSpecialPageBehaviour(page));
  const bool editable = writable && notLibrary && page && isEditablePage(page);
  struct Rule {
    UINT id;
    bool enabled;
  };
  const Rule rules[] = {
      {kInsertUrlPage, notLibrary},
      {kNewDocument, book && notLibrary && writable && !system},
      {kInsertFiles, writable},
      {kCloseBook, bool(book)},
      {kPrint, bool(book)},
      {kExport, someBooks},
      {kRemove, writable},
      {kHighlight, book && notLibrary && (!page || IsPlainPage(page))},
      {kSticker, book && notLibrary && (!page || IsPageModel(page))},
      {kEditPage, editable},
      {kShowTrash, m_nLastSystemBookCommand != int(kCatalogBook)},
      {kBookMode, bool(book)},
      {kPageMode, bool(book)},
      {kViewInBrowser, viewable},
      {kSend, someBooks},
      {kPublish, publishable},
  };
  for (const Rule& rule : rules) popup->EnableMenuItem(rule.id, MF_BYCOMMAND | (rule.enabled ? MF_ENABLED : MF_GRAYED));
  static constexpr UINT always[] = {kRunScript, kHelp, kContextHelp, kHelpTopics, kAbout, kSecondHelp, kTipOfDay, kTour,
                                    kContact, 15681, 15682, 15683, 15684, 15685, 15686};
  // These have no condition, so they are switched on again after whatever the base class did to
  // them.
  for (UINT id : always) popup->EnableMenuItem(id, MF_BYCOMMAND | MF_ENABLED);
  popup->DeleteMenu(kFirstWebPage, MF_BYCOMMAND);

  checkRecentBooks(popup, book, system);
  CPanelFrame* panel = GetPanelFrame();
  const bool panelShown = panel && panel->IsWindowVisible();
  // The mark shows the state and not the action: a missing or hidden panel marks kHidePanel.
  popup->CheckMenuRadioItem(kShowPanel, kHidePanel, panelShown ? kShowPanel : kHidePanel, MF_BYCOMMAND);
  const bool online = context() && context()->isOnline();
  popup->CheckMenuRadioItem(kOnline, kOffline, online ? kOnline : kOffline, MF_BYCOMMAND);
  static constexpr UINT modeItems[] = {kLibraryMode, kBookStandMode, kBookMode, kPageMode};
  // The items stand in the order of the mode bits: i = 2 gives 4, the book mode.
  for (int i = 0; i < 4; ++i)
    popup->CheckMenuItem(modeItems[i], MF_BYCOMMAND | (mode == (1 << i) ? MF_CHECKED : MF_UNCHECKED));
}

void TTavuFrame::checkRecentBooks(CMenu* popup, TBookModel* book, bool system) {
  // The order must match the kinds of GetSystemBookKind: 0 preferences, 1 catalog, 2 surf, 3 help.
  // Kind -1 matches no index, so an ordinary book clears the four marks.
  static constexpr UINT systemItems[] = {kPreferencesBook, kCatalogBook, kSurfBook, kHelpBook};  // by kind
  const int kind = system ? GetSystemBookKind(book) : -1;
  for (int k = 0; k < 4; ++k) popup->CheckMenuItem(systemItems[k], MF_BYCOMMAND | (k == kind ? MF_CHECKED : MF_UNCHECKED));
  // An ordinary book leaves this value as it was, so it keeps naming the system book seen last.
  if (kind >= 0) m_nLastSystemBookCommand = static_cast<int>(systemItems[kind]);
  bool checked = false;
  for (UINT id = kFirstRecentBook; id <= kLastRecentBook; ++id) {
    MENUITEMINFO item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_DATA;
    if (!popup->GetMenuItemInfo(id, &item)) break;
    // At most one item gets the mark; a system book is marked among the system items instead.
    const bool mine = !system && !checked && book && item.dwItemData == reinterpret_cast<ULONG_PTR>(book);
    popup->CheckMenuItem(id, MF_BYCOMMAND | (mine ? MF_CHECKED : MF_UNCHECKED));
    checked = checked || mine;
  }
}

void TTavuFrame::OnSysCommand(UINT id, LPARAM lParam) {
  // Windows uses the low four bits of a system command itself, so they are masked off: 0xF063
  // still counts as SC_CLOSE, 0xF060.
  if ((id & 0xFFF0) == SC_CLOSE) {
    OnExit();
    return;
  }
  Default();
  (void)lParam;
}

void TTavuFrame::OnGetMinMaxInfo(MINMAXINFO* info) {
  // Limits just how small the user can drag the window; the other fields keep the values the
  // system put in.
  info->ptMinTrackSize.x = 320;
  info->ptMinTrackSize.y = 240;
  Default();
}

// The window core has no window-update lock that a move would have to release.
void TTavuFrame::OnMoving(UINT, LPRECT) {
  Default();
}

void TTavuFrame::OnClose() {
  if (m_pOlePageDoc) {
    COlePageDoc* document = m_pOlePageDoc;
    // Cleared before the document is closed, so that a request during the closing gets null and
    // the destructor does not close it a second time.
    m_pOlePageDoc = nullptr;
    document->OnCloseDocument();  // which deletes it
  }
  // Sent, so the panel has dealt with its closing before the frame goes on with its own.
  if (CPanelFrame* panel = GetPanelFrame()) panel->SendMessage(WM_CLOSE);
  m_pPanelFrame = nullptr;
  m_hPanelWnd = nullptr;
  CFrameWnd::OnClose();
}

void TTavuFrame::OnDestroy() {
  // The hooks come off before the base class handles the message, while the window they are
  // attached to still exists.
  deleteHook(m_pHelpHook);
  deleteHook(m_pPaletteHook);
  deleteHook(m_pPlacement);
  ::Sleep(500);
  CFrameWnd::OnDestroy();
}

int GetActiveViewMode() {
  TTavuFrame* frame = GetTavuFrame();
  // Asks the view on screen and not the context: between a mode change and the posted message that
  // builds the new view, the two can differ.
  auto* view = frame ? dynamic_cast<TTavuView*>(frame->GetActiveView()) : nullptr;
  return view ? view->getViewMode() : 0;
}

// The cast turns a missing main window, or one of another class, into null, so callers must test
// the answer.
TTavuFrame* GetTavuFrame() { return dynamic_cast<TTavuFrame*>(AfxGetMainWnd()); }

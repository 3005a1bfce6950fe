// TTavuFrame: the main frame: menus, the tool panel, the mode views, context help and the program-wide commands.
#pragma once
#include "Interface/Main/TGuiApplication.h"
#include "Interface/Main/TLGui.h"
#include "Os/UserInterface/CCoolMenuManager.h"
#include "Os/Utils/TPropertyChangeSupport.h"
#include "Platform/MfcWin/AfxWin.h"

class CColorPaletteHook;
class CHtmlHelpHook;
class COlePageDoc;
class CPanelFrame;
class CToolTipCtrl;
class CWindowPlacement;
class TBookModel;
class TTavuFrame;
class TTavuView;

// The frame's private messages.
#define WM_TAVU_STARTUP WM_USER                  // posted at the end of creation
#define WM_TAVU_CHANGE_VIEW_MODE (WM_USER + 480)  // posted, wParam the new mode
#define WM_TAVU_REAPPLY_VIEW_MODE (WM_USER + 481)
#define WM_TAVU_FIRE_CURRENT_STATE (WM_USER + 482)
#define WM_TAVU_GET_PAGE_DOC (WM_USER + 483)     // answers the frame's OLE page document

// Posts WM_TAVU_CHANGE_VIEW_MODE to the main window at every "Context: ChangeViewMode".
class TTavuFrameViewModeListener : public TPropertyChangeListener {
 public:
  explicit TTavuFrameViewModeListener(TTavuFrame* frame) : m_pFrame(frame) {}
  void propertyChange(TPropertyChangeEvent* event) override;

 private:
  TTavuFrame* m_pFrame;
};

class TLGUI_API TTavuFrame : public CFrameWnd, public IHelpInfoOwner {
  DECLARE_DYNCREATE(TTavuFrame)
  DECLARE_MESSAGE_MAP()
 public:
  TTavuFrame();
  ~TTavuFrame() override;

  // The submenu of recent books (the third of the frame's menu).
  void addWindowMenuItem(TBookModel* book);
  void removeWindowMenuItem(TBookModel* book);
  // The panel buttons' tooltips name the command's keys.
  BOOL AppendAccelName(CString& text, UINT commandId) { return m_menuManager.AppendAccelName(text, commandId); }

  // The tool panel while its window lives (the user may close it; a show command makes a new one).
  CPanelFrame* GetPanelFrame() const {
    return m_pPanelFrame && (!m_hPanelWnd || ::IsWindow(m_hPanelWnd)) ? m_pPanelFrame : nullptr;
  }
  // The main window's tool-tip control, in which the pagelets' buttons register their tips.
  CToolTipCtrl* GetToolTip() const { return m_pToolTip; }
  COlePageDoc* GetOlePageDoc() const { return m_pOlePageDoc; }
  HELPINFO* GetPendingHelpInfo() override { return m_pHelpInfo; }
  int GetLastSystemBookCommand() const { return m_nLastSystemBookCommand; }

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnUpdateFrameTitle(BOOL addToTitle) override;
  void WinHelp(DWORD_PTR data, UINT command = 0) override;

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnClose();
  void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
  void OnSysCommand(UINT id, LPARAM lParam);
  void OnGetMinMaxInfo(MINMAXINFO* info);
  void OnMoving(UINT side, LPRECT rect);
  LRESULT OnStartup(WPARAM, LPARAM);
  LRESULT OnChangeViewMode(WPARAM mode, LPARAM);
  LRESULT OnReapplyViewMode(WPARAM, LPARAM);
  LRESULT OnFireCurrentState(WPARAM, LPARAM);
  LRESULT OnGetPageDoc(WPARAM, LPARAM);

  void OnViewMode(UINT id);
  void OnPreviousViewMode();
  void OnNextViewMode();
  void OnOnline();
  void OnOffline();
  void OnToggleOnline();
  void OnShowPanel();
  void OnHidePanel();
  void OnTogglePanel();
  void OnPreferences();
  void OnAbout();
  void OnHelp();
  void OnSecondHelp();
  void OnContextHelpMode();
  void OnHelpIndex();
  void OnHelpTopics();
  void OnTipOfDay();
  void OnClassLibraryHelp();
  void OnTour();
  void OnWebPage(UINT id);
  void OnPageSetup();
  void OnExit();
  void OnRecentBook(UINT id);

 protected:
  // The pass of the menu-state table and its radio checks over one popup.
  void updateMenuState(CMenu* popup);
  void checkRecentBooks(CMenu* popup, TBookModel* book, bool systemBook);
  // Creates the tool panel when it has no window (first start, or closed by the user); null when that fails.
  CPanelFrame* createPanel();

  COlePageDoc* m_pOlePageDoc = nullptr;
  HELPINFO* m_pHelpInfo = nullptr;
  CToolTipCtrl* m_pToolTip = nullptr;
  CPanelFrame* m_pPanelFrame = nullptr;
  HWND m_hPanelWnd = nullptr;
  TTavuFrameViewModeListener* m_pViewModeListener = nullptr;
  CWindowPlacement* m_pPlacement = nullptr;
  CCoolMenuManager m_menuManager;
  DWORD m_helpIDs[2] = {0, 0};
  CHtmlHelpHook* m_pHelpHook = nullptr;
  CColorPaletteHook* m_pPaletteHook = nullptr;
  int m_nLastSystemBookCommand = -1;
  HCURSOR m_hArrowCursor = nullptr;
};

// The view mode of the main frame's active view; 0 without one.
TLGUI_API int GetActiveViewMode();
// The main frame of the running application, or null.
TLGUI_API TTavuFrame* GetTavuFrame();

// TPageletContainerView: the child window that creates, sizes, loads and hosts the pagelet of one page; TPageletView, the pagelet control's window object in it.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Interface/System/Pagelet/IPageletControl.h"
#include "Os/UserInterface/TLogicalWindow.h"

class TPageModel;
class TPageletContainerManager;

// The container's private messages.
#define WM_PAGELET_PURGE_IDLE (WM_USER + 356)    // posted to itself: purge the manager's idle containers
#define WM_PAGELET_DESTROYED (WM_USER + 357)     // sent to the parent from WM_DESTROY, wParam the container
#define WM_PAGELET_PRINT_LOADED (WM_USER + 358)  // a print container's pagelet is loaded
#define WM_PAGELET_LOAD (WM_USER + 460)          // load the pagelet

// The id and window name of the pagelet control inside its container.
inline constexpr UINT kPageletViewId = 0xE900;
inline constexpr char kPageletViewName[] = "PageletView";

// The pagelet control's window inside a container; it lives as long as its container and never deletes
// itself. The opacity of the views reaches the pagelet's own children through it.
class TLGUI_API TPageletView : public TWnd {
  DECLARE_DYNAMIC(TPageletView)
  DECLARE_MESSAGE_MAP()
  DECLARE_INTERFACE_MAP()
 public:
  TPageletView() = default;
  void PostNcDestroy() override {}

  // The pagelet's own exclusion of its opaque children; S_FALSE without a control.
  HRESULT ExcludeOpaqueChildren(HDC dc, HWND painted);

  class XOpaqueExclusion : public IOpaqueExclusion {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(ExcludeOpaqueChildren)(HDC dc, HWND painted) override;
  } m_xOpaqueExclusion;
};

class TLGUI_API TPageletContainerView : public TWnd {
  DECLARE_DYNAMIC(TPageletContainerView)
  DECLARE_MESSAGE_MAP()
 public:
  // Holds a reference on the manager (when there is one) until WM_DESTROY.
  explicit TPageletContainerView(TPageletContainerManager* manager);
  ~TPageletContainerView() override;

  // The load result the pagelet reported through its site; 0.
  virtual LONG OnReportResult(HRESULT result);

  // Non-zero only when the pagelet control exists: FALSE without a ProgID for the page (no window is
  // made), when the window cannot be made, and when the control could not be created in it.
  BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  // Routes the keys and the mouse to the control that has the focus, or to the pagelet.
  BOOL PreTranslateMessage(MSG* msg) override;

  void setPageModel(TPageModel* page) { m_pPage = page; }
  TPageModel* getPageModel() const { return m_pPage; }
  void setMode(int mode) { m_mode = mode; }
  int getMode() const { return m_mode; }
  TPageletContainerManager* getManager() const { return m_pManager; }
  const CString& getProgId() const { return m_progId; }
  IPageletControl* getPagelet() const { return m_pPagelet; }
  TPageletView& getControlWindow() { return m_controlWnd; }

  // Starts loading: posts WM_PAGELET_LOAD with bit 0 of `flags`, sends it otherwise; 0.
  LRESULT loadPagelet(int flags);
  // The holder stops showing the container; the last holder gives it back unless it is still loading.
  void hideAndRelease();
  void setSelected(BOOL selected);
  void setCurrent(BOOL current);

  // Pass-throughs to the pagelet's optional interfaces, with the answer of a pagelet lacking them.
  BOOL isLoaded();           // TRUE
  HRESULT stopLoading();     // S_FALSE
  bool showSearchBar();      // false
  bool hasExtraControl();    // false
  long getExtraControlState();  // 0
  bool hideToolBar();        // false
  bool showToolBar();        // false

  int incrementUseCount() { return ++m_useCount; }
  int decrementUseCount() { return --m_useCount; }
  int getUseCount() const { return m_useCount; }
  // Parked and not loading any more.
  BOOL isIdle();
  void setIdleState(int idle) { m_idle = idle ? 1 : 0; }
  int getIdleState() const { return m_idle; }
  BOOL isCreated() const { return m_created != 0; }
  BOOL isLoading() const { return m_loading != 0; }
  // The pagelet control's IUnknown, not counted; null without a control.
  IUnknown* GetControlUnknown();

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void PostNcDestroy() override;
  void OnSize(UINT type, int cx, int cy);
  LRESULT OnLoadPagelet(WPARAM, LPARAM);
  LRESULT OnPurgeIdle(WPARAM, LPARAM);

 protected:
  // Gives the new control its page and, when it has a logical space, the container's place.
  HRESULT initPagelet();
  // The control under the focus that takes the message first: its window, or null.
  HWND focusedControlWindow();

  TPageletContainerManager* m_pManager;
  IPageletControl* m_pPagelet = nullptr;  // counted
  TPageModel* m_pPage = nullptr;          // not counted: the manager's key is the page
  CString m_progId;
  TPageletView m_controlWnd;
  IPageletSearch* m_pSearch = nullptr;           // counted, null when lacking
  IPageletToolBarControl* m_pToolBar = nullptr;  // counted, null when lacking
  int m_mode = 2;
  int m_useCount = 0;
  int m_created : 2;
  unsigned m_idle : 2;
  int m_loading : 2;

 private:
  bool m_giveBack = false;             // the control made in WM_CREATE is no pagelet
  IUnknown* m_pControlHold = nullptr;  // the control, from WM_DESTROY until the windows are gone
  void releaseInterfaces();
};

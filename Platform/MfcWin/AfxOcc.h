// Controls hosted in windows of the class library: the control-container manager, a window's container and the site of each control.
#pragma once
#include <vector>

#include "Platform/Com/OleControl.h"
#include "Platform/MfcWin/AfxWin.h"

class COleControlContainer;
class COleControlSite;

// Makes the containers and sites of the module's controls; a program derives from it to give some
// controls sites of its own. AfxEnableControlContainer hands it to the module state.
class COccManager {
 public:
  COccManager() = default;
  virtual ~COccManager() = default;
  COccManager(const COccManager&) = delete;
  COccManager& operator=(const COccManager&) = delete;

  virtual COleControlContainer* CreateContainer(CWnd* wnd);
  virtual COleControlSite* CreateSite(COleControlContainer* container);
};

// Controls can be created in windows of the calling module from now on, their containers and sites made
// by `manager` (null: the class library's own). The manager is never deleted by the class library.
void AfxEnableControlContainer(COccManager* manager = nullptr);

// The controls of one window (the parent given to CreateControl); it goes with that window.
class COleControlContainer : public CCmdTarget {
 public:
  explicit COleControlContainer(CWnd* wnd) : m_pWnd(wnd) {}
  ~COleControlContainer() override;

  // A site from the module's manager, the control made in it; FALSE (and no site) when either fails.
  virtual BOOL CreateControl(CWnd* wndCtrl, REFCLSID clsid, LPCSTR windowName, DWORD style, const RECT& rect, UINT id,
                             COleControlSite** site = nullptr);
  // The standard ambient properties: TRUE with `value` set when this container knows the property.
  virtual BOOL GetAmbientProp(COleControlSite* site, DISPID dispid, VARIANT* value);
  // The site whose control has this id, or null.
  COleControlSite* FindItem(UINT id) const;

  CWnd* m_pWnd;
  std::vector<COleControlSite*> m_sites;  // owned

 private:
  friend class COleControlSite;
  void removeSite(COleControlSite* site);
};

// The container's side of one control: the client, in-place and control sites and the ambient
// properties (IDispatch), which ask the container's window first (CWnd::OnAmbientProperty). A program's
// site answers more interfaces by overriding QueryInterface (and AddRef/Release with the site's own).
class COleControlSite : public CCmdTarget,
                        public IOleClientSite,
                        public IOleInPlaceSite,
                        public IOleControlSite,
                        public IDispatch {
 public:
  explicit COleControlSite(COleControlContainer* container) : m_pCtrlCont(container) {}
  ~COleControlSite() override;

  // Creates the control, gives it this site and activates it in place at `rect` of the container's window;
  // the control's window then belongs to `wndCtrl` and carries `id`.
  virtual HRESULT CreateControl(CWnd* wndCtrl, REFCLSID clsid, LPCSTR windowName, DWORD style, const RECT& rect,
                                UINT id);
  // Closes the control and deletes this site.
  virtual BOOL DestroyControl();
  // Moves the control: its in-place object places its window (SetObjectRects); order and show flags
  // go to the window.
  virtual BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);

  // IUnknown of every interface of the site. The site's life is its container's, not its count's.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_dwRef; }
  STDMETHODIMP_(ULONG) Release() override { return --m_dwRef; }

  // IOleClientSite.
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override;
  STDMETHODIMP GetContainer(IOleContainer** container) override;
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
  // IOleWindow / IOleInPlaceSite.
  STDMETHODIMP GetWindow(HWND* window) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override;
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                LPRECT clip, LPOLEINPLACEFRAMEINFO info) override;
  STDMETHODIMP Scroll(SIZE) override { return S_FALSE; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override;
  STDMETHODIMP DiscardUndoState() override { return S_OK; }
  STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
  STDMETHODIMP OnPosRectChange(LPCRECT position) override;
  // IOleControlSite.
  STDMETHODIMP OnControlInfoChanged() override { return S_OK; }
  STDMETHODIMP LockInPlaceActive(BOOL) override { return S_OK; }
  STDMETHODIMP GetExtendedControl(IDispatch** control) override;
  STDMETHODIMP TransformCoords(POINTL*, POINTF*, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(LPMSG, DWORD) override { return S_FALSE; }
  STDMETHODIMP OnFocus(BOOL) override { return S_OK; }
  STDMETHODIMP ShowPropertyFrame() override { return E_NOTIMPL; }
  // IDispatch: the ambient properties (property gets by DISPID).
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  STDMETHODIMP Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                      UINT*) override;

  COleControlContainer* m_pCtrlCont;
  CWnd* m_pWndCtrl = nullptr;  // the program's object of the control's window
  HWND m_hWnd = nullptr;       // the control's window
  UINT m_nID = 0;
  DWORD m_dwStyle = 0;
  CRect m_rect;                // in the container window's client coordinates
  CLSID m_clsid{};
  BOOL m_bInPlaceActive = FALSE;
  IOleObject* m_pObject = nullptr;                       // counted
  IOleInPlaceObject* m_pInPlaceObject = nullptr;         // counted
  IOleInPlaceActiveObject* m_pActiveObject = nullptr;    // counted; the program may set it itself

 private:
  friend class COleControlContainer;
  friend struct CWndControlHook;
  void releaseControl();
  ULONG m_dwRef = 0;
};

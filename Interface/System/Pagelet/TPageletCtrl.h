// TPageletCtrl: the base control of every pagelet: the host contract (control, window and load-control parts), the page model, the display mode, the loaded state and the vertical stack of child views.
#pragma once
#include <vector>

#include "Data/Models/TModelPtr.h"
#include "Interface/System/Pagelet/IPageletControl.h"
#include "Os/UserInterface/TLogicalWindow.h"

class CColorPaletteHook;
class TPageModel;
struct IPageletSink;

class TPageletCtrl : public TOleControl {
  DECLARE_DYNAMIC(TPageletCtrl)
  DECLARE_MESSAGE_MAP()
  DECLARE_INTERFACE_MAP()
 public:
  TPageletCtrl();
  ~TPageletCtrl() override;

  // The operations behind the host's interfaces; derived pagelets override them.
  void OnAddChild(CWnd* child, long index) override;
  void OnRemoveChild(CWnd* child, long index) override;
  virtual void CreateLoadTab();
  virtual void ReportProgress(long size, long total);
  virtual void ReportResult(long result);
  virtual void SetStatus(LPCWSTR text);
  virtual void OnModeChange(long mode) {}
  virtual HRESULT GetDropTarget(IDropTarget* given, IDropTarget** out);
  virtual HRESULT Stop() { return S_OK; }
  virtual HRESULT OnNewPageModel() { return S_OK; }
  virtual HRESULT OnNewBackWnd(HWND) { return E_NOTIMPL; }
  virtual HRESULT put_Selected(BOOL selected);
  virtual HRESULT put_Current(BOOL current);
  virtual HRESULT Hide() { return E_NOTIMPL; }
  virtual HRESULT Show() { return E_NOTIMPL; }
  virtual HRESULT PrintPage(long) { return E_NOTIMPL; }
  virtual HRESULT Load() { return E_NOTIMPL; }
  virtual HRESULT Unload() { return E_NOTIMPL; }
  // Derived pagelets register and remove their model listeners here.
  virtual void addListeners() {}
  virtual void removeListeners() {}

  // The host contract's setters, as the control part answers them.
  HRESULT putPageModel(LONG_PTR page);
  HRESULT putMode(long mode);
  long getMode() const { return m_mode; }

  BOOL PreTranslateMessage(MSG* msg) override;
  // After the window is gone the control gives back the reference its window held.
  void PostNcDestroy() override;
  void DoPropExchange(CPropExchange* px) override;
  LPUNKNOWN GetInterfaceHook(const void* iid) override;
  const tomelo::com::DispatchNames* GetDispatchNames() const override;
  HRESULT InvokeDispatch(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                         UINT* argErr) override;

  TPageModel* getModel() const { return m_pageModel; }
  long getState() const { return m_state; }
  void initPagelet() { m_initBits = 0; }
  void SetLoaded(int loaded) { m_loaded = loaded & 3; }
  long IsLoadedState() const { return m_loaded; }
  void SetResizable(HWND wnd) { m_resizable = wnd; }
  BOOL IsResizable(HWND wnd) const { return wnd == m_resizable; }
  BOOL IsWndVisible(long index) const;
  long IndexOfChild(HWND wnd);
  long UsedHeight();
  BOOL showView(HWND wnd);
  BOOL hideView(HWND wnd);
  void resizeWnd(CWnd* child, const CRect& rect);
  void refreshWnd(CWnd* child);
  CRect GetPageletLogicalRect();
  LRESULT OnNeedDestroy(WPARAM, LPARAM);

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();

  class XPageletControl : public IPageletControl {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetTypeInfoCount)(UINT* count) override;
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo** info) override;
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                      UINT* argErr) override;
    STDMETHOD(put_PageModel)(LONG_PTR page) override;
    STDMETHOD(get_PageModel)(LONG_PTR* page) override;
    STDMETHOD(put_Selected)(LONG selected) override;
    STDMETHOD(put_Current)(LONG current) override;
    STDMETHOD(put_Mode)(LONG mode) override;
    STDMETHOD(Hide)() override;
    STDMETHOD(Show)() override;
    STDMETHOD(PrintPage)(LONG command) override;
    STDMETHOD(Load)() override;
    STDMETHOD(Unload)() override;
  } m_xPageletControl;

  class XPageletWindow : public IPageletWindow {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(Destroy)() override;
    STDMETHOD(PreTranslate)(MSG* msg, BOOL* handled) override;
    STDMETHOD(NewBackWnd)(HWND background) override;
  } m_xPageletWindow;

  class XPageletLoadControl : public IPageletLoadControl {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(get_IsLoaded)(LONG* loaded) override;
    STDMETHOD(Stop)() override;
  } m_xPageletLoadControl;

 protected:
  // The host's sink (counted), asked of the client site for each report; null without one.
  IPageletSink* getSink();
  // A child's window rectangle in the control's client coordinates.
  CRect childRect(CWnd* child);

  CColorPaletteHook* m_pPaletteHook = nullptr;
  std::vector<BYTE> m_visible;  // one byte per child of the logical space, same order
  HWND m_resizable = nullptr;
  TModelPtr<TPageModel> m_pageModel;
  long m_state = 0;  // bit 0 current, bit 1 selected
  long m_mode = 0;
  unsigned m_initBits : 2;
  unsigned m_loadTabAsked : 2;
  unsigned m_translating : 2;
  int m_loaded : 2;
};

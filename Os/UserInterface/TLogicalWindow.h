// The toolkit's window bases: one template that gives a class-library window its logical space and opacity, and the ten classes built on it.
#pragma once
#include <utility>

#include "Os/UserInterface/TLogicalSpace.h"
#include "Platform/MfcWin/AfxCmn.h"
#include "Platform/MfcWin/AfxCtl.h"
#include "Platform/MfcWin/AfxDlgs.h"
#include "Platform/MfcWin/AfxOle.h"

// B, then its logical space, then its opacity; both parts point at the window. Opacity must be set before
// the window is created: a transparent window gets WS_EX_TRANSPARENT.
template <class B>
class TLogicalWindow : public B {
 public:
  template <class... A>
  explicit TLogicalWindow(A&&... args) : B(std::forward<A>(args)...) {
    m_logicalSpace.setWindow(this);
    m_opacity.setWindow(this);
  }
  ~TLogicalWindow() override = default;

  LPUNKNOWN GetInterfaceHook(const void* iid) override {
    const IID& id = *static_cast<const IID*>(iid);
    if (id == IID_TLogicalSpace) return &m_logicalSpace;
    if (id == IID_TOpacity) return &m_opacity;
    if (id == IID_IOpaqueExclusion) return nullptr;
    return B::GetInterfaceHook(iid);
  }

  BOOL PreCreateWindow(CREATESTRUCT& cs) override {
    if (!m_opacity.getOpaque()) cs.dwExStyle |= WS_EX_TRANSPARENT;
    return B::PreCreateWindow(cs);
  }

  // Overrides the view's own step where the base has one.
  virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) { m_logicalSpace.OnPrepareDC(dc, info); }
  virtual void OnAddChild(CWnd*, long) {}
  virtual void OnRemoveChild(CWnd*, long) {}

  void addChild(CWnd* child) {
    m_logicalSpace.addChild(child);
    OnAddChild(child, m_logicalSpace.childCount() - 1);
  }
  void insertChildAt(CWnd* child, long index) {
    m_logicalSpace.insertChildAt(child, index);
    OnAddChild(child, index);
  }
  void removeChild(CWnd* child) {
    OnRemoveChild(child, -1);
    m_logicalSpace.removeChild(child);
  }
  void removeChildAt(long index) {
    if (CWnd* child = m_logicalSpace.getChildAt(index)) {
      OnRemoveChild(child, index);
      m_logicalSpace.removeChildAt(index);
    }
  }
  long childCount() { return m_logicalSpace.childCount(); }
  CWnd* getChildAt(long index) { return m_logicalSpace.getChildAt(index); }

  CSize& getLogicalSpace() { return m_logicalSpace.getLogicalSpace(); }
  CSize& getLogicalSize() { return m_logicalSpace.getLogicalSize(); }
  CPoint& getLogicalPoint() { return m_logicalSpace.getLogicalPoint(); }
  CSize& getDeviceSize() { return m_logicalSpace.getDeviceSize(); }
  CPoint& getDevicePoint() { return m_logicalSpace.getDevicePoint(); }
  void setLogicalSpace(int cx, int cy) { m_logicalSpace.setLogicalSpace(cx, cy); }
  void setLogicalSize(CSize size) { m_logicalSpace.setLogicalSize(size); }
  void setLogicalPoint(CPoint point) { m_logicalSpace.setLogicalPoint(point); }
  void setDeviceSize(CSize size) { m_logicalSpace.setDeviceSize(size); }
  void setDevicePoint(CPoint point) { m_logicalSpace.setDevicePoint(point); }
  void logicalResize(CDC* dc) { m_logicalSpace.logicalResize(dc); }
  void logicalResizeAndPos(CDC* dc) { m_logicalSpace.logicalResizeAndPos(dc); }
  void setWindowPos() { m_logicalSpace.setWindowPos(); }
  void setDCMappingMode(CDC* dc) { m_logicalSpace.setDCMappingMode(dc); }
  template <class T>
  T DPtoLP(const T& value) {
    return m_logicalSpace.DPtoLP(value);
  }
  template <class T>
  T LPtoDP(const T& value) {
    return m_logicalSpace.LPtoDP(value);
  }
  void setOpaque(int opaque) { m_opacity.setOpaque(opaque); }
  void put_BackgroundWnd(HWND wnd) { m_opacity.put_BackgroundWnd(wnd); }
  void UpdateBackground(const RECT* rect = nullptr) {
    CRect area;
    if (rect) area = *rect;
    else this->GetClientRect(&area);
    m_opacity.UpdateBackground(area);
  }

  TLogicalSpace m_logicalSpace;
  TOpacity m_opacity;
};

// The two entries every toolkit window's map starts with: erasing never erases, and a size change lays out
// the children alone (the base's own size handling is not called).
#define TOMELO_LOGICAL_ERASE_ENTRY() \
  TOMELO_WM(WM_ERASEBKGND, *result_ = self->m_opacity.OnEraseBkgnd(nullptr); return true;)
#define TOMELO_LOGICAL_SIZE_ENTRY() \
  TOMELO_WM(WM_SIZE, self->m_logicalSpace.OnSize(UINT(wParam_), LOWORD(lParam_), HIWORD(lParam_)); return true;)

// Has the parent repaint, with erasing, its area under `rect` of the window (its whole client area when none).
void InvalidateUnder(CWnd* wnd, const CRect* rect);

// A child window that behaves like a view without a document; it deletes itself after its window is gone.
class TWnd : public TLogicalWindow<CWnd> {
  DECLARE_DYNAMIC(TWnd)
  DECLARE_MESSAGE_MAP()
 public:
  TWnd() = default;
  virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
  virtual void OnUpdate(CWnd* sender, long hint, CObject* hintObject);
  virtual void OnPrint(CDC* dc, CPrintInfo*) { OnDraw(dc); }
  virtual BOOL OnPreparePrinting(CPrintInfo*) { return TRUE; }
  virtual void OnBeginPrinting(CDC*, CPrintInfo*) {}
  virtual void OnEndPrinting(CDC*, CPrintInfo*) {}
  virtual void OnDraw(CDC*) {}
  virtual DROPEFFECT OnDragEnter(COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
  virtual DROPEFFECT OnDragOver(COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
  virtual void OnDragLeave() {}
  virtual BOOL OnDrop(COleDataObject*, DROPEFFECT, CPoint) { return FALSE; }
  virtual DROPEFFECT OnDropEx(COleDataObject*, DROPEFFECT, DROPEFFECT, CPoint) { return DROPEFFECT(-1); }
  virtual DROPEFFECT OnDragScroll(DWORD, CPoint) { return DROPEFFECT_SCROLL; }
  virtual BOOL OnScroll(UINT, UINT, BOOL) { return FALSE; }

  void OnPaint();
  void OnDestroy() { CWnd::OnDestroy(); }
  void OnMouseMove(UINT flags, CPoint point) { CWnd::OnMouseMove(flags, point); }
  void PostNcDestroy() override { delete this; }

  const PAINTSTRUCT* m_pPaintInfo = nullptr;  // of the paint in progress
};

class TView : public TLogicalWindow<CView> {
  DECLARE_DYNAMIC(TView)
  DECLARE_MESSAGE_MAP()
 public:
  TView() = default;
  void OnDraw(CDC*) override {}
  void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override { m_logicalSpace.OnPrepareDC(dc, info); }
  // A click activates the view for the keyboard but never changes the frame's active view.
  int OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message);
  // Repaints the parent's area under the view (under `rect` of the view, or its whole client area).
  void update(CRect* rect = nullptr);
};

class TFormView : public TLogicalWindow<CFormView> {
  DECLARE_DYNAMIC(TFormView)
  DECLARE_MESSAGE_MAP()
 public:
  explicit TFormView(UINT templateId) : TLogicalWindow<CFormView>(templateId) {}
  explicit TFormView(LPCSTR templateName) : TLogicalWindow<CFormView>(templateName) {}
  void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override { m_logicalSpace.OnPrepareDC(dc, info); }
};

// The ActiveX control base of every pagelet, with a tooltip that hears the mouse.
class TOleControl : public TLogicalWindow<COleControl> {
  DECLARE_DYNAMIC(TOleControl)
  DECLARE_MESSAGE_MAP()
 public:
  TOleControl() = default;
  ~TOleControl() override;
  // The last reference deletes only a control whose window is gone.
  void OnFinalRelease() override;
  void OnSetClientSite() override;
  CToolTipCtrl* GetToolTip() { return m_pToolTip; }

  int OnCreate(LPCREATESTRUCT cs);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);

 protected:
  void relayToTip(UINT message, UINT flags, CPoint point);
  CToolTipCtrl* m_pToolTip = nullptr;
};

class TButton : public TLogicalWindow<CButton> {
  DECLARE_DYNAMIC(TButton)
  DECLARE_MESSAGE_MAP()
};

// An owner-drawn push button whose text shrinks its font until it fits.
class TTextButton : public TButton {
  DECLARE_DYNAMIC(TTextButton)
 public:
  void DrawItem(LPDRAWITEMSTRUCT draw) override;
};

class TComboBox : public TLogicalWindow<CComboBox> {
  DECLARE_DYNAMIC(TComboBox)
  DECLARE_MESSAGE_MAP()
};

// An edit whose font always fills its height; Enter goes to the parent.
class TEdit : public TLogicalWindow<CEdit> {
  DECLARE_DYNAMIC(TEdit)
  DECLARE_MESSAGE_MAP()
 public:
  ~TEdit() override;
  void OnSize(UINT type, int cx, int cy);
  void OnChar(UINT ch, UINT repeat, UINT flags);
  void OnDestroy();

 protected:
  CFont* m_pFont = nullptr;  // own, from the first size change
};

// Its map is the base's: a size change reaches the progress control itself.
class TProgressCtrl : public TLogicalWindow<CProgressCtrl> {
  DECLARE_DYNAMIC(TProgressCtrl)
};

class TStatic : public TLogicalWindow<CStatic> {
  DECLARE_DYNAMIC(TStatic)
  DECLARE_MESSAGE_MAP()
};

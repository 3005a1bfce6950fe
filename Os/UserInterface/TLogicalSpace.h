// The parts every toolkit window carries: its logical coordinate space and child layout, its opacity, and the optional layout and exclusion corrections.
#pragma once
#include "Collections/TLockedArray.h"
#include "Platform/MfcWin/AfxWin.h"

TOMELO_INTERFACE_IID(TLogicalSpace, "152BC910-423B-11D2-B7B8-0060979B3BF2");
TOMELO_INTERFACE_IID(TOpacity, "152BC911-423B-11D2-B7B8-0060979B3BF2");
TOMELO_INTERFACE_IID(IOpaqueExclusion, "152BC912-423B-11D2-B7B8-0060979B3BF2");
TOMELO_INTERFACE_IID(TLogicalSpaceConstraint, "152BC913-423B-11D2-B7B8-0060979B3BF2");

// A window's own override of the exclusion of its opaque children: called with the DC being prepared
// and the window being painted.
struct IOpaqueExclusion : IUnknown {
  STDMETHOD(ExcludeOpaqueChildren)(HDC dc, HWND painted) PURE;
};

// Every part's IUnknown is its window's: the three methods forward to the window object.
namespace tomelo::ui {
HRESULT windowQuery(CWnd* wnd, REFIID iid, void** ppv);
ULONG windowAddRef(CWnd* wnd);
ULONG windowRelease(CWnd* wnd);
// The part of that identifier a window answers (counted), or null; a hosted control is asked through
// its control IUnknown first when `control` is set.
template <class Part>
Part* queryPart(CWnd* wnd, bool control = false) {
  if (!wnd) return nullptr;
  void* out = nullptr;
  if (control)
    if (IUnknown* unknown = wnd->GetControlUnknown(); unknown && SUCCEEDED(unknown->QueryInterface(__uuidof(Part), &out)))
      return static_cast<Part*>(out);
  return SUCCEEDED(windowQuery(wnd, __uuidof(Part), &out)) ? static_cast<Part*>(out) : nullptr;
}
}  // namespace tomelo::ui

// A window's correction of its own pixel rectangle after the logical-to-device mapping.
struct TLogicalSpaceConstraint : IUnknown {
  TLogicalSpaceConstraint() = default;
  TLogicalSpaceConstraint(const TLogicalSpaceConstraint&) = default;
  TLogicalSpaceConstraint& operator=(const TLogicalSpaceConstraint&) = default;
  virtual ~TLogicalSpaceConstraint() = default;
  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override { return tomelo::ui::windowQuery(m_pWnd, iid, ppv); }
  STDMETHODIMP_(ULONG) AddRef() override { return tomelo::ui::windowAddRef(m_pWnd); }
  STDMETHODIMP_(ULONG) Release() override { return tomelo::ui::windowRelease(m_pWnd); }
  // May change the window's device point and size; S_FALSE without a window.
  STDMETHOD(ApplyConstraint)(HDC dc) PURE;
  void setWindow(CWnd* wnd) { m_pWnd = wnd; }
  CWnd* m_pWnd = nullptr;
};

struct TLogicalSpace : IUnknown {
  TLogicalSpace();
  virtual ~TLogicalSpace();
  TLogicalSpace(const TLogicalSpace&) = delete;
  TLogicalSpace& operator=(const TLogicalSpace&) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override { return tomelo::ui::windowQuery(m_pWnd, iid, ppv); }
  STDMETHODIMP_(ULONG) AddRef() override { return tomelo::ui::windowAddRef(m_pWnd); }
  STDMETHODIMP_(ULONG) Release() override { return tomelo::ui::windowRelease(m_pWnd); }
  STDMETHOD(put_LogicalSpace)(SIZE size);
  STDMETHOD(get_LogicalSpace)(SIZE* size);
  STDMETHOD(put_LogicalSize)(SIZE size);
  STDMETHOD(get_LogicalSize)(SIZE* size);
  STDMETHOD(put_LogicalPoint)(POINT point);
  STDMETHOD(get_LogicalPoint)(POINT* point);
  STDMETHOD(put_DeviceSize)(SIZE size);
  STDMETHOD(get_DeviceSize)(SIZE* size);
  STDMETHOD(put_DevicePoint)(POINT point);
  STDMETHOD(get_DevicePoint)(POINT* point);
  STDMETHOD(put_ResizeChild)(BOOL resize);
  STDMETHOD(get_ResizeChild)(BOOL* resize);
  STDMETHOD(PrepareDC)(HDC dc);
  STDMETHOD(SetDCMappingMode)(HDC dc);
  STDMETHOD(LogicalResizeAndPos)(HDC dc);
  STDMETHOD(LogicalResize)(HDC dc);
  STDMETHOD(DeviceResizeAndPos)(HDC dc);
  STDMETHOD(DeviceResize)(HDC dc);
  STDMETHOD(ApplyResize)();

  // Children (the list never owns them).
  void addChild(CWnd* child);
  void insertChildAt(CWnd* child, long index);
  void removeChild(CWnd* child);
  void removeChildAt(long index);
  void removeAllChilds();
  long childCount();
  CWnd* getChildAt(long index);
  TPtrArray::Iterator* childs();  // over a snapshot; the caller deletes it
  TPtrArray& getChildList() { return m_childs; }

  CSize& getLogicalSpace() { return m_logicalSpace; }
  CSize& getLogicalSize() { return m_logicalSize; }
  CPoint& getLogicalPoint() { return m_logicalPoint; }
  CSize& getDeviceSize() { return m_deviceSize; }
  CPoint& getDevicePoint() { return m_devicePoint; }
  void setLogicalSpace(int cx, int cy) { m_logicalSpace = CSize(cx, cy); }
  void setLogicalSize(CSize size);
  void setLogicalPoint(CPoint point);
  void setDeviceSize(CSize size);
  void setDevicePoint(CPoint point);
  void setWindow(CWnd* wnd) { m_pWnd = wnd; }
  CWnd* getWindow() const { return m_pWnd; }

  void logicalResize(CDC* dc);
  void deviceResize(CDC* dc);
  void resize(CDC* dc);
  void logicalResizeAndPos(CDC* dc);
  void deviceResizeAndPos(CDC* dc);
  void resizeAndPos(CDC* dc);
  void setWindowPos();
  void setLogicalWindowPos() { setWindowPos(); }

  void setDCMappingMode(CDC* dc);
  void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);
  void OnSize(UINT type, int cx, int cy);
  CPoint DPtoLP(CPoint point);
  CSize DPtoLP(CSize size);
  CRect DPtoLP(const CRect& rect);
  CPoint LPtoDP(CPoint point);
  CSize LPtoDP(CSize size);
  CRect LPtoDP(const CRect& rect);

  int getResizeChild();
  void setResizeChild(int resize);
  int getPending() const { return m_pending; }

  // Sizes scale by the DC's extents, rounding halves away from zero.
  static CSize scaleToDevice(HDC dc, CSize logical);
  static CSize scaleToLogical(HDC dc, CSize device);

 private:
  void applyConstraint(CDC* dc);

  CSize m_logicalSpace{1, 1};
  CSize m_logicalSize{1, 1};
  CPoint m_logicalPoint{1, 1};
  CSize m_deviceSize{1, 1};
  CPoint m_devicePoint{1, 1};
  CWnd* m_pWnd = nullptr;
  TPtrArray m_childs;
  TOpacity* m_pOpacity = nullptr;  // the window's own, counted once found
  int m_resizeChild : 2;
  unsigned m_inheritResizeChild : 2;
  unsigned m_askConstraint : 2;
  unsigned m_pending : 3;
};

struct TOpacity : IUnknown {
  TOpacity() : m_opaque(0), m_askExclusion(1) {}
  TOpacity(const TOpacity& other) = default;
  TOpacity& operator=(const TOpacity& other) = default;
  virtual ~TOpacity() = default;

  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override { return tomelo::ui::windowQuery(m_pWnd, iid, ppv); }
  STDMETHODIMP_(ULONG) AddRef() override { return tomelo::ui::windowAddRef(m_pWnd); }
  STDMETHODIMP_(ULONG) Release() override { return tomelo::ui::windowRelease(m_pWnd); }
  STDMETHOD(put_Opaque)(BOOL opaque);
  STDMETHOD(get_Opaque)(BOOL* opaque);
  STDMETHOD(put_BackgroundWnd)(HWND wnd);
  STDMETHOD(get_BackgroundWnd)(HWND* wnd);
  STDMETHOD(ExcludeOpaqueChildren)(HDC dc, HWND painted);
  STDMETHOD(UpdateBackground)(RECT rect);

  int getOpaque() const { return m_opaque; }
  void setOpaque(int opaque) { m_opaque = opaque & 3; }
  void excludeOpaqueChildren(HDC dc, HWND painted);
  BOOL OnEraseBkgnd(CDC*) { return 0; }
  void setWindow(CWnd* wnd) { m_pWnd = wnd; }

  CWnd* m_pWnd = nullptr;
  HWND m_hBackgroundWnd = nullptr;
  int m_opaque : 2;
  unsigned m_askExclusion : 2;
};

// The logical space of a toolkit window (mapping, child layout, conversions) and its opacity (clipping of opaque children, background).
#include "Os/UserInterface/TLogicalSpace.h"

#include <cstdlib>
#include <memory>

namespace tomelo::ui {

// Keeps a window's logical rectangle and its pixel rectangle in step, and clips opaque descendants
// out of a paint. Setters only store a value and mark which side is newer; a resize call with a DC
// derives the other side, and setWindowPos then moves the window. When a window is sized, its
// space maps each listed child's logical rectangle to pixels, lets the child's constraint correct
// the result and moves the child. Before painting, OnPrepareDC sets the mapping and has the
// opacity part walk the child windows. Parts have no count of their own: queries and counts go to
// the window, so each part obtained from queryPart must be released.
HRESULT windowQuery(CWnd* wnd, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return wnd ? HRESULT(wnd->ExternalQueryInterface(&iid, ppv)) : E_NOINTERFACE;
}
// Without a window nothing is counted; the 1 is only a nominal answer, here and in windowRelease.
ULONG windowAddRef(CWnd* wnd) { return wnd ? wnd->ExternalAddRef() : 1; }
ULONG windowRelease(CWnd* wnd) { return wnd ? wnd->ExternalRelease() : 1; }

namespace {

// A window's DC, released at the end of the scope.
class WindowDc {
 public:
  // With no window or no handle the DC stays null, so users must test get() before drawing or
  // converting.
  explicit WindowDc(CWnd* wnd) : wnd_(wnd), dc_(wnd && wnd->m_hWnd ? wnd->GetDC() : nullptr) {}
  ~WindowDc() {
    if (dc_) wnd_->ReleaseDC(dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  CDC* get() const { return dc_; }

 private:
  CWnd* wnd_;
  CDC* dc_;
};

// A temporary DC object over a handle the caller keeps.
class AttachedDc {
 public:
  explicit AttachedDc(HDC dc) { dc_.Attach(dc); }
  // Without Detach, the CDC destructor would delete a DC that belongs to the caller.
  ~AttachedDc() { dc_.Detach(); }
  AttachedDc(const AttachedDc&) = delete;
  AttachedDc& operator=(const AttachedDc&) = delete;
  CDC* get() { return &dc_; }

 private:
  CDC dc_;
};

// value × numerator ÷ denominator, halves away from zero.
LONG scaleRound(LONG value, LONG numerator, LONG denominator) {
  // A zero extent leaves the value unscaled instead of dividing by zero.
  if (denominator == 0) return value;
  const long long n = static_cast<long long>(value) * numerator;
  // Adding half the denominator before dividing rounds to nearest. For 5 × 1 ÷ 2: (10 + 2) / 4 =
  // 3, and -5 gives -3 because the sign is put back afterwards. The denominator must be positive,
  // which the callers ensure with abs.
  const long long q = (std::llabs(n) * 2 + denominator) / (2LL * denominator);
  return LONG(n < 0 ? -q : q);
}

}  // namespace
}  // namespace tomelo::ui

using tomelo::ui::AttachedDc;
using tomelo::ui::WindowDc;

// Until setResizeChild is called, the resize setting is taken from the parent; the constraint is
// looked up until one query fails; no geometry is pending.
TLogicalSpace::TLogicalSpace() : m_resizeChild(1), m_inheritResizeChild(1), m_askConstraint(1), m_pending(0) {}

TLogicalSpace::~TLogicalSpace() {
  // The cached part holds a count on the window. The pointer is cleared first, so a nested call
  // cannot release it twice.
  if (TOpacity* cached = std::exchange(m_pOpacity, nullptr)) cached->Release();
}

// ---- the interface ----

STDMETHODIMP TLogicalSpace::put_LogicalSpace(SIZE size) {
  // Unlike the size and point setters, this leaves the pending mark alone: the space only changes
  // the mapping of the window's own content.
  setLogicalSpace(size.cx, size.cy);
  return S_OK;
}
STDMETHODIMP TLogicalSpace::get_LogicalSpace(SIZE* size) {
  // The getters of this part accept a null pointer and still answer S_OK.
  if (size) *size = m_logicalSpace;
  return S_OK;
}
STDMETHODIMP TLogicalSpace::put_LogicalSize(SIZE size) {
  setLogicalSize(size);
  return S_OK;
}
STDMETHODIMP TLogicalSpace::get_LogicalSize(SIZE* size) {
  if (size) *size = m_logicalSize;
  return S_OK;
}
STDMETHODIMP TLogicalSpace::put_LogicalPoint(POINT point) {
  setLogicalPoint(point);
  return S_OK;
}
STDMETHODIMP TLogicalSpace::get_LogicalPoint(POINT* point) {
  if (point) *point = m_logicalPoint;
  return S_OK;
}
STDMETHODIMP TLogicalSpace::put_DeviceSize(SIZE size) {
  setDeviceSize(size);
  return S_OK;
}
STDMETHODIMP TLogicalSpace::get_DeviceSize(SIZE* size) {
  if (size) *size = m_deviceSize;
  return S_OK;
}
STDMETHODIMP TLogicalSpace::put_DevicePoint(POINT point) {
  setDevicePoint(point);
  return S_OK;
}
STDMETHODIMP TLogicalSpace::get_DevicePoint(POINT* point) {
  if (point) *point = m_devicePoint;
  return S_OK;
}
STDMETHODIMP TLogicalSpace::put_ResizeChild(BOOL resize) {
  setResizeChild(resize);
  return S_OK;
}
STDMETHODIMP TLogicalSpace::get_ResizeChild(BOOL* resize) {
  // May ask the parent and store its answer, so this read can change state.
  if (resize) *resize = getResizeChild();
  return S_OK;
}
STDMETHODIMP TLogicalSpace::PrepareDC(HDC dc) {
  AttachedDc d(dc);
  OnPrepareDC(d.get());
  return S_OK;
}
STDMETHODIMP TLogicalSpace::SetDCMappingMode(HDC dc) {
  AttachedDc d(dc);
  setDCMappingMode(d.get());
  return S_OK;
}
STDMETHODIMP TLogicalSpace::LogicalResizeAndPos(HDC dc) {
  AttachedDc d(dc);
  logicalResizeAndPos(d.get());
  return S_OK;
}
STDMETHODIMP TLogicalSpace::LogicalResize(HDC dc) {
  AttachedDc d(dc);
  logicalResize(d.get());
  return S_OK;
}
STDMETHODIMP TLogicalSpace::DeviceResizeAndPos(HDC dc) {
  AttachedDc d(dc);
  deviceResizeAndPos(d.get());
  return S_OK;
}
STDMETHODIMP TLogicalSpace::DeviceResize(HDC dc) {
  AttachedDc d(dc);
  deviceResize(d.get());
  return S_OK;
}
STDMETHODIMP TLogicalSpace::ApplyResize() {
  // Moves the window to the stored device rectangle without recomputing it; call a resize method
  // first if the logical side changed.
  setWindowPos();
  return S_OK;
}

// ---- children ----

void TLogicalSpace::addChild(CWnd* child) {
  m_childs.add(child);
  // Also ends inheritance from the parent; insertChildAt does not touch this setting.
  setResizeChild(1);
}
void TLogicalSpace::insertChildAt(CWnd* child, long index) { m_childs.insertAt(int(index), child); }
void TLogicalSpace::removeChild(CWnd* child) { m_childs.remove(child); }
void TLogicalSpace::removeChildAt(long index) { m_childs.removeAt(int(index)); }
void TLogicalSpace::removeAllChilds() { m_childs.removeAll(); }
long TLogicalSpace::childCount() { return m_childs.getSize(); }
CWnd* TLogicalSpace::getChildAt(long index) { return static_cast<CWnd*>(m_childs.getAt(int(index))); }
TPtrArray::Iterator* TLogicalSpace::childs() { return m_childs.createIterator(); }

// ---- geometry ----

void TLogicalSpace::setLogicalSize(CSize size) {
  m_logicalSize = size;
  // 1 means the logical side is newer, 2 the device side. One mark serves both, so the last setter
  // decides which way resize converts.
  m_pending = 1;
}
void TLogicalSpace::setLogicalPoint(CPoint point) {
  m_logicalPoint = point;
  m_pending = 1;
}
void TLogicalSpace::setDeviceSize(CSize size) {
  m_deviceSize = size;
  m_pending = 2;
}
void TLogicalSpace::setDevicePoint(CPoint point) {
  m_devicePoint = point;
  m_pending = 2;
}

// Extents are taken as absolute values, since a flipped axis has a negative one and a size must
// keep its sign. With window extent 1000 and viewport extent 500, logical 201 is 100.5 and becomes
// 101.
CSize TLogicalSpace::scaleToDevice(HDC dc, CSize logical) {
  SIZE vp{1, 1}, win{1, 1};
  ::GetViewportExtEx(dc, &vp);
  ::GetWindowExtEx(dc, &win);
  using tomelo::ui::scaleRound;
  return CSize(scaleRound(logical.cx, std::abs(vp.cx), std::abs(win.cx)),
               scaleRound(logical.cy, std::abs(vp.cy), std::abs(win.cy)));
}

// The inverse scale, but not an exact round trip: with the same extents, device 101 gives 202, not
// the 201 it came from.
CSize TLogicalSpace::scaleToLogical(HDC dc, CSize device) {
  SIZE vp{1, 1}, win{1, 1};
  ::GetViewportExtEx(dc, &vp);
  ::GetWindowExtEx(dc, &win);
  using tomelo::ui::scaleRound;
  return CSize(scaleRound(device.cx, std::abs(win.cx), std::abs(vp.cx)),
               scaleRound(device.cy, std::abs(win.cy), std::abs(vp.cy)));
}

// The DC must carry the parent's mapping, as OnSize arranges. The point goes through the full
// transformation, origins included, while the size uses the extents alone.
void TLogicalSpace::logicalResize(CDC* dc) {
  CPoint p = m_logicalPoint;
  dc->LPtoDP(&p);
  m_devicePoint = p;
  m_deviceSize = scaleToDevice(dc->m_hDC, m_logicalSize);
  m_pending = 0;
}

void TLogicalSpace::deviceResize(CDC* dc) {
  CPoint p = m_devicePoint;
  dc->DPtoLP(&p);
  m_logicalPoint = p;
  m_logicalSize = scaleToLogical(dc->m_hDC, m_deviceSize);
  // The window's own space follows its new logical size, so its content keeps the scale of the DC
  // given here.
  m_logicalSpace = m_logicalSize;
  m_pending = 0;
}

void TLogicalSpace::resize(CDC* dc) {
  // With nothing pending, both rectangles stay as they are.
  if (m_pending == 1) logicalResize(dc);
  else if (m_pending == 2) deviceResize(dc);
}

void TLogicalSpace::applyConstraint(CDC* dc) {
  if (m_askConstraint) {
    TLogicalSpaceConstraint* constraint = tomelo::ui::queryPart<TLogicalSpaceConstraint>(m_pWnd);
    if (!constraint) {
      // A window that answers no constraint once is not asked again, which spares a query on every
      // later resize.
      m_askConstraint = 0;
    } else {
      constraint->ApplyConstraint(dc->m_hDC);
      constraint->Release();
    }
  }
  // Comes last because the constraint may have changed the device point or size.
  setWindowPos();
}

void TLogicalSpace::logicalResizeAndPos(CDC* dc) {
  logicalResize(dc);
  applyConstraint(dc);
}
void TLogicalSpace::deviceResizeAndPos(CDC* dc) {
  deviceResize(dc);
  applyConstraint(dc);
}
void TLogicalSpace::resizeAndPos(CDC* dc) {
  resize(dc);
  applyConstraint(dc);
}

void TLogicalSpace::setWindowPos() {
  // Before the window exists the rectangle just stays stored, ready for a later call.
  if (!m_pWnd || !m_pWnd->m_hWnd) return;
  // SWP_NOCOPYBITS discards the old pixels, which were drawn at the previous scale, so the client
  // area is repainted.
  m_pWnd->SetWindowPos(nullptr, m_devicePoint.x, m_devicePoint.y, m_deviceSize.cx, m_deviceSize.cy,
                       SWP_NOZORDER | SWP_NOCOPYBITS);
}

// ---- painting and conversions ----

void TLogicalSpace::setDCMappingMode(CDC* dc) {
  dc->SetStretchBltMode(COLORONCOLOR);
  // Must come before the extents: the fixed mapping modes ignore them.
  dc->SetMapMode(MM_ANISOTROPIC);
  dc->SetWindowExt(m_logicalSpace.cx, m_logicalSpace.cy);
  CRect client(0, 0, 0, 0);
  if (m_pWnd && m_pWnd->m_hWnd) m_pWnd->GetClientRect(&client);
  // The whole logical space spans the client area: with a space 1000 wide and a client 500 wide,
  // logical x 200 lands on pixel 100.
  dc->SetViewportExt(client.Width(), client.Height());
}

void TLogicalSpace::OnPrepareDC(CDC* dc, CPrintInfo*) {
  setDCMappingMode(dc);
  // Looked up at the first paint that finds it; the count obtained here is kept until the
  // destructor.
  if (!m_pOpacity) m_pOpacity = tomelo::ui::queryPart<TOpacity>(m_pWnd);
  if (!m_pOpacity) return;
  m_pOpacity->ExcludeOpaqueChildren(dc->m_hDC, m_pWnd->m_hWnd);
}

void TLogicalSpace::OnSize(UINT, int cx, int cy) {
  setDeviceSize(CSize(cx, cy));
  // The caller owns the iterator, hence the smart pointer.
  std::unique_ptr<TPtrArray::Iterator> it(childs());
  while (it->hasMoreElements()) {
    auto* child = static_cast<CWnd*>(it->nextElement());
    TLogicalSpace* space = tomelo::ui::queryPart<TLogicalSpace>(child);
    if (!space) continue;
    {
      // The inner scope returns the DC before ApplyResize moves the child, and each child starts
      // from a fresh DC.
      WindowDc dc(m_pWnd);
      if (dc.get()) {
        setDCMappingMode(dc.get());
        // The child's logical rectangle is read in this window's space, so this window's mapping
        // must already be set.
        space->LogicalResize(dc.get()->m_hDC);
        // Runs between the mapping and the move, so that ApplyResize uses the corrected pixels.
        if (TLogicalSpaceConstraint* constraint = tomelo::ui::queryPart<TLogicalSpaceConstraint>(child)) {
          constraint->ApplyConstraint(dc.get()->m_hDC);
          constraint->Release();
        }
      }
    }
    // Reached even when no DC was available; the child then goes to its last stored device
    // rectangle.
    space->ApplyResize();
    space->Release();
  }
}

CPoint TLogicalSpace::DPtoLP(CPoint point) {
  WindowDc dc(m_pWnd);
  // Without a DC the input comes back unchanged; the other conversions do the same.
  if (!dc.get()) return point;
  setDCMappingMode(dc.get());
  dc.get()->DPtoLP(&point);
  return point;
}

CSize TLogicalSpace::DPtoLP(CSize size) {
  WindowDc dc(m_pWnd);
  if (!dc.get()) return size;
  setDCMappingMode(dc.get());
  // A size has no position, so only the extents count here, not the origins.
  return scaleToLogical(dc.get()->m_hDC, size);
}

CRect TLogicalSpace::DPtoLP(const CRect& rect) {
  WindowDc dc(m_pWnd);
  CRect out = rect;
  if (!dc.get()) return out;
  setDCMappingMode(dc.get());
  // Both corners are converted as points, so the resulting width can differ by rounding from that
  // of a converted CSize.
  dc.get()->DPtoLP(&out);
  return out;
}

CPoint TLogicalSpace::LPtoDP(CPoint point) {
  WindowDc dc(m_pWnd);
  if (!dc.get()) return point;
  setDCMappingMode(dc.get());
  dc.get()->LPtoDP(&point);
  return point;
}

CSize TLogicalSpace::LPtoDP(CSize size) {
  WindowDc dc(m_pWnd);
  if (!dc.get()) return size;
  setDCMappingMode(dc.get());
  return scaleToDevice(dc.get()->m_hDC, size);
}

CRect TLogicalSpace::LPtoDP(const CRect& rect) {
  WindowDc dc(m_pWnd);
  CRect out = rect;
  if (!dc.get()) return out;
  setDCMappingMode(dc.get());
  dc.get()->LPtoDP(&out);
  return out;
}

int TLogicalSpace::getResizeChild() {
  if (m_inheritResizeChild && m_pWnd && m_pWnd->m_hWnd) {
    CWnd* parent = m_pWnd->GetParent();
    if (TLogicalSpace* space = tomelo::ui::queryPart<TLogicalSpace>(parent)) {
      BOOL value = FALSE;
      // setResizeChild clears the inherit flag, so the first answer is kept and later changes in
      // the parent are not seen. The parent may itself ask its own parent. If it has no logical
      // space, the flag stays set and the next call asks again.
      if (SUCCEEDED(space->get_ResizeChild(&value))) setResizeChild(value);
      space->Release();
    }
  }
  return m_resizeChild;
}

void TLogicalSpace::setResizeChild(int resize) {
  m_resizeChild = resize;
  m_inheritResizeChild = 0;
}

// ---- opacity ----

STDMETHODIMP TOpacity::put_Opaque(BOOL opaque) {
  setOpaque(opaque);
  return S_OK;
}
STDMETHODIMP TOpacity::get_Opaque(BOOL* opaque) {
  if (opaque) *opaque = m_opaque;
  return S_OK;
}
STDMETHODIMP TOpacity::put_BackgroundWnd(HWND wnd) {
  m_hBackgroundWnd = wnd;
  return S_OK;
}

STDMETHODIMP TOpacity::get_BackgroundWnd(HWND* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!m_pWnd) return S_FALSE;
  // An explicitly set background window wins over those of the ancestors.
  HWND found = m_hBackgroundWnd;
  for (HWND ancestor = m_pWnd->m_hWnd ? ::GetParent(m_pWnd->m_hWnd) : nullptr; !found && ancestor;
       ancestor = ::GetParent(ancestor)) {
    if (TOpacity* opacity = tomelo::ui::queryPart<TOpacity>(CWnd::FromHandle(ancestor))) {
      // The ancestor climbs in turn, so the nearest explicit setting is found. If there is none,
      // the result is null with S_OK.
      opacity->get_BackgroundWnd(&found);
      opacity->Release();
    }
  }
  *out = found;
  return S_OK;
}

STDMETHODIMP TOpacity::ExcludeOpaqueChildren(HDC dc, HWND painted) {
  excludeOpaqueChildren(dc, painted);
  return S_OK;
}

STDMETHODIMP TOpacity::UpdateBackground(RECT rect) {
  if (!m_pWnd) return S_FALSE;
  HWND target = nullptr;
  get_BackgroundWnd(&target);
  if (!target) target = m_pWnd->m_hWnd;
  // A null target would mean screen coordinates to MapWindowPoints and every window to
  // InvalidateRect, so it stops here.
  if (!target) return S_FALSE;
  ::MapWindowPoints(m_pWnd->m_hWnd, target, reinterpret_cast<LPPOINT>(&rect), 2);
  ::InvalidateRect(target, &rect, TRUE);
  ::UpdateWindow(target);
  return S_OK;
}

void TOpacity::excludeOpaqueChildren(HDC hdc, HWND painted) {
  // Windows of several libraries call it: it works in this library's module context.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!m_pWnd || !m_pWnd->m_hWnd) return;
  if (m_askExclusion) {
    if (IOpaqueExclusion* exclusion = tomelo::ui::queryPart<IOpaqueExclusion>(m_pWnd)) {
      // Runs in addition to the walk over the children below, not instead of it.
      exclusion->ExcludeOpaqueChildren(hdc, painted);
      exclusion->Release();
    } else {
      // A window without its own exclusion is not asked again.
      m_askExclusion = 0;
    }
  }
  AttachedDc dc(hdc);
  for (HWND child = ::GetWindow(m_pWnd->m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(child)) continue;
    CWnd* wnd = CWnd::FromHandle(child);
    // The true lets a hosted control answer through its control IUnknown before its window is
    // asked.
    TLogicalSpace* space = tomelo::ui::queryPart<TLogicalSpace>(wnd, true);
    if (!space) continue;
    // Uses the stored device rectangle, in this window's client pixels, rather than asking the
    // system for the child's position.
    CRect rect(space->getDevicePoint(), space->getDeviceSize());
    space->Release();
    ::MapWindowPoints(m_pWnd->m_hWnd, painted, reinterpret_cast<LPPOINT>(&rect), 2);
    // Clipping calls take logical coordinates, so the rectangle goes from the painted window's
    // pixels to the DC's units.
    dc.get()->DPtoLP(&rect);
    // Children outside the clip region, or already excluded, need no further work, and neither do
    // their descendants.
    if (!dc.get()->RectVisible(&rect)) continue;
    TOpacity* opacity = tomelo::ui::queryPart<TOpacity>(wnd);
    if (!opacity) continue;
    BOOL opaque = FALSE;
    // An opaque child is cut out whole. Otherwise its own children are walked with the same DC and
    // painted window, so deeper rectangles map to the same pixels.
    if (SUCCEEDED(opacity->get_Opaque(&opaque)) && opaque) dc.get()->ExcludeClipRect(&rect);
    else opacity->ExcludeOpaqueChildren(hdc, painted);
    opacity->Release();
  }
}

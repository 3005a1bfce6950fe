// Logical space and opacity: layout of child trees, rounding, the exclusion of opaque children, the parts' COM identity.
#include <gtest/gtest.h>

#include "Os/UserInterface/TLogicalWindow.h"
#include "tests/support/MessageLog.h"

namespace tomelo::test {
namespace {

// A toolkit window made with new (it deletes itself with its window).
TWnd* makeWnd(CWnd* parent, const CRect& rect, bool opaque = false, DWORD style = WS_VISIBLE) {
  // The opacity is set before CreateEx, so it is already known while the window comes into being;
  // a test below checks WS_EX_TRANSPARENT straight after this function.
  auto* wnd = new TWnd;
  wnd->setOpaque(opaque ? 1 : 0);
  const DWORD kind = parent ? WS_CHILD : WS_POPUP;
  // EXPECT and not ASSERT, because an ASSERT macro returns without a value and so cannot be used
  // in a function that returns one.
  EXPECT_TRUE(wnd->CreateEx(0, AfxRegisterWndClass(0), "TWnd", kind | style, rect.left, rect.top, rect.Width(),
                            rect.Height(), parent ? parent->m_hWnd : nullptr, nullptr));
  return wnd;
}

// Asks the real window, not the stored geometry, so it shows whether a layout reached the screen.
// The window needs a parent, whose client area is the origin of the result.
CRect rectInParent(CWnd* wnd) {
  CRect r;
  wnd->GetWindowRect(&r);
  wnd->GetParent()->ScreenToClient(&r);
  return r;
}

TEST(LogicalSpace, AFreshPartIsAllOnes) {
  TLogicalSpace space;
  EXPECT_EQ(space.getLogicalSpace(), CSize(1, 1));
  EXPECT_EQ(space.getLogicalSize(), CSize(1, 1));
  EXPECT_EQ(space.getLogicalPoint(), CPoint(1, 1));
  EXPECT_EQ(space.getDeviceSize(), CSize(1, 1));
  EXPECT_EQ(space.getDevicePoint(), CPoint(1, 1));
  // Nothing waits for conversion here, in contrast to a part whose device geometry has just been
  // set.
  EXPECT_EQ(space.getPending(), 0);
}

// The top maps 200 by 100 units onto 400 by 300 pixels, so a unit is 2 pixels wide and 3 high. The
// child at (100, 0) with size 100 by 50 lands at (200, 0) with 200 by 150 pixels. Its own 10 by 10
// space makes a unit 20 by 15 pixels, which puts the grandchild at (100, 75) with 100 by 75
// pixels.
TEST(LogicalSpace, ASizeChangeLaysOutTheWholeTreeInEachParentsUnits) {
  TWnd* top = makeWnd(nullptr, CRect(0, 0, 400, 300));
  top->setLogicalSpace(200, 100);
  TWnd* child = makeWnd(top, CRect(0, 0, 10, 10));
  child->setLogicalPoint(CPoint(100, 0));
  child->setLogicalSize(CSize(100, 50));
  child->setLogicalSpace(10, 10);
  top->addChild(child);
  TWnd* grandchild = makeWnd(child, CRect(0, 0, 1, 1));
  grandchild->setLogicalPoint(CPoint(5, 5));
  grandchild->setLogicalSize(CSize(5, 5));
  child->addChild(grandchild);

  // The window already measures 400 by 300, so the next line sends WM_SIZE itself instead of
  // relying on a size change to cause one.
  top->SetWindowPos(nullptr, 0, 0, 400, 300, SWP_NOZORDER | SWP_NOMOVE | SWP_FRAMECHANGED);
  top->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(400, 300));

  EXPECT_EQ(top->getDeviceSize(), CSize(400, 300));
  EXPECT_EQ(child->getDevicePoint(), CPoint(200, 0));
  EXPECT_EQ(child->getDeviceSize(), CSize(200, 150));
  EXPECT_EQ(rectInParent(child), CRect(200, 0, 400, 150));
  EXPECT_EQ(rectInParent(grandchild), CRect(100, 75, 200, 150));
  EXPECT_EQ(child->getLogicalSize(), CSize(100, 50));  // only the pixels change
  top->DestroyWindow();
}

// This is the reverse direction. With 2 by 3 pixels to the unit, the point (40, 30) becomes (20,
// 10) and the size 100 by 60 becomes 50 by 20. The child's logical space takes that same size.
TEST(LogicalSpace, DeviceGeometryGoesBackToLogicalAndBecomesTheExtent) {
  TWnd* top = makeWnd(nullptr, CRect(0, 0, 400, 300));
  top->setLogicalSpace(200, 100);
  TWnd* child = makeWnd(top, CRect(0, 0, 10, 10));
  child->setDevicePoint(CPoint(40, 30));
  child->setDeviceSize(CSize(100, 60));
  // Both device values wait until resize gets a DC to convert them with; afterwards the value is
  // back at 0.
  EXPECT_EQ(child->m_logicalSpace.getPending(), 2);
  CDC* dc = top->GetDC();
  // The DC must carry the parent's mapping before resize, since the child's position and size are
  // expressed in the parent's units.
  top->setDCMappingMode(dc);
  child->m_logicalSpace.resize(dc);
  top->ReleaseDC(dc);
  EXPECT_EQ(child->getLogicalPoint(), CPoint(20, 10));
  EXPECT_EQ(child->getLogicalSize(), CSize(50, 20));
  EXPECT_EQ(child->getLogicalSpace(), CSize(50, 20));
  EXPECT_EQ(child->m_logicalSpace.getPending(), 0);
  top->DestroyWindow();
}

TEST(LogicalSpace, SizesRoundHalvesAwayFromZero) {
  // The expected size is logical * viewport / window on each axis. 400 / 3 is 133.33 and stays
  // 133, while 6 * 7 / 4 is 10.5 and becomes 11. The values 2.5 and 10.5 also tell this rule from
  // rounding halves to even, which would give 2 and 10.
  struct Case {
    CSize viewport, window, logical, device;
  } cases[] = {
      {{5, 5}, {2, 2}, {1, 1}, {3, 3}},       // 2.5
      {{5, 5}, {2, 2}, {-1, -1}, {-3, -3}},   // -2.5
      {{400, 300}, {3, 3}, {1, 1}, {133, 100}},
      {{-5, 5}, {2, -2}, {1, 1}, {3, 3}},     // extents count by their size
      {{7, 7}, {4, 4}, {2, 6}, {4, 11}},      // 3.5 and 10.5
  };
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  // The mode comes before the extents, because the default MM_TEXT ignores attempts to set them.
  // MM_ANISOTROPIC also lets the two axes scale independently.
  dc.SetMapMode(MM_ANISOTROPIC);
  for (const Case& c : cases) {
    dc.SetWindowExt(c.window.cx, c.window.cy);
    dc.SetViewportExt(c.viewport.cx, c.viewport.cy);
    EXPECT_EQ(TLogicalSpace::scaleToDevice(dc, c.logical), c.device) << c.logical.cx << " in " << c.window.cx;
  }
}

TEST(LogicalSpace, ResizeChildIsInheritedUntilSet) {
  TWnd* top = makeWnd(nullptr, CRect(0, 0, 100, 100));
  top->m_logicalSpace.setResizeChild(0);
  TWnd* child = makeWnd(top, CRect(0, 0, 10, 10));
  // No setter was called on the child, so the 0 comes from its parent.
  EXPECT_EQ(child->m_logicalSpace.getResizeChild(), 0);
  top->m_logicalSpace.setResizeChild(1);
  EXPECT_EQ(child->m_logicalSpace.getResizeChild(), 0);  // inherited once, then its own
  TWnd* other = makeWnd(top, CRect(0, 0, 10, 10));
  // The adopted child carries its own 0, which must not spread upwards: the new parent still
  // answers with the 1 of the top window.
  other->addChild(child);
  EXPECT_EQ(other->m_logicalSpace.getResizeChild(), 1);
  top->DestroyWindow();
}

// Which points of the parent stay paintable after the exclusion, for each kind of child.
TEST(Opacity, OpaqueDescendantsAreClippedOutAndOthersNot) {
  TWnd* top = makeWnd(nullptr, CRect(0, 0, 300, 100));
  top->setLogicalSpace(300, 100);  // one unit per pixel
  // The geometry is stored first, since setWindowPos takes no arguments and works from what the
  // part holds.
  auto place = [](TWnd* w, const CRect& r) {
    w->setDevicePoint(r.TopLeft());
    w->setDeviceSize(r.Size());
    w->setWindowPos();
  };
  TWnd* opaque = makeWnd(top, CRect(0, 0, 1, 1), true);
  place(opaque, CRect(0, 0, 50, 50));
  // Opaque but created without WS_VISIBLE, so the probe at (75, 25) shows that a hidden child
  // takes nothing away from its parent.
  TWnd* hidden = makeWnd(top, CRect(0, 0, 1, 1), true, 0);
  place(hidden, CRect(50, 0, 100, 50));
  CWnd plain;  // no parts at all
  ASSERT_TRUE(plain.CreateEx(0, AfxRegisterWndClass(0), "plain", WS_CHILD | WS_VISIBLE, 100, 0, 50, 50, top->m_hWnd, nullptr));
  TWnd* glass = makeWnd(top, CRect(0, 0, 1, 1), false);
  place(glass, CRect(150, 0, 250, 100));
  // The glass starts at x = 150, so this window covers 160 to 180 across and 10 to 30 down in the
  // top window. The probe (175, 25) hits it, while (155, 5) hits only the glass.
  TWnd* inner = makeWnd(glass, CRect(0, 0, 1, 1), true);
  inner->setDevicePoint(CPoint(10, 10));  // in the glass's client coordinates
  inner->setDeviceSize(CSize(20, 20));
  inner->setWindowPos();

  CDC* dc = top->GetDC();
  // This call does the excluding; the probes afterwards merely read the clip region it leaves in
  // the DC.
  top->OnPrepareDC(dc);
  struct Probe {
    CPoint at;
    bool paintable;
  } probes[] = {
      {{25, 25}, false},    // the opaque child
      {{75, 25}, true},     // hidden
      {{125, 25}, true},    // without the parts
      {{155, 5}, true},     // the transparent child itself
      {{175, 25}, false},   // its opaque child, seen through it
      {{275, 50}, true},    // nobody
  };
  for (const Probe& p : probes) EXPECT_EQ(dc->PtVisible(p.at.x, p.at.y) != FALSE, p.paintable) << p.at.x;
  top->ReleaseDC(dc);
  // This window object lives on the stack and does not delete itself, so it is taken down by hand
  // before its parent.
  plain.DestroyWindow();
  top->DestroyWindow();
}

// The glass covers x from 100 to 200 and the clip ends at 100. The inner window at -90 would cover
// 10 to 30 on both axes of the top window, so the probe (20, 20) would fail if the search went
// down into the glass.
TEST(Opacity, AChildOutsideTheClipIsNotRecursedInto) {
  TWnd* top = makeWnd(nullptr, CRect(0, 0, 200, 100));
  top->setLogicalSpace(200, 100);
  TWnd* glass = makeWnd(top, CRect(0, 0, 1, 1));
  glass->setDevicePoint(CPoint(100, 0));
  glass->setDeviceSize(CSize(100, 100));
  glass->setWindowPos();
  TWnd* inner = makeWnd(glass, CRect(0, 0, 1, 1), true);
  // The inner window claims pixels inside the clip; as its parent lies outside, it is never asked.
  inner->setDevicePoint(CPoint(-90, 10));
  inner->setDeviceSize(CSize(20, 20));
  CDC* dc = top->GetDC();
  // The clip must be narrowed before OnPrepareDC, which compares the children with the clip it
  // finds.
  dc->IntersectClipRect(0, 0, 100, 100);
  top->OnPrepareDC(dc);
  EXPECT_TRUE(dc->PtVisible(20, 20));
  top->ReleaseDC(dc);
  top->DestroyWindow();
}

TEST(Opacity, TransparentWindowsGetTheExtendedStyleAndEraseNothing) {
  TWnd* glass = makeWnd(nullptr, CRect(0, 0, 10, 10), false);
  TWnd* solid = makeWnd(nullptr, CRect(0, 0, 10, 10), true);
  EXPECT_TRUE(glass->GetExStyle() & WS_EX_TRANSPARENT);
  EXPECT_FALSE(solid->GetExStyle() & WS_EX_TRANSPARENT);
  for (TWnd* w : {glass, solid}) {
    CDC* dc = w->GetDC();
    // An answer of 0 tells the sender that the background was not erased; opaque windows give it
    // as well.
    EXPECT_EQ(w->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc->m_hDC)), 0);
    w->ReleaseDC(dc);
    // The object deletes itself here, so the pointer must not be used afterwards.
    w->DestroyWindow();
  }
}

TEST(Opacity, BackgroundIsFoundUpTheTreeOrIsTheWindowItself) {
  TWnd* top = makeWnd(nullptr, CRect(0, 0, 100, 100));
  TWnd* middle = makeWnd(top, CRect(0, 0, 50, 50));
  TWnd* leaf = makeWnd(middle, CRect(10, 10, 20, 20));
  // Starts as a non-null value, so the null check below proves that the call wrote its result.
  HWND found = HWND(1);
  EXPECT_EQ(leaf->m_opacity.get_BackgroundWnd(&found), S_OK);
  EXPECT_EQ(found, nullptr);
  // Only the top window gets a background, so the leaf has to look past the middle window to find
  // it.
  top->put_BackgroundWnd(top->m_hWnd);
  EXPECT_EQ(leaf->m_opacity.get_BackgroundWnd(&found), S_OK);
  EXPECT_EQ(found, top->m_hWnd);
  // A part without a window has no tree to search and answers S_FALSE instead of an error.
  TOpacity loose;
  EXPECT_EQ(loose.get_BackgroundWnd(&found), S_FALSE);
  EXPECT_EQ(loose.UpdateBackground(RECT{0, 0, 1, 1}), S_FALSE);

  // Without a background anywhere, the window itself repaints the rectangle.
  top->put_BackgroundWnd(nullptr);
  // Lets pending painting of the top window finish before the log starts, so that it is not
  // mistaken for the effect of UpdateBackground.
  top->UpdateWindow();
  MessageLog log;
  log.watch(leaf->m_hWnd, "leaf");
  log.only({WM_PAINT});
  // No message loop runs between this call and the check, so the repaint has to happen inside the
  // call.
  leaf->UpdateBackground();
  EXPECT_TRUE(log.matches({{"leaf", WM_PAINT}}));
  top->DestroyWindow();
}

TEST(WindowParts, TheWindowAnswersItsPartsAndEachPartForwardsToIt) {
  TWnd* wnd = makeWnd(nullptr, CRect(0, 0, 10, 10));
  TLogicalSpace* space = tomelo::ui::queryPart<TLogicalSpace>(wnd);
  ASSERT_EQ(space, &wnd->m_logicalSpace);
  // References are counted on the window: its own plus the one queryPart added. The query for the
  // opacity part raises the count to 3, and the three Release calls below bring it down to 0.
  EXPECT_EQ(wnd->m_dwRef, 2);
  void* out = nullptr;
  ASSERT_EQ(space->QueryInterface(IID_TOpacity, &out), S_OK);
  EXPECT_EQ(out, &wnd->m_opacity);
  EXPECT_EQ(space->QueryInterface(IID_IOpaqueExclusion, &out), E_NOINTERFACE);
  EXPECT_EQ(space->QueryInterface(IID_TLogicalSpaceConstraint, &out), E_NOINTERFACE);
  // Gives back the reference that was obtained through the other part; both lead to the same
  // count.
  wnd->m_opacity.Release();
  space->Release();
  space->Release();  // one too many: the window object still lives as long as its window
  EXPECT_TRUE(::IsWindow(wnd->m_hWnd));
  EXPECT_EQ(tomelo::ui::queryPart<TLogicalSpace>(wnd), &wnd->m_logicalSpace);
  wnd->m_logicalSpace.Release();
  wnd->DestroyWindow();
}

// A window whose constraint keeps its height at 7 pixels.
class ConstrainedWnd : public TWnd {
 public:
  struct Constraint : TLogicalSpaceConstraint {
    STDMETHODIMP ApplyConstraint(HDC) override {
      if (!m_pWnd) return S_FALSE;
      // getDeviceSize hands out a reference, so this assignment changes the stored size that the
      // layout then applies.
      static_cast<ConstrainedWnd*>(m_pWnd)->m_logicalSpace.getDeviceSize().cy = 7;
      ++calls;
      return S_OK;
    }
    int calls = 0;
  } constraint;
  // Without this the constraint would have no window, and ApplyConstraint would return S_FALSE
  // without touching the size.
  ConstrainedWnd() { constraint.setWindow(this); }
  // Adds the constraint to the parts a TWnd answers; the other ids must still reach the base
  // class, or the window would lose its standard parts.
  LPUNKNOWN GetInterfaceHook(const void* iid) override {
    if (*static_cast<const IID*>(iid) == IID_TLogicalSpaceConstraint) return &constraint;
    return TWnd::GetInterfaceHook(iid);
  }
};

TEST(LogicalSpace, AConstraintCorrectsTheChildAfterTheMapping) {
  TWnd* top = makeWnd(nullptr, CRect(0, 0, 100, 100));
  top->setLogicalSpace(10, 10);
  auto* child = new ConstrainedWnd;
  ASSERT_TRUE(child->CreateEx(0, AfxRegisterWndClass(0), "c", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, top->m_hWnd, nullptr));
  child->setLogicalPoint(CPoint(1, 1));
  child->setLogicalSize(CSize(5, 5));
  top->addChild(child);
  top->SendMessage(WM_SIZE, 0, MAKELPARAM(100, 100));
  // A unit is 10 pixels, so the child would span (10, 10) to (60, 60). The constraint cuts the
  // height to 7, which moves the bottom to 17 and leaves the width alone.
  EXPECT_EQ(rectInParent(child), CRect(10, 10, 60, 17));
  EXPECT_EQ(child->constraint.calls, 1);
  {  // a window without a constraint
    CDC* dc = top->GetDC();
    top->setDCMappingMode(dc);
    TWnd* free = makeWnd(top, CRect(0, 0, 1, 1));
    free->setLogicalSize(CSize(2, 2));
    // This window was never passed to addChild, so it is laid out directly, with a DC that already
    // carries the parent's mapping: 2 units give 20 pixels.
    free->logicalResizeAndPos(dc);
    free->logicalResizeAndPos(dc);  // the missing constraint is looked up once
    EXPECT_EQ(rectInParent(free).Size(), CSize(20, 20));
    top->ReleaseDC(dc);
  }
  top->DestroyWindow();
}

}  // namespace
}  // namespace tomelo::test

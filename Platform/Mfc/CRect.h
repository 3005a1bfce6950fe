// CSize, CPoint and CRect: the class library's geometry over SIZE, POINT and RECT.
#pragma once
#include "Platform/Win32/WinTypes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

// Integer geometry values that derive from the Win32 structures and add no fields, so they can
// stand in for the plain structures. Adding a point or size to a rectangle moves it, while adding
// a rectangle pointer to one pushes its sides outward by four margins. The rectangle operators
// work by calling a few in-place methods, on the object itself or on a copy. The left and top
// sides belong to the rectangle and the right and bottom ones do not, so one without positive
// width and height counts as empty.
class CPoint;
class CRect;

class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int x, int y) : SIZE{x, y} {}
  CSize(SIZE s) : SIZE(s) {}
  explicit CSize(POINT p) : SIZE{p.x, p.y} {}
  // Each half becomes a signed 16-bit value before it is widened, so 0xFFFE0003 gives cx 3 and cy
  // -2, not 65534.
  explicit CSize(DWORD packed) : SIZE{static_cast<SHORT>(LOWORD(packed)), static_cast<SHORT>(HIWORD(packed))} {}

  bool operator==(SIZE s) const { return cx == s.cx && cy == s.cy; }
  bool operator!=(SIZE s) const { return !(*this == s); }
  void operator+=(SIZE s) { cx += s.cx, cy += s.cy; }
  void operator-=(SIZE s) { cx -= s.cx, cy -= s.cy; }
  CSize operator+(SIZE s) const { return CSize(cx + s.cx, cy + s.cy); }
  CSize operator-(SIZE s) const { return CSize(cx - s.cx, cy - s.cy); }
  CSize operator-() const { return CSize(-cx, -cy); }
  CPoint operator+(POINT p) const;
  CPoint operator-(POINT p) const;
  CRect operator+(const RECT* r) const;
  CRect operator-(const RECT* r) const;
};

class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x, int y) : POINT{x, y} {}
  CPoint(POINT p) : POINT(p) {}
  explicit CPoint(SIZE s) : POINT{s.cx, s.cy} {}
  // The packed form of mouse messages: signed 16-bit x and y.
  explicit CPoint(DWORD packed) : POINT{static_cast<SHORT>(LOWORD(packed)), static_cast<SHORT>(HIWORD(packed))} {}

  void Offset(int dx, int dy) { x += dx, y += dy; }
  void Offset(POINT p) { Offset(p.x, p.y); }
  void Offset(SIZE s) { Offset(s.cx, s.cy); }
  bool operator==(POINT p) const { return x == p.x && y == p.y; }
  bool operator!=(POINT p) const { return !(*this == p); }
  void operator+=(SIZE s) { Offset(s); }
  void operator-=(SIZE s) { Offset(-s.cx, -s.cy); }
  void operator+=(POINT p) { Offset(p); }
  void operator-=(POINT p) { Offset(-p.x, -p.y); }
  CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
  CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
  CPoint operator-() const { return CPoint(-x, -y); }
  CPoint operator+(POINT p) const { return CPoint(x + p.x, y + p.y); }
  CSize operator-(POINT p) const { return CSize(x - p.x, y - p.y); }
  CRect operator+(const RECT* r) const;
  CRect operator-(const RECT* r) const;
};

// Defined down here because the body builds a CPoint, which is still incomplete inside CSize.
inline CPoint CSize::operator+(POINT p) const { return CPoint(cx + p.x, cy + p.y); }
inline CPoint CSize::operator-(POINT p) const { return CPoint(cx - p.x, cy - p.y); }

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}
  CRect(const RECT* r) : RECT(*r) {}
  CRect(POINT p, SIZE s) : RECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
  CRect(POINT topLeft, POINT bottomRight) : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  // The corners are views of the rectangle's own fields, as callers assign through them.
  CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(&left); }
  // Relies on right and bottom being neighbours in RECT and on CPoint having the layout of POINT,
  // so CPoint must gain no field or virtual method.
  CPoint& BottomRight() { return *reinterpret_cast<CPoint*>(&right); }
  const CPoint& TopLeft() const { return *reinterpret_cast<const CPoint*>(&left); }
  const CPoint& BottomRight() const { return *reinterpret_cast<const CPoint*>(&right); }
  // The division drops the fraction towards zero: sides -3 and 0 give -1, sides 0 and 3 give 1.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }

  // Sides out of order count as empty too. A rectangle of 5,5,5,5 is empty but not null, as
  // IsRectNull wants four zeros.
  BOOL IsRectEmpty() const { return left >= right || top >= bottom; }
  BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  // With sides 0 and 10, an x of 9 is inside and 10 is not. A rectangle with sides out of order
  // contains no point until NormalizeRect is called.
  BOOL PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }

  void SetRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
  void SetRect(POINT topLeft, POINT bottomRight) { SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y); }
  void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  // The cast selects RECT's own assignment. Assigning *r to the CRect itself would pick
  // operator=(const RECT&), which calls back here without end.
  void CopyRect(const RECT* r) { *static_cast<RECT*>(this) = *r; }
  BOOL EqualRect(const RECT* r) const {
    return left == r->left && top == r->top && right == r->right && bottom == r->bottom;
  }

  void InflateRect(int x, int y) { left -= x, top -= y, right += x, bottom += y; }
  void InflateRect(SIZE s) { InflateRect(s.cx, s.cy); }
  // The argument is four margins rather than a place: each side moves outward by its own amount,
  // or inward if that is negative.
  void InflateRect(const RECT* r) { left -= r->left, top -= r->top, right += r->right, bottom += r->bottom; }
  void InflateRect(int l, int t, int r, int b) { left -= l, top -= t, right += r, bottom += b; }
  // Nothing stops the sides from crossing: taking 6 off each end of 0 to 10 leaves left 6 and
  // right 4, which IsRectEmpty reports as empty.
  void DeflateRect(int x, int y) { InflateRect(-x, -y); }
  void DeflateRect(SIZE s) { InflateRect(-s.cx, -s.cy); }
  void DeflateRect(const RECT* r) { left += r->left, top += r->top, right -= r->right, bottom -= r->bottom; }
  void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
  void OffsetRect(int x, int y) { left += x, top += y, right += x, bottom += y; }
  void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
  void OffsetRect(SIZE s) { OffsetRect(s.cx, s.cy); }
  void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }

  BOOL IntersectRect(const RECT* a, const RECT* b) {
    // All four values are worked out before SetRect stores the first, so a or b may be this
    // rectangle, as operator&= needs.
    SetRect(std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
            std::min(a->bottom, b->bottom));
    // Rectangles that merely touch do not intersect: 0 to 10 and 10 to 20 give left 10 and right
    // 10, which is turned into four zeros.
    if (IsRectEmpty()) {
      SetRectEmpty();
      return FALSE;
    }
    return TRUE;
  }
  BOOL UnionRect(const RECT* a, const RECT* b) {
    // Empty inputs are set aside first; otherwise a zero-size rectangle at the origin would
    // stretch the union to 0,0.
    const bool emptyA = CRect(a).IsRectEmpty(), emptyB = CRect(b).IsRectEmpty();
    if (emptyA && emptyB) {
      SetRectEmpty();
      return FALSE;
    }
    if (emptyA) return CopyRect(b), TRUE;
    if (emptyB) return CopyRect(a), TRUE;
    SetRect(std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
            std::max(a->bottom, b->bottom));
    return TRUE;
  }
  // a less b when b covers a whole side of a, else a itself; FALSE when nothing is left.
  BOOL SubtractRect(const RECT* a, const RECT* b) {
    // The work is done on a copy and stored at the end, so a or b may be this rectangle.
    CRect r(a);
    if (r.IsRectEmpty()) {
      SetRectEmpty();
      return FALSE;
    }
    CRect cut;
    if (cut.IntersectRect(a, b)) {
      // The cut has the full height, so a strip can come off the left or right. For 0,0,10,10 less
      // 6,-5,20,20 the cut is 6,0,10,10 and right becomes 6. A cut that touches neither side would
      // leave two pieces, so r stays whole.
      if (cut.top == r.top && cut.bottom == r.bottom) {
        // When b covers all of a, this branch moves left to the old right, which makes r empty and
        // the result FALSE.
        if (cut.left == r.left) r.left = cut.right;
        else if (cut.right == r.right) r.right = cut.left;
      } else if (cut.left == r.left && cut.right == r.right) {
        if (cut.top == r.top) r.top = cut.bottom;
        else if (cut.bottom == r.bottom) r.bottom = cut.top;
      }
    }
    *this = r;
    if (IsRectEmpty()) {
      SetRectEmpty();
      return FALSE;
    }
    return TRUE;
  }

  void operator=(const RECT& r) { CopyRect(&r); }
  bool operator==(const RECT& r) const { return EqualRect(&r); }
  bool operator!=(const RECT& r) const { return !EqualRect(&r); }
  void operator+=(POINT p) { OffsetRect(p); }
  void operator+=(SIZE s) { OffsetRect(s); }
  void operator+=(const RECT* r) { InflateRect(r); }
  void operator-=(POINT p) { OffsetRect(-p.x, -p.y); }
  void operator-=(SIZE s) { OffsetRect(-s.cx, -s.cy); }
  void operator-=(const RECT* r) { DeflateRect(r); }
  void operator&=(const RECT& r) { IntersectRect(this, &r); }
  void operator|=(const RECT& r) { UnionRect(this, &r); }
  CRect operator+(POINT p) const { return Moved(p.x, p.y); }
  CRect operator-(POINT p) const { return Moved(-p.x, -p.y); }
  CRect operator+(SIZE s) const { return Moved(s.cx, s.cy); }
  CRect operator-(SIZE s) const { return Moved(-s.cx, -s.cy); }
  CRect operator+(const RECT* r) const {
    CRect c(*this);
    c.InflateRect(r);
    return c;
  }
  CRect operator-(const RECT* r) const {
    CRect c(*this);
    c.DeflateRect(r);
    return c;
  }
  CRect operator&(const RECT& r) const {
    CRect c;
    c.IntersectRect(this, &r);
    return c;
  }
  CRect operator|(const RECT& r) const {
    CRect c;
    c.UnionRect(this, &r);
    return c;
  }
  // Scales every side by multiply/divide, rounding half away from zero as MulDiv does.
  CRect MulDiv(int multiply, int divide) const {
    auto scale = [&](LONG v) -> LONG {
      // A zero divisor gives -1 for each side, the value the Win32 MulDiv returns in that case.
      if (divide == 0) return -1;
      const int64_t p = static_cast<int64_t>(v) * multiply;
      // Half the divisor is added to the magnitude before dividing and the sign is put back
      // afterwards: 5 times 1/2 is (5 + 1) / 2 = 3, and -5 gives -3.
      const int64_t magnitude = ((p < 0 ? -p : p) + std::abs(static_cast<int64_t>(divide)) / 2) /
                                std::abs(static_cast<int64_t>(divide));
      return static_cast<LONG>((p < 0) != (divide < 0) ? -magnitude : magnitude);
    };
    return CRect(scale(left), scale(top), scale(right), scale(bottom));
  }

 private:
  CRect Moved(int x, int y) const {
    CRect c(*this);
    c.OffsetRect(x, y);
    return c;
  }
};

inline CRect CSize::operator+(const RECT* r) const { return CRect(r) + *this; }
// Despite the order of the operands, this is the rectangle moved back by the size. The pointer is
// read through, so it must not be null.
inline CRect CSize::operator-(const RECT* r) const { return CRect(r) - *this; }
inline CRect CPoint::operator+(const RECT* r) const { return CRect(r) + *this; }
inline CRect CPoint::operator-(const RECT* r) const { return CRect(r) - *this; }

// CSize, CPoint and CRect arithmetic, set operations and the packed point form.
#include "Platform/Mfc/CRect.h"

#include <gtest/gtest.h>

namespace {

TEST(CRect, PointAndSizeArithmetic) {
  CPoint p(3, 4);
  CSize s(10, 20);
  EXPECT_EQ(p + s, CPoint(13, 24));
  // The difference of two points is a size, while a point plus a size stays a point.
  EXPECT_EQ(p - CPoint(1, 1), CSize(2, 3));
  EXPECT_EQ(-p, CPoint(-3, -4));
  p += CPoint(1, 1);
  EXPECT_EQ(p, CPoint(4, 5));
  // The low word 0x0005 is x and the high word 0xFFFE is y, which read as a signed number is 65534
  // - 65536 = -2.
  EXPECT_EQ(CPoint(static_cast<DWORD>(0xFFFE0005)), CPoint(5, -2));  // signed 16-bit halves
  EXPECT_EQ(s + CSize(1, 1), CSize(11, 21));
}

TEST(CRect, MeasuresAndCorners) {
  CRect r(10, 20, 110, 70);
  EXPECT_EQ(r.Width(), 100);
  EXPECT_EQ(r.Height(), 50);
  EXPECT_EQ(r.Size(), CSize(100, 50));
  EXPECT_EQ(r.CenterPoint(), CPoint(60, 45));
  // TopLeft gives a reference into the rectangle, so assigning to it moves the left and top edges
  // and leaves the others.
  r.TopLeft() = CPoint(0, 0);
  EXPECT_EQ(r, CRect(0, 0, 110, 70));
  EXPECT_TRUE(r.PtInRect(CPoint(0, 0)));
  EXPECT_FALSE(r.PtInRect(CPoint(110, 10)));  // the right and bottom edges are outside
  // A width of 0 is enough to be empty, even with a height of 4.
  EXPECT_TRUE(CRect(5, 5, 5, 9).IsRectEmpty());
  EXPECT_TRUE(CRect().IsRectNull());
  CRect n(10, 10, 0, 0);
  n.NormalizeRect();
  EXPECT_EQ(n, CRect(0, 0, 10, 10));
}

TEST(CRect, SetOperations) {
  const CRect a(0, 0, 10, 10), b(5, 5, 15, 15), far(20, 20, 30, 30);
  // Inflating by a rectangle moves each edge by its own amount, so the right edge goes to 10 + 3
  // and the bottom to 10 + 4. Scaling rounds halves away from zero: 1/2 gives 1, 5/2 gives 3 and
  // -3/2 gives -2.
  struct Case {
    const char* name;
    CRect got;
    CRect want;
  } cases[] = {
      {"intersection", a & b, CRect(5, 5, 10, 10)},
      {"disjoint intersection is empty", a & far, CRect(0, 0, 0, 0)},
      {"union", a | b, CRect(0, 0, 15, 15)},
      {"union with empty", a | CRect(3, 3, 3, 3), a},
      {"offset", a + CPoint(2, 3), CRect(2, 3, 12, 13)},
      {"inflate", a + CRect(1, 2, 3, 4), CRect(-1, -2, 13, 14)},
      {"deflate", a - CRect(1, 1, 1, 1), CRect(1, 1, 9, 9)},
      {"scale", CRect(1, 3, 5, -3).MulDiv(1, 2), CRect(1, 2, 3, -2)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;

  CRect r;
  EXPECT_FALSE(r.IntersectRect(a, far));
  EXPECT_TRUE(r.SubtractRect(a, CRect(0, 0, 4, 10)));  // a whole side is cut away
  EXPECT_EQ(r, CRect(4, 0, 10, 10));
  EXPECT_TRUE(r.SubtractRect(a, CRect(2, 2, 4, 4)));  // a hole leaves the rectangle whole
  EXPECT_EQ(r, a);
  // A rectangle that covers all of a leaves nothing, which is reported as FALSE.
  EXPECT_FALSE(r.SubtractRect(a, CRect(-1, -1, 11, 11)));
  CRect inflated(a);
  inflated.InflateRect(2, 3);
  EXPECT_EQ(inflated, CRect(-2, -3, 12, 13));
}

}  // namespace

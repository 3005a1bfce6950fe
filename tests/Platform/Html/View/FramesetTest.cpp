// Frameset rows and columns: lengths of pixels, percentages and shares within the space, and the cells they make.
#include <gtest/gtest.h>

#include "Platform/Html/View/Frameset.h"

using tomelo::html::framesetCells;
using tomelo::html::framesetLengths;

TEST(Frameset, Lengths) {
  struct Case {
    const char* list;
    int total;
    std::vector<int> lengths;
  } cases[] = {
      {"", 300, {300}},
      {"100,*", 300, {100, 200}},
      {"25%,75%", 400, {100, 300}},
      {"*,2*", 300, {100, 200}},
      {"100, 20% ,*", 500, {100, 100, 300}},
      {"200,200", 300, {150, 150}},           // too much asked: shrinks in proportion
      {"200,200,*", 300, {150, 150, 0}},      // and shares get nothing
      {"100,100", 300, {150, 150}},           // no share to take the rest: grows in proportion
      {"60%,60%", 100, {50, 50}},
      {"*,*,*", 100, {33, 34, 33}},           // rounding carried: adds up to the total
      {"0,*", 80, {0, 80}},
      {"0,0", 80, {40, 40}},
      {"abc,100", 300, {200, 100}},           // no number: a share
      {"1.5*,0.5*", 200, {150, 50}},
      {"100,", 300, {300}},                   // a trailing comma adds nothing
      {",100", 300, {200, 100}},              // an empty entry before one is a share
      {"99999999999999,*", 10, {10, 0}},      // huge numbers stay finite
      {"50,50", -5, {0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(framesetLengths(c.list, c.total), c.lengths) << c.list << " in " << c.total;
}

TEST(Frameset, CellsRowByRow) {
  auto cells = framesetCells("40,*", "25%,*", RECT{10, 20, 210, 120});
  ASSERT_EQ(cells.size(), 4u);
  const RECT expected[] = {{10, 20, 60, 60}, {60, 20, 210, 60}, {10, 60, 60, 120}, {60, 60, 210, 120}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(cells[i].left, expected[i].left) << i;
    EXPECT_EQ(cells[i].top, expected[i].top) << i;
    EXPECT_EQ(cells[i].right, expected[i].right) << i;
    EXPECT_EQ(cells[i].bottom, expected[i].bottom) << i;
  }
}

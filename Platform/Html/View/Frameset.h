// Where the frames of a FRAMESET go: its rows and cols lists of pixels, percentages and shares made into cells.
#pragma once
#include <string_view>
#include <vector>

#include "Platform/Win32/WinTypes.h"

namespace tomelo::html {

// The lengths a rows or cols list gives within `total` pixels: pixels ("120") and percentages
// ("25%") first, shares ("*", "2*") split what is left. When pixels and percentages ask for more
// than there is, they shrink in proportion and shares get nothing; without shares they grow in
// proportion to fill the space. The lengths always add up to `total`. An empty list is one
// length; an entry that is no number counts as "*".
std::vector<int> framesetLengths(std::string_view list, int total);

// The cells of a frameset in `area`, row by row, each row from left to right: the order in which
// FRAME and nested FRAMESET elements take them.
std::vector<RECT> framesetCells(std::string_view rows, std::string_view cols, const RECT& area);

}  // namespace tomelo::html

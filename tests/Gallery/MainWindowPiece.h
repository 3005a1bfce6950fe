// The gallery's main window piece.
#pragma once
#include <string>
#include <vector>

// main-window: the frame after its start-up; with dump its window tree, its owned popups and its menu.
int mainWindowPiece(bool dump);
// panel [page]: the main window as main-window makes it, its tool panel opening on that tab (0 to 4; 0 when none).
int panelPiece(const std::vector<std::string>& args, bool dump);

// The gallery's main window piece.
#pragma once

// main-window: the frame after its start-up; with dump its window tree, its owned popups and its menu.
int mainWindowPiece(bool dump);

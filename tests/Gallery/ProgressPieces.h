// The gallery's progress pane piece.
#pragma once
#include <string>
#include <vector>

// progress-pane: the progress pane through its wrapper in a window (range 0-100 at 50, a title, step and
// comment, animation 1); with dump it waits past the dialog's delay and prints the window's tree, then
// the tree of the dialog on its own thread.
int progressPanePiece(bool dump);

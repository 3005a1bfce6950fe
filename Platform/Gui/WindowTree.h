// The window tree of the process as text, written on request for whoever looks at a running program from outside.
#pragma once
#include <string>

namespace tomelo::gui {

// One line a window, children indented under their parent, top-level windows in z order:
// "<class> id=<n> visible|hidden style=<hex> <left>,<top> <width>x<height> \"<text>\"" in screen coordinates,
// " focused" after the window that has the keyboard focus.
std::string describeWindowTree();

// With TOMELO_WINDOW_TREE naming a file, SIGUSR1 asks for the tree: the next pump of the presenter's thread
// writes it there (whole, through a temporary file and a rename). Without the variable nothing is installed.
void watchWindowTreeRequests();
void answerWindowTreeRequest();

}  // namespace tomelo::gui

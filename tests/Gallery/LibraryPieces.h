// The gallery's library pieces: the showcase library made once in the home, the main window in library mode over it,
// and the case selector.
#pragma once
#include <string>
#include <vector>

#include "Platform/MfcWin/AfxWin.h"

class TLibraryModeView;

namespace gallery {

// The look and the language packs of the program's folder on the resource chain; false without them.
bool loadLibraryPacks();
void freeLibraryPacks();
// Three cases of five shelves named from the language pack, case 1 current, and on shelf 0 of case 0 "Atlas"
// (style 0 at 0.0), "Birds" (style 1 at 0.25, the current book) and "Clouds" (style 2 at 0.6); made once.
bool makeShowcaseLibrary();
// The cases of the library view and their shelves, one line each, in the view's client coordinates.
void dumpCases(TLibraryModeView* view);

}  // namespace gallery

int libraryPiece(bool dump);
int caseSelectorPiece(bool dump);
// panel-shelves: the panel's shelf of last books and system shelf over the showcase, whose "Atlas" has a shortcut at
// 0.3; with dump the tree, then "system <id> <left> <top> <right> <bottom> <opened>" per system book and
// "alias "<name>" <left> <top> <right> <bottom>" per shortcut, in each shelf's client coordinates.
int panelShelvesPiece(bool dump);
// book [--mode 2|4|8]: "Atlas" of the showcase, given once a summary with "One" ("a", "b") and "Two" ("c"), current
// and shown in that mode (4 by default); with dump the tree, then "browser", "tabs <side> ...", "editor <side> <left>
// <top> <right> <bottom> <visible|hidden> <selected> "<title>"", "binder ..." and "arrows ... <marked 0> <marked 1>",
// in the mode view's client coordinates.
int bookPiece(const std::vector<std::string>& args, bool dump);

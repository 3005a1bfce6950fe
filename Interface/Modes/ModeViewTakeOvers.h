// What the mode views were asked to take over from their predecessors, kept for tests until the views take over children.
#pragma once
#include <vector>

#include "Interface/Main/TLGui.h"

class TTavuView;

struct ModeViewTakeOver {
  int viewId;          // the new view's identifier
  int previousViewId;  // the previous view's (0: the plain view; -1: none)
  bool hadWindow;      // whether the new view had its window when it was asked
};

TLGUI_API std::vector<ModeViewTakeOver>& RecordedTakeOvers();
TLGUI_API void RecordTakeOver(TTavuView* view, TTavuView* previous);

// The record of the mode views' take-overs.
#include "Interface/Modes/ModeViewTakeOvers.h"

#include "Interface/Main/TTavuView.h"

// Keeps one process-wide list, built on first use, to which every recorded take-over appends an
// entry in call order.
std::vector<ModeViewTakeOver>& RecordedTakeOvers() {
  static std::vector<ModeViewTakeOver> recorded;
  return recorded;
}

void RecordTakeOver(TTavuView* view, TTavuView* previous) {
  RecordedTakeOvers().push_back({view->getViewID(), previous ? previous->getViewID() : -1, view->m_hWnd != nullptr});
}

// The library mode's view: its identifier, title and mode.
#include "Interface/Modes/TLibraryModeView.h"

#include "Interface/Modes/ModeViewTakeOvers.h"

IMPLEMENT_DYNCREATE(TLibraryModeView, TTavuView)

BEGIN_MESSAGE_MAP(TLibraryModeView, TTavuView)
END_MESSAGE_MAP()

TLibraryModeView::TLibraryModeView() {
  m_nViewID = 301;
  m_nTitleID = 500;
  m_nViewMode = 1;
}

TLibraryModeView::~TLibraryModeView() = default;

// Nothing of the previous view is taken yet: the request is kept.
void TLibraryModeView::takeOverFrom(TTavuView* previous) { RecordTakeOver(this, previous); }

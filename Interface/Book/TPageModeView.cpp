// The page mode's view: its identifier, title and mode.
#include "Interface/Book/TPageModeView.h"

#include "Interface/Book/TBrowserModeCommands.h"
#include "Interface/Modes/ModeViewTakeOvers.h"

IMPLEMENT_DYNCREATE(TPageModeView, TTavuView)

BEGIN_MESSAGE_MAP(TPageModeView, TTavuView)
  TAVU_BROWSER_MODE_COMMANDS()
END_MESSAGE_MAP()

TPageModeView::TPageModeView() {
  m_nViewID = 304;
  m_nTitleID = 503;
  m_nViewMode = 8;
}

TPageModeView::~TPageModeView() = default;

// Nothing of the previous view is taken yet: the request is kept.
void TPageModeView::takeOverFrom(TTavuView* previous) { RecordTakeOver(this, previous); }

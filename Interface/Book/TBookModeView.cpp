// The book mode's view: its identifier, title and mode.
#include "Interface/Book/TBookModeView.h"

#include "Interface/Book/TBrowserModeCommands.h"
#include "Interface/Modes/ModeViewTakeOvers.h"

IMPLEMENT_DYNCREATE(TBookModeView, TTavuView)

BEGIN_MESSAGE_MAP(TBookModeView, TTavuView)
  TAVU_BROWSER_MODE_COMMANDS()
END_MESSAGE_MAP()

TBookModeView::TBookModeView() {
  m_nViewID = 303;
  m_nTitleID = 502;
  m_nViewMode = 4;
}

TBookModeView::~TBookModeView() = default;

// Nothing of the previous view is taken yet: the request is kept.
void TBookModeView::takeOverFrom(TTavuView* previous) { RecordTakeOver(this, previous); }

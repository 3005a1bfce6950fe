// The book stand mode's view: its identifier, title and mode.
#include "Interface/Book/TBookStandModeView.h"

#include "Interface/Book/TBrowserModeCommands.h"
#include "Interface/Modes/ModeViewTakeOvers.h"

IMPLEMENT_DYNCREATE(TBookStandModeView, TTavuView)

BEGIN_MESSAGE_MAP(TBookStandModeView, TTavuView)
  TAVU_BROWSER_MODE_COMMANDS()
END_MESSAGE_MAP()

TBookStandModeView::TBookStandModeView() {
  m_nViewID = 302;
  m_nTitleID = 501;
  m_nViewMode = 2;
}

TBookStandModeView::~TBookStandModeView() = default;

// Nothing of the previous view is taken yet: the request is kept.
void TBookStandModeView::takeOverFrom(TTavuView* previous) { RecordTakeOver(this, previous); }

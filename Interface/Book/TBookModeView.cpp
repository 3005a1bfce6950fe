// The book mode's view: its identity and layout; the browser lays the book out for the mode.
#include "Interface/Book/TBookModeView.h"

#include "Interface/Book/TBrowserModeCommands.h"

IMPLEMENT_DYNCREATE(TBookModeView, TBrowserModeView)

BEGIN_MESSAGE_MAP(TBookModeView, TBrowserModeView)
  TAVU_BROWSER_MODE_COMMANDS()
END_MESSAGE_MAP()

namespace {
DWORD gHelpIDs[] = {0xE900, 0x80000003u, 0, 0};
}  // namespace

TBookModeView::TBookModeView() {
  m_nViewID = 303;
  m_nTitleID = 502;
  m_nViewMode = 4;
  m_pHelpIDs = gHelpIDs;
  loadResources("BOOK_MODE");
}

TBookModeView::~TBookModeView() = default;

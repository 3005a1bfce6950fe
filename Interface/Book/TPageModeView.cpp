// The page mode's view: the book mode's layout; the browser shows the selected page alone.
#include "Interface/Book/TPageModeView.h"

IMPLEMENT_DYNCREATE(TPageModeView, TBookModeView)

BEGIN_MESSAGE_MAP(TPageModeView, TBookModeView)
END_MESSAGE_MAP()

namespace {
DWORD gHelpIDs[] = {0xE900, 0x80000004u, 0, 0};
}  // namespace

TPageModeView::TPageModeView() {
  m_nViewID = 304;
  m_nTitleID = 503;
  m_nViewMode = 8;
  m_pHelpIDs = gHelpIDs;
}

TPageModeView::~TPageModeView() = default;

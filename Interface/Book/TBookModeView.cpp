// The book mode's view: its identifier, title and mode.
#include "Interface/Book/TBookModeView.h"

IMPLEMENT_DYNCREATE(TBookModeView, TTavuView)

BEGIN_MESSAGE_MAP(TBookModeView, TTavuView)
END_MESSAGE_MAP()

TBookModeView::TBookModeView() {
  m_nViewID = 303;
  m_nTitleID = 502;
  m_nViewMode = 4;
}

TBookModeView::~TBookModeView() = default;

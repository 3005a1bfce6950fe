// The book stand mode's view: its identifier, title and mode.
#include "Interface/Book/TBookStandModeView.h"

IMPLEMENT_DYNCREATE(TBookStandModeView, TTavuView)

BEGIN_MESSAGE_MAP(TBookStandModeView, TTavuView)
END_MESSAGE_MAP()

TBookStandModeView::TBookStandModeView() {
  m_nViewID = 302;
  m_nTitleID = 501;
  m_nViewMode = 2;
}

TBookStandModeView::~TBookStandModeView() = default;

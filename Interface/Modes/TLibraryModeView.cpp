// The library mode's view: its identifier, title and mode.
#include "Interface/Modes/TLibraryModeView.h"

IMPLEMENT_DYNCREATE(TLibraryModeView, TTavuView)

BEGIN_MESSAGE_MAP(TLibraryModeView, TTavuView)
END_MESSAGE_MAP()

TLibraryModeView::TLibraryModeView() {
  m_nViewID = 301;
  m_nTitleID = 500;
  m_nViewMode = 1;
}

TLibraryModeView::~TLibraryModeView() = default;

// TScrollView: its scroll sizes set at the first update.
#include "Interface/Utils/TScrollView.h"

IMPLEMENT_DYNCREATE(TScrollView, CScrollView)

void TScrollView::OnInitialUpdate() {
  CScrollView::OnInitialUpdate();
  SetScrollSizes(MM_TEXT, CSize(100, 100));
}

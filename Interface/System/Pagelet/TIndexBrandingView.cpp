// The index pagelet's branding window: which author fields it reads and the picture it shows by default.
#include "Interface/System/Pagelet/TIndexBrandingView.h"

#include "Resources/ProductInfo.h"

IMPLEMENT_DYNAMIC(TIndexBrandingView, TBrandingView)

void TIndexBrandingView::setPropertyNames() {
  m_imageProperty = "BrandingIndex";
  m_redirectProperty = "BrandingIndexRedirectUrl";
  setClickSource("BookIndex");
}

void TIndexBrandingView::setDefaultImages() {
  if (!getViewer()) return;
  setImages("res://%s/LOGO", TOMELO_HOME_PAGE, "");
  setImageSize(114, 124);
}

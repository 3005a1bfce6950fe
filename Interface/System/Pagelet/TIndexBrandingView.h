// TIndexBrandingView: the branding window of the index pagelet, the book's index picture or the program's logo.
#pragma once
#include "Interface/Modes/TBrandingView.h"

class TIndexBrandingView : public TBrandingView {
  DECLARE_DYNAMIC(TIndexBrandingView)
 public:
  explicit TIndexBrandingView(TBookModel* book = nullptr) : TBrandingView(book) {}

  // The author's fields this window reads, and where a click says it came from.
  void setPropertyNames();
  // The logo, its size and the maker's home page, until the book's author gives others.
  void setDefaultImages();

  void BuiltInBrandingValues() override { setPropertyNames(); }
  void ProductionBrandingValues() override { setDefaultImages(); }
};

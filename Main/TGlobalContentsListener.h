// TGlobalContentsListener: the program-wide listener of the contents bag.
#pragma once
#include "Os/Utils/TPropertyChangeSupport.h"

// Removes a content's cached copies from the "Network" and "Filter" caches when the content leaves the bag.
class TGlobalContentsListener : public TPropertyChangeListener {
 public:
  void propertyChange(TPropertyChangeEvent* event) override;
};

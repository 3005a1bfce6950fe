// DragOffer: the data of one drag as the windows that start drags offer it, for the tests of the windows that take
// drops.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "Interface/Main/TBookSelection.h"
#include "Interface/Main/TDragAndDropPageData.h"
#include "Interface/Main/TOleDataObject.h"
#include "Interface/Utils/TInterfaceUtils.h"
#include "Platform/Gui/Controls.h"
#include "Platform/Win32/GlobalMemory.h"

namespace tlgui::test {

class DragOffer {
 public:
  static HGLOBAL blockOf(const void* bytes, size_t size) {
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(::GlobalLock(block), bytes, size);
    ::GlobalUnlock(block);
    return block;
  }

  DragOffer& books(TBookSelection* selection) {
    source_.CacheGlobalData(TBookSelection::gFormat, blockOf(&selection, sizeof selection));
    return *this;
  }
  // A bitwise copy, as a drag of pages makes it.
  DragOffer& pages(const TDragAndDropPageData& pages) {
    source_.CacheGlobalData(TOleDataObject::CF_TOMELO_PAGE, blockOf(&pages, sizeof pages));
    return *this;
  }
  DragOffer& files(const std::vector<std::string>& paths) {
    source_.CacheGlobalData(CF_HDROP, tomelo::gui::makeDropFiles(paths, POINT{0, 0}));
    return *this;
  }
  DragOffer& text(const char* text) {
    source_.CacheGlobalData(CF_TEXT, blockOf(text, strlen(text) + 1));
    return *this;
  }
  // The address in the URL format and as text.
  DragOffer& address(const char* address) {
    source_.CacheGlobalData(TInterfaceUtils::gURLFormat, blockOf(address, strlen(address) + 1));
    return text(address);
  }
  TOleDataObject* data() {
    data_.Attach(source_.GetDataObject(), FALSE);
    return &data_;
  }

 private:
  COleDataSource source_;
  TOleDataObject data_;
};

}  // namespace tlgui::test

// The main view's commands that the book stand, book and page mode views route to its handlers.
#pragma once
#include "Interface/Main/TTavuView.h"

// Message-map entries of a TTavuView subclass: typed addresses, highlights, stickers, new documents,
// closing the book and editing the page.
#define TAVU_BROWSER_MODE_COMMANDS()        \
  ON_COMMAND(40042, OnInsertUrl)            \
  ON_COMMAND(15849, OnInsertUrl)            \
  ON_COMMAND(15881, OnInsertUrl)            \
  ON_COMMAND(40038, OnHighlight)            \
  ON_COMMAND(15808, OnHighlight)            \
  ON_COMMAND(40039, OnSticker)              \
  ON_COMMAND(15809, OnSticker)              \
  ON_COMMAND(15800, OnNewDocument)          \
  ON_COMMAND(15802, OnCloseBook)            \
  ON_COMMAND(15811, OnEditPage)

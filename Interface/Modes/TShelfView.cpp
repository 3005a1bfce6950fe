// The shelf's model, flags and books area.
#include "Interface/Modes/TShelfView.h"

#include <optional>

#include "Interface/Utils/TCoordinates.h"
#include "Platform/Win32/Resources.h"

IMPLEMENT_DYNAMIC(TShelfView, TWnd)

namespace {
std::optional<CRect> gBooksArea;  // none without the record: the whole shelf
}

TShelfView::TShelfView(int libraryFlag, int index, int placementMode)
    : m_libraryFlag(libraryFlag), m_index(index), m_placementMode(placementMode & 3) {}
TShelfView::~TShelfView() = default;

bool TShelfView::initResources(HINSTANCE lookModule) {
  gBooksArea.reset();
  HRSRC found = lookModule ? ::FindResource(lookModule, "SHELF_RES", RT_RCDATA) : nullptr;
  HGLOBAL handle = found ? ::LoadResource(lookModule, found) : nullptr;
  const auto* data = handle ? static_cast<const BYTE*>(::LockResource(handle)) : nullptr;
  if (!data || ::SizeofResource(lookModule, found) < 32) return true;
  auto word = [data](int i) { return int(data[2 * i] | data[2 * i + 1] << 8); };
  gBooksArea = CRect(word(12), word(13), word(12) + word(14), word(13) + word(15));
  return true;
}

CRect TShelfView::getBooksArea() {
  if (gBooksArea) return *gBooksArea;
  return CRect(0, 0, TCoordinates::gSHELF_WIDTH, TCoordinates::gSHELF_HEIGHT);
}

BOOL TShelfView::PreCreateWindow(CREATESTRUCT& cs) {
  cs.lpszName = "TShelfView";
  return TWnd::PreCreateWindow(cs);
}

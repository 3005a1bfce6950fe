// The library's selection of book windows and the stored selection.
#include "Interface/Modes/TLibraryManager.h"

#include "Collections/TLockedArray.h"
#include "Data/Models/TBookModel.h"
#include "Interface/Main/TBookSelection.h"
#include "Interface/Modes/TBookIcon.h"
#include "Platform/MfcWin/AfxOle.h"
#include "Platform/Win32/GlobalMemory.h"

namespace {
TPtrArray* gSelection = nullptr;
TPtrArray* gStored = nullptr;  // TBookModel*, one reference each
TBookSelection* gDragSelection = nullptr;
CPoint gDragPoint(-1, -1);
}  // namespace

void TLibraryManager::init() {}

void TLibraryManager::exit() {
  gDragSelection = nullptr;
  gDragPoint = CPoint(-1, -1);
  emptyBookSelection();
  clearStoredSelection();
}

TPtrArray* TLibraryManager::getSelection() { return gSelection; }

void TLibraryManager::addBookInSelection(TBookIcon* window) {
  if (!window) return;
  if (!gSelection) gSelection = new TPtrArray;
  if (!gSelection->contains(window)) gSelection->add(window);
}

void TLibraryManager::removeBookFromSelection(TBookIcon* window) {
  if (!gSelection) return;
  gSelection->remove(window);
  if (!gSelection->isEmpty()) return;
  delete gSelection;
  gSelection = nullptr;
}

void TLibraryManager::emptyBookSelection() {
  delete gSelection;
  gSelection = nullptr;
  clearStoredSelection();
}

TBookIcon* TLibraryManager::getSelectedBookIcon(TBookModel* book) {
  if (!gSelection || !book) return nullptr;
  for (int i = 0; i < gSelection->getSize(); ++i) {
    auto* icon = static_cast<TBookIcon*>(gSelection->getAt(i));
    if (icon && ::IsWindow(icon->m_hWnd) && icon->getModel() == book) return icon;
  }
  return nullptr;
}

bool TLibraryManager::isBookModelStoredForSelection(TBookModel* book) {
  if (getSelectedBookIcon(book)) return true;
  return gStored && book && gStored->contains(book);
}

void TLibraryManager::storeSelection() {
  clearStoredSelection();
  if (!gSelection) return;
  gStored = new TPtrArray;
  for (int i = 0; i < gSelection->getSize(); ++i) {
    auto* icon = static_cast<TBookIcon*>(gSelection->getAt(i));
    TBookModel* book = icon && ::IsWindow(icon->m_hWnd) ? icon->getModel() : nullptr;
    if (!book) continue;
    book->addRef();
    gStored->add(book);
  }
}

void TLibraryManager::clearStoredSelection() {
  if (!gStored) return;
  for (int i = 0; i < gStored->getSize(); ++i) static_cast<TBookModel*>(gStored->getAt(i))->release();
  delete gStored;
  gStored = nullptr;
}

void TLibraryManager::setDragSelection(COleDataObject* data, int x, int y) {
  if (!data || gDragPoint == CPoint(x, y)) return;
  gDragPoint = CPoint(x, y);
  HGLOBAL block = data->GetGlobalData(TBookSelection::gFormat);
  if (!block) return;
  if (const auto* held = static_cast<TBookSelection* const*>(::GlobalLock(block))) {
    if (::GlobalSize(block) >= sizeof(TBookSelection*)) gDragSelection = *held;
    ::GlobalUnlock(block);
  }
  ::GlobalFree(block);
}

TBookSelection* TLibraryManager::getDragSelection() { return gDragSelection; }

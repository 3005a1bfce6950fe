// The library's selection of book windows and the stored selection.
#include "Interface/Modes/TLibraryManager.h"

#include "Collections/TLockedArray.h"
#include "Data/Models/TBookModel.h"
#include "Interface/Modes/TBookIcon.h"

namespace {
TPtrArray* gSelection = nullptr;
TPtrArray* gStored = nullptr;  // TBookModel*, one reference each
}  // namespace

void TLibraryManager::init() {}

void TLibraryManager::exit() {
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

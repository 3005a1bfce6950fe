// The books of a shelf drag and their drag icons.
#include "Interface/Main/TBookSelection.h"

#include "Collections/TLockedArray.h"
#include "Data/Models/TBookModel.h"
#include "Platform/MfcWin/AfxWin.h"

// Carries the dragged books as a list of heap-allocated TDDIcon objects. Assigning a selection
// shares the list pointer without ownership, so the copy must not use it after the owner is gone.
// m_ownsIcons tells dropOwnList whether to free.
TDDIcon::TDDIcon(CWnd* icon, CPoint point, TBookModel* book) : m_book(book) {
  if (!icon || !icon->m_hWnd) return;
  CRect onScreen;
  icon->GetWindowRect(&onScreen);
  // An icon at left 100 grabbed at 130 gives -30.
  m_xOffset = onScreen.left - point.x;
  m_yOffset = onScreen.top - point.y;
  m_rect = onScreen;
  if (HWND top = ::GetAncestor(icon->m_hWnd, GA_ROOT)) ::MapWindowPoints(nullptr, top, reinterpret_cast<LPPOINT>(&m_rect), 2);
}

TDDIcon::TDDIcon(TBookModel* book) : m_book(book) {}

TBookSelection::TBookSelection() : m_icons(new TPtrArray) {}

TBookSelection::~TBookSelection() { dropOwnList(); }

void TBookSelection::dropOwnList() {
  if (!m_ownsIcons) return;
  emptyDDIconList();
  delete m_icons;
  m_icons = nullptr;
}

void TBookSelection::setDDIconList(TPtrArray* icons) {
  // Handing back the list already held must not free it.
  if (icons != m_icons) dropOwnList();
  m_icons = icons;
  m_ownsIcons = true;
}

TBookSelection& TBookSelection::operator=(const TBookSelection& other) {
  if (this == &other) return *this;
  if (m_icons != other.m_icons) dropOwnList();
  m_icons = other.m_icons;
  m_ownsIcons = false;
  m_xOffset = other.m_xOffset;
  m_yOffset = other.m_yOffset;
  m_selectionSize = other.m_selectionSize;
  return *this;
}

void TBookSelection::emptyDDIconList() {
  if (!m_icons) return;
  // The cast lets the TDDIcon destructor run and release the book.
  for (int i = 0, n = m_icons->getSize(); i < n; ++i) delete static_cast<TDDIcon*>(m_icons->getAt(i));
  m_icons->removeAll();
}

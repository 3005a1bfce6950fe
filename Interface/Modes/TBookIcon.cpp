// The book window's frame, book and marks.
#include "Interface/Modes/TBookIcon.h"

IMPLEMENT_DYNAMIC(TBookIcon, TWnd)

TBookIcon::TBookIcon(TBookModel* book, int libraryFlag) : m_frame(this), m_book(book), m_libraryFlag(libraryFlag) {}
TBookIcon::~TBookIcon() = default;

void TBookIcon::setWizardMark(int mark) {
  m_wizardMark = mark & 3;
  if (GetSafeHwnd()) Invalidate();
}

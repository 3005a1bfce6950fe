// The book icon's book.
#include "Interface/Modes/TBookIcon.h"

IMPLEMENT_DYNAMIC(TBookIcon, CWnd)

TBookIcon::TBookIcon(TBookModel* book) : m_book(book) {}
TBookIcon::~TBookIcon() = default;

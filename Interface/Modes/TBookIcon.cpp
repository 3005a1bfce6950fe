// The book window's frame, book and marks, the windows of each book and the fitting of its title.
#include "Interface/Modes/TBookIcon.h"

#include <map>
#include <vector>

#include "Platform/MfcWin/AfxGdi.h"

namespace {
// Each model's windows in the order they joined; a model leaves with its last window.
std::map<TMediumModel*, std::vector<TBookIcon*>>& iconsOfModels() {
  static std::map<TMediumModel*, std::vector<TBookIcon*>> icons;
  return icons;
}
}  // namespace

IMPLEMENT_DYNAMIC(TBookIcon, TWnd)

TBookIcon::TBookIcon(TBookModel* book, int libraryFlag) : m_frame(this), m_libraryFlag(libraryFlag) {
  if (book) setModel(book);
}
TBookIcon::~TBookIcon() { forgetModel(); }

void TBookIcon::setModel(TBookModel* book) {
  forgetModel();
  m_book = book;
  if (book) iconsOfModels()[book].push_back(this);
}

void TBookIcon::forgetModel() {
  auto found = iconsOfModels().find(static_cast<TMediumModel*>(static_cast<TBookModel*>(m_book)));
  if (found == iconsOfModels().end()) return;
  std::erase(found->second, this);
  if (found->second.empty()) iconsOfModels().erase(found);
}

TBookIcon* TBookIcon::findIcon(TMediumModel* model) {
  auto found = iconsOfModels().find(model);
  return found == iconsOfModels().end() ? nullptr : found->second.front();
}

// A box narrower than the first character leaves only the ".".
void TBookIcon::fitTitle(CDC* dc, CString& text, int limit) {
  if (limit < 0 || dc->GetTextExtent(text).cx <= limit) return;
  while (!text.IsEmpty() && dc->GetTextExtent(text).cx > limit) text = text.Left(text.GetLength() - 1);
  if (!text.IsEmpty()) text = text.Left(text.GetLength() - 1);
  text += ".";
}

void TBookIcon::setWizardMark(int mark) {
  m_wizardMark = mark & 3;
  if (GetSafeHwnd()) Invalidate();
}

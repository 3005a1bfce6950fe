// The book window's frame, book and marks, the windows of each book and the fitting of its title.
#include "Interface/Modes/TBookIcon.h"

#include <map>
#include <vector>

#include "Data/Models/TContextModel.h"
#include "Interface/Modes/TLibraryManager.h"
#include "Platform/MfcWin/AfxGdi.h"

namespace {
// Each model's windows in the order they joined; a model leaves with its last window.
std::map<TMediumModel*, std::vector<TBookIcon*>>& iconsOfModels() {
  static std::map<TMediumModel*, std::vector<TBookIcon*>> icons;
  return icons;
}

class TBookIconContextListener : public TPropertyChangeListener {
 public:
  explicit TBookIconContextListener(TBookIcon* icon) : m_icon(icon) {}
  void propertyChange(TPropertyChangeEvent* event) override {
    if (strcmp(event->getPropertyName(), TContextModel::T_CHANGE_BOOK) != 0) return;
    m_icon->onCurrentBookChanged(static_cast<TBookModel*>(event->getOldValue()),
                                 static_cast<TBookModel*>(event->getNewValue()));
  }

 private:
  TBookIcon* m_icon;
};
}  // namespace

IMPLEMENT_DYNAMIC(TBookIcon, TWnd)

BEGIN_MESSAGE_MAP(TBookIcon, TWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_TIMER()
END_MESSAGE_MAP()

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

int TBookIcon::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  m_contextListener.listen(new TBookIconContextListener(this), TContextModel::T_CHANGE_BOOK);
  return 0;
}

void TBookIcon::OnDestroy() {
  TLibraryManager::removeBookFromSelection(this);
  m_contextListener.unlisten();
  TWnd::OnDestroy();
}

void TBookIcon::onCurrentBookChanged(TBookModel* old, TBookModel* now) {
  TBookModel* mine = m_book;
  if (!mine) return;
  if (old == mine) {
    TLibraryManager::removeBookFromSelection(this);
    Invalidate();
  }
  if (now == mine) {
    TLibraryManager::addBookInSelection(this);
    Invalidate();
  }
}

// A selected book stays selected with the others, so that a multiple selection can be dragged.
void TBookIcon::OnLButtonDown(UINT flags, CPoint point) {
  if (m_placementMode) return;
  m_dragLeft = false;
  m_pressPoint = point;
  if (GetCapture() != this) SetCapture();
  m_pressed = true;
  if (flags & MK_CONTROL) {
    if (isSelected())
      TLibraryManager::removeBookFromSelection(this);
    else
      TLibraryManager::addBookInSelection(this);
    return;
  }
  if (isSelected()) return;
  TLibraryManager::emptyBookSelection();
  TLibraryManager::addBookInSelection(this);
}

// The first release waits the double-click time for a second one.
void TBookIcon::OnLButtonUp(UINT flags, CPoint) {
  if (m_placementMode) return;
  if (m_pressed) {
    if (GetCapture() == this) ::ReleaseCapture();
    m_pressed = false;
  }
  if (m_clickTimer) {
    KillTimer(m_clickTimer);
    m_clickTimer = 0;
    return;
  }
  m_firstClickFlags = flags;
  m_clickTimer = SetTimer(kClickTimer, GetDoubleClickTime());
}

void TBookIcon::OnTimer(UINT_PTR id) {
  if (id != kClickTimer) return;
  KillTimer(kClickTimer);
  m_clickTimer = 0;
  if (m_firstClickFlags & MK_CONTROL) return;
  TLibraryManager::emptyBookSelection();
  TContextModel::gContext->setBook(m_book, false);
}

void TBookIcon::OnLButtonDblClk(UINT, CPoint) {
  if (m_placementMode) return;
  if (m_clickTimer) KillTimer(m_clickTimer);
  m_clickTimer = 0;
  TContextModel* context = TContextModel::gContext;
  context->setBook(m_book, false);
  m_contextListener.unlisten();
  const bool inLibrary = context->getViewMode() == TContextModel::kLibraryMode;
  context->setViewMode(inLibrary ? TContextModel::kBookStandMode : TContextModel::kBookMode, false);
}

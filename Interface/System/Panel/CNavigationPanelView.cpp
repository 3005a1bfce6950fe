// The forwarding pages: the navigation page's modes and online, the share page's enabling by book and selection,
// and the shelf page's two shelves.
#include "Interface/System/Panel/CNavigationPanelView.h"

#include "Data/Models/TBookModel.h"
#include "Data/Models/TModelPtr.h"
#include "Interface/Modes/TLibraryManager.h"
#include "Interface/System/Panel/CIconView.h"

namespace {

// Panel pages that build their buttons when the window is created. The navigation and share pages
// hand clicks to forwardClick with a table of id pairs ending in {0, 0}, and whatever it declines
// goes to the base class. State comes the other way: change notifications check or enable the
// buttons by id. The overrides for a changed book finish with the base class, so its own handling
// still runs.
const CPanelView::Forward kNavigation[] = {
    {40041, 40041}, {22045, 15837}, {22046, 15838}, {22047, 15839}, {22048, 15840}, {0, 0},
};
constexpr int kSend = 22013, kPublish = 22014;
const CPanelView::Forward kShare[] = {{kSend, 15874}, {kPublish, 15875}, {0, 0}};

}  // namespace

// ---- navigation ----

BEGIN_MESSAGE_MAP(CNavigationPanelView, CPanelView)
  ON_WM_CREATE()
END_MESSAGE_MAP()

int CNavigationPanelView::OnCreate(LPCREATESTRUCT cs) {
  if (CPanelView::OnCreate(cs) == -1) return -1;
  makeButtons(m_buttons);
  // Kind 5 makes the four mode buttons latch: a second click on the checked mode leaves it down,
  // where a toggle would go up and show no mode at all.
  for (int id = 22045; id <= 22048; ++id)
    if (CIconView* button = GetButton(id)) button->SetKind(5);
  return 0;
}

BOOL CNavigationPanelView::OnCommand(WPARAM wParam, LPARAM lParam) {
  return forwardClick(kNavigation, wParam, lParam) ? TRUE : CPanelView::OnCommand(wParam, lParam);
}

void CNavigationPanelView::OnOnlineChanged(bool online) { check(40041, online); }
void CNavigationPanelView::OnViewModeChanged(int mode) { checkModeButtons(mode); }

void CNavigationPanelView::OnBookChanged(TBookModel* oldBook, TBookModel* newBook) {
  enable(22047, newBook != nullptr);
  enable(22048, newBook != nullptr);
  CPanelView::OnBookChanged(oldBook, newBook);
}

// ---- share ----

BEGIN_MESSAGE_MAP(CSharePanelView, CPanelView)
  ON_WM_CREATE()
END_MESSAGE_MAP()

int CSharePanelView::OnCreate(LPCREATESTRUCT cs) {
  if (CPanelView::OnCreate(cs) == -1) return -1;
  makeButtons(m_buttons);
  return 0;
}

BOOL CSharePanelView::OnCommand(WPARAM wParam, LPARAM lParam) {
  return forwardClick(kShare, wParam, lParam) ? TRUE : CPanelView::OnCommand(wParam, lParam);
}

void CSharePanelView::OnBookChanged(TBookModel* oldBook, TBookModel* newBook) {
  const int n = selectionCount();
  const bool system = isSystemBook(newBook);
  enable(kSend, (newBook || n > 0) && !system);
  // Without a book, publishing needs exactly one selected book and sending at least one: 3
  // selected leave kSend on and kPublish off.
  enable(kPublish, (newBook || n == 1) && !system);
  CPanelView::OnBookChanged(oldBook, newBook);
}

void CSharePanelView::OnBookSelectionChanged(int count) {
  TModelPtr<TBookModel> book;
  book.Attach(currentBook());
  const bool system = isSystemBook(book);
  enable(kSend, (book || count != 0) && !system);
  // One selected book counts beside an open one only if the library manager reports the open one
  // as stored. With none selected the open book is enough; 2 or more turn publishing off.
  const bool single = count == 1 && (!book || TLibraryManager::isBookModelStoredForSelection(book));
  enable(kPublish, !system && ((book && count == 0) || single));
}

// ---- shelves ----

BEGIN_MESSAGE_MAP(CShelfPanelView, CPanelView)
  ON_WM_CREATE()
END_MESSAGE_MAP()

int CShelfPanelView::OnCreate(LPCREATESTRUCT cs) {
  if (CPanelView::OnCreate(cs) == -1) return -1;
  makeButtons(m_buttons);
  m_shelves.LoadInfo();
  m_shelves.CreateAllButtons(this);
  return 0;
}

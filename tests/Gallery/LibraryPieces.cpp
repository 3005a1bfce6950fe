// The gallery's library pieces: the showcase library, the main window in library mode, the case selector.
#include "tests/Gallery/LibraryPieces.h"

#include <cstdio>
#include <cstdlib>
#include <vector>
#include <string>

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Interface/Book/TArrowBand.h"
#include "Interface/Book/TBinderView.h"
#include "Interface/Book/TBookBrowser.h"
#include "Interface/Book/TBrowserModeView.h"
#include "Interface/Book/TPageEditor.h"
#include "Interface/Book/TTabsViewer.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Modes/TBookIcon.h"
#include "Interface/Modes/TCaseSelectorView.h"
#include "Interface/Modes/TCaseView.h"
#include "Interface/Modes/TLastBooksShelf.h"
#include "Interface/Modes/TLibraryModeView.h"
#include "Interface/Modes/TShelfView.h"
#include "Interface/Utils/TBookUtils.h"
#include "Interface/System/Panel/CIconView.h"
#include "Interface/Utils/CResInfo.h"
#include "Os/Utils/TGlobalResource.h"
#include "tests/Gallery/ScriptPieces.h"
#include "tests/Gallery/SkinPieces.h"
#include "tests/Interface/Main/MainWindow.h"

namespace {

// Builds a small showcase library and shows parts of the program's interface on it, either for a
// user or as printed rectangles and states. Each piece opens the library, loads the packs and
// makes sure the showcase exists before it creates a window, because the windows draw on all
// three. It then either dumps the settled windows or runs messages until the window is closed.
// Windows go before the packs are freed. The model data is made once and found again by later
// runs, so each maker first looks for a sign of earlier work.
HINSTANCE gLanguages[2] = {};
// The number of resource libraries present before the packs were added. With 3 already there, the
// packs take indexes 3 and 4, which freeLibraryPacks relies on to remove the right ones.
long gLanguagesIndex = 0;

// Cuts the program's path at its last slash and drops the slash: "/opt/app/gallery" gives
// "/opt/app". Callers therefore append names that begin with "/".
std::string programFolder() {
  char path[4096] = {};
  const DWORD n = GetModuleFileName(nullptr, path, sizeof path);
  const std::string p(path, n);
  return p.substr(0, p.rfind('/'));
}

// The child at a position, made of that kind when missing.
TModelPtr<TGenericContainerModel> childAt(TGenericContainerModel* parent, int position, const char* kind) {
  TModelPtr<TGenericContainerModel> child;
  child.Attach(parent->getContainerAt(position));
  // Returns early with the child already there, or with a null pointer when none could be made, so
  // callers must test the result.
  if (child || !TMetaManager::createModelInstance(kind, &child, true)) return child;
  TModelPtr<TGenericContainerModel> before;
  // The result of addContainer is not needed, but it is held so that its reference is dropped on
  // return.
  before.Attach(parent->addContainer(child, position));
  return child;
}

// Sets name, style and location before the shelf gets the book. On failure "made" stays null and
// the shelf is unchanged.
void addBook(TMediaContainerModel* shelf, const char* name, int style, float location, TModelPtr<TBookModel>& made) {
  if (!TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &made, true)) return;
  made->setName(name);
  made->setBookStyle(style, false);
  made->setLocation(location);
  shelf->addMedium(made);
}

// Only the showcase's "Clouds" selected, as a user would have left it.
void selectClouds(TLibraryModeView* view) {
  // Cleared first, so that nothing selected earlier appears beside "Clouds" in the dump.
  TLibraryManager::emptyBookSelection();
  TCaseView* first = view->getCase(0);
  // A missing case or shelf gives null, which also keeps the loop below from running.
  TShelfView* shelf = first ? first->getShelf(0) : nullptr;
  for (int k = 0; shelf && k < shelf->getBookIconCount(); ++k)
    if (shelf->getBookIconAt(k)->getModel()->getName() == "Clouds")
      TLibraryManager::addBookInSelection(shelf->getBookIconAt(k));
}

// Empties the queue without waiting. The pieces call it so that posted creation, layout and
// closing work is done before they read windows or free packs.
void runPending() {
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

// Blocks for messages until the window is gone. The window is tested before each wait, since
// closing it need not post a quit message; "> 0" also ends the loop on WM_QUIT (0) and on an error
// (-1).
void runUntilClosed(HWND window) {
  MSG msg;
  while (::IsWindow(window) && ::GetMessage(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

// Gives a window's rectangle in the parent's client coordinates, so dumps do not depend on where
// the host stands on the screen. A window at 140,90 on the screen, in a parent whose client area
// starts at 100,50, is reported at 40,40.
CRect rectIn(CWnd* window, CWnd* parent) {
  CRect rect;
  window->GetWindowRect(&rect);
  parent->ScreenToClient(&rect);
  return rect;
}

}  // namespace

namespace gallery {

bool loadLibraryPacks() {
  const char* names[] = {"/Languages/Neutral.plr", "/Languages/English.plr"};
  // Must be read before the first AddLibrary, or the indexes used for removal would be off.
  gLanguagesIndex = TGlobalResource().GetLibraryCount();
  for (int i = 0; i < 2; ++i) {
    // Loaded as data only: the resources can be read, but no code of the pack is run.
    gLanguages[i] = LoadLibraryEx((programFolder() + names[i]).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // A pack loaded before this one stays registered; openShowcase answers the failure with
    // freeLibraryPacks.
    if (!gLanguages[i]) return false;
    TGlobalResource().AddLibrary(gLanguages[i]);
  }
  return loadLook();
}

void freeLibraryPacks() {
  freeLook();
  // Last pack first, so that removing one cannot shift the index of the other: with a base of 3,
  // index 4 goes before index 3.
  for (int i = 1; i >= 0; --i) {
    // A null handle means the pack was never loaded or is already freed, so this function may
    // follow a partial load or a load that never ran.
    if (!gLanguages[i]) continue;
    TGlobalResource().RemoveLibrary(gLanguagesIndex + i);
    FreeLibrary(gLanguages[i]);
    gLanguages[i] = nullptr;
  }
}

bool makeShowcaseLibrary() {
  // Committed only at the very end; every earlier return leaves the level uncommitted.
  tldata::UpdateTransaction level;
  TModelPtr<TMediaLibraryModel> library;
  if (!TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, false) || !library) return false;
  TModelPtr<TGenericContainerModel> last;
  // Cases are made in the order 0, 1, 2, so a case at position 2 shows that the whole set was made
  // before.
  last.Attach(library->getContainerAt(2));
  if (last) return true;  // made by an earlier run
  CResInitNamesInfo cases("MEDIA_CASE_TITLE");
  cases.LoadInfo();
  for (int i = 0; i < 3; ++i) {
    TModelPtr<TGenericContainerModel> bookCase = childAt(library, i, T_MEDIA_CASE_MODEL_NAME);
    if (!bookCase) return false;
    bookCase->setName(cases.getName(i));
    // The list of shelf names is owned here and may be null; the shelves then keep the names they
    // were created with.
    std::unique_ptr<CResInitNamesInfo> shelves(cases.getSubNames(i));
    const bool named = shelves && shelves->LoadInfo();
    for (int j = 0; j < 5; ++j) {
      TModelPtr<TGenericContainerModel> shelf = childAt(bookCase, j, T_MEDIA_SHELF_MODEL_NAME);
      if (!shelf) return false;
      if (named) shelf->setName(shelves->getName(j));
    }
  }
  TModelPtr<TGenericContainerModel> firstCase;
  firstCase.Attach(library->getContainerAt(0));
  TModelPtr<TMediaContainerModel> shelf;
  // The loop above has ensured that the first case and its first shelf exist, so neither is
  // tested. The cast is unchecked and relies on the children of a case being shelves.
  shelf.Attach(static_cast<TMediaContainerModel*>(firstCase->getContainerAt(0)));
  TModelPtr<TBookModel> atlas, birds, clouds;
  addBook(shelf, "Atlas", 0, 0.0f, atlas);
  addBook(shelf, "Birds", 1, 0.25f, birds);
  addBook(shelf, "Clouds", 2, 0.6f, clouds);
  TContextModel::gContext->setBookCase(1, false);
  // "Birds" becomes the current book while selectClouds selects "Clouds", so a dump can tell the
  // current book from the selected one.
  TContextModel::gContext->setBook(birds, false);
  TContextModel::gContext->setViewMode(TContextModel::kLibraryMode, false);
  level.commit();
  return true;
}

// Prints cases, their shelves and their books as nested lines, all rectangles relative to the
// view. A case the view does not have is left out, so the printed case numbers may have gaps.
void dumpCases(TLibraryModeView* view) {
  std::printf("cases\n");
  for (int i = 0; i < 3; ++i) {
    TCaseView* bookCase = view->getCase(i);
    if (!bookCase) continue;
    const CRect r = rectIn(bookCase, view);
    std::printf("case %d %ld %ld %ld %ld %d\n", i, r.left, r.top, r.right, r.bottom, bookCase->getItem().getState());
    for (int j = 0; j < bookCase->shelfCount(); ++j) {
      TShelfView* shelf = bookCase->getShelf(j);
      const CRect s = rectIn(shelf, view);
      std::printf("  shelf %d %ld %ld %ld %ld\n", shelf->getIndex(), s.left, s.top, s.right, s.bottom);
      for (int k = 0; k < shelf->getBookIconCount(); ++k) {
        TBookIcon* icon = shelf->getBookIconAt(k);
        const CRect b = rectIn(icon, view);
        // After the rectangle come the state of the icon's frame and 1 for the current book, 0
        // otherwise.
        std::printf("    book \"%s\" %ld %ld %ld %ld %d %d\n", static_cast<LPCSTR>(icon->getModel()->getName()), b.left,
                    b.top, b.right, b.bottom, icon->getFrame().getState(),
                    TBookUtils::isBookCurrent(icon->getModel()) ? 1 : 0);
      }
    }
  }
}

}  // namespace gallery

namespace {

// The packs loaded and the showcase made in the library; false, having said so and freed the packs, otherwise.
bool openShowcase(const GalleryLibrary& library) {
  // The order matters: the library must be open before the packs load, and the packs loaded before
  // the showcase is made. A failure at any step ends in the same cleanup.
  if (library.ok() && gallery::loadLibraryPacks() && gallery::makeShowcaseLibrary()) return true;
  std::fprintf(stderr, "tomelo-gallery: the showcase library cannot be made\n");
  gallery::freeLibraryPacks();
  return false;
}

}  // namespace

int libraryPiece(bool dump) {
  GalleryLibrary library;
  if (!openShowcase(library)) return 1;
  TTavuFrame* frame = AfxGetApp() ? tomelo::test::openMainWindow(*AfxGetApp()) : nullptr;
  // The handle is kept apart from the frame because the frame object may be gone once a user has
  // closed the window, while IsWindow can still be asked about the handle.
  const HWND window = frame ? frame->m_hWnd : nullptr;
  runPending();
  // Null when the active view is of another mode; the piece then neither dumps nor waits, and
  // returns 1.
  auto* view = frame ? dynamic_cast<TLibraryModeView*>(frame->GetActiveView()) : nullptr;
  if (view) selectClouds(view);
  runPending();
  if (view && dump) {
    dumpTree(window, 0);
    gallery::dumpCases(view);
  } else if (view) {
    runUntilClosed(window);
  }
  // In a dump run the window is still open here; after an interactive run it is normally closed
  // already.
  if (::IsWindow(window)) ::SendMessage(window, WM_CLOSE, 0, 0);
  runPending();
  gallery::freeLibraryPacks();
  // Only tests whether the view was found. The object itself may be destroyed by now and must not
  // be used.
  return view ? 0 : 1;
}

int caseSelectorPiece(bool dump) {
  GalleryLibrary library;
  if (!openShowcase(library)) return 1;
  const int* layout = TCaseSelectorView::gLayout;
  CWnd host;
  // The host is the view's size plus room for the window frame: a layout of 200 by 100 would give
  // 216 by 140. In a dump run it is created without WS_VISIBLE.
  host.CreateEx(0, AfxRegisterWndClass(0), "Gallery: case selector", WS_OVERLAPPEDWINDOW | (dump ? 0 : WS_VISIBLE), 40,
                40, layout[0] + 16, layout[1] + 40, nullptr, nullptr);
  auto* view = new TCaseSelectorView;
  view->setLogicalSpace(layout[2], layout[3]);
  // The selector is created only if the view's own window was, and both must succeed for the piece
  // to return 0.
  const bool made = view->Create(nullptr, "TCaseSelectorView", WS_CHILD | WS_VISIBLE,
                                 CRect(0, 0, layout[0], layout[1]), &host, 0) &&
                    view->createSelector(nullptr, nullptr);
  if (made && dump) {
    dumpTree(host.m_hWnd, 0);
    TCaseSelector* bar = view->getSelector();
    const CRect r = rectIn(bar, view);
    std::printf("bar %ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
    for (int i = 0; i < 3; ++i)
      if (TCaseButton* button = bar->getButton(i)) std::printf("button %d %d\n", i, button->getState());
    if (view->getCaseView()) std::printf("case %d\n", view->getCaseView()->getIndex());
  } else if (made) {
    runUntilClosed(host.m_hWnd);
  }
  // The handle is null if the user closed the host. Otherwise its child windows go with it here,
  // before the packs they draw from are freed.
  if (host.GetSafeHwnd()) host.DestroyWindow();
  gallery::freeLibraryPacks();
  return made ? 0 : 1;
}

namespace {

// The showcase's "Atlas" given, once, a shortcut on the user shelf at 0.3.
bool aliasAtlasOnce() {
  tldata::UpdateTransaction level;
  TModelPtr<TMediaLibraryModel> library;
  if (!TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, false) || !library) return false;
  TModelPtr<TMediaShelfModel> user;
  user.Attach(library->getUserShelf());
  if (!user) return false;
  // Any medium on the user shelf counts as the shortcut, whatever it is.
  if (user->getMediumCount() > 0) return true;  // given by an earlier run
  TModelPtr<TGenericContainerModel> firstCase;
  firstCase.Attach(library->getContainerAt(0));
  TModelPtr<TMediaContainerModel> shelf;
  if (firstCase) shelf.Attach(static_cast<TMediaContainerModel*>(firstCase->getContainerAt(0)));
  TModelPtr<TMediumModel> atlas;
  // Stops at the first medium named "Atlas"; with no shelf the loop does not run and "atlas" stays
  // null.
  for (int i = 0; shelf && i < shelf->getMediumCount() && !atlas; ++i) {
    TModelPtr<TMediumModel> medium;
    medium.Attach(shelf->getMediumAt(i));
    if (medium && medium->getName() == "Atlas") atlas = medium;
  }
  // Null both when nothing was found and when the medium of that name is not a real book, so the
  // test below covers the two cases.
  auto* book = dynamic_cast<TBookModel*>(static_cast<TMediumModel*>(atlas));
  TModelPtr<TBookAliasModel> alias;
  if (!book || !TMetaManager::createModelInstance(T_BOOK_ALIAS_MODEL_NAME, &alias, true) || !alias) return false;
  alias->setAliasedBook(book);
  alias->setLocation(0.3f);
  user->addMedium(alias);
  level.commit();
  return true;
}

// A shelf holder of the look's "PANEL_SHELF" record.
CShelfIconView* makeShelfHolder(TWnd* parent, int id, const CRect& button, const WORD shelf[4]) {
  auto* holder = new CShelfIconView(1, id, 0, 0, shelf);
  // Size and position are set before Create, because creating the window already sends it messages
  // that may depend on them.
  holder->setLogicalSpace(button.Width(), button.Height());
  holder->setLogicalSize(button.Size());
  holder->setLogicalPoint(button.TopLeft());
  if (!holder->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, button, parent, UINT(id))) return nullptr;
  return holder;
}

}  // namespace

int panelShelvesPiece(bool dump) {
  GalleryLibrary library;
  // The shortcut comes second because it needs the "Atlas" that openShowcase makes.
  if (!openShowcase(library) || !aliasAtlasOnce()) return 1;
  // Fits two holders of 240 by 56 with margins: 8 + 240 + 8 + 240 + 8 is 504 across, and 4 + 56 +
  // 4 is 64 down.
  const CSize size(504, 64);
  CWnd host;
  host.CreateEx(0, AfxRegisterWndClass(0), "Gallery: panel shelves", WS_POPUP | WS_VISIBLE, 40, 40, size.cx, size.cy,
                nullptr, nullptr);
  auto* panel = new TWnd;
  panel->setLogicalSpace(size.cx, size.cy);
  panel->setLogicalSize(size);
  panel->setLogicalPoint(CPoint(0, 0));
  const bool made = panel->Create(nullptr, "panel", WS_CHILD | WS_VISIBLE, CRect(CPoint(0, 0), size), &host, 1);
  const WORD shelfRect[4] = {4, 4, 236, 52};
  // If the panel was not created, both holders stay null; the piece skips to the cleanup and
  // returns 1.
  CShelfIconView* last = made ? makeShelfHolder(panel, 22009, CRect(8, 4, 248, 60), shelfRect) : nullptr;
  CShelfIconView* system = made ? makeShelfHolder(panel, 22010, CRect(256, 4, 496, 60), shelfRect) : nullptr;
  runPending();
  if (last && system && dump) {
    dumpTree(host.m_hWnd, 0);
    // The holder's shelf is checked for its kind, so a holder without a system shelf prints no
    // lines.
    if (auto* shelf = dynamic_cast<TSystemShelf*>(system->GetShelf()))
      for (TSystemBookIcon* book : shelf->getBookWindows()) {
        const CRect r = rectIn(book, shelf);
        std::printf("system %d %ld %ld %ld %ld %d\n", book->GetDlgCtrlID(), r.left, r.top, r.right, r.bottom,
                    book->getOpened());
      }
    if (auto* shelf = dynamic_cast<TLastBooksShelf*>(last->GetShelf()))
      for (long i = 0; i < shelf->childCount(); ++i)
        if (auto* view = dynamic_cast<TBookAliasView*>(shelf->getChildAt(i))) {
          // Relative to the shelf, not to the host; children that are not alias views have been
          // passed over.
          const CRect r = rectIn(view, shelf);
          std::printf("alias \"%s\" %ld %ld %ld %ld\n", static_cast<LPCSTR>(view->getBook()->getName()), r.left,
                      r.top, r.right, r.bottom);
        }
  } else if (last && system) {
    runUntilClosed(host.m_hWnd);
  }
  if (host.GetSafeHwnd()) host.DestroyWindow();
  gallery::freeLibraryPacks();
  return last && system ? 0 : 1;
}

namespace {

// The showcase's "Atlas" given, once, a summary with "One" ("a", "b") and "Two" ("c"), then made current.
TModelPtr<TBookModel> furnishAtlasOnce() {
  // This function only finds and fills the book; bookPiece is what sets it in the context.
  TModelPtr<TBookModel> atlas;
  TModelPtr<TMediaLibraryModel> library;
  if (!TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, false) || !library) return atlas;
  TModelPtr<TGenericContainerModel> firstCase;
  firstCase.Attach(library->getContainerAt(0));
  TModelPtr<TMediaContainerModel> shelf;
  if (firstCase) shelf.Attach(static_cast<TMediaContainerModel*>(firstCase->getContainerAt(0)));
  for (int i = 0; shelf && i < shelf->getMediumCount(); ++i) {
    TModelPtr<TMediumModel> medium;
    medium.Attach(shelf->getMediumAt(i));
    if (medium && medium->getName() == "Atlas") atlas = dynamic_cast<TBookModel*>(static_cast<TMediumModel*>(medium));
  }
  if (!atlas) return atlas;
  TModelPtr<TSummaryModel> summary;
  summary.Attach(atlas->getSummary());
  // An empty summary is the sign that the book has not been furnished; the transaction is opened
  // only in that case.
  if (summary && summary->getPageCount() == 0) {
    tldata::UpdateTransaction level;
    // Adds the chapter to the summary first and then its pages to the chapter. A chapter that
    // cannot be created is left out with its pages, while a page that cannot be created is skipped
    // alone.
    auto chapter = [&](const char* title, std::initializer_list<const char*> pages) {
      TModelPtr<TChapterModel> made;
      if (!TMetaManager::createModelInstance(T_CHAPTER_MODEL_NAME, &made, true)) return;
      made->setTitle(title);
      summary->addPage(made, true);
      for (const char* name : pages) {
        TModelPtr<TPageModel> page;
        if (!TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &page, true)) continue;
        page->setTitle(name);
        made->addPage(page, true);
      }
    };
    chapter("One", {"a", "b"});
    chapter("Two", {"c"});
    level.commit();
  }
  return atlas;
}

// Prints the parts of the open book in the view's coordinates, the two sides as 0 and 1. Parts
// that do not exist print nothing, and parts that exist but are not shown are marked "hidden".
void dumpBook(TBrowserModeView* view) {
  TBookBrowser* browser = view->getBookBrowser();
  if (!browser) return;
  const CRect b = rectIn(browser, view);
  std::printf("browser %ld %ld %ld %ld\n", b.left, b.top, b.right, b.bottom);
  // Per column its rectangle, then per tab its chapter's title, its style (-1 for the summary and the index) and its
  // top and bottom.
  for (int side = 0; side < 2; ++side) {
    TTabsViewer* column = browser->getTabsViewer(side);
    if (!column) continue;
    const CRect c = rectIn(column, view);
    // No line end yet: the tabs follow on the same line, which is closed after the loop.
    std::printf("tabs %d %ld %ld %ld %ld %s", side, c.left, c.top, c.right, c.bottom,
                column->IsWindowVisible() ? "visible" : "hidden");
    const std::vector<TChapterTab>& tabs = column->getDrawnTabs();
    const std::vector<TModelPtr<TPageModel>>& chapters = column->getChapters();
    // Tabs and chapters are matched by position, so the loop stops at the shorter list.
    for (size_t i = 0; i < tabs.size() && i < chapters.size(); ++i) {
      // Tab rectangles are in the column's logical units. They are turned into pixels and then
      // moved by the column's top: a tab at 30 to 80 in a column starting at 20 prints as 50-100.
      const CRect t = column->LPtoDP(tabs[i].rect);
      std::printf(" \"%s\" %d %ld-%ld", chapters[i] ? static_cast<LPCSTR>(chapters[i]->getTitle()) : "",
                  tabs[i].colour, c.top + t.top, c.top + t.bottom);
    }
    std::printf("\n");
  }
  for (int side = 0; side < 2; ++side) {
    TPageEditor* editor = browser->getPageEditor(side);
    if (!editor) continue;
    const CRect e = rectIn(editor, view);
    std::printf("editor %d %ld %ld %ld %ld %s %d \"%s\"\n", side, e.left, e.top, e.right, e.bottom,
                editor->IsWindowVisible() ? "visible" : "hidden", editor->isSelected() ? 1 : 0,
                editor->getPage() ? static_cast<LPCSTR>(editor->getPage()->getTitle()) : "");
  }
  if (TBinderView* binder = browser->getBinder()) {
    const CRect r = rectIn(binder, view);
    std::printf("binder %ld %ld %ld %ld %s\n", r.left, r.top, r.right, r.bottom,
                binder->IsWindowVisible() ? "visible" : "hidden");
  }
  if (TArrowBand* band = view->getArrowBand()) {
    const CRect r = rectIn(band, view);
    // The last two numbers tell whether arrow 0 and arrow 1 are marked.
    std::printf("arrows %ld %ld %ld %ld %d %d\n", r.left, r.top, r.right, r.bottom, band->isArrowMarked(0) ? 1 : 0,
                band->isArrowMarked(1) ? 1 : 0);
  }
}

}  // namespace

int bookPiece(const std::vector<std::string>& args, bool dump) {
  int mode = TContextModel::kBookMode;
  // The last --mode with a value wins. Text that is not a number becomes 0, which the test below
  // rejects.
  for (size_t i = 1; i + 1 < args.size(); ++i)
    if (args[i] == "--mode") mode = std::atoi(args[i + 1].c_str());
  // Checked before the library is opened, so a wrong mode returns 2 with nothing to clean up.
  if (mode != TContextModel::kBookStandMode && mode != TContextModel::kBookMode && mode != TContextModel::kPageMode) {
    std::fprintf(stderr, "tomelo-gallery: book --mode takes 2, 4 or 8\n");
    return 2;
  }
  GalleryLibrary library;
  if (!openShowcase(library)) return 1;
  TModelPtr<TBookModel> atlas = furnishAtlasOnce();
  if (!atlas) {
    std::fprintf(stderr, "tomelo-gallery: the showcase has no \"Atlas\"\n");
    gallery::freeLibraryPacks();
    return 1;
  }
  // Book and mode must be in the context before the main window opens, since its active view is
  // expected to be the browser view afterwards.
  TContextModel::gContext->setBook(atlas, false);
  TContextModel::gContext->setViewMode(mode, false);
  TTavuFrame* frame = AfxGetApp() ? tomelo::test::openMainWindow(*AfxGetApp()) : nullptr;
  const HWND window = frame ? frame->m_hWnd : nullptr;
  runPending();
  // A second pass for messages that arrived after the first had found the queue empty.
  runPending();
  auto* view = frame ? dynamic_cast<TBrowserModeView*>(frame->GetActiveView()) : nullptr;
  if (view && dump) {
    dumpTree(window, 0);
    dumpBook(view);
  } else if (view) {
    runUntilClosed(window);
  }
  // Closing and the pass after it come before freeLibraryPacks, so the windows are finished with
  // the packs' resources.
  if (::IsWindow(window)) ::SendMessage(window, WM_CLOSE, 0, 0);
  runPending();
  gallery::freeLibraryPacks();
  return view ? 0 : 1;
}

// The gallery's chapter pagelet: the summary of the book "Showcase" of the home's library shown by its pagelet, with
// the tool bar.
#include "tests/Gallery/ChapterPageletPiece.h"

#include <cstdio>
#include <string>

#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Main/TPageletContainerView.h"
#include "Interface/System/Pagelet/CTlTreeCtrl.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Gui/CommCtrl.h"
#include "Platform/Win32/Module.h"
#include "tests/Gallery/ScriptPieces.h"
#include "tests/Gallery/WebPageletPiece.h"

namespace {

// Shows the summary of the sample book in the chapter pagelet and, for a dump, prints the rows of
// its tree. chapterPageletPiece starts the library and the interface, makes this pagelet the
// default, fills the summary if it is empty and hands it to showInContainer. The callback given
// there finds the tree below the frame and reads its rows. The models must be released before the
// interface is stopped.
constexpr const char kChapterPagelet[] = "Tomelo.Pagelet.Chapter.1";

TModelPtr<TPageModel> newPage(const char* kind, const char* title) {
  TModelPtr<TPageModel> page;
  if (TMetaManager::createModelInstance(kind, &page, true)) page->setTitle(title);
  return page;
}

// The two chapters of the summary, made on the first run only.
void fillShowcase(TSummaryModel* summary) {
  // A summary with pages is left as it is, whatever they are, so repeated runs do not add the
  // chapters again.
  if (summary->getPageCount() > 0) return;
  TModelPtr<TPageModel> one = newPage(T_CHAPTER_MODEL_NAME, "One"), two = newPage(T_CHAPTER_MODEL_NAME, "Two");
  summary->addPage(one, true);
  summary->addPage(two, true);
  auto* first = dynamic_cast<TChapterModel*>(static_cast<TPageModel*>(one));
  auto* second = dynamic_cast<TChapterModel*>(static_cast<TPageModel*>(two));
  first->addPage(newPage(T_PAGE_MODEL_NAME, "a"), true);
  first->addPage(newPage(T_PAGE_MODEL_NAME, "b"), true);
  second->addPage(newPage(T_PAGE_MODEL_NAME, "c"), true);
  TModelPtr<TPropertyObjectModel> properties;
  properties.Attach(one->getDefaultProperty(true));
  // Only "One" gets this setting, so its pages count as visible rows while the page under "Two"
  // stays folded away.
  if (properties) properties->putBool("TOC_Expanded", true);
}

// Searches depth first, testing the window itself before its children, and returns the first tree
// view or null.
HWND findTree(HWND window) {
  char name[64] = {};
  GetClassName(window, name, sizeof name);
  if (std::string(name) == WC_TREEVIEW) return window;
  for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    if (HWND found = findTree(child)) return found;
  return nullptr;
}

// The rows as the tree shows them: the records its items carry answer their cells.
void printRows(HWND frame) {
  // Printed before the search, so a dump without a tree still shows the heading.
  std::printf("rows\n");
  HWND tree = findTree(frame);
  if (!tree) return;
  // The walk begins at the first row in view and passes over the children of collapsed items.
  for (auto item = reinterpret_cast<HTREEITEM>(::SendMessage(tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0)); item;
       item = reinterpret_cast<HTREEITEM>(::SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, LPARAM(item)))) {
    int depth = 0;
    // Climbs to the root and counts the parents: a top item has depth 0, and a page directly under
    // it has depth 1 and is indented by two spaces.
    for (auto up = item; (up = reinterpret_cast<HTREEITEM>(::SendMessage(tree, TVM_GETNEXTITEM, TVGN_PARENT, LPARAM(up))));)
      ++depth;
    TVITEM data{};
    data.mask = TVIF_PARAM | TVIF_HANDLE;
    data.hItem = item;
    ::SendMessage(tree, TVM_GETITEM, 0, LPARAM(&data));
    // The cast holds only for trees whose items carry a CTlTreeItem in their parameter; an item
    // without a record is skipped.
    auto* record = reinterpret_cast<CTlTreeItem*>(data.lParam);
    if (!record) continue;
    std::printf("%s%s\t%d\n", std::string(size_t(depth) * 2, ' ').c_str(), static_cast<LPCSTR>(record->GetText(0)),
                record->GetValue(1));
  }
}

}  // namespace

int chapterPageletPiece(bool dump) {
  // Stays 1 unless showInContainer supplies a result, so a missing book or summary counts as
  // failure.
  int status = 1;
  GalleryLibrary library;
  if (!library.ok() || !TLGuiStart()) return 1;
  for (const char* server : {"TLControl.so", "Pagelet.so"})
    tomelo::com::registerServerModule(programFolder() + "/" + server, true);
  {
    TPreferences display("Interface\\Display");
    // Must be stored before the container is shown, as nothing passed to showInContainer names the
    // pagelet.
    display.SetString("default", kChapterPagelet);
    TModelPtr<TBookModel> book = showcaseBook();
    TModelPtr<TSummaryModel> summary;
    if (book) summary.Attach(book->getSummary());
    if (summary) {
      fillShowcase(summary);
      status = showInContainer(
          summary, dump, "Gallery: chapter pagelet", [](TPageletContainerView& container) { container.showToolBar(); },
          [](HWND frame, HRESULT) { printRows(frame); });
    }
    // The summary goes before its book, and the enclosing block ends the preferences object too
    // before TLGuiStop runs.
    summary.Release();
    book.Release();
  }
  TLGuiStop();
  return status;
}

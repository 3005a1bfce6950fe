// Drag data of the program's windows: the formats, the kinds a drop is read as, the flags a page drag carries and a real drag between two windows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Collections/TLockedArray.h"
#include "Data/Models/TTrash.h"
#include "Interface/Main/TBookSelection.h"
#include "Interface/Main/TDragAndDropAnnotationData.h"
#include "Interface/Main/TDragAndDropPageData.h"
#include "Interface/Main/TOleDataObject.h"
#include "Interface/Utils/TInterfaceUtils.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Platform/Gui/Input.h"
#include "Platform/Win32/GlobalMemory.h"
#include "tests/Control/ControlSession.h"
#include "tests/support/MessageLog.h"

namespace {

using tlcontrol::test::ControlSession;

// A window procedure is a plain function and cannot capture, so the test hands it its action
// through this variable. It must be emptied before the locals captured by that action go.
std::function<void()> gOnPress;

// The action runs inside the handling of the press, so a drag started by it runs its whole course
// before this returns.
LRESULT CALLBACK sourceProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN && gOnPress) {
    gOnPress();
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// The block is movable, so its handle is not its address and it must be locked for the copy and
// unlocked again. The bytes are copied, so the source may go at once; the data source that
// receives the block takes it over.
HGLOBAL blockOf(const void* bytes, size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
  memcpy(GlobalLock(block), bytes, size);
  GlobalUnlock(block);
  return block;
}

// The sender's side, as the windows that start a drag build it: the object copied bitwise into its format.
void offerPages(COleDataSource& source, const TDragAndDropPageData& pages) {
  // The block holds the object's pointers, not copies of what they point at, so the page list is
  // shared with the sender and pages must outlive every reader of the block.
  source.CacheGlobalData(TOleDataObject::CF_TOMELO_PAGE, blockOf(&pages, sizeof pages));
}

// Here the block holds only the address: &address is the place of the parameter, so the pointer's
// own bytes are copied. Such a block means something only within this process and while the object
// lives.
void offerAddress(COleDataSource& source, CLIPFORMAT format, const void* address) {
  source.CacheGlobalData(format, blockOf(&address, sizeof address));
}

class DragData : public ControlSession {
 protected:
  DragData() {
    EXPECT_TRUE(TLGuiStart());
    EXPECT_TRUE(TOleDataObject::RegisterClipboardFormatA());
    buildTwoChapterBook();
  }
  // Runs before the base fixture's destructor, so the interface is stopped while the session
  // beneath it still stands.
  ~DragData() override { TLGuiStop(); }
};

}  // namespace

TEST_F(DragData, TheFormatsAreRegisteredInTheirOrderAndTheBlocksHoldWhatTheFormatsSay) {
  const CLIPFORMAT ids[] = {TOleDataObject::CF_TOMELO_BOOK, TOleDataObject::CF_TOMELO_BOOKALIAS,
                            TOleDataObject::CF_TOMELO_PAGE, TOleDataObject::CF_TOMELO_URL,
                            TOleDataObject::CF_TOMELO_NEWCHAPTER, TOleDataObject::CF_SHELL_LINK_NAME};
  const char* names[] = {"Tomelo Book ClipFormat", "Tomelo BookAlias ClipFormat", "Tomelo Page ClipFormat",
                         "Tomelo URL ClipFormat", "Tomelo NewChapter ClipFormat", "FileGroupDescriptor"};
  for (size_t i = 0; i < std::size(ids); ++i) {
    // Registering a name again returns the id it already has, so equal ids prove which name each
    // format was registered under; the name is then read back from the id as well.
    EXPECT_EQ(ids[i], RegisterClipboardFormat(names[i])) << names[i];
    char name[64] = {};
    GetClipboardFormatName(ids[i], name, sizeof name);
    EXPECT_STREQ(name, names[i]);
  }
  struct Loaded {
    CLIPFORMAT id;
    const char* name;
  } loaded[] = {{TBookSelection::gFormat, "TBookSelection"},
                {TDragAndDropAnnotationData::gStickerFormat, "Sticker annotation data"},
                {TDragAndDropAnnotationData::gKeywordFormat, "Keyword annotation data"},
                {TInterfaceUtils::gURLFormat, "UniformResourceLocator"},
                {TInterfaceUtils::gNBookmarkFormat, "Netscape Bookmark"}};
  for (const Loaded& l : loaded) EXPECT_EQ(l.id, RegisterClipboardFormat(l.name)) << l.name;
  // On LP64 the page block is the object's own bytes: the list, the chapter and the flag word.
  EXPECT_EQ(sizeof(TDragAndDropPageData), 24u);
  // The block offered under the sticker format leads back to this very object, and asking for the
  // keyword format, which was not offered, gives null.
  TDragAndDropAnnotationData sticker(200);
  COleDataSource source;
  offerAddress(source, TDragAndDropAnnotationData::gStickerFormat, &sticker);
  COleDataObject data;
  // FALSE keeps the wrapper from releasing the data object, which belongs to the source on the
  // stack.
  data.Attach(source.GetDataObject(), FALSE);
  EXPECT_EQ(TDragAndDropAnnotationData::getSafeDragAndDropAnnotationData(&data, TDragAndDropAnnotationData::gStickerFormat),
            &sticker);
  EXPECT_EQ(TDragAndDropAnnotationData::getSafeDragAndDropAnnotationData(&data, TDragAndDropAnnotationData::gKeywordFormat),
            nullptr);
}

// "First" means first in the order in which GetSubType tests the kinds, not the order of offering:
// files offered before a page still give eOnePage. A page block with no pages is passed over, and
// the files next to it decide.
TEST_F(DragData, ADropIsReadAsTheFirstKindItOffers) {
  TDragAndDropPageData twoChapters, oneChapter, onePage, noPage;
  twoChapters.addPage(c1_), twoChapters.addPage(c2_);
  oneChapter.addPage(c1_);
  onePage.addPage(p1_);
  TBookSelection books;
  const char text[] = "http://example.org/";
  using Offer = std::function<void(COleDataSource&)>;
  // Both makers capture by reference, so the page data and the text must live as long as the
  // cases; they are locals of the test declared before them.
  auto pages = [](const TDragAndDropPageData& p) { return Offer([&p](COleDataSource& s) { offerPages(s, p); }); };
  auto format = [&](CLIPFORMAT f) { return Offer([f, &text](COleDataSource& s) { s.CacheGlobalData(f, blockOf(text, sizeof text)); }); };
  struct Case {
    const char* what;
    std::vector<Offer> offers;
    eDragAndDropDataType kind;
  } cases[] = {
      {"two chapters", {pages(twoChapters)}, eSeveralPages},
      {"one chapter", {pages(oneChapter)}, eOneChapter},
      {"one page", {pages(onePage)}, eOnePage},
      {"a page and files", {format(CF_HDROP), pages(onePage)}, eOnePage},
      {"a page block without pages", {pages(noPage), format(CF_HDROP)}, eFiles},
      {"books", {[&](COleDataSource& s) { offerAddress(s, TBookSelection::gFormat, &books); }, format(CF_HDROP)}, eBookSelection},
      {"files", {format(CF_HDROP), format(TInterfaceUtils::gURLFormat)}, eFiles},
      {"new chapter", {format(TOleDataObject::CF_TOMELO_NEWCHAPTER), format(TInterfaceUtils::gURLFormat)}, eNewChapter},
      {"URL", {format(TInterfaceUtils::gURLFormat), format(CF_TEXT)}, eUrl},
      {"bookmark", {format(TInterfaceUtils::gNBookmarkFormat)}, eUrl},
      {"text alone", {format(CF_TEXT)}, eNone},
  };
  for (const Case& c : cases) {
    COleDataSource source;
    for (const Offer& offer : c.offers) offer(source);
    TOleDataObject data;
    data.Attach(source.GetDataObject(), FALSE);
    EXPECT_EQ(data.GetSubType(), c.kind) << c.what;
    // Asking must not change the answer, whether it is worked out anew or remembered.
    EXPECT_EQ(data.GetSubType(), c.kind) << c.what << ", asked again";
  }
}

TEST_F(DragData, TheGettersFetchOnceAndTheWrapperReleasesWhatItFetched) {
  TDragAndDropPageData pages;
  pages.addPage(p1_);
  pages.setChapter(c1_);
  const char text[] = "http://example.org/";
  COleDataSource source;
  offerPages(source, pages);
  source.CacheGlobalData(CF_TEXT, blockOf(text, sizeof text));
  // Kept outside the inner scope, so the handles can be examined after the wrapper is gone.
  HGLOBAL pageBlock = nullptr, textBlock = nullptr;
  {
    TOleDataObject data;
    data.Attach(source.GetDataObject(), FALSE);
    TDragAndDropPageData* read = data.GetPageData();
    ASSERT_NE(read, nullptr);
    // The same pointer twice shows that the second call fetched no second block.
    EXPECT_EQ(data.GetPageData(), read);
    // The block is a bitwise copy, so it carries the sender's own list pointer and not an equal
    // list.
    EXPECT_EQ(read->getPagesList(), pages.getPagesList());
    EXPECT_EQ(read->getChapter(), static_cast<TChapterModel*>(c1_));
    EXPECT_EQ(read->isCopiable(), 1);
    EXPECT_STREQ(data.GetUrlData(), text);
    EXPECT_EQ(data.GetUrlData(), data.GetUrlData());
    EXPECT_EQ(data.GetFileData(), nullptr) << "not offered";
    // GlobalHandle leads from the locked address back to the block, which the getters do not hand
    // out.
    pageBlock = GlobalHandle(read);
    textBlock = GlobalHandle(data.GetUrlData());
    EXPECT_NE(GlobalSize(pageBlock), 0u);
  }
  // GlobalSize answers 0 for a handle that is no longer valid. The source is still alive here, so
  // it is the wrapper's end that released the blocks.
  EXPECT_EQ(GlobalSize(pageBlock), 0u) << "released with the wrapper";
  EXPECT_EQ(GlobalSize(textBlock), 0u);
}

// Each added page can only take permissions away. Adding p1_, p2_ and the trashed page ends with
// 0, 1, 0: p2_ takes the copying, the trashed page the trashing, and nothing takes the moving.
TEST_F(DragData, APageDragsFlagsAreTheIntersectionOfWhatItsPagesAllow) {
  TModelPtr<TChapterModel> trash = makeTrashChapter();
  TModelPtr<TPageModel> trashed = newPage("trashed");
  trash->addPage(trashed, true);
  TModelPtr<TPageModel> guarded = newPage("guarded");
  trash->addPage(guarded, true);
  ASSERT_TRUE(TTrash::isPageInTrash(trashed));
  addPageBehaviour(p2_, PAGE_NOT_COPYABLE);
  addPageBehaviour(p3_, PAGE_NOT_MOVABLE);
  // Order matters for trashable: once an unmovable page has cleared movable, a page in the trash
  // no longer clears trashable, so {p3_, trashed} gives 1, 0, 1. The protected book's page is in
  // the trash too, but counts as unmovable first and gives the same.
  struct Case {
    const char* what;
    std::vector<TPageModel*> pages;
    bool protectCatalog;
    int copiable, movable, trashable;
  } cases[] = {
      {"a plain page", {p1_}, false, 1, 1, 1},
      {"a page that may not be copied", {p2_}, false, 0, 1, 1},
      {"a page that may not be moved", {p3_}, false, 1, 0, 1},
      {"a page in the trash", {trashed}, false, 1, 1, 0},
      {"plain, uncopiable, trashed", {p1_, p2_, trashed}, false, 0, 1, 0},
      {"unmovable before trashed: the trash test no longer runs", {p3_, trashed}, false, 1, 0, 1},
      {"a protected book's page in the trash", {guarded}, true, 1, 0, 1},
  };
  for (const Case& c : cases) {
    // The protection stays on for the rest of the test, so the case that needs it stands last.
    if (c.protectCatalog) protect(catalog_);
    TDragAndDropPageData data;
    for (TPageModel* page : c.pages) data.addPage(page);
    EXPECT_EQ(data.getPageCount(), long(c.pages.size())) << c.what;
    EXPECT_EQ(data.isCopiable(), c.copiable) << c.what;
    EXPECT_EQ(data.isMovable(), c.movable) << c.what;
    EXPECT_EQ(data.isTrashable(), c.trashable) << c.what;
  }
  TDragAndDropPageData data;
  data.addPage(p1_);
  // Counted after the page was added, so the list's own hold is already included.
  const int before = countOf(p1_);
  TPageModel* got = nullptr;
  data.getPageAt(0, &got);
  EXPECT_EQ(got, static_cast<TPageModel*>(p1_));
  // getPageAt hands out a reference that the caller must release.
  EXPECT_EQ(countOf(p1_), before + 1);
  got->release();
  // A null place for the result is accepted and leaves the count alone.
  data.getPageAt(0, nullptr);
  // The index is past the end. got still holds the old pointer, so finding null shows that the
  // call wrote to it.
  data.getPageAt(5, &got);
  EXPECT_EQ(got, nullptr);
  EXPECT_TRUE(data.contains(p1_));
  EXPECT_FALSE(data.contains(p2_));
  {
    // The copy points at the same list, so its end must not free that list; the count of 1 and the
    // unchanged references below check this.
    TDragAndDropPageData copy(data);
    EXPECT_EQ(copy.getPagesList(), data.getPagesList());
  }
  EXPECT_EQ(data.getPageCount(), 1) << "a copy leaves the shared list to its maker";
  EXPECT_EQ(countOf(p1_), before);
}

TEST_F(DragData, BookSelectionsOwnTheirIconsAndACopySharesThem) {
  TModelPtr<TBookModel> book = newBook("dragged");
  const int before = countOf(book);
  {
    TBookSelection selection;
    // The list takes over the icon, and the icon holds one reference to its book: that is the
    // extra one counted below.
    selection.getDDIconList()->add(new TDDIcon(book));
    selection.setOffset(3, 4);
    selection.setSelectionSize(120);
    EXPECT_EQ(countOf(book), before + 1);
    // The assignment copies the list pointer and adds no reference. The copy is destroyed before
    // selection, and only selection, which made the list, may free the icons.
    TBookSelection copy;
    copy = selection;
    EXPECT_EQ(copy.getDDIconList(), selection.getDDIconList());
    EXPECT_EQ(copy.getXOffset(), 3);
    EXPECT_EQ(copy.getYOffset(), 4);
    EXPECT_EQ(copy.getSelectionSize(), 120);
  }
  EXPECT_EQ(countOf(book), before) << "the icons went once, with their maker";
}

// A drag from a source window to a target window: the target reads the sender's pages while the drop lasts.
TEST_F(DragData, PagesDraggedFromAWindowAreReadInTheTarget) {
  struct Target : COleDropTarget {
    // The effect returned here is what allows the drop and what DoDragDrop gives back to the
    // sender.
    DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) override { return DROPEFFECT_COPY; }
    BOOL OnDrop(CWnd*, COleDataObject* dropped, DROPEFFECT, CPoint) override {
      TOleDataObject data;
      // GetIDataObject(FALSE) adds no reference and Attach with FALSE releases none, so the counts
      // balance.
      data.Attach(dropped->GetIDataObject(FALSE), FALSE);
      kind = data.GetSubType();
      if (TDragAndDropPageData* pages = data.GetPageData()) {
        TModelPtr<TPageModel> second;
        pages->getPageAt(1, &second);
        // Copied into a string, because what the wrapper fetched is released when this handler
        // returns.
        secondTitle = second ? std::string(second->getTitle()) : "";
        movable = pages->isMovable();
      }
      return TRUE;
    }
    // The starting values of kind and movable differ from the expected ones, so they also show
    // whether the drop arrived at all.
    eDragAndDropDataType kind = eNone;
    std::string secondTitle;
    int movable = -1;
  } target;
  WNDCLASSA wc{};
  wc.lpfnWndProc = sourceProc;
  wc.lpszClassName = "PageDragSource";
  RegisterClass(&wc);
  HWND source = CreateWindowEx(0, "PageDragSource", "source", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
  CWnd targetWnd;
  ASSERT_TRUE(targetWnd.CreateEx(0, AfxRegisterWndClass(0), "target", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100, nullptr, nullptr));
  ASSERT_TRUE(target.Register(&targetWnd));
  tomelo::test::pumpMessages();
  DROPEFFECT effect = DROPEFFECT_NONE;
  // The sender's object lives until its drag returns.
  gOnPress = [&] {
    // The object may be a local because DoDragDrop returns only when the drag has ended, and the
    // target reads the shared list before that.
    TDragAndDropPageData pages;
    pages.addPage(p1_), pages.addPage(p3_);
    pages.setChapter(c1_);
    COleDataSource data;
    offerPages(data, pages);
    effect = data.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE);
  };
  using namespace tomelo::gui;
  // The whole gesture is injected before the pump: the drag runs inside the press, and its own
  // loop has to find the moves and the release waiting.
  injectMouseMove({50, 50});
  injectMouseButton(MouseButton::Left, true, {50, 50});
  // The source covers x from 0 to 100 and the target from 200 to 300, so 120 is outside both and
  // 250 lies over the target.
  injectMouseMove({120, 50});
  injectMouseMove({250, 50});
  injectMouseButton(MouseButton::Left, false, {250, 50});
  tomelo::test::pumpMessages();
  // The action refers to effect, a local of this test, and must not outlive it.
  gOnPress = nullptr;
  EXPECT_EQ(effect, DROPEFFECT_COPY);
  EXPECT_EQ(target.kind, eSeveralPages);
  EXPECT_EQ(target.secondTitle, "p3");
  EXPECT_EQ(target.movable, 1);
  // The drop target is withdrawn while its window still exists.
  target.Revoke();
  targetWnd.DestroyWindow();
  DestroyWindow(source);
}

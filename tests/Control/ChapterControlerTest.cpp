// The chapter controller: adds, copies, moves and removes with their refusals, on a book of two chapters.
#include <functional>

#include "Data/Models/TContentModel.h"
#include "Data/Models/TTrash.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Platform/Com/Bstr.h"
#include "tests/Control/ControlSession.h"
#include "tests/Control/ScriptObjects.h"

namespace tlcontrol::test {
namespace {

using Strings = std::vector<std::string>;

// The returned VARIANT owns a newly allocated string, so the caller has to pass it to VariantClear
// exactly once, after the last call that uses it. Copying the struct copies the pointer and not
// the string.
VARIANT urlItem(const char16_t* url) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(url);
  return v;
}

// Packs a pointer into a 32-bit VT_I4. On a 64-bit build the upper half is cut off: 0x7ffd12345678
// arrives as 0x12345678. The cast goes through intptr_t first because a pointer can't be
// reinterpreted directly as a narrower integer.
VARIANT shortItem(const void* model) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = static_cast<LONG>(reinterpret_cast<intptr_t>(model));
  return v;
}

// Takes the id from the url of the page's content, not from the page. A page without content gives
// 0, so a test that expects a nonzero id also proves that the add made content. Attach takes over
// the reference from getContent, which is then dropped on return.
LONG pelinorId(TPageModel* page) {
  TModelPtr<TContentModel> content;
  content.Attach(page->getContent());
  if (!content) return 0;
  TPelinorUrlInfo info;
  info.parse(content->getUrl());
  return info.getId();
}

class ChapterControlerTest : public ControlSession {
 protected:
  // Runs after the ControlSession constructor, so the models are made once the global context is
  // up. The framework constructs the fixture anew for each test, so edits to the book don't carry
  // over to the next one.
  ChapterControlerTest() { buildTwoChapterBook(); }
};

// APPEND puts the first page behind p4 and index 0 puts the second before p3, so c2 ends as b, p3,
// p4, a: four pages, with b in front.
TEST_F(ChapterControlerTest, TheSameUrlAddedTwiceGivesTwoPagesWithTwoVersions) {
  CComPtr<IChapterControler> c = chapterControler(c2_);
  VARIANT url = urlItem(u"http://example.com/a");
  LONG_PTR first = 0, second = 0;
  ASSERT_EQ(c->Add(url, IChapterControler::APPEND, &first), S_OK);
  ASSERT_EQ(c->Add(url, 0, &second), S_OK);
  // The same VARIANT serves both adds, so it is cleared only after the second.
  VariantClear(&url);
  TModelPtr<TPageModel> a, b;
  // A handle written to the out parameter carries a reference for the caller. Attach takes it over
  // without adding another.
  a.Attach(reinterpret_cast<TPageModel*>(first));
  b.Attach(reinterpret_cast<TPageModel*>(second));
  EXPECT_NE(static_cast<TPageModel*>(a), static_cast<TPageModel*>(b));
  EXPECT_EQ(c2_->getPageCount(), 4);
  EXPECT_NE(pelinorId(a), 0);
  EXPECT_NE(pelinorId(b), 0);
  EXPECT_NE(pelinorId(a), pelinorId(b));
  TModelPtr<TPageModel> at1;
  // Positions here count from 1, while the index given to Add counts from 0, so position 1 is the
  // page added at index 0.
  c2_->getPageAtPtr(1, &at1);
  EXPECT_EQ(static_cast<TPageModel*>(at1), static_cast<TPageModel*>(b));
}

// The listener sits on the summary, yet the sources are the page and the chapter below it, so this
// also checks that changes travel up the tree. The order matters: the page gets its book before
// the chapter announces the insertion.
TEST_F(ChapterControlerTest, AnAddIsAnnouncedOnTheSummary) {
  TModelPtr<TPageModel> loose = newPage("loose");
  RecorderHandle heard;
  summary_->addPropertyChangeListener(heard.get());
  LONG_PTR out = 0;
  ASSERT_EQ(chapterControler(c2_)->Add(modelVariant(loose), 1, &out), S_OK);
  summary_->removePropertyChangeListener(heard.get());
  // Drops the reference that Add handed out. The comparisons below can still use the page, since
  // loose holds one of its own.
  reinterpret_cast<TPageModel*>(out)->release();
  EXPECT_EQ(heard->names(), (Strings{"Page: Set Book", "Chapter: Insert Page"}));
  // Stops the test here if the count is wrong, because the checks below index into the list.
  ASSERT_EQ(heard->events.size(), 2u);
  EXPECT_EQ(heard->events[0].source, static_cast<TPageModel*>(loose));
  EXPECT_EQ(heard->events[0].newValue, static_cast<TBookModel*>(book_));
  EXPECT_EQ(heard->events[1].source, static_cast<TChapterModel*>(c2_));
  EXPECT_EQ(heard->events[1].newValue, static_cast<TPageModel*>(loose));
  EXPECT_EQ(titles(c2_), (Strings{"p3", "loose", "p4"}));
}

// Unlike an add from outside, a move within one book announces no "Set Book", just the removal
// from c1 followed by the insertion into c2.
TEST_F(ChapterControlerTest, AMoveBetweenChaptersIsAnnouncedAndPlacesThePage) {
  RecorderHandle heard;
  summary_->addPropertyChangeListener(heard.get());
  ASSERT_EQ(chapterControler(c2_)->Move(modelVariant(p1_), 0), S_OK);
  summary_->removePropertyChangeListener(heard.get());
  EXPECT_EQ(heard->names(), (Strings{"Chapter: Remove Page", "Chapter: Insert Page"}));
  ASSERT_EQ(heard->events.size(), 2u);
  EXPECT_EQ(heard->events[0].source, static_cast<TChapterModel*>(c1_));
  EXPECT_EQ(heard->events[0].oldValue, static_cast<TPageModel*>(p1_));
  EXPECT_EQ(heard->events[1].source, static_cast<TChapterModel*>(c2_));
  EXPECT_EQ(titles(c1_), (Strings{"p2"}));
  EXPECT_EQ(titles(c2_), (Strings{"p1", "p3", "p4"}));
}

// Drops the fixture's book model, edits the chapters, then asks for a model of the same stored
// object. The page list must show both edits, although they were made without the fixture's handle
// on the book.
TEST_F(ChapterControlerTest, TheBooksPageListFollowsEditsWhileNoOneHoldsTheBook) {
  // Has to be read before the release, as book_ is empty afterwards and the stored object is the
  // way back to the book.
  TDBObject* stored = book_->getDBObject();
  book_.Release();
  TModelPtr<TPageModel> loose = newPage("loose");
  ASSERT_EQ(chapterControler(c2_)->Add(modelVariant(loose), IChapterControler::APPEND, nullptr), S_OK);
  ASSERT_EQ(chapterControler(c2_)->Move(modelVariant(p1_), 0), S_OK);
  TObjectModel* again = TObjectModel::modelOf(stored);
  // The kind is checked before the static_cast below, which checks nothing itself.
  ASSERT_TRUE(again && again->isKindOf(T_BOOK_MODEL_NAME));
  book_.Attach(static_cast<TBookModel*>(again));
  EXPECT_EQ(book_->getPageCount(), 8);
  // Positions in the book's page list start at 1, and the summary takes the first.
  EXPECT_EQ(book_->getPagePosition(p1_), 5);  // summary, c1, p2, c2, p1, p3, p4, loose
  EXPECT_EQ(book_->getPagePosition(loose), 8);
}

// The target index names a gap in the list as it stands with the moved page still in it. A forward
// move therefore lands one lower than asked: with p1, p2, p5, p6, index 3 is the gap before p6,
// and once p1 is taken out it becomes index 2.
TEST_F(ChapterControlerTest, MovesInsideOneChapterCountTheIndexBeforeTheRemoval) {
  TModelPtr<TPageModel> p5 = newPage("p5"), p6 = newPage("p6");
  c1_->addPage(p5, true), c1_->addPage(p6, true);
  CComPtr<IChapterControler> c = chapterControler(c1_);
  ASSERT_EQ(c->Move(modelVariant(p1_), 3), S_OK);
  EXPECT_EQ(titles(c1_), (Strings{"p2", "p5", "p1", "p6"}));

  RecorderHandle heard;
  c1_->addPropertyChangeListener(heard.get());
  // p5 stands at index 1, and index 2 is the gap right behind it. Less one for the removal, that
  // is its own place, so the move succeeds and must announce nothing.
  EXPECT_EQ(c->Move(modelVariant(p5), 2), S_OK);  // already after the second page
  c1_->removePropertyChangeListener(heard.get());
  EXPECT_TRUE(heard->events.empty());
  EXPECT_EQ(titles(c1_), (Strings{"p2", "p5", "p1", "p6"}));

  // A backward move needs no such correction, because the removal happens behind the target.
  ASSERT_EQ(c->Move(modelVariant(p6), 0), S_OK);
  EXPECT_EQ(titles(c1_), (Strings{"p6", "p2", "p5", "p1"}));
}

// Were the move allowed, c1 and inner would hold each other and drop out of the summary. The check
// on the summary wants c1 in its old place before c2, not merely present. Moving a chapter into
// itself gets a different code, E_INVALIDARG.
TEST_F(ChapterControlerTest, AChapterMovedIntoItsOwnChildComesBack) {
  TModelPtr<TChapterModel> inner = newChapter("inner");
  c1_->addPage(inner, true);
  EXPECT_EQ(chapterControler(inner)->Move(modelVariant(c1_), 0), E_FAIL);
  EXPECT_EQ(titles(summary_), (Strings{"c1", "c2"}));
  EXPECT_EQ(chapterControler(c1_)->Move(modelVariant(c1_), 0), E_INVALIDARG);
  EXPECT_EQ(titles(summary_), (Strings{"c1", "c2"}));
}

// The copy is a separate model with the same title. The source stays in c1, which tells a copy
// from a move.
TEST_F(ChapterControlerTest, CopyInsertsAClone) {
  LONG_PTR out = 0;
  ASSERT_EQ(chapterControler(c2_)->Copy(modelVariant(p1_), 1, &out), S_OK);
  TModelPtr<TPageModel> copy;
  copy.Attach(reinterpret_cast<TPageModel*>(out));
  EXPECT_NE(static_cast<TPageModel*>(copy), static_cast<TPageModel*>(p1_));
  EXPECT_EQ(titles(c1_), (Strings{"p1", "p2"}));
  EXPECT_EQ(titles(c2_), (Strings{"p3", "p1", "p4"}));
}

TEST_F(ChapterControlerTest, RemovePutsThePageIntoTheTrash) {
  TModelPtr<TChapterModel> trash = makeTrashChapter();
  // Called for its side effect: it empties the sound record, so the check at the end sees only
  // what Remove started.
  soundsAsked();
  ASSERT_EQ(chapterControler(c1_)->Remove(modelVariant(p1_)), S_OK);
  EXPECT_EQ(titles(c1_), (Strings{"p2"}));
  EXPECT_EQ(titles(trash), (Strings{"p1"}));
  // p1_ can still be asked after the removal, as the fixture holds its own reference to the page.
  EXPECT_TRUE(TTrash::isPageInTrash(p1_));
  EXPECT_EQ(soundsAsked(), (std::vector<int>{TTrash::kPageSound}));
}

// One script item is used for both calls. Add resolves it to the page behind it, and Move must
// then find that same page in c1 and carry it over to c2.
TEST_F(ChapterControlerTest, ScriptPagesAreItems) {
  TModelPtr<TPageModel> loose = newPage("scripted");
  ScriptObject page(loose, true);
  LONG_PTR out = 0;
  ASSERT_EQ(chapterControler(c1_)->Add(page.item(), IChapterControler::APPEND, &out), S_OK);
  reinterpret_cast<TPageModel*>(out)->release();
  EXPECT_EQ(titles(c1_), (Strings{"p1", "p2", "scripted"}));
  ASSERT_EQ(chapterControler(c2_)->Move(page.item(), 0), S_OK);
  EXPECT_EQ(titles(c2_), (Strings{"scripted", "p3", "p4"}));
}

// Each refusal on the book of two chapters; nothing may change.
TEST_F(ChapterControlerTest, Refusals) {
  TModelPtr<TPageModel> loose = newPage("loose");
  TModelPtr<TPageModel> noCopy = newPage("no copy");
  addPageBehaviour(noCopy, PAGE_NOT_COPYABLE);
  // The same loose page with the flag set to false must be refused, while ScriptPagesAreItems
  // passes true and is accepted. The next object has the flag but no model behind it.
  ScriptObject plain(loose, false);
  ScriptObject emptyScript(nullptr, true);
  VARIANT url = urlItem(u"http://example.com/");
  VARIANT empty;
  VariantInit(&empty);
  // Its address is a non-null, readable number at which no model lies, so the controller can't
  // accept a handle just for not being null.
  int stackValue = 0;
  LONG_PTR out = 0;
  // Each row holds its call as a function, so nothing runs until the loop below. The lambdas
  // capture by reference, so url, empty, out and the script objects must outlive that loop.
  struct Case {
    const char* what;
    std::function<HRESULT()> call;
    HRESULT expected;
  };
  // E_INVALIDARG stands for a url where a page is needed and for a missing out pointer. The
  // remaining rows, where the item, the handle or the state of the book doesn't fit, expect
  // E_FAIL.
  const Case cases[] = {
      {"copy of a url", [&] { return chapterControler(c1_)->Copy(url, 0, &out); }, E_INVALIDARG},
      {"move of a url", [&] { return chapterControler(c1_)->Move(url, 0); }, E_INVALIDARG},
      {"remove of a url", [&] { return chapterControler(c1_)->Remove(url); }, E_INVALIDARG},
      {"copy without out", [&] { return chapterControler(c1_)->Copy(modelVariant(p1_), 0, nullptr); }, E_INVALIDARG},
      {"get chapter without out", [&] { return chapterControler(c1_)->GetChapter(nullptr); }, E_INVALIDARG},
      {"unbound add", [&] { return chapterControler(nullptr)->Add(modelVariant(loose), 0, nullptr); }, E_FAIL},
      {"add of a page in a chapter", [&] { return chapterControler(c2_)->Add(modelVariant(p1_), 0, nullptr); }, E_FAIL},
      {"add of an empty item", [&] { return chapterControler(c1_)->Add(empty, 0, nullptr); }, E_FAIL},
      {"add of a plain dispatch", [&] { return chapterControler(c1_)->Add(plain.item(), 0, nullptr); }, E_FAIL},
      {"add of a script page without model", [&] { return chapterControler(c1_)->Add(emptyScript.item(), 0, nullptr); },
       E_FAIL},
      {"add of a number that is no model", [&] { return chapterControler(c1_)->Add(modelVariant(&stackValue), 0, nullptr); },
       E_FAIL},
      {"add of a short number that is no model", [&] { return chapterControler(c1_)->Add(shortItem(&stackValue), 0, nullptr); },
       E_FAIL},
      {"add of a book as a page", [&] { return chapterControler(c1_)->Add(modelVariant(book_), 0, nullptr); }, E_FAIL},
      {"bind a number that is no model", [&] { return chapterControler(nullptr)->SetChapter(modelHandle(&stackValue)); },
       E_FAIL},
      {"bind a plain page", [&] { return chapterControler(nullptr)->SetChapter(modelHandle(loose)); }, E_FAIL},
      {"copy of a page that may not be copied", [&] {
         // noCopy is in c1 just for this one call. Without the removal afterwards, the final check
         // on c1 would find a third page.
         c1_->addPage(noCopy, true);
         HRESULT hr = chapterControler(c2_)->Copy(modelVariant(noCopy), 0, &out);
         c1_->removePage(noCopy);
         return hr;
       }, E_FAIL},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
  VariantClear(&url);
  // One check after the loop covers all the rows, as no call that was refused may leave a trace in
  // either chapter.
  EXPECT_EQ(titles(c1_), (Strings{"p1", "p2"}));
  EXPECT_EQ(titles(c2_), (Strings{"p3", "p4"}));
}

// p3 is the first page of c2, so an insertion at index 0 would push it back and is refused for
// Add, Copy and Move alike. From index 1 on p3 keeps its place: loose goes between p3 and p4, and
// p2 goes to the end.
TEST_F(ChapterControlerTest, APageThatKeepsItsPlaceTakesNothingInFrontOfIt) {
  addPageBehaviour(p3_, PAGE_NOT_MOVABLE);
  CComPtr<IChapterControler> c = chapterControler(c2_);
  TModelPtr<TPageModel> loose = newPage("loose");
  LONG_PTR out = 0;
  EXPECT_EQ(c->Add(modelVariant(loose), 0, nullptr), E_FAIL);
  EXPECT_EQ(c->Copy(modelVariant(p1_), 0, &out), E_FAIL);
  EXPECT_EQ(c->Move(modelVariant(p2_), 0), E_FAIL);
  EXPECT_EQ(chapterControler(c1_)->Move(modelVariant(p3_), 0), E_FAIL);  // nor does it move itself
  EXPECT_EQ(titles(c2_), (Strings{"p3", "p4"}));
  EXPECT_EQ(c->Add(modelVariant(loose), 1, nullptr), S_OK);  // behind it is fine
  EXPECT_EQ(c->Move(modelVariant(p2_), IChapterControler::APPEND), S_OK);
  EXPECT_EQ(titles(c2_), (Strings{"p3", "loose", "p4", "p2"}));
}

// The trash chapter, the loose page and the second book are all made before protect, so that the
// protection can't get in the way of the setup. With the trash in place, Remove has somewhere to
// put the page and its refusal comes from the protection.
TEST_F(ChapterControlerTest, AProtectedBookRefusesEveryEdit) {
  TModelPtr<TChapterModel> trash = makeTrashChapter();
  TModelPtr<TPageModel> loose = newPage("loose");
  TModelPtr<TBookModel> other = newBook("other");
  TModelPtr<TSummaryModel> otherSummary;
  otherSummary.Attach(other->getSummary());
  protect(book_);
  LONG_PTR out = 0;
  CComPtr<IChapterControler> c = chapterControler(c1_);
  EXPECT_EQ(c->Add(modelVariant(loose), 0, nullptr), E_FAIL);
  EXPECT_EQ(c->Copy(modelVariant(p3_), 0, &out), E_FAIL);
  EXPECT_EQ(c->Move(modelVariant(p3_), 0), E_FAIL);
  EXPECT_EQ(c->Remove(modelVariant(p1_)), E_FAIL);
  // A move into an open book checks the book the page comes from as well.
  EXPECT_EQ(chapterControler(otherSummary)->Move(modelVariant(p1_), 0), E_FAIL);
  EXPECT_EQ(titles(c1_), (Strings{"p1", "p2"}));
  EXPECT_EQ(titles(trash), Strings{});
}

TEST_F(ChapterControlerTest, APageThatMayNotBeRemovedStays) {
  // The returned handle is dropped at once, but the chapter stays in the catalog's summary. What
  // differs from the Remove that succeeds is then the behaviour set on p2.
  makeTrashChapter();
  addPageBehaviour(p2_, PAGE_NOT_REMOVABLE);
  EXPECT_EQ(chapterControler(c1_)->Remove(modelVariant(p2_)), E_FAIL);
  EXPECT_EQ(titles(c1_), (Strings{"p1", "p2"}));
}

}  // namespace
}  // namespace tlcontrol::test

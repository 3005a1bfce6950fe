// The trash: pages, chapters, books and annotations put in, the trash chapter found, and the trash emptied.
#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TTrash.h"
#include "tests/Control/ControlSession.h"
#include "tests/Os/UserInterface/FakeProgressControl.h"

namespace tlcontrol::test {
namespace {

using Strings = std::vector<std::string>;

// Each test starts with a two-chapter book and an empty trash chapter.
class TrashTest : public ControlSession {
 protected:
  TrashTest() {
    buildTwoChapterBook();
    trash_ = makeTrashChapter();
    // Reading the sounds also clears them, so this call drops those of the setup and a test sees
    // only its own.
    soundsAsked();
  }
  ~TrashTest() override { trash_.Release(); }

  // Each call uses a fresh TTrash, so nothing is carried from one put to the next except what the
  // models hold.
  HRESULT putInTrash(TObjectModel* model) {
    TTrash trash;
    return trash.putInTrash(model);
  }

  TModelPtr<TChapterModel> trash_;
};

TEST_F(TrashTest, APageGoesToTheEndOfTheTrashChapterOnce) {
  RecorderHandle heard;
  p1_->addPropertyChangeListener(heard.get(), TPageModel::T_PUT_IN_TRASH_PROPERTY);
  ASSERT_EQ(putInTrash(p1_), S_OK);
  ASSERT_EQ(putInTrash(p3_), S_OK);
  EXPECT_EQ(titles(trash_), (Strings{"p1", "p3"}));
  EXPECT_EQ(titles(c1_), (Strings{"p2"}));
  // Two pages moved but one event arrived, because the listener sits on p1_ alone.
  EXPECT_EQ(heard->names(), Strings{TPageModel::T_PUT_IN_TRASH_PROPERTY});
  EXPECT_EQ(soundsAsked(), (std::vector<int>{TTrash::kPageSound, TTrash::kPageSound}));

  // A page already in the trash is refused: no event, no sound, and its place in the order stays.
  EXPECT_EQ(putInTrash(p1_), E_FAIL);
  EXPECT_EQ(heard->names().size(), 1u);
  EXPECT_EQ(soundsAsked(), std::vector<int>{});
  EXPECT_EQ(titles(trash_), (Strings{"p1", "p3"}));
  p1_->removePropertyChangeListener(heard.get(), TPageModel::T_PUT_IN_TRASH_PROPERTY);
}

TEST_F(TrashTest, AChapterGoesWithEverythingBelowIt) {
  ASSERT_EQ(putInTrash(c1_), S_OK);
  // Being in the trash is inherited from the parents: only c1_ was moved, yet its pages count as
  // in it. The trash chapter does not count as being in itself.
  EXPECT_TRUE(TTrash::isPageInTrash(c1_));
  EXPECT_TRUE(TTrash::isPageInTrash(p1_));
  EXPECT_TRUE(TTrash::isPageInTrash(p2_));
  EXPECT_FALSE(TTrash::isPageInTrash(p3_));
  EXPECT_FALSE(TTrash::isPageInTrash(trash_));
  EXPECT_TRUE(TTrash::isChapterTrash(trash_));
  EXPECT_FALSE(TTrash::isChapterTrash(c1_));
  EXPECT_EQ(titles(summary_), (Strings{"c2"}));
}

TEST_F(TrashTest, RefusalsMoveNothing) {
  // Null has its own error code; a model of an unsuitable kind and a book on no shelf both give
  // E_FAIL.
  EXPECT_EQ(putInTrash(nullptr), E_INVALIDARG);
  TModelPtr<TPropertyObjectModel> property;
  property.Attach(newPropertyModel());
  EXPECT_EQ(putInTrash(property), E_FAIL);
  EXPECT_EQ(putInTrash(book_), E_FAIL);  // a book on no shelf
  EXPECT_EQ(soundsAsked(), std::vector<int>{});
}

TEST_F(TrashTest, ABookBecomesAChapterNamedAfterIt) {
  // A book on no shelf is refused, so it needs a shelf before it can be put in the trash.
  putOnShelf(book_);
  // The style is set to 3 so that the mark left on the chapter has a recognizable value to give
  // back.
  book_->setBookStyle(3, false);
  // The book is made the current one to show that putting it in the trash also clears the context.
  TContextModel::gContext->setBook(book_, false);
  RecorderHandle heard;
  book_->addPropertyChangeListener(heard.get(), TMediumModel::T_PUT_IN_TRASH_PROPERTY);
  ASSERT_EQ(putInTrash(book_), S_OK);
  book_->removePropertyChangeListener(heard.get(), TMediumModel::T_PUT_IN_TRASH_PROPERTY);

  EXPECT_EQ(heard->events.size(), 1u);
  EXPECT_EQ(soundsAsked(), std::vector<int>{TTrash::kBookSound});
  TModelPtr<TBookModel> current;
  TContextModel::gContext->getBook(&current);
  EXPECT_FALSE(current);
  TModelPtr<TMediaContainerModel> shelf;
  shelf.Attach(book_->getParent());
  EXPECT_FALSE(shelf);

  EXPECT_EQ(titles(trash_), Strings{"Two chapters"});
  TModelPtr<TPageModel> former;
  // Positions count from 1: the trash holds a single entry, and 1 finds it.
  trash_->getPageAtPtr(1, &former);
  ASSERT_TRUE(former);
  EXPECT_EQ(titles(former), (Strings{"c1", "c2"}));
  TModelPtr<TPropertyObjectModel> mark;
  // The chapter that replaces the book carries a property under kBookMarkProperty, and the former
  // book style is a field of it.
  mark.Attach(former->getProperty(TTrash::kBookMarkProperty));
  ASSERT_TRUE(mark);
  int style = 0;
  EXPECT_TRUE(mark->getInt(TTrash::kBookStyleField, style));
  EXPECT_EQ(style, 3);
  // p4_ lies three levels down, under the trash, the new chapter and c2, and is still found to be
  // in the trash.
  EXPECT_TRUE(TTrash::isPageInTrash(p4_));
  // The book lets go of what moved, so that emptying leaves it nothing that points away.
  EXPECT_EQ(summary_->getPageCount(), 0);
  TModelPtr<TPropertyObjectModel> kept;
  kept.Attach(book_->getProperty("DEFAULT_PROPERTY"));
  EXPECT_FALSE(kept);

  TTrash trash;
  // The result is 0 when there was something to empty; a trash with nothing in it gives 1.
  EXPECT_EQ(trash.empty(), 0);
  EXPECT_EQ(trash_->getPageCount(), 0);
  EXPECT_EQ(summary_->getPageCount(), 0);
  EXPECT_EQ(book_->getPageCount(), 1);  // the summary alone
}

TEST_F(TrashTest, EmptyingDestroysEverythingBelowTheTrashChapter) {
  TTrash first;
  EXPECT_EQ(first.empty(), 1);
  ASSERT_EQ(putInTrash(c1_), S_OK);
  ASSERT_EQ(putInTrash(p3_), S_OK);
  TModelPtr<TChapterModel> empty = newChapter("empty");
  c2_->addPage(empty, true);
  ASSERT_EQ(putInTrash(empty), S_OK);
  // The database objects are noted before the model pointers are released, because live() needs
  // their addresses after the emptying.
  TDBObject* pages[] = {c1_->getDBObject(), p1_->getDBObject(), p2_->getDBObject(), p3_->getDBObject(),
                        empty->getDBObject()};
  // The test lets go of its own models first, so that it holds no reference to anything about to
  // be destroyed.
  p1_.Release(), p2_.Release(), p3_.Release(), c1_.Release(), empty.Release();

  tomelo::test::FakeProgressControl pane;
  // The factory has to exist before empty() runs, as the trash is never handed the pane itself.
  // Declared after the pane, it is also destroyed before it.
  tomelo::test::FakeProgressFactory factory(&pane);
  TTrash trash;
  EXPECT_EQ(trash.empty(), 0);
  EXPECT_EQ(trash_->getPageCount(), 0);
  for (TDBObject* page : pages) EXPECT_FALSE(live(page));
  // One step for each page and chapter, each chapter after its pages.
  Strings steps;
  // Keeps the calls that put a text into field 4 and cuts the six characters of the prefix: "put 4
  // p1" becomes "p1".
  for (const std::string& call : pane.calls)
    if (call.rfind("put 4 ", 0) == 0) steps.push_back(call.substr(6));
  // c1 holds p1 and p2, so they come before it; p3 and the empty chapter follow in the order they
  // were put in the trash.
  EXPECT_EQ(steps, (Strings{"p1", "p2", "c1", "p3", "empty"}));
  EXPECT_EQ(pane.values[3], "4");
  EXPECT_EQ(titles(summary_), (Strings{"c2"}));
  EXPECT_EQ(titles(c2_), (Strings{"p4"}));
  // What remains is the summary, c2 and p4.
  EXPECT_EQ(book_->getPageCount(), 3);
}

TEST_F(TrashTest, CancellingStopsAfterTheCurrentEntryAndKeepsWhatWasRemoved) {
  ASSERT_EQ(putInTrash(c1_), S_OK);
  ASSERT_EQ(putInTrash(p3_), S_OK);
  tomelo::test::FakeProgressControl pane;
  tomelo::test::FakeProgressFactory factory(&pane);
  pane.cancelAfter = 2;  // before c1, before p1: then the user cancels
  TTrash trash;
  EXPECT_EQ(trash.empty(), 0);
  // Only p1 was destroyed. c1 stays in the trash because p2 is still below it, and p3 was not
  // reached.
  EXPECT_EQ(titles(trash_), (Strings{"c1", "p3"}));
  EXPECT_EQ(titles(c1_), (Strings{"p2"}));
  EXPECT_EQ(pane.values[5], "Emptying the trash");
  EXPECT_EQ(pane.values[7], "Cancel");
  EXPECT_EQ(pane.values[4], "p1");
  EXPECT_EQ(pane.values[2], "4");  // the catalog's pages but its summary and the trash chapter
  EXPECT_EQ(pane.values[6], "Step 0 of 4");
  // A single reference left means the trash gave back those it took on the pane, even though the
  // run was cancelled.
  EXPECT_EQ(pane.references(), 1u);
}

// Unlike a page, an annotation is not moved into the trash chapter: it is taken off its page,
// listeners are told, and its database object lives on.
TEST_F(TrashTest, AnAnnotationOnlyLeavesItsPage) {
  TModelPtr<TAnnotationModel> sticker;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_STICKER_MODEL_NAME, &sticker, true));
  p1_->addAnnotation(sticker);
  RecorderHandle heard;
  sticker->addPropertyChangeListener(heard.get(), TAnnotationModel::T_PUT_IN_TRASH_PROPERTY);
  EXPECT_EQ(putInTrash(sticker), S_OK);
  sticker->removePropertyChangeListener(heard.get(), TAnnotationModel::T_PUT_IN_TRASH_PROPERTY);
  EXPECT_EQ(heard->events.size(), 1u);
  EXPECT_EQ(p1_->getAnnotationCount(), 0);
  EXPECT_TRUE(live(sticker->getDBObject()));
}

using TrashFindingTest = ControlSession;

// Runs on the plain session without makeTrashChapter, so the lookup has to find a chapter by its
// position in the catalog.
TEST_F(TrashFindingTest, TheCatalogsSecondPageBecomesTheTrashOnFirstUse) {
  {
    // With no library there is no trash chapter, and the lookup gives null. This TTrash ends with
    // its block, so the later lookup starts from a new one.
    TTrash none;
    EXPECT_EQ(none.getTrashChapter(), nullptr);
  }
  TModelPtr<TMediaLibraryModel> library;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, false));
  TModelPtr<TMediumModel> catalog;
  catalog.Attach(library->getSystemBook(1));
  // The summary is reached through the book type, while getSystemBook returns the more general
  // medium; the checked cast stops the test if the catalog is no book.
  auto* book = dynamic_cast<TBookModel*>(static_cast<TMediumModel*>(catalog));
  ASSERT_NE(book, nullptr);
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  TModelPtr<TChapterModel> old = newChapter("old trash");
  // Appended after the summary, the chapter becomes the catalog's second page, which is the place
  // the lookup goes by.
  summary->addPage(old, true);
  TTrash trash;
  EXPECT_EQ(trash.getTrashChapter(), static_cast<TChapterModel*>(old));
  // The chapter found by position is marked with the trash identifier.
  EXPECT_STREQ(old->getIdentifier(), TTrash::kTrashIdentifier);
}

}  // namespace
}  // namespace tlcontrol::test

// Engine failures in the classes: a refused creation throws and leaves its owner; a refused write changes nothing.
#include <functional>

#include "Data/TAnnotation.h"
#include "Data/TBook.h"
#include "Data/TChapter.h"
#include "Data/TContent.h"
#include "Data/TGenericContainer.h"
#include "tests/Data/Library/LibrarySession.h"

using tldata::test::LibrarySession;
using vl_vlt::vl_transaction;

namespace {

// Checks what the classes do when the database refuses to write. Each test makes its objects while
// writing is still allowed, then calls readOnly() and tries to change them. Changes that need a
// new list or map throw a TException, while plain setters return quietly and removePage() returns
// false. In both cases the objects must read as they did before.
class EngineFailures : public LibrarySession {
 public:
  // From here on the database may be read, not written.
  void readOnly() {
    // The commit ends the writing transaction and keeps the objects made in it, so the tests can
    // still use them in the read-only one.
    vl_transaction::commit();
    vl_transaction::begin(vl_transaction::read_only);
  }
};

TEST_F(EngineFailures, ARefusedListOrMapLeavesItsOwnerWithoutIt) {
  auto* content = make<TContent>();
  auto* page = make<TPage>();
  auto* shelf = make<TMediaShelf>();
  auto* book = make<TBook>();
  auto* bookmark = make<TBookmark>();
  auto* sub = make<TContent>();
  readOnly();
  // Each step is the first add of its kind on its owner, so it has to create a list, or for the
  // keyed medium the map of keys. A second add would not need that and would test something else.
  const std::function<void()> steps[] = {
      [&] { content->addPage(page); },
      [&] { content->addSubContent(sub); },
      [&] { page->addAnnotation(bookmark); },
      [&] { shelf->addMedium(book, "key"); },
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    try {
      steps[i]();
      ADD_FAILURE() << "step " << i << ": no exception";
    } catch (TException* e) {
      // The exception is thrown as a pointer, so the handler has to delete it when done.
      EXPECT_EQ(e->getFamily(), 2000) << i;
      EXPECT_EQ(e->getCode(), 2000) << i;
      // Find() returning 0 means that the text begins with this message; more may follow it.
      EXPECT_EQ(CString(e->getText()).Find("DB_CREATE_OBJECT_IN_SAME_DB_AS - Error during DB instance creation\n"), 0)
          << i;
      delete e;
    }
  }
  // The owner must not be left pointing to a list that was never made, so the getters answer as on
  // a new object.
  EXPECT_EQ(content->getPages(), nullptr);
  EXPECT_EQ(content->getSubContents(), nullptr);
  EXPECT_EQ(page->getAnnotationCount(), 0);
  EXPECT_EQ(shelf->findMediumByKey("key"), nullptr);
}

TEST_F(EngineFailures, ARefusedWriteIsPrintedAndChangesNothing) {
  auto* book = make<TBook>();
  book->setName("kept");
  book->setLocation(3.0f);
  auto* chapter = make<TChapter>();
  auto* page = make<TPage>();
  chapter->addPage(page);
  readOnly();
  book->setName("lost");
  book->setLocation(9.0f);
  book->setBookStyle(4);
  EXPECT_FALSE(chapter->removePage(page));
  EXPECT_STREQ(book->getName(), "kept");
  EXPECT_EQ(book->getLocation(), 3.0f);
  EXPECT_EQ(book->getBookStyle(), 0);
  EXPECT_EQ(chapter->getPageCount(), 1);
  EXPECT_EQ(page->getNumber(), TPageNumbering(1, TPageNumbering::DECIMAL));
}

}  // namespace

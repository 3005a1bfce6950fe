// Protection of books and the behaviour bits of pages, read and written through the models' property objects.
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TSummaryModel.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "tests/Data/Models/ModelSession.h"

namespace {

using tldata::test::ModelSession;
using tldata::test::RecorderHandle;

// Checks what may be done to books and pages, as decided by behaviour bits and flags kept in the
// models' property objects. The fixture makes one book and one page and puts the page into the
// book's summary, which lets a question about the page be answered from the book. Tests write bits
// or flags and then ask the predicates, and they also check that asking alone creates no
// properties.
class BookProtectionTest : public ModelSession {
 protected:
  BookProtectionTest() {
    EXPECT_TRUE(TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book_, true));
    EXPECT_TRUE(TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &page_, true));
    TModelPtr<TSummaryModel> summary;
    summary.Attach(book_->getSummary());
    summary->addPage(page_, true);
  }
  ~BookProtectionTest() override {
    page_.Release();
    book_.Release();
  }

  // Each call stores a fresh property object under the same name, so the value put last is the one
  // that counts. Only the book gets it; the page never has security properties of its own.
  void putSecurity(bool value) {
    TModelPtr<TPropertyObjectModel> security;
    security.Attach(newPropertyModel());
    security->putBool("ModifyProtected", value);
    book_->putProperty("Security Properties", security);
  }

  TModelPtr<TBookModel> book_;
  TModelPtr<TPageModel> page_;
};

TEST_F(BookProtectionTest, BehaviourBitsAreOnlyAdded) {
  EXPECT_EQ(getPageBehaviour(page_), 0);
  EXPECT_EQ(addPageBehaviour(page_, PAGE_USER_TITLE), S_OK);
  EXPECT_EQ(getPageBehaviour(page_), PAGE_USER_TITLE);

  TModelPtr<TPropertyObjectModel> properties;
  // The bits live in the page's default properties, which exist by now because of the first write,
  // so the listener goes on that object.
  properties.Attach(page_->getDefaultProperty(false));
  RecorderHandle heard;
  properties->addPropertyChangeListener(heard.get());
  EXPECT_EQ(addPageBehaviour(page_, PAGE_USER_TITLE), S_OK);  // written again all the same
  properties->removePropertyChangeListener(heard.get());
  // Exactly one event is expected: adding a bit that is already set stores the value again and
  // still tells the listeners.
  EXPECT_EQ(heard->names(), std::vector<std::string>{TPropertyObjectModel::T_PUT_FIELD_PROPERTY});
  EXPECT_EQ(getPageBehaviour(page_), PAGE_USER_TITLE);
  EXPECT_EQ(addPageBehaviour(nullptr, PAGE_USER_TITLE), E_FAIL);
}

TEST_F(BookProtectionTest, EachBitAnswersItsTest) {
  struct Case {
    LONG behaviour;
    bool movable, copyable, removable, stretchable, userTitle, special;
  };
  // Each single bit turns one answer of the first row. 0x100C turns three: copyable and removable
  // become false and userTitle true, while the page stays movable and stretchable.
  const Case cases[] = {
      {0, true, true, true, true, false, false},
      {PAGE_NOT_REMOVABLE, true, true, false, true, false, false},
      {PAGE_NOT_COPYABLE, true, false, true, true, false, false},
      {PAGE_NOT_MOVABLE, false, true, true, true, false, false},
      {PAGE_NOT_STRETCHABLE, true, true, true, false, false, false},
      {0x100C, true, false, false, true, true, false},
      {PAGE_SPECIAL_BEHAVIOUR, false, false, false, true, true, true},
  };
  for (const Case& c : cases) {
    // A new page is needed for each row, since bits are only ever added and those of the previous
    // row would stay.
    TModelPtr<TPageModel> page;
    ASSERT_TRUE(TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &page, true));
    TModelPtr<TSummaryModel> summary;
    summary.Attach(book_->getSummary());
    summary->addPage(page, true);
    // Row 0 writes nothing, so it shows the answers for a page whose behaviour was never set.
    if (c.behaviour) addPageBehaviour(page, c.behaviour);
    EXPECT_EQ(isPageMovable(page), c.movable) << c.behaviour;
    EXPECT_EQ(isPageCopyable(page), c.copyable) << c.behaviour;
    EXPECT_EQ(isPageRemovable(page), c.removable) << c.behaviour;
    EXPECT_EQ(isPageStretchable(page), c.stretchable) << c.behaviour;
    EXPECT_EQ(hasUserTitle(page), c.userTitle) << c.behaviour;
    EXPECT_EQ(hasSpecialPageBehaviour(page), c.special) << c.behaviour;
  }
}

TEST_F(BookProtectionTest, ProtectionNeedsTheFlagAndCreatesNothing) {
  EXPECT_FALSE(isModifyProtected(book_));
  EXPECT_FALSE(isModifyProtected(page_));
  TModelPtr<TPropertyObjectModel> security;
  // Asking for properties that are not there fails and leaves the pointer empty; a missing object
  // counts as unprotected.
  EXPECT_EQ(getSecurityProperties(page_, &security), E_FAIL);
  EXPECT_FALSE(security);
  EXPECT_TRUE(isPageRemovable(page_));
  EXPECT_TRUE(isBookModifiable(book_));

  // The object alone does not protect: with the flag stored as false the book is still modifiable.
  putSecurity(false);
  EXPECT_FALSE(isModifyProtected(book_));
  putSecurity(true);
  EXPECT_TRUE(isModifyProtected(book_));
  // The page carries no flag itself, so this answer comes from the book that holds it.
  EXPECT_FALSE(isPageRemovable(page_));
  EXPECT_FALSE(isBookModifiable(book_));
}

TEST_F(BookProtectionTest, SystemBooksAreMarkedInTheirDefaultProperties) {
  EXPECT_FALSE(isSystemBook(nullptr));
  EXPECT_FALSE(isSystemBook(book_));
  TModelPtr<TPropertyObjectModel> properties;
  properties.Attach(book_->getDefaultProperty(true));
  properties->putBool("SystemBook", true);
  EXPECT_TRUE(isSystemBook(book_));
  // The mark is enough to refuse changes, with no security properties on the book.
  EXPECT_FALSE(isBookModifiable(book_));
}

}  // namespace

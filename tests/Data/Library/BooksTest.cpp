// Books: what a new book has, its identity, the page list kept depth first, the pages before the summary; aliases.
#include <regex>
#include <set>

#include "Data/TBook.h"
#include "Data/TChapter.h"
#include "Data/TPropertyObject.h"
#include "Os/Utils/TAppInfo.h"
#include "tests/Data/Library/LibrarySession.h"

using tldata::test::LibrarySession;

namespace {

// A missing property object gives an empty text, so the caller's comparison fails instead of the
// test crashing on a null pointer.
CString stringField(TPropertyObject* object, const char* name) {
  CString text;
  if (object) object->getString(name, text);
  return text;
}

// A missing object gives -1, which cannot be mistaken for a stored zero.
LONG longField(TPropertyObject* object, const char* name) {
  LONG value = -1;
  if (object) object->getLong(name, value);
  return value;
}

class Books : public LibrarySession {
 protected:
  TPage* page(const char* title) {
    auto* p = make<TPage>();
    p->setTitle(title);
    return p;
  }
  // The entries go in while the chapter is not yet in a book, so adding the chapter to a book
  // later has to bring them along.
  TChapter* chapter(const char* title, std::initializer_list<TPage*> entries) {
    auto* c = make<TChapter>();
    c->setTitle(title);
    for (TPage* e : entries) c->addPage(e);
    return c;
  }
  // The titles of the book's page list in order.
  std::string pages(TBook* book) {
    std::string text;
    // Book positions run from 1 to the page count inclusive; 0 is not a page.
    for (int i = 1; i <= book->getPageCount(); ++i)
      text += (i > 1 ? " " : "") + std::string(book->getPageAt(i)->getTitle());
    return text;
  }
  // A book whose summary is titled "S", then the given top-level pages.
  TBook* book(std::initializer_list<TPage*> entries = {}) {
    auto* b = make<TBook>();
    // The summary always heads a new book's page list, so with this title a book made from the
    // pages A and B reads "S A B".
    b->getSummary()->setTitle("S");
    for (TPage* e : entries) b->addPage(e);
    return b;
  }
};

TEST_F(Books, ANewBookHasItsSummaryIndexAndAuthorPage) {
  TBook* b = make<TBook>();
  TSummary* summary = b->getSummary();
  TIndex* index = b->getIndex();
  ASSERT_TRUE(summary && index);
  EXPECT_EQ(b->getPageCount(), 1);
  EXPECT_EQ(b->getPageAt(1), summary);
  // The index belongs to the book but is not in its page list: the count above is 1 for the
  // summary alone, and position 0 means not listed.
  EXPECT_EQ(b->getPagePosition(index), 0);
  EXPECT_EQ(summary->getBook(), b);
  EXPECT_EQ(index->getBook(), b);
  EXPECT_EQ(b->getBookStyle(), 0);
  EXPECT_EQ(b->getPrimaryPage(), nullptr);
  EXPECT_EQ(b->getSecondaryPage(), nullptr);
  EXPECT_EQ(b->getSelectedPage(), nullptr);

  // The author page is kept in a list of its own, apart from the page list, though its getBook
  // still names this book.
  ASSERT_EQ(b->getPagesBeforeSummaryCount(), 1);
  TPage* author = b->getPageBeforeSummaryAt(1);
  ASSERT_NE(author, nullptr);
  EXPECT_STREQ(author->getClassName(), "TPage");
  EXPECT_EQ(author->getBook(), b);
  TPropertyObject* authorDefaults = author->getProperty("DEFAULT_PROPERTY");
  EXPECT_STREQ(stringField(authorDefaults, "Pagelet-Type"), "property");
  EXPECT_STREQ(stringField(authorDefaults, "Identifier"), "author");
  EXPECT_EQ(longField(authorDefaults, "Behaviour"), 4124);
  EXPECT_TRUE(b->isPageBeforeSummary(author));
  EXPECT_FALSE(b->isPageBeforeSummary(summary));
  EXPECT_FALSE(b->isPageBeforeSummary(nullptr));

  TPropertyObject* authorProperties = b->getProperty("Author Properties");
  ASSERT_NE(authorProperties, nullptr);
  // The expected values are read from TAppInfo at run time, so the test does not depend on who
  // runs it or on which installation.
  TAppInfo info;
  const std::pair<const char*, CString> fields[] = {{"AuthorUser", info.GetAuthorUser()},
                                                    {"AuthorSKU", info.GetAuthorSKU()},
                                                    {"AuthorPartner", info.GetAuthorPartner()}};
  for (const auto& [field, expected] : fields) {
    CString text;
    EXPECT_TRUE(authorProperties->getString(field, text)) << field;
    EXPECT_EQ(text, expected) << field;
  }
}

TEST_F(Books, EveryNewBookGetsItsOwnBracedUpperCaseBookID) {
  const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
  std::set<std::string> ids;
  const int books = 200;
  for (int i = 0; i < books; ++i) {
    const std::string id(stringField(make<TBook>()->getProperty("DEFAULT_PROPERTY"), "BookID"));
    // 38 characters are 32 hexadecimal digits, 4 hyphens and 2 braces. The length is asserted
    // first, so an empty ID stops the test at once.
    ASSERT_EQ(id.size(), 38u) << id;
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    ids.insert(id);
  }
  // The set drops duplicates, so its size reaches 200 only if no two books share an ID.
  EXPECT_EQ(ids.size(), size_t(books));
}

TEST_F(Books, PageListFollowsChaptersDepthFirst) {
  TChapter* sub = chapter("sub", {page("s1")});
  // The chapter lists c1 and then sub, and sub lists s1. Each chapter comes before its own
  // entries, at any depth.
  TBook* b = book({chapter("C", {page("c1"), sub})});
  EXPECT_EQ(pages(b), "S C c1 sub s1");

  // A chapter inserted brings its entries in order; positions past the end change nothing.
  TBook* other = book({page("A"), page("B")});
  // Position 2 is where A stands. The chapter and its two pages take places 2 to 4 and push A to
  // 5.
  other->insertPage(chapter("C", {page("p1"), page("p2")}), 2);
  EXPECT_EQ(pages(other), "S C p1 p2 A B");
  // The list has six entries, so 7 is the count plus one and appends. A book allows this, while
  // TChapter::insertPage refuses it.
  other->insertPage(chapter("E", {}), 7);
  EXPECT_EQ(pages(other), "S C p1 p2 A B E");
  // With seven entries the valid positions are 1 to 8, so 0 and 9 lie just outside on either side.
  for (int refused : {0, 9}) other->insertPage(page("X"), refused);
  other->insertPage(nullptr, 1);
  EXPECT_EQ(pages(other), "S C p1 p2 A B E");

  // Removal takes the one entry: the chapter's pages stay, one place earlier.
  TPage* c = other->getPageAt(2);
  EXPECT_TRUE(other->removePage(c));
  EXPECT_EQ(pages(other), "S p1 p2 A B E");
  // The chapter has already left the list, so a second removal finds nothing and reports false, as
  // does null.
  EXPECT_FALSE(other->removePage(c));
  EXPECT_FALSE(other->removePage(nullptr));
  // Position and page lookup must agree after the removal has moved the entries up; a page that is
  // not listed has position 0.
  EXPECT_EQ(other->getPagePosition(other->getPageAt(3)), 3);
  EXPECT_EQ(other->getPagePosition(nullptr), 0);
  EXPECT_EQ(other->getPageAt(0), nullptr);
  EXPECT_EQ(other->getPageAt(other->getPageCount() + 1), nullptr);
}

TEST_F(Books, PagesBeforeSummary) {
  TBook* b = make<TBook>();
  TPage* author = b->getPageBeforeSummaryAt(1);
  TPage* extra = page("extra");
  b->addPageBeforeSummary(extra);
  // This list keeps duplicates: the author page and extra twice make 3, and only the null is
  // ignored.
  b->addPageBeforeSummary(extra);
  b->addPageBeforeSummary(nullptr);
  EXPECT_EQ(b->getPagesBeforeSummaryCount(), 3);
  EXPECT_EQ(b->getPageBeforeSummaryAt(0), nullptr);
  EXPECT_EQ(b->getPageBeforeSummaryAt(4), nullptr);
  // Takes out one occurrence, not both, and the absent page on the next line changes nothing, so 3
  // becomes 2 with the author page still first.
  b->removePageBeforeSummary(extra);
  b->removePageBeforeSummary(page("absent"));
  EXPECT_EQ(b->getPagesBeforeSummaryCount(), 2);
  EXPECT_EQ(b->getPageBeforeSummaryAt(1), author);
  EXPECT_EQ(b->getPageBeforeSummaryAt(2), extra);
}

TEST_F(Books, DestroyingABookTakesOnlyItsLists) {
  TBook* b = make<TBook>();
  // These pointers are fetched beforehand, because the book cannot be asked for its pages once it
  // is destroyed.
  TSummary* summary = b->getSummary();
  TIndex* index = b->getIndex();
  TPage* author = b->getPageBeforeSummaryAt(1);
  // Two TDBPtrArray objects go with the book, hence -2, while the summary, index and author page
  // outlive it.
  EXPECT_EQ(madeOf("TDBPtrArray", [&] { DB_DESTROY_OBJECT(b); }), -2);
  for (TPage* kept : {static_cast<TPage*>(summary), static_cast<TPage*>(index), author})
    EXPECT_TRUE(isLiveDBObject(kept));
}

TEST_F(Books, Alias) {
  auto* alias = make<TBookAlias>();
  EXPECT_EQ(alias->getAliasedBook(), nullptr);
  auto* b = make<TBook>();
  alias->setAliasedBook(b);
  EXPECT_EQ(alias->getAliasedBook(), b);
  // An alias carries this property object from the start, without any call to set it up.
  EXPECT_NE(alias->getProperty("Security Properties"), nullptr);
}

}  // namespace

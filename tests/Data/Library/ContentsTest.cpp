// Contents with their pages and sub and super contents, the bag of contents by URL, and the medium part of a book.
#include "Data/TBook.h"
#include "Data/TContent.h"
#include "Data/TDBStringToPtrHashTable.h"
#include "Data/TPage.h"
#include "Data/TPropertyObject.h"
#include "tests/Data/Library/LibrarySession.h"

using tldata::test::drain;
using tldata::test::LibrarySession;

namespace {

// Checks contents and the lists they keep, the bag that files contents by URL, and the part of a
// book that comes from being a medium. A content makes its page and sub content lists only on the
// first add, and linking two contents updates both ends. The bag takes its key from the URL at the
// moment of adding, so a content needs its URL first; content() sets it right after making the
// object. Neither a content nor the bag's callers may count on a list before something was added
// to it.
class Contents : public LibrarySession {
 protected:
  TContent* content(const char* url) {
    auto* c = make<TContent>();
    c->setUrl(url);
    return c;
  }
};

TEST_F(Contents, ListsAreMadeByTheirFirstAddAndHoldEachElementOnce) {
  TContent* c = content("tlnet://a");
  EXPECT_EQ(c->getPages(), nullptr);
  EXPECT_EQ(c->getSubContents(), nullptr);
  EXPECT_EQ(c->getSuperContents(), nullptr);

  // Even an add of null makes the list, though nothing goes into it: getPages() changes from null
  // to an empty iterator.
  c->addPage(nullptr);
  std::unique_ptr<TDBPtrArrayIterator> none(c->getPages());
  ASSERT_NE(none, nullptr);
  EXPECT_FALSE(none->hasMoreElements());

  auto* p1 = make<TPage>();
  auto* p2 = make<TPage>();
  // The second add of p1 is dropped, so each page stays listed once and in the order of its first
  // add.
  c->addPage(p1);
  c->addPage(p1);
  c->addPage(p2);
  c->removePage(make<TPage>());  // not listed: nothing changes
  EXPECT_EQ(drain<TPage>(c->getPages()), (std::vector<TPage*>{p1, p2}));
  c->removePage(p1);
  EXPECT_EQ(drain<TPage>(c->getPages()), (std::vector<TPage*>{p2}));
}

TEST_F(Contents, SubAndSuperContentsChangeTogether) {
  TContent* a = content("tlnet://a");
  TContent* b = content("tlnet://b");
  // One call writes both lists: b becomes a sub content of a, and a becomes a super content of b.
  // It returns true only if it changed something.
  EXPECT_TRUE(a->addSubContent(b));
  EXPECT_EQ(drain<TContent>(b->getSuperContents()), (std::vector<TContent*>{a}));
  // A repeated or null add is refused before either list changes, which the two reads below
  // confirm.
  EXPECT_FALSE(a->addSubContent(b));
  EXPECT_FALSE(a->addSubContent(nullptr));
  EXPECT_EQ(drain<TContent>(a->getSubContents()), (std::vector<TContent*>{b}));
  EXPECT_EQ(drain<TContent>(b->getSuperContents()), (std::vector<TContent*>{a}));

  EXPECT_TRUE(a->removeSubContent(b));
  EXPECT_TRUE(drain(a->getSubContents()).empty());
  EXPECT_TRUE(drain(b->getSuperContents()).empty());
  EXPECT_FALSE(a->removeSubContent(b));
  EXPECT_FALSE(content("tlnet://c")->removeSubContent(b));  // no list at all
}

TEST_F(Contents, DestroyingAContentTakesItsListsNotWhatTheyList) {
  TContent* a = content("tlnet://a");
  TContent* b = content("tlnet://b");
  auto* page = make<TPage>();
  a->addSubContent(b);
  a->addPage(page);
  // The two arrays that go are a's own lists of pages and of sub contents. The super content list
  // made by the same addSubContent() belongs to b and stays.
  EXPECT_EQ(madeOf("TDBPtrArray", [&] { DB_DESTROY_OBJECT(a); }), -2);
  EXPECT_TRUE(isLiveDBObject(b));
  EXPECT_TRUE(isLiveDBObject(page));
}

TEST_F(Contents, BagFilesByExactUrlAndTheFirstContentStays) {
  auto* bag = make<TContentsBag>();
  TContent* first = content("tlnet://Book/Page.htm");
  TContent* twin = content("tlnet://Book/Page.htm");
  TContent* upper = content("tlnet://BOOK/Page.htm");
  TContent* empty = content("");

  EXPECT_TRUE(bag->addContent(first));
  EXPECT_FALSE(bag->addContent(twin));
  EXPECT_FALSE(bag->addContent(nullptr));
  EXPECT_TRUE(bag->addContent(upper));  // case makes another key
  EXPECT_TRUE(bag->addContent(empty));  // true, yet nothing is filed under the empty key

  EXPECT_EQ(bag->findContent("tlnet://Book/Page.htm"), first);
  EXPECT_EQ(bag->findContent("tlnet://BOOK/Page.htm"), upper);
  EXPECT_EQ(bag->findContent("tlnet://book/page.htm"), nullptr);
  EXPECT_EQ(bag->findContent(""), nullptr);
  EXPECT_TRUE(bag->containsContent(first));
  // containsContent() looks for this very object, not just for its URL, so the twin is not
  // contained although its URL is filed.
  EXPECT_FALSE(bag->containsContent(twin));
  EXPECT_FALSE(bag->containsContent(empty));
  EXPECT_FALSE(bag->containsContent(nullptr));
  // Only first and upper are filed; the twin was refused and the empty URL made no entry.
  EXPECT_EQ(drain(bag->getContents()).size(), 2u);

  // The twin's URL names the first content's entry, whichever content it holds.
  EXPECT_TRUE(bag->removeContent(twin));
  EXPECT_EQ(bag->findContent("tlnet://Book/Page.htm"), nullptr);
  // The entry went with the call above, so the same URL now finds nothing to remove.
  EXPECT_FALSE(bag->removeContent(twin));
  EXPECT_FALSE(bag->removeContent(nullptr));
}

TEST_F(Contents, RenamingAFiledContentLeavesItUnderItsOldUrl) {
  auto* bag = make<TContentsBag>();
  TContent* c = content("tlnet://old");
  bag->addContent(c);
  // The bag is not told of the new URL. findContent() goes on finding the content under the old
  // one, while containsContent() looks under the present one and fails. To rename a filed content,
  // remove it from the bag first and add it again afterwards.
  c->setUrl("tlnet://new");
  EXPECT_EQ(bag->findContent("tlnet://old"), c);
  EXPECT_EQ(bag->findContent("tlnet://new"), nullptr);
  EXPECT_FALSE(bag->containsContent(c));
  EXPECT_STREQ(c->getUrl(), "tlnet://new");
}

TEST_F(Contents, MediumOfANewBook) {
  auto* book = make<TBook>();
  EXPECT_EQ(book->getParent(), nullptr);
  EXPECT_STREQ(book->getName(), "");
  EXPECT_EQ(book->getLocation(), 0.0f);
  EXPECT_FALSE(book->isAliased());
  EXPECT_EQ(book->getDispatchNode(), nullptr);

  TPropertyObject* security = book->getProperty("Security Properties");
  ASSERT_NE(security, nullptr);
  EXPECT_STREQ(security->getObjectName(), "Security Properties");
  for (const char* field : {"ModifyProtected", "ReadProtected"}) {
    // Starts as true, so reading false proves that getBool() filled it in.
    bool value = true;
    EXPECT_TRUE(security->getBool(field, value)) << field;
    EXPECT_FALSE(value) << field;
  }
  CString password;
  // A new book has no password field at all, and getString() reports that by returning false.
  EXPECT_FALSE(security->getString("ReadPassword", password));

  book->setLocation(2.5f);
  EXPECT_EQ(book->getLocation(), 2.5f);
  book->setName("Travel");
  book->setAliased(true);
  EXPECT_STREQ(book->getName(), "Travel");
  EXPECT_TRUE(book->isAliased());
}

}  // namespace

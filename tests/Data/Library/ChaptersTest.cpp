// Pages and chapters: numbering as entries come and go, the index and summary, a page's annotations and content.
#include <functional>
#include <map>

#include "Data/TAnnotation.h"
#include "Data/TChapter.h"
#include "Data/TContent.h"
#include "Data/TPropertyObject.h"
#include "Data/TSubscription.h"
#include "tests/Data/Library/LibrarySession.h"

using tldata::test::drain;
using tldata::test::LibrarySession;

namespace {

// The members are public because the steps in the case table reach them through a Chapters
// reference, and C++ does not let a derived test class use protected members that way.
class Chapters : public LibrarySession {
 public:
  // Appends entries to chapter_ by kind: 'p' page, 'd' divider, 'c' chapter; each is titled
  // with its kind and its rank among its kind ("p1", "c2" ...).
  void fill(const char* kinds) {
    for (const char* k = kinds; *k; ++k) chapter_->addPage(entry(*k));
  }
  TPage* entry(char kind) {
    // Any letter other than 'c' and 'd' makes a plain page.
    TPage* page = kind == 'c' ? make<TChapter>() : kind == 'd' ? make<TDivider>() : make<TPage>();
    // The rank follows the order of making, not the place: a page made for insertion into "ppcp"
    // is p4 wherever it lands. A map counter starts at zero, so the first of a kind is 1.
    page->setTitle(CString(kind) + CString(std::to_string(++made_[kind]).c_str()));
    // Entries are recorded even if no chapter accepts them, and stay findable after their removal.
    byTitle_[std::string(page->getTitle())] = page;
    return page;
  }
  // An unknown title throws, so a typing error in a test does not pass as a null page.
  TPage* titled(const char* title) { return byTitle_.at(title); }
  // "title=number" of every entry in order.
  std::string numbering() {
    // Walks the chapter's own list, so it shows both the order and the numbers the entries now
    // carry.
    std::string text;
    for (TPage* page : drain<TPage>(chapter_->getPages()))
      text +=
          (text.empty() ? "" : " ") + std::string(page->getTitle()) + "=" + std::string(page->getNumber().toString());
    return text;
  }

  // Each test gets a new fixture object and with it a new, empty chapter.
  TChapter* chapter_ = make<TChapter>();
  std::map<char, int> made_;
  std::map<std::string, TPage*> byTitle_;
};

// Chapters count in Roman numbers, pages and dividers together in decimal ones. The two series are
// independent, so roman(1) and decimal(1) name different entries of one chapter.
TPageNumbering roman(int n) { return TPageNumbering(n, TPageNumbering::ROMAN); }
TPageNumbering decimal(int n) { return TPageNumbering(n, TPageNumbering::DECIMAL); }

TEST_F(Chapters, NumberingAsEntriesComeAndGo) {
  // A case fills a new chapter with start, runs step, then compares its return value with result
  // and the numbering with after. For "ppcp" a page put before decimal 2 becomes 2, the old 2 and
  // 3 become 3 and 4, and c1 keeps I, as no chapter was added. A refused step must leave the
  // numbering untouched.
  struct Case {
    const char* name;
    const char* start;
    std::function<bool(Chapters&)> step;
    bool result;
    const char* after;
  } cases[] = {
      {"appended", "pppccd", [](Chapters&) { return true; }, true, "p1=1 p2=2 p3=3 c1=I c2=II d1=4"},
      {"page inserted before page 2", "ppcp",
       [](Chapters& t) { return t.chapter_->insertPageAt(t.entry('p'), decimal(2)); }, true,
       "p1=1 p4=2 p2=3 c1=I p3=4"},
      {"page inserted before chapter II", "pcpcp",
       [](Chapters& t) { return t.chapter_->insertPageAt(t.entry('p'), roman(2)); }, true,
       "p1=1 c1=I p2=2 p4=3 c2=II p3=4"},
      {"chapter inserted before chapter I", "pcp",
       [](Chapters& t) { return t.chapter_->insertPageAt(t.entry('c'), roman(1)); }, true, "p1=1 c2=I c1=II p2=2"},
      {"inserted by position", "ppp", [](Chapters& t) { return t.chapter_->insertPage(t.entry('d'), 3); }, true,
       "p1=1 p2=2 d1=3 p3=4"},
      {"page 2 removed", "pcpp", [](Chapters& t) { return t.chapter_->removePageAt(decimal(2)); }, true,
       "p1=1 c1=I p3=2"},
      {"chapter I removed", "cpcc", [](Chapters& t) { return t.chapter_->removePage(t.titled("c1")); }, true,
       "p1=1 c2=I c3=II"},
      {"no entry carries the number", "ppc",
       [](Chapters& t) { return t.chapter_->insertPageAt(t.entry('p'), decimal(3)); }, false, "p1=1 p2=2 c1=I"},
      {"decimal 1 is not roman I", "c", [](Chapters& t) { return t.chapter_->removePageAt(decimal(1)); }, false,
       "c1=I"},
      {"removal of a missing number", "pp", [](Chapters& t) { return t.chapter_->removePageAt(decimal(3)); }, false,
       "p1=1 p2=2"},
      {"insert at position 0", "pp", [](Chapters& t) { return t.chapter_->insertPage(t.entry('p'), 0); }, false,
       "p1=1 p2=2"},
      {"insert at the count plus one", "pp", [](Chapters& t) { return t.chapter_->insertPage(t.entry('p'), 3); }, false,
       "p1=1 p2=2"},
      {"null page", "p", [](Chapters& t) { return t.chapter_->addPage(nullptr) || t.chapter_->removePage(nullptr); },
       false, "p1=1"},
      {"a page of another chapter with a taken number", "ppp",
       [](Chapters& t) {
         auto* other = t.make<TChapter>();
         // Made before the other page but added after it, so p4 gets number 2 in the other
         // chapter, the same number as p2 here. Removal has to go by the entry itself; going by
         // number would take out p2.
         TPage* stranger = t.entry('p');
         other->addPage(t.entry('p'));
         other->addPage(stranger);  // number 2 there
         return t.chapter_->removePage(stranger);
       },
       false, "p1=1 p2=2 p3=3"},
  };
  for (const Case& c : cases) {
    // Every case starts with an empty chapter and cleared counters. Without the clearing, titles
    // would go on from the previous case and not match the p1 and c1 in the table.
    chapter_ = make<TChapter>();
    made_.clear();
    byTitle_.clear();
    fill(c.start);
    // The step runs before numbering is read; both checks name the case, and a failure does not
    // stop the cases after it.
    EXPECT_EQ(c.step(*this), c.result) << c.name;
    EXPECT_EQ(numbering(), c.after) << c.name;
  }
}

TEST_F(Chapters, EntriesKnowTheirChapterAndPlace) {
  fill("ppc");
  TPage* p2 = titled("p2");
  EXPECT_EQ(p2->getChapter(), chapter_);
  // Position counts entries of every kind, starting at 1, unlike the number, which counts within
  // its own series: c1 has position 3 but number I.
  EXPECT_EQ(p2->getPosition(), 2);
  EXPECT_EQ(chapter_->getPagePosition(titled("p1")), 1);
  // Zero stands for a page that is not in this chapter, for null, and for a page that is in no
  // chapter.
  EXPECT_EQ(chapter_->getPagePosition(make<TPage>()), 0);
  EXPECT_EQ(chapter_->getPagePosition(nullptr), 0);
  EXPECT_EQ(make<TPage>()->getPosition(), 0);
  EXPECT_EQ(chapter_->getPageAt(roman(1)), titled("c1"));
  // A number that no entry carries gives null, as do the indexes 0 and 4 on either side of the
  // valid 1 to 3.
  EXPECT_EQ(chapter_->getPageAt(roman(2)), nullptr);
  EXPECT_EQ(chapter_->getPageAtIndex(0), nullptr);
  EXPECT_EQ(chapter_->getPageAtIndex(3), titled("c1"));
  EXPECT_EQ(chapter_->getPageAtIndex(4), nullptr);
  EXPECT_EQ(chapter_->getPageCount(), 3);

  // A removed entry keeps its number and chapter; the chapter model clears them.
  EXPECT_TRUE(chapter_->removePage(p2));
  EXPECT_EQ(p2->getNumber(), decimal(2));
  EXPECT_EQ(p2->getChapter(), chapter_);
  EXPECT_EQ(p2->getPosition(), 0);
}

TEST_F(Chapters, EntriesThatAreNoLongerLiveAreNotCounted) {
  fill("ppp");
  // The chapter is not told, so its list keeps a slot for the destroyed page.
  DB_DESTROY_OBJECT(titled("p2"));
  chapter_->addPage(entry('p'));
  // Four slots: p1, the dead p2, p3 and p4.
  EXPECT_EQ(drain<TPage>(chapter_->getPages()).size(), 4u);
  // Only live entries count for a new number. p1 and p3 come before it, so p4 gets 3, although p3
  // already carries 3 from before.
  EXPECT_EQ(titled("p4")->getNumber(), decimal(3));
  // Two entries now share number 3, and the lookup returns the earlier one.
  EXPECT_EQ(chapter_->getPageAt(decimal(3)), titled("p3"));
  EXPECT_FALSE(chapter_->insertPage(entry('p'), 2));  // the dead entry's place
}

TEST_F(Chapters, SpecialChapters) {
  auto* summary = make<TSummary>();
  // The summary ignores the number it is given and stays I.
  summary->setNumber(5);
  EXPECT_EQ(summary->getNumber(), roman(1));

  auto* index = make<TIndex>();
  EXPECT_EQ(index->getNumber(), roman(0));
  fill("p");
  TPage* page = titled("p1");
  // Unlike a chapter, the index takes the same page twice, and it neither renumbers the page nor
  // becomes its chapter: p1 still has number 1 and belongs to chapter_.
  EXPECT_TRUE(index->addPage(page));
  EXPECT_TRUE(index->addPage(page));
  EXPECT_FALSE(index->addPage(nullptr));
  EXPECT_EQ(index->getPageCount(), 2);
  EXPECT_EQ(page->getNumber(), decimal(1));
  EXPECT_EQ(page->getChapter(), chapter_);
  // Each removal takes one of the two occurrences, so the third finds none and returns false.
  EXPECT_TRUE(index->removePage(page));
  EXPECT_TRUE(index->removePage(page));
  EXPECT_FALSE(index->removePage(page));

  for (auto [chapter, identifier] : {std::pair<TChapter*, const char*>{summary, "summary"}, {index, "index"}}) {
    TPropertyObject* defaults = chapter->getProperty("DEFAULT_PROPERTY");
    ASSERT_NE(defaults, nullptr) << identifier;
    // Starts at a value other than the expected one, so a getLong that stored nothing could not
    // pass.
    LONG behaviour = 0;
    CString text;
    EXPECT_TRUE(defaults->getLong("Behaviour", behaviour) && behaviour == 4124) << identifier;
    EXPECT_TRUE(defaults->getString("Identifier", text) && text == identifier) << identifier;
  }
}

TEST_F(Chapters, ANewPage) {
  auto* page = make<TPage>();
  // Zero in the decimal series is the number of a page that has not been added to a chapter.
  EXPECT_EQ(page->getNumber(), decimal(0));
  EXPECT_EQ(page->getBook(), nullptr);
  EXPECT_EQ(page->getChapter(), nullptr);
  EXPECT_EQ(page->getContent(), nullptr);
  // A plain page has no entries and answers null here, not an empty iterator.
  EXPECT_EQ(page->getPages(), nullptr);
  EXPECT_STREQ(page->getTitle(), "");
  EXPECT_EQ(page->reservedQuery("x"), 0);
  TPropertyObject* defaults = page->getProperty("DEFAULT_PROPERTY");
  ASSERT_NE(defaults, nullptr);
  // Both variables start opposite to what is expected, false against true and -1 against 0, so
  // only values really read from the property object pass.
  bool visible = false;
  LONG count = -1;
  EXPECT_TRUE(defaults->getBool("Annotation_Visibility", visible) && visible);
  EXPECT_TRUE(defaults->getLong("Sub_Annotations_Count", count) && count == 0);
  EXPECT_EQ(make<TDivider>()->getColor(), 0u);
  EXPECT_EQ(make<TSubscription>()->getPage(), nullptr);
}

TEST_F(Chapters, PageAnnotations) {
  auto* page = make<TPage>();
  auto* bookmark = make<TBookmark>();
  // A new page has no annotation list at all. Callers get null, while the count is 0 and lookups
  // answer false.
  EXPECT_EQ(page->getAnnotations(), nullptr);
  EXPECT_EQ(page->getAnnotationCount(), 0);
  EXPECT_FALSE(page->containsAnnotation(bookmark));
  page->removeAnnotation(bookmark);  // no list: nothing happens

  // A null annotation is ignored and does not create the list either, as the next check shows.
  page->addAnnotation(nullptr);
  EXPECT_EQ(page->getAnnotations(), nullptr);
  page->addAnnotation(bookmark);
  // The second addition is ignored, so the count stays 1 and a single removal empties the list.
  page->addAnnotation(bookmark);
  EXPECT_EQ(page->getAnnotationCount(), 1);
  EXPECT_TRUE(page->containsAnnotation(bookmark));
  EXPECT_FALSE(page->containsAnnotation(nullptr));
  page->removeAnnotation(bookmark);
  EXPECT_EQ(page->getAnnotationCount(), 0);
  // Removal only unlinks the bookmark; it does not destroy it.
  EXPECT_TRUE(isLiveDBObject(bookmark));
}

TEST_F(Chapters, PageContentLinksBothSides) {
  auto* first = make<TPage>();
  auto* second = make<TPage>();
  auto* a = make<TContent>();
  auto* b = make<TContent>();
  first->setContent(a);
  // One content can serve several pages, and it lists them in the order they were linked.
  second->setContent(a);
  first->setContent(a);  // the same content: the content is not touched, so first keeps its place
  EXPECT_EQ(drain<TPage>(a->getPages()), (std::vector<TPage*>{first, second}));

  // Changing the content updates both sides: the page leaves a's list and joins b's, and second
  // stays with a.
  first->setContent(b);
  EXPECT_EQ(drain<TPage>(a->getPages()), (std::vector<TPage*>{second}));
  EXPECT_EQ(drain<TPage>(b->getPages()), (std::vector<TPage*>{first}));
  // Setting null ends the link on the content's side too, so b no longer lists any page.
  first->setContent(nullptr);
  EXPECT_EQ(first->getContent(), nullptr);
  EXPECT_TRUE(drain(b->getPages()).empty());
}

TEST_F(Chapters, DestroyingAChapterLeavesItsEntries) {
  fill("pc");
  // One TDBPtrArray goes with the chapter, hence -1. Its entries live on, the nested chapter as
  // well as the page.
  EXPECT_EQ(madeOf("TDBPtrArray", [&] { DB_DESTROY_OBJECT(chapter_); }), -1);
  EXPECT_TRUE(isLiveDBObject(titled("p1")));
  EXPECT_TRUE(isLiveDBObject(titled("c1")));
}

}  // namespace

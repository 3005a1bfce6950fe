// The book controller: commands, position codes, page-turning sounds and the spread kept while listening, on a book of two chapters.
#include <map>

#include "Data/Models/TContextModel.h"
#include "Data/Models/TIndexModel.h"
#include "Platform/Com/Bstr.h"
#include "tests/Control/ControlSession.h"
#include "tests/Control/ScriptObjects.h"

namespace tlcontrol::test {
namespace {

using Strings = std::vector<std::string>;

// Drives the book controller through its interface and reads the outcome back from the book, the
// spread being written as "left|right|selected". The fixture builds a book whose reading order is
// author, summary, c1, p1, p2, c2, p3, p4, index, with the summary holding c1 and c2 as chapters.
// A test sets a spread with show(), runs a command or an edit, then compares shown(), the chapter
// titles or the sounds asked for.
VARIANT longArg(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

VARIANT noArg() {
  VARIANT v;
  VariantInit(&v);
  return v;
}

class BookControlerTest : public ControlSession {
 protected:
  // The book must be built first, since the index and the context are both taken from it. Attach
  // takes over the reference that getIndex returns without adding another.
  BookControlerTest() {
    buildTwoChapterBook();
    index_.Attach(book_->getIndex());
    TContextModel::gContext->setBook(book_, false);
    EXPECT_EQ(controler_.CoCreateInstance(CLSID_TBookControler), S_OK);
  }
  ~BookControlerTest() override {
    controler_.Release();
    index_.Release();
  }

  // Pages by the names the tables use.
  TPageModel* page(const std::string& name) {
    // The map is built on each call, so it follows the fixture's present pointers. An empty name
    // means no page, and an unknown one makes at() throw instead of quietly giving null.
    std::map<std::string, TPageModel*> pages = {{"author", author_}, {"summary", summary_}, {"c1", c1_}, {"p1", p1_},
                                                {"p2", p2_},         {"c2", c2_},           {"p3", p3_}, {"p4", p4_},
                                                {"index", index_}};
    return name.empty() ? nullptr : pages.at(name);
  }
  std::string name(TPageModel* page) {
    for (const char* n : {"author", "summary", "c1", "p1", "p2", "c2", "p3", "p4", "index"})
      if (this->page(n) == page) return n;
    // A page outside the fixed set, such as one made by newPage("new"), goes by its title; null
    // gives an empty string, so a spread without pages reads "||".
    return page ? static_cast<LPCSTR>(page->getTitle()) : "";
  }

  // Sets the spread and lets the controller read it again.
  void show(const std::string& left, const std::string& right, const std::string& selected) {
    book_->setPrimaryPage(page(left), false);
    book_->setSecondaryPage(page(right), false);
    book_->setSelectedPage(page(selected), false);
    EXPECT_EQ(controler_->SetBook(modelHandle(book_)), S_OK);
    // Reading the sounds also empties the list, so a later check sees just what the next command
    // asked for.
    soundsAsked();
  }
  // "left|right|selected".
  std::string shown() {
    TModelPtr<TPageModel> l, r, s;
    book_->getPrimaryPage(&l), book_->getSecondaryPage(&r), book_->getSelectedPage(&s);
    return name(l) + "|" + name(r) + "|" + name(s);
  }

  TModelPtr<TIndexModel> index_;
  CComPtr<IBookControler> controler_;
};

// One command run from a given spread. A failing row repeats its start in the last field, because
// a refused command must leave the spread and the selection as they were.
struct CommandCase {
  const char* start;  // "left|right|selected"
  LONG command, param;
  VARIANT arg;
  HRESULT expected;
  const char* after;
};

// Chapters are counted from 0, so 1 is c2 and 2 fails. Pages are counted from 1 starting at the
// summary, which makes p3 number 6 and p4 number 7; hence 0 and 8 both fail, and the author page
// before the summary has no number. With SUMMARY or GIVEN_PAGE a parameter of 1 asks for the right
// side: the summary then stands beside the author page instead of beside c1.
TEST_F(BookControlerTest, Commands) {
  const CommandCase cases[] = {
      {"p1|p2|p1", 14, 0, noArg(), E_INVALIDARG, "p1|p2|p1"},
      {"p1|p2|p1", 0, 0, noArg(), E_INVALIDARG, "p1|p2|p1"},
      {"p1|p2|p1", 17, 0, noArg(), E_INVALIDARG, "p1|p2|p1"},
      {"p1|p2|p1", IBookControler::PREVIOUS_PAGE, 1, noArg(), E_INVALIDARG, "p1|p2|p1"},
      {"p1|p2|p1", IBookControler::PREVIOUS_PAGE, 0, noArg(), S_OK, "c1|p1|c1"},
      {"p1|p2|p1", IBookControler::NEXT_PAGE, 0, noArg(), S_OK, "p2|c2|c2"},
      {"p1|p2|p1", IBookControler::OPENING_SPREAD, 0, noArg(), S_OK, "author|summary|author"},
      {"p1|p2|p1", IBookControler::SUMMARY, 0, noArg(), S_OK, "summary|c1|summary"},
      {"p1|p2|p1", IBookControler::SUMMARY, 1, noArg(), S_OK, "author|summary|summary"},
      {"p1|p2|p1", IBookControler::INDEX, 0, noArg(), S_OK, "p4|index|index"},
      {"p1|p2|p1", IBookControler::PREVIOUS_CHAPTER, 0, noArg(), S_OK, "c1|p1|c1"},
      {"p1|p2|p1", IBookControler::NEXT_CHAPTER, 0, noArg(), S_OK, "c2|p3|c2"},
      {"p1|p2|p1", IBookControler::CHAPTER_BY_NUMBER, 0, longArg(1), S_OK, "c2|p3|c2"},
      {"p1|p2|p1", IBookControler::CHAPTER_BY_NUMBER, 0, longArg(2), E_FAIL, "p1|p2|p1"},
      {"p1|p2|p1", IBookControler::FIRST_SUB_CHAPTER, 0, noArg(), E_FAIL, "p1|p2|p1"},
      {"c2|p3|c2", IBookControler::FIRST_SUB_CHAPTER, 0, noArg(), E_FAIL, "c2|p3|c2"},
      {"p1|p2|p1", IBookControler::PARENT_CHAPTER, 1, noArg(), S_OK, "c1|p1|c1"},
      {"p1|p2|p1", IBookControler::NEXT_CHAPTER_IN_BOOK, 1, noArg(), S_OK, "p2|c2|c2"},
      {"p1|p2|p1", IBookControler::PREVIOUS_CHAPTER_IN_BOOK, 0, noArg(), S_OK, "c1|p1|c1"},
      {"p1|p2|p1", IBookControler::PAGE_BY_NUMBER, 0, noArg(), S_OK, "summary|c1|summary"},
      {"p1|p2|p1", IBookControler::PAGE_BY_NUMBER, 0, longArg(0), E_FAIL, "p1|p2|p1"},
      {"p1|p2|p1", IBookControler::PAGE_BY_NUMBER, 0, longArg(8), E_FAIL, "p1|p2|p1"},
      {"p1|p2|p1", IBookControler::PAGE_BY_NUMBER, 2, longArg(6), S_OK, "p3|p4|p3"},
      {"p1|p2|p1", IBookControler::GIVEN_PAGE, 1, modelVariant(nullptr), E_FAIL, "p1|p2|p1"},
      {"p1|p2|p1", IBookControler::GIVEN_PAGE, 0, longArg(1), E_FAIL, "p1|p2|p1"},
      {"p1|p2|p1", IBookControler::SELECT_SIDE, 1, noArg(), S_OK, "p1|p2|p2"},
      {"p1|p2|p1", IBookControler::SELECT_SIDE, 2, noArg(), S_OK, "p1|p2|p1"},
      // At the first page of the book nothing goes back; at the last nothing goes on.
      {"author|summary|author", IBookControler::PREVIOUS_PAGE, 0, noArg(), S_OK, "author|summary|author"},
      {"author|summary|author", IBookControler::PREVIOUS_CHAPTER, 0, noArg(), S_OK, "author|summary|author"},
      {"p4|index|index", IBookControler::NEXT_PAGE, 0, noArg(), S_OK, "p4|index|index"},
      {"p4|index|index", IBookControler::NEXT_CHAPTER, 0, noArg(), E_FAIL, "p4|index|index"},
      {"summary|c1|summary", IBookControler::PREVIOUS_PAGE, 0, noArg(), S_OK, "author|summary|author"},
  };
  for (const CommandCase& c : cases) {
    std::string start = c.start;
    // The first and last bars split the text: in "p1|p2|p1" they are at 2 and 5, so the middle
    // part is two characters from position 3. Two adjacent bars would give an empty right page.
    size_t a = start.find('|'), b = start.rfind('|');
    show(start.substr(0, a), start.substr(a + 1, b - a - 1), start.substr(b + 1));
    EXPECT_EQ(controler_->Execute(c.command, c.param, c.arg), c.expected) << c.command << " from " << c.start;
    EXPECT_EQ(shown(), c.after) << c.command << " from " << c.start;
  }
  show("p1", "p2", "p1");
  EXPECT_EQ(controler_->Execute(IBookControler::GIVEN_PAGE, 1, modelVariant(p4_)), S_OK);
  EXPECT_EQ(shown(), "p3|p4|p4");
}

// With view mode 8 the first step only moves the selection from p1 to p2, and since the spread
// stays, no sound is asked for. The second step leaves the spread and asks for 117. In the
// Commands table, without this mode, one NEXT_PAGE goes straight from p1 to c2.
TEST_F(BookControlerTest, PageModeTurnsOnePageAtATime) {
  TContextModel::gContext->setViewMode(8, false);
  show("p1", "p2", "p1");
  EXPECT_EQ(controler_->Execute(IBookControler::NEXT_PAGE, 0, noArg()), S_OK);
  EXPECT_EQ(shown(), "p1|p2|p2");
  EXPECT_EQ(soundsAsked(), std::vector<int>{});
  EXPECT_EQ(controler_->Execute(IBookControler::NEXT_PAGE, 0, noArg()), S_OK);
  EXPECT_EQ(shown(), "p2|c2|c2");
  EXPECT_EQ(soundsAsked(), std::vector<int>{117});
}

struct SoundCase {
  const char *left, *right, *selected, *target;
  LONG side;
  int sound;  // 0: none
};

// The sound depends on how far the target lies from the spread, not from the selected page. From
// p1|p2, c1 touches the left page and gives 116, while the summary is one page further back and
// gives 118; likewise c2 touches the right page and gives 117, but p4 gives 119. A target already
// on show gives 114, or nothing when it is the selected one.
TEST_F(BookControlerTest, TurnSounds) {
  const SoundCase cases[] = {
      {"p1", "p2", "p2", "p1", 0, 114},          // already shown
      {"p1", "p2", "p1", "p1", 0, 0},            // already selected
      {"p1", "p2", "p1", "c1", 0, 116},          // just before
      {"p1", "p2", "p1", "c2", 0, 117},          // just after
      {"p1", "p2", "p1", "summary", 0, 118},     // further back
      {"p1", "p2", "p1", "p4", 1, 119},          // further ahead
      {"p3", "p4", "p3", "index", 1, 117},       // the index follows the last page
      {"p1", "p2", "p1", "author", 0, 118},      // before the summary, from inside the book
      {"summary", "c1", "summary", "author", 0, 116},
      {"author", "summary", "author", "c1", 0, 117},
      {"author", "summary", "author", "summary", 0, 114},
  };
  for (const SoundCase& c : cases) {
    show(c.left, c.right, c.selected);
    controler_->Execute(IBookControler::GIVEN_PAGE, c.side, modelVariant(page(c.target)));
    // A sound of 0 leaves the expected list empty, so the check also fails if a sound is asked for
    // when none should be.
    std::vector<int> expected;
    if (c.sound) expected.push_back(c.sound);
    EXPECT_EQ(soundsAsked(), expected) << c.target << " from " << c.left << "|" << c.right;
  }
}

TEST_F(BookControlerTest, TwoPagesBeforeTheSummaryAreTurnedOneByOne) {
  TModelPtr<TPageModel> front = newPage("front");
  // The added page goes next to the summary, making the order author, front, summary.
  book_->addPageBeforeSummary(front);
  show("summary", "c1", "summary");
  EXPECT_EQ(controler_->Execute(IBookControler::PREVIOUS_PAGE, 0, noArg()), S_OK);
  EXPECT_EQ(shown(), "front|summary|front");
  EXPECT_EQ(soundsAsked(), std::vector<int>{116});
  EXPECT_EQ(controler_->Execute(IBookControler::PREVIOUS_PAGE, 0, noArg()), S_OK);
  EXPECT_EQ(shown(), "author|front|author");
  EXPECT_EQ(soundsAsked(), std::vector<int>{116});
  EXPECT_EQ(controler_->Execute(IBookControler::GIVEN_PAGE, 0, modelVariant(front)), S_OK);
  EXPECT_EQ(shown(), "front|summary|front");
  // The opening spread is the last page before the summary with the summary beside it, so it now
  // shows front and not the author page.
  EXPECT_EQ(controler_->Execute(IBookControler::OPENING_SPREAD, 0, noArg()), S_OK);
  EXPECT_EQ(shown(), "front|summary|front");
}

TEST_F(BookControlerTest, AGivenPageMayComeFromAScriptObject) {
  // The three objects separate three answers: a page is found and shown, a null page gives
  // S_FALSE, and the object made with false gives E_FAIL even though it was given p4. The last two
  // must not move the spread.
  ScriptObject holder(p4_, true), without(nullptr, true), plain(p4_, false);
  show("p1", "p2", "p1");
  EXPECT_EQ(controler_->Execute(IBookControler::GIVEN_PAGE, 0, plain.item()), E_FAIL);
  EXPECT_EQ(controler_->Execute(IBookControler::GIVEN_PAGE, 0, without.item()), S_FALSE);
  EXPECT_EQ(shown(), "p1|p2|p1");
  EXPECT_EQ(controler_->Execute(IBookControler::GIVEN_PAGE, 1, holder.item()), S_OK);
  EXPECT_EQ(shown(), "p3|p4|p4");
}

TEST_F(BookControlerTest, PresentFlagsReachTheBookOnlyWhileListening) {
  // This flag is set by hand to a value that is wrong for the first page. It survives SetBook and
  // PREVIOUS_PAGE, which shows that the controller doesn't write flags before StartListening.
  book_->setPagePresent(TBookModel::PREV_PAGE, true);
  show("author", "summary", "author");
  EXPECT_TRUE(book_->isPagePresent(TBookModel::PREV_PAGE));
  EXPECT_EQ(controler_->Execute(IBookControler::PREVIOUS_PAGE, 0, noArg()), S_OK);
  EXPECT_EQ(shown(), "author|summary|author");

  ASSERT_EQ(controler_->StartListening(), S_OK);
  // The spread is already the opening one, yet once listening the command corrects both flags:
  // nothing before the author page, something after it. At the index they are the other way round.
  EXPECT_EQ(controler_->Execute(IBookControler::OPENING_SPREAD, 0, noArg()), S_OK);
  EXPECT_FALSE(book_->isPagePresent(TBookModel::PREV_PAGE));
  EXPECT_TRUE(book_->isPagePresent(TBookModel::NEXT_PAGE));
  EXPECT_EQ(controler_->Execute(IBookControler::INDEX, 0, noArg()), S_OK);
  EXPECT_TRUE(book_->isPagePresent(TBookModel::PREV_PAGE));
  EXPECT_FALSE(book_->isPagePresent(TBookModel::NEXT_PAGE));
}

TEST_F(BookControlerTest, RemovingTheLeftPageRebuildsTheSpread) {
  makeTrashChapter();
  ASSERT_EQ(controler_->StartListening(), S_OK);
  show("p1", "p2", "p1");
  ASSERT_EQ(controler_->Remove(modelVariant(p1_)), S_OK);
  EXPECT_EQ(titles(c1_), (Strings{"p2"}));
  // With p1 gone, the page before it, c1, fills the left side, and p2 keeps the right side and
  // becomes the selected page.
  EXPECT_EQ(shown(), "c1|p2|p2");
}

TEST_F(BookControlerTest, APageAddedInsideTheSpreadBecomesItsRightPage) {
  ASSERT_EQ(controler_->StartListening(), S_OK);
  show("p1", "p2", "p2");
  TModelPtr<TPageModel> loose = newPage("new");
  LONG_PTR out = 0;
  ASSERT_EQ(controler_->Add(modelVariant(loose), IBookControler::AFTER_PRIMARY, &out), S_OK);
  // Add passes back a page reference through out, and the caller has to release it; the same goes
  // for Copy and for the book from GetBook.
  reinterpret_cast<TPageModel*>(out)->release();
  // The new page lands between p1 and p2, so it takes the right side and the selection, and p2
  // drops out of the spread.
  EXPECT_EQ(shown(), "p1|new|new");
}

TEST_F(BookControlerTest, ABookWithoutPagesKeepsItsSpreadAndSelectsTheIndex) {
  TModelPtr<TBookModel> empty = newBook("empty");
  TModelPtr<TPageModel> author;
  // Pages before the summary are counted from 1, so this is the author page. Removing it leaves
  // just the summary and the index to show.
  author.Attach(empty->getPageBeforeSummaryAt(1));
  empty->removePageBeforeSummary(author);
  TModelPtr<TSummaryModel> summary;
  summary.Attach(empty->getSummary());
  TModelPtr<TIndexModel> index;
  index.Attach(empty->getIndex());
  empty->setPrimaryPage(summary, false);
  empty->setSecondaryPage(index, false);
  empty->setSelectedPage(summary, false);
  ASSERT_EQ(controler_->StartListening(), S_OK);
  ASSERT_EQ(controler_->SetBook(modelHandle(empty)), S_OK);
  EXPECT_FALSE(empty->isPagePresent(TBookModel::PREV_PAGE));
  EXPECT_TRUE(empty->isPagePresent(TBookModel::NEXT_PAGE));
  // There is no page to turn to, so both sides stay and just the selection moves from the summary
  // to the index.
  EXPECT_EQ(controler_->Execute(IBookControler::NEXT_PAGE, 0, noArg()), S_OK);
  TModelPtr<TPageModel> l, r, s;
  empty->getPrimaryPage(&l), empty->getSecondaryPage(&r), empty->getSelectedPage(&s);
  EXPECT_EQ(static_cast<TPageModel*>(l), static_cast<TPageModel*>(summary));
  EXPECT_EQ(static_cast<TPageModel*>(r), static_cast<TPageModel*>(index));
  EXPECT_EQ(static_cast<TPageModel*>(s), static_cast<TPageModel*>(index));
  // Only one flag is ever cleared: the spread still shows the first page.
  EXPECT_FALSE(empty->isPagePresent(TBookModel::PREV_PAGE));
  EXPECT_TRUE(empty->isPagePresent(TBookModel::NEXT_PAGE));
  // Passing 0 as the book comes before the local pointers to the empty book go out of scope.
  controler_->SetBook(0);
}

TEST_F(BookControlerTest, AnIndexWithoutNeighboursEndsAfterOneTry) {
  book_->removePage(summary_);
  // Removing the summary brings the count to 0, chapters included, so the index has no page to
  // stand beside. The command has to give up with E_FAIL and leave the spread empty.
  ASSERT_EQ(book_->getPageCount(), 0);
  show("", "", "");
  EXPECT_EQ(controler_->Execute(IBookControler::INDEX, 0, noArg()), E_FAIL);
  EXPECT_EQ(shown(), "||");
}

TEST_F(BookControlerTest, EditsGoToTheChapterOfThePlace) {
  makeTrashChapter();
  show("p1", "p2", "p1");
  LONG_PTR out = 0;
  ASSERT_EQ(controler_->Copy(modelVariant(p3_), IBookControler::END_OF_SUMMARY, &out), S_OK);
  reinterpret_cast<TPageModel*>(out)->release();
  EXPECT_EQ(titles(summary_), (Strings{"c1", "c2", "p3"}));
  // A positive code is the number of the page to follow, counted from the summary as 1. Page 3 is
  // p1, so p4 moves into c1 right after it.
  ASSERT_EQ(controler_->Move(modelVariant(p4_), 3), S_OK);
  EXPECT_EQ(titles(c1_), (Strings{"p1", "p4", "p2"}));
  ASSERT_EQ(controler_->Remove(modelVariant(p2_)), S_OK);
  EXPECT_EQ(titles(c1_), (Strings{"p1", "p4"}));
  VARIANT url;
  VariantInit(&url);
  url.vt = VT_BSTR;
  url.bstrVal = SysAllocString(u"http://example.com/");
  // Remove takes a page, not an address. The string still belongs to the test afterwards and is
  // freed by VariantClear.
  EXPECT_EQ(controler_->Remove(url), E_INVALIDARG);
  VariantClear(&url);
  // Position 0 alone would give E_FAIL, as the position cases show, so E_INVALIDARG here comes
  // from the null out pointer.
  EXPECT_EQ(controler_->Add(modelVariant(p1_), 0, nullptr), E_INVALIDARG);
  LONG_PTR bound = 0;
  EXPECT_EQ(controler_->GetBook(nullptr), E_INVALIDARG);
  ASSERT_EQ(controler_->GetBook(&bound), S_OK);
  EXPECT_EQ(bound, modelHandle(book_));
  reinterpret_cast<TBookModel*>(bound)->release();
}

// A null chapter marks a refused code: the new page must then be nowhere in the book.
struct PositionCase {
  const char *left, *selected;
  LONG position;
  HRESULT expected;
  const char* chapter;  // where the new page must be
  Strings titles;
};

// The test framework calls this to print a failing case in words; it finds the function by
// argument type, so it must stay in the namespace of PositionCase.
void PrintTo(const PositionCase& c, std::ostream* out) {
  *out << "position " << c.position << " with " << c.left << " on the left";
}

// Each case runs on a fresh fixture, so an insertion can't shift the positions of the next case.
class PositionTest : public BookControlerTest, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(PositionTest, AddPlacesTheItem) {
  const PositionCase& c = GetParam();
  // The right side is left empty, because the codes tried here depend on the left page, the
  // selected page or a page number.
  show(c.left, "", c.selected);
  TModelPtr<TPageModel> loose = newPage("new");
  LONG_PTR out = 0;
  EXPECT_EQ(controler_->Add(modelVariant(loose), c.position, &out), c.expected);
  // A refused Add leaves out at 0, so there is no reference to release.
  if (out) reinterpret_cast<TPageModel*>(out)->release();
  if (c.chapter) {
    EXPECT_EQ(titles(page(c.chapter)), c.titles);
  } else {
    // Position 0 means that the book doesn't contain the page.
    EXPECT_EQ(book_->getPagePosition(loose), 0);
  }
}

// Codes 1, 2 and 3 mean after the summary, c1 and p1. After the summary means first inside it, but
// after c1 means next to it, not inside. AFTER_SELECTED treats c2 the same way, while
// AFTER_PRIMARY with c2 on the left puts the page first inside c2. With no page selected, or the
// author page on the left, the new page goes to the end of the summary. The last page is number 7,
// so 8 is refused, with a code of its own.
INSTANTIATE_TEST_SUITE_P(
    Codes, PositionTest,
    ::testing::Values(PositionCase{"p1", "p1", 3, S_OK, "c1", {"p1", "new", "p2"}},
                      PositionCase{"p1", "p1", 2, S_OK, "summary", {"c1", "new", "c2"}},
                      PositionCase{"p1", "p1", 1, S_OK, "summary", {"new", "c1", "c2"}},
                      PositionCase{"p3", "p3", IBookControler::AFTER_SELECTED, S_OK, "c2", {"p3", "new", "p4"}},
                      PositionCase{"c2", "c2", IBookControler::AFTER_SELECTED, S_OK, "summary", {"c1", "c2", "new"}},
                      PositionCase{"c2", "p3", IBookControler::AFTER_PRIMARY, S_OK, "c2", {"new", "p3", "p4"}},
                      PositionCase{"p1", "p1", IBookControler::AFTER_PRIMARY, S_OK, "c1", {"p1", "new", "p2"}},
                      PositionCase{"summary", "summary", IBookControler::AFTER_SELECTED, S_OK, "summary", {"new", "c1", "c2"}},
                      PositionCase{"", "", IBookControler::AFTER_SELECTED, S_OK, "summary", {"c1", "c2", "new"}},
                      PositionCase{"author", "author", IBookControler::AFTER_PRIMARY, S_OK, "summary", {"c1", "c2", "new"}},
                      PositionCase{"p1", "p1", IBookControler::END_OF_SUMMARY, S_OK, "summary", {"c1", "c2", "new"}},
                      PositionCase{"p1", "p1", 0, E_FAIL, nullptr, {}},
                      PositionCase{"p1", "p1", -3, E_FAIL, nullptr, {}},
                      PositionCase{"p1", "p1", 8, static_cast<HRESULT>(0x80040400), nullptr, {}}));

}  // namespace
}  // namespace tlcontrol::test

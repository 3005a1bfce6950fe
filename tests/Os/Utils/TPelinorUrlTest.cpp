// The internal URL form: the prefix read and written character by character, options, new version ids.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Mfc/CTime.h"
#include "Platform/Mfc/WinApp.h"

namespace {

// One row of the parse table. `inner` is the text expected back from parse, and `prefix` counts
// the characters from the start of the text through the closing ')': "pelinor:(id=20,root)" is 8 +
// 12 = 20. `id` is written here in decimal while the text has it in base 35, so "20" is 2 * 35 =
// 70.
struct ParseCase {
  const char* text;
  const char* inner;
  LONG id;
  int prefix;
  const char* flags;  // the options set, as "c" no-cache, "r" no-reload, "o" root
};

// The letters come out in the fixed order c, r, o, so an expectation does not depend on the order
// in which a text names its options.
std::string flagsOf(TPelinorUrlInfo& info) {
  std::string out;
  if (info.hasOption("no-cache")) out += 'c';
  if (info.hasOption("no-reload")) out += 'r';
  if (info.hasOption("root")) out += 'o';
  return out;
}

// Base 35 uses the digits 0-9 and a-y in either case, and reading stops at the first other
// character: "1y" is 35 + 34 = 69, "1z" is 1, "12zz" is 37. Option names are matched exactly, so
// "ID", "Root" and " id" with its leading blank are passed over, while a blank after "id=" does no
// harm. Without a ')' only the eight characters of the scheme are taken and "(id=5" stays in the
// inner text. "date:" takes a decimal or "0x" number, and an unreadable date leaves an id given
// beside it.
TEST(TPelinorUrlInfo, ParsesThePrefix) {
  const ParseCase cases[] = {
      {"pelinor:(id=20,root)ftp://a/b.htm", "ftp://a/b.htm", 70, 20, "o"},
      {"pelinor:(id=1y)http://h/", "http://h/", 69, 15, ""},
      {"pelinor:(id=1Y)http://h/", "http://h/", 69, 15, ""},
      {"pelinor:(id=1z)http://h/", "http://h/", 1, 15, ""},
      {"pelinor:(id=12zz)x", "x", 37, 17, ""},
      {"pelinor:(id=20,no-cache,no-reload,root)u", "u", 70, 39, "cro"},
      {"pelinor:(no-reload;id=5)u", "u", 5, 24, "r"},
      // ';' anywhere in what is left wins over ','.
      {"pelinor:(id=1,no-cache;root)u", "u", 1, 28, "o"},
      {"pelinor:(root,id=3;no-cache)u", "u", 0, 28, "c"},
      {"pelinor:(id=5,id=7)u", "u", 7, 19, ""},
      {"pelinor:ftp://a/", "ftp://a/", 0, 8, ""},
      {"pelinor:(id=5", "(id=5", 0, 8, ""},
      {"pelinor:(ID=5, id=5,Root,,)u", "u", 0, 27, ""},
      {"pelinor:()u", "u", 0, 10, ""},
      {"pelinor:(id=)u", "u", 0, 13, ""},
      {"pelinor:(id= -2)u", "u", -2, 16, ""},
      {"pelinor:(id=zz)u", "u", 0, 15, ""},
      {"pelinor:(date:0x1F)u", "u", 31, 19, ""},
      {"pelinor:(date:31)u", "u", 31, 17, ""},
      {"pelinor:(date:0X1F)u", "u", 0, 19, ""},
      {"pelinor:(date:x;id=4)u", "u", 4, 21, ""},
      {"pelinor:(id=4;date:x)u", "u", 4, 21, ""},
      {"pelinor:(date?5)u", "u", 0, 16, ""},
      // 2147483647 is 15v22um in base 35; a larger number saturates.
      {"pelinor:(id=15v22um)u", "u", 2147483647, 20, ""},
      {"pelinor:(id=2br45qa)u", "u", 2147483647, 20, ""},
      {"pelinor:(id=1)pelinor:(id=2)u", "pelinor:(id=2)u", 1, 14, ""},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    // A new object for each row, because parsing adds to the id and options already held and a
    // shared one would carry values over from the previous row.
    TPelinorUrlInfo info;
    EXPECT_STREQ((LPCSTR)info.parse(c.text), c.inner);
    EXPECT_EQ(info.getId(), c.id);
    EXPECT_EQ(info.getPrefixLength(), c.prefix);
    EXPECT_EQ(flagsOf(info), c.flags);
  }
}

// The scheme counts only in lower case, at the very start and with its colon. The object starts
// with id 9 and "root" so that a parse which reset the fields would show; the text comes back
// whole and the prefix length is 0.
TEST(TPelinorUrlInfo, TextsThatAreNotInternalChangeNothing) {
  for (const char* text : {"Pelinor:(id=5)u", " pelinor:(id=5)u", "pelinor(id=5)u", "http://a/", ""}) {
    TPelinorUrlInfo info(9);
    info.setOption("root");
    EXPECT_STREQ((LPCSTR)info.parse(text), text);
    EXPECT_EQ(info.getId(), 9);
    EXPECT_EQ(info.getPrefixLength(), 0);
    EXPECT_EQ(flagsOf(info), "o");
    EXPECT_FALSE(TPelinorUrlInfo::isInternal(text));
  }
  // Parsing never clears what is set already.
  TPelinorUrlInfo info(9);
  info.setOption("no-cache");
  // The prefix names no id, so 9 stays, and "root" joins the "no-cache" set before.
  info.parse("pelinor:(root)u");
  EXPECT_EQ(info.getId(), 9);
  EXPECT_EQ(flagsOf(info), "co");
}

TEST(TPelinorUrlInfo, DateOptionsGiveTheMomentInSeconds) {
  // The date is read as local time, as the other platform's conversion to its time value does.
  const LONG expected = static_cast<LONG>(CTime(1994, 11, 6, 8, 49, 37, -1).GetTime());
  // The ';' makes the split ignore commas, so the pieces are the whole date and "root".
  TPelinorUrlInfo withSemicolon;
  withSemicolon.parse("pelinor:(date=Sun, 06 Nov 1994 08:49:37 GMT;root)u");
  EXPECT_EQ(withSemicolon.getId(), expected);
  EXPECT_EQ(flagsOf(withSemicolon), "o");
  // Without ';' the date is cut at its first comma and the option is unreadable.
  TPelinorUrlInfo withCommas;
  // Split at commas, the pieces are "date=Sun", " 06 Nov 1994 08:49:37 GMT" and "root". The first
  // is no date and the second no option, yet "root" is still found.
  withCommas.parse("pelinor:(date=Sun, 06 Nov 1994 08:49:37 GMT,root)u");
  EXPECT_EQ(withCommas.getId(), 0);
  EXPECT_EQ(flagsOf(withCommas), "o");
  // An unreadable date must not overwrite the id the object was built with.
  TPelinorUrlInfo notADate(3);
  notADate.parse("pelinor:(date=yesterday)u");
  EXPECT_EQ(notADate.getId(), 3);
}

// The options are written in a fixed order after the id, whatever order they were set in. With id
// 0 the whole parenthesis is left out, and the options with it. The id is written as an unsigned
// number: -1 becomes 4294967295, which is 2br45qa in base 35, and 35 * 35 * 35 - 1 is the largest
// three-digit id, yyy.
TEST(TPelinorUrlInfo, BuildsTheWrittenForm) {
  struct Case {
    LONG id;
    const char* options[3];
    const char* want;
  } cases[] = {
      {70, {}, "pelinor:(id=20)ftp://a/b.htm"},
      {70, {"root"}, "pelinor:(id=20,root)ftp://a/b.htm"},
      {70, {"root", "no-reload", "no-cache"}, "pelinor:(id=20,no-cache,no-reload,root)ftp://a/b.htm"},
      {0, {"root", "no-cache"}, "pelinor:ftp://a/b.htm"},
      {1, {}, "pelinor:(id=1)ftp://a/b.htm"},
      {35 * 35 * 35 - 1, {}, "pelinor:(id=yyy)ftp://a/b.htm"},
      {-1, {}, "pelinor:(id=2br45qa)ftp://a/b.htm"},
  };
  for (const Case& c : cases) {
    TPelinorUrlInfo info(c.id);
    // Rows with fewer than three options leave null pointers in the rest of the array, which must
    // be skipped.
    for (const char* o : c.options)
      if (o) info.setOption(o);
    EXPECT_STREQ((LPCSTR)info.build("ftp://a/b.htm"), c.want);
  }
  // Ids from 1 to the largest signed value survive the round trip.
  for (LONG id : {1, 34, 35, 69, 1225, 16777216, 2147483646, 2147483647}) {
    // Negative ids are left out because they do not come back: -1 is written as 2br45qa, and
    // reading that saturates at 2147483647.
    TPelinorUrlInfo info(id), back;
    back.parse(info.build("u"));
    EXPECT_EQ(back.getId(), id);
  }
  TPelinorUrlInfo parsed;
  CString text = "pelinor:(id=20,root)ftp://a/b.htm";
  // The argument is evaluated before build runs, so parse has already stored id 70 and "root" when
  // build writes the prefix around the inner text.
  EXPECT_EQ(parsed.build(parsed.parse(text)), text);
}

// setOption answers 1 for a known name and 0 for an unknown, empty or wrongly cased one.
// clearOption answers 1 only if the option was set, which is why the second removal of "root"
// gives 0.
TEST(TPelinorUrlInfo, OptionsAndClone) {
  TPelinorUrlInfo info(4);
  EXPECT_EQ(info.setOption("root"), 1);
  EXPECT_EQ(info.setOption("Root"), 0);
  EXPECT_EQ(info.setOption(""), 0);
  EXPECT_EQ(info.hasOption("root"), 1);
  EXPECT_EQ(info.hasOption("no-cache"), 0);
  EXPECT_EQ(info.hasOption("other"), 0);
  EXPECT_EQ(info.clearOption("no-cache"), 0);
  EXPECT_EQ(info.clearOption("other"), 0);
  // This gives the clone something to copy beyond the constructor's id: a second option and a
  // prefix length of 8 + 10 = 18.
  info.parse("pelinor:(no-cache)u");

  TExtendedUrlInfo* base = info.clone();
  // clone returns the base type, so the cast is needed to reach the id and the options.
  auto* copy = static_cast<TPelinorUrlInfo*>(base);
  EXPECT_EQ(copy->getId(), 4);
  EXPECT_EQ(copy->getPrefixLength(), 18);
  EXPECT_EQ(flagsOf(*copy), "co");
  EXPECT_STREQ((LPCSTR)copy->getScheme(), "pelinor");
  EXPECT_EQ(info.clearOption("root"), 1);
  EXPECT_EQ(info.clearOption("root"), 0);
  EXPECT_EQ(copy->hasOption("root"), 1) << "the clone is independent";
  // The clone belongs to the caller and is given up through its own Delete, not with a delete
  // expression.
  base->Delete();
}

// The id counter is kept in the preferences, which need an application object with a registry key.
// The preference cache is program-wide, so it is purged after each test; otherwise the next one
// could be served a counter from this one. The destructor body runs before `app` is destroyed, so
// the purge still has its application.
class UrlIds : public testing::Test {
 protected:
  UrlIds() : app("Tomelo") { app.SetRegistryKey("Tomelo"); }
  ~UrlIds() override { TPreferences::Purge(); }
  CWinApp app;
};

TEST_F(UrlIds, FirstIdIsSmallAndRandomThenEachIsTheNext) {
  TPelinorUrlInfo first, second;
  first.newId();
  EXPECT_GE(first.getId(), 1);
  EXPECT_LE(first.getId(), 32768);
  second.newId();
  EXPECT_EQ(second.getId(), first.getId() + 1);
  int stored = 0;
  // With the cache purged and the cached flag false, the number must come from the registry
  // itself. What is stored is the last id handed out, not the next one.
  TPreferences::Purge();
  ASSERT_EQ(TPreferences("Settings").GetInt("Url IDs", stored, false), 0);
  EXPECT_EQ(stored, second.getId());

  // A counter set from outside is followed at once: 41 stored gives 42.
  TPreferences("Settings").SetInt("Url IDs", 41);
  TPelinorUrlInfo third;
  third.newId();
  EXPECT_EQ(third.getId(), 42);
}

// Eight threads take 50 ids each. Two conditions together show that the counter is stepped as one
// unit: no id turns up twice, and the 400 ids form one unbroken run.
TEST_F(UrlIds, ConcurrentCallersNeverShareAnId) {
  constexpr int kThreads = 8, kEach = 50;
  std::vector<std::thread> threads;
  std::mutex lock;
  std::set<LONG> seen;
  int duplicates = 0;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        TPelinorUrlInfo info;
        info.newId();
        // The lock covers only the set and the count. newId stays outside it so that the calls
        // really can overlap.
        std::lock_guard<std::mutex> guard(lock);
        if (!seen.insert(info.getId()).second) ++duplicates;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(duplicates, 0);
  // The set is sorted, so its ends are the smallest and largest id; 400 different ids without a
  // gap span 399.
  EXPECT_EQ(*seen.rbegin() - *seen.begin(), kThreads * kEach - 1);
}

// A plain URL gets the prefix with the given id, or a new one when the id is 0. A res URL gets the
// bare scheme without an id, script URLs get nothing, and a text that is internal already keeps
// its own id 7 instead of the 5 passed in. With the counter at 99 the new id is 100 = 2 * 35 + 30,
// written "2u".
TEST_F(UrlIds, PelinorUrlGivesEachKindOfUrlItsForm) {
  TPreferences("Settings").SetInt("Url IDs", 99);
  struct Case {
    const char* text;
    DWORD id;
    const char* extended;
  } cases[] = {
      {"ftp://a/b.htm", 70, "pelinor:(id=20)ftp://a/b.htm"},
      {"ftp://a/b.htm", 0, "pelinor:(id=2u)ftp://a/b.htm"},  // the counter's next: 100
      {"res:///opt/t/S.plr/23/1", 5, "pelinor:res:///opt/t/S.plr/23/1"},
      {"javascript:go()", 5, "javascript:go()"},
      {"vbscript:go", 0, "vbscript:go"},
      {"pelinor:(id=7,root)http://h/", 5, "pelinor:(id=7,root)http://h/"},
      {"www.x.com/a", 1, "pelinor:(id=1)http://www.x.com/a"},
  };
  for (const Case& c : cases) {
    TPelinorUrl url(c.text, c.id);
    EXPECT_STREQ((LPCSTR)url.extendedUrlString(), c.extended) << c.text;
  }
  // The counter moved by exactly one over the whole table, so the vbscript row with id 0 took
  // none.
  int counter = 0;
  TPreferences("Settings").GetInt("Url IDs", counter);
  EXPECT_EQ(counter, 100) << "only the ftp URL without an id took one";
}

}  // namespace

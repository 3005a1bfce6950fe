// CString: the block layout, sharing and copy on write, locked buffers, extraction and formatting.
#include "Platform/Mfc/CString.h"
#include "Platform/Mfc/Exceptions.h"
#include "Platform/Com/Bstr.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// A CString holds just the pointer to its characters, and the header lies directly in front of
// them, so one CStringData back from the text is its header.
const CStringData* Header(const CString& s) {
  return reinterpret_cast<const CStringData*>(static_cast<LPCSTR>(s)) - 1;
}
// This compares addresses and not texts: equal strings in separate blocks do not share.
bool Shares(const CString& a, const CString& b) { return static_cast<LPCSTR>(a) == static_cast<LPCSTR>(b); }

TEST(CString, LayoutIsOnePointerBehindATwelveByteHeader) {
  static_assert(sizeof(CString) == sizeof(char*));
  CString s("abc");
  EXPECT_EQ(Header(s)->nRefs, 1);
  EXPECT_EQ(Header(s)->nDataLength, 3);
  EXPECT_EQ(Header(s)->nAllocLength, 3);
  // The terminator is counted in neither length, so a block has room for one character more than
  // nAllocLength says.
  EXPECT_EQ(static_cast<LPCSTR>(s)[3], '\0');

  // A default string, an empty text and a null pointer all end up on one common block. Its count
  // is -1, the mark a locked block carries too, so it is not counted like an ordinary shared
  // block.
  CString e1, e2("");
  CString e3(static_cast<LPCSTR>(nullptr));
  EXPECT_TRUE(Shares(e1, e2));
  EXPECT_TRUE(Shares(e1, e3));
  EXPECT_EQ(Header(e1), AfxGetEmptyStringData());
  EXPECT_EQ(Header(e1)->nRefs, -1);
  EXPECT_EQ(Header(e1)->nAllocLength, 0);
  s.Empty();
  EXPECT_TRUE(Shares(s, e1));
}

// Each case starts from a = "hello" and b, a copy of a, and checks afterwards whether the
// two still share one block, their texts and the reference count of a's block.
struct SharingCase {
  const char* name;
  std::function<void(CString& a, CString& b)> act;
  bool shared;
  const char* a;
  const char* b;
  // The count is 2 while both share, 1 once b has a block of its own, and -1 while a is locked.
  LONG aRefs;
};

TEST(CString, SharingAndCopyOnWrite) {
  // Cases that begin with b = "x" first break the sharing set up by the loop, so that the later b
  // = a has to decide anew whether to share or copy.
  const SharingCase cases[] = {
      {"copy shares", [](CString&, CString&) {}, true, "hello", "hello", 2},
      {"assignment shares", [](CString& a, CString& b) { b = "x", b = a; }, true, "hello", "hello", 2},
      {"SetAt copies first", [](CString&, CString& b) { b.SetAt(0, 'j'); }, false, "hello", "jello", 1},
      {"append copies", [](CString&, CString& b) { b += '!'; }, false, "hello", "hello!", 1},
      {"MakeUpper copies", [](CString&, CString& b) { b.MakeUpper(); }, false, "hello", "HELLO", 1},
      {"Replace copies", [](CString&, CString& b) { b.Replace('l', 'L'); }, false, "hello", "heLLo", 1},
      {"Replace without a hit keeps sharing", [](CString&, CString& b) { b.Replace('z', 'y'); }, true, "hello",
       "hello", 2},
      {"GetBuffer copies", [](CString&, CString& b) { b.GetBuffer(0)[0] = 'c', b.ReleaseBuffer(); }, false,
       "hello", "cello", 1},
      {"Empty releases", [](CString&, CString& b) { b.Empty(); }, false, "hello", "", 1},
      {"whole Mid shares", [](CString& a, CString& b) { b = a.Mid(0); }, true, "hello", "hello", 2},
      {"assigning a text copies", [](CString&, CString& b) { b = "world"; }, false, "hello", "world", 1},
      {"locked source is copied", [](CString& a, CString& b) { b = "x", a.LockBuffer(), b = a; }, false, "hello",
       "hello", -1},
      {"locked target keeps its block",
       [](CString& a, CString& b) {
         // "other" and "hello" have the same length, so the new text fits the locked block and the
         // address must stay the same, as a holder of the locked pointer relies on.
         b = "other", b.LockBuffer();
         LPCSTR before = b;
         b = a;
         EXPECT_EQ(before, static_cast<LPCSTR>(b));
       },
       false, "hello", "hello", 1},
      {"unlocked block shares again", [](CString& a, CString& b) { b = "x", a.LockBuffer(), a.UnlockBuffer(), b = a; },
       true, "hello", "hello", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both strings are made anew for every case, so a lock or an edit cannot leak into the next
    // one.
    CString a("hello");
    CString b(a);
    c.act(a, b);
    EXPECT_EQ(Shares(a, b), c.shared);
    EXPECT_STREQ(a, c.a);
    EXPECT_STREQ(b, c.b);
    EXPECT_EQ(Header(a)->nRefs, c.aRefs);
  }
}

TEST(CString, LockedBufferIsNeverShared) {
  CString a("locked");
  LPSTR p = a.LockBuffer();
  EXPECT_EQ(Header(a)->nRefs, -1);
  CString copy(a);
  EXPECT_FALSE(Shares(a, copy));
  // The copy starts as an ordinary block with one owner; the -1 of the lock is not carried over.
  EXPECT_EQ(Header(copy)->nRefs, 1);
  p[0] = 'L';  // writes through the locked pointer reach only a
  EXPECT_STREQ(a, "Locked");
  EXPECT_STREQ(copy, "locked");
  a.Empty();  // a locked block is kept and emptied
  EXPECT_EQ(static_cast<LPCSTR>(a), p);
  EXPECT_EQ(a.GetLength(), 0);
  a.UnlockBuffer();
  EXPECT_EQ(Header(a)->nRefs, 1);
  CString e;
  e.LockBuffer();  // the empty block stays the empty block
  EXPECT_EQ(Header(e)->nRefs, -1);
  e.UnlockBuffer();
  // Unlocking must not turn the -1 of the common empty block into a count of 1, since every empty
  // string points to that block.
  EXPECT_EQ(Header(e), AfxGetEmptyStringData());
}

TEST(CString, GetBufferAndReleaseBuffer) {
  CString s("abc");
  // Ten characters are reserved and the old text is kept, so the eight copied in below fit with
  // their terminator.
  LPSTR p = s.GetBuffer(10);
  EXPECT_GE(s.GetAllocLength(), 10);
  EXPECT_STREQ(p, "abc");
  strcpy(p, "abcdefgh");
  // Without an argument the length is measured up to the terminator, giving 8. With one, as in the
  // 2 below, the text is cut there.
  s.ReleaseBuffer();
  EXPECT_EQ(s.GetLength(), 8);
  s.GetBuffer(0);
  s.ReleaseBuffer(2);
  EXPECT_STREQ(s, "ab");
  // This form sets the length and writes the terminator at once, so filling the four characters
  // needs no ReleaseBuffer afterwards.
  p = s.GetBufferSetLength(4);
  EXPECT_EQ(s.GetLength(), 4);
  EXPECT_EQ(p[4], '\0');
  memset(p, 'z', 4);
  // Dropping the spare room may move the text to a smaller block, so p must be fetched again
  // before the next write.
  s.FreeExtra();
  EXPECT_STREQ(s, "zzzz");
  EXPECT_EQ(s.GetAllocLength(), 4);
  // A buffer filled without a terminator is measured within its block, never beyond.
  p = s.GetBuffer(4);
  memset(p, 'y', 4);
  s.ReleaseBuffer(-1);
  EXPECT_EQ(s.GetLength(), 4);
}

TEST(CString, ExtractionClampsItsArguments) {
  const CString s("hello");
  // A negative start becomes 0 without shortening the count, so Mid(-3, 2) is "he", while a
  // negative count gives an empty text. The argument of the Span calls is a set of characters:
  // "leh" accepts h, e, l and l, and stops at o.
  struct Case {
    CString got;
    const char* want;
  } cases[] = {
      {s.Mid(-3, 2), "he"}, {s.Mid(10, 2), ""},     {s.Mid(1, 100), "ello"}, {s.Mid(2), "llo"},
      {s.Mid(1, -1), ""},   {s.Left(-1), ""},       {s.Left(99), "hello"},   {s.Left(2), "he"},
      {s.Right(2), "lo"},   {s.Right(99), "hello"}, {s.Right(-5), ""},       {s.SpanIncluding("leh"), "hell"},
      {s.SpanExcluding("lo"), "he"},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.got, c.want);
}

TEST(CString, SearchAndEdit) {
  const CString s("a,b;c,d");
  EXPECT_EQ(s.Find(','), 1);
  EXPECT_EQ(s.Find(',', 2), 5);
  EXPECT_EQ(s.Find(',', 99), -1);
  EXPECT_EQ(s.Find("c,"), 4);
  EXPECT_EQ(s.Find("zz"), -1);
  // The terminator is not part of the text, so searching for it finds nothing.
  EXPECT_EQ(s.Find('\0'), -1);
  EXPECT_EQ(s.ReverseFind(','), 5);
  EXPECT_EQ(s.FindOneOf(";x"), 3);
  EXPECT_EQ(s.FindOneOf("xyz"), -1);

  // Replace and Remove return how many hits they changed, Insert and Delete the new length.
  // Positions are clamped: inserting at 99 appends, inserting at -1 goes to the front, and
  // deleting 99 characters from 3 stops at the end.
  struct Case {
    const char* name;
    std::function<int(CString&)> edit;
    int result;
    const char* after;
  } cases[] = {
      {"replace text", [](CString& t) { return t.Replace("ab", "X"); }, 2, "XcX"},
      {"replace by longer", [](CString& t) { return t.Replace("c", "ccc"); }, 1, "abcccab"},
      {"replace empty pattern", [](CString& t) { return t.Replace("", "z"); }, 0, "abcab"},
      {"remove", [](CString& t) { return t.Remove('a'); }, 2, "bcb"},
      {"insert clamps", [](CString& t) { return t.Insert(99, '!'); }, 6, "abcab!"},
      {"insert text", [](CString& t) { return t.Insert(-1, "<<"); }, 7, "<<abcab"},
      {"delete", [](CString& t) { return t.Delete(1, 2); }, 3, "aab"},
      {"delete past end", [](CString& t) { return t.Delete(3, 99); }, 3, "abc"},
      {"delete nothing", [](CString& t) { return t.Delete(9); }, 5, "abcab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CString t("abcab");
    EXPECT_EQ(c.edit(t), c.result);
    EXPECT_STREQ(t, c.after);
    // The stored length is checked against the text itself, as an edit could get the characters
    // right and leave a stale length.
    EXPECT_EQ(t.GetLength(), static_cast<int>(strlen(c.after)));
  }
}

TEST(CString, TrimCaseAndReverse) {
  CString s(" \t hi there \r\n");
  s.TrimRight();
  EXPECT_STREQ(s, " \t hi there");
  s.TrimLeft();
  EXPECT_STREQ(s, "hi there");
  s = "xxhixx";
  s.Trim('x');
  EXPECT_STREQ(s, "hi");
  s = "-+-a-+";
  // The text is a set of characters and not a prefix, so any mix of the two is removed up to the
  // first other character, a.
  s.TrimLeft("+-");
  EXPECT_STREQ(s, "a-+");
  s = "Straße Ab";
  s.MakeUpper();
  EXPECT_STREQ(s, "STRAßE AB");  // the C locale folds ASCII only, and keeps UTF-8 intact
  s.MakeLower();
  EXPECT_STREQ(s, "straße ab");
  s = "aé€😀z";
  // The characters take 1, 2, 3, 4 and 1 bytes in UTF-8, so turning the bytes around one by one
  // would destroy the middle three.
  s.MakeReverse();
  EXPECT_STREQ(s, "z😀€éa");
}

TEST(CString, Comparisons) {
  CString s("Apple");
  EXPECT_EQ(s.Compare("Apple"), 0);
  // Capitals come before small letters in byte order: 'A' is 65 and 'a' is 97.
  EXPECT_LT(s.Compare("apple"), 0);
  EXPECT_EQ(s.CompareNoCase("aPPLE"), 0);
  EXPECT_GT(s.CompareNoCase("APP"), 0);
  EXPECT_EQ(s.Collate("Apple"), 0);
  EXPECT_EQ(s.CollateNoCase("APPLE"), 0);
  EXPECT_TRUE(s == "Apple");
  // With the literal on the left the operator cannot be a member of CString, so this form needs
  // its own check.
  EXPECT_TRUE("Apple" == s);
  EXPECT_TRUE(s != CString("Pear"));
  EXPECT_TRUE(s < "B");
  EXPECT_TRUE(CString("b") > s);
  EXPECT_STREQ(s + "-" + CString("pie") + '!', "Apple-pie!");
  EXPECT_STREQ('<' + s, "<Apple");
}

TEST(CString, ConstructionForms) {
  EXPECT_STREQ(CString('x', 3), "xxx");
  EXPECT_STREQ(CString('x', 0), "");
  EXPECT_STREQ(CString("abcdef", 3), "abc");
  EXPECT_STREQ(CString(u"grüße 😀"), "grüße 😀");
  EXPECT_STREQ(CString(u"日本語"), "日本語");  // three bytes per unit: more than twice the wide length
  // For wide text the count is in UTF-16 units, not in bytes of the result.
  EXPECT_STREQ(CString(u"abc", 2), "ab");
  CString w;
  w = u"€";
  EXPECT_STREQ(w, "€");
  EXPECT_STREQ(CString(reinterpret_cast<const unsigned char*>("u8")), "u8");
}

TEST(CString, FormatNeverTruncatesAndPassesStrings) {
  CString s;
  const CString name("world");
  // name is passed as a CString without a cast, and %s must take it. %5.2f pads 3.14 to five
  // characters, hence the two spaces after 42.
  s.Format("%s, %d %5.2f %X", name, 42, 3.14159, 255u);
  EXPECT_STREQ(s, "world, 42  3.14 FF");
  s.Format("%f", 1e300);  // longer than any fixed estimate
  // 1e300 has 301 digits before the point, and %f adds the point and six decimals.
  EXPECT_EQ(s.GetLength(), 301 + 7);
  s.Format("%s", std::string(5000, 'q').c_str());
  EXPECT_EQ(s.GetLength(), 5000);
}

TEST(CString, FormatMessageInsertsAndFailure) {
  CString s;
  // The numbers choose the argument, so the second is printed first. Without a format between
  // exclamation marks an argument is taken as a string, and %% gives one percent sign.
  s.FormatMessage("%2 before %1!d!%%", 7, CString("two"));
  EXPECT_STREQ(s, "two before 7%");
  // %2 has no argument to insert.
  EXPECT_THROW(s.FormatMessage("%1 and %2", "only one"), CMemoryException*);
  EXPECT_STREQ(s, "two before 7%");  // unchanged by the failed call
  s.FormatMessage("", 1, 2);  // a text a pack lacks: nothing to show, and the caller goes on
  EXPECT_STREQ(s, "");
}

TEST(CString, SystemStrings) {
  CString s("aé😀");
  BSTR b = s.AllocSysString();
  ASSERT_NE(b, nullptr);
  // The length counts UTF-16 units: 1 + 1 + 2, where the UTF-8 text takes 7 bytes.
  EXPECT_EQ(SysStringLen(b), 4u);  // a, é, and a surrogate pair
  EXPECT_EQ(std::u16string(b), u"aé😀");
  CString other("xy");
  // The address of b is passed because the string it points to is replaced, so b is freed once,
  // after this call, and no older pointer to it may be used.
  other.SetSysString(&b);
  EXPECT_EQ(std::u16string(b), u"xy");
  EXPECT_EQ(SysStringLen(b), 2u);
  SysFreeString(b);
  // Even an empty text yields a real BSTR with a terminator, which the caller has to free.
  BSTR empty = CString().AllocSysString();
  EXPECT_EQ(SysStringLen(empty), 0u);
  EXPECT_EQ(empty[0], u'\0');
  SysFreeString(empty);
}

}  // namespace

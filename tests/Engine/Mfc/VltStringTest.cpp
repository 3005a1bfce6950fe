// Persistent strings: placement of blocks, nil data per database, sharing rules, buffers and formatting.
#include <cstring>
#include <string>

#include "Engine/Mfc/VLTString.h"
#include "Platform/Com/Bstr.h"
#include "tests/Engine/Mfc/VltSession.h"

using namespace vl_vlt;
using namespace vl_vlt::test;

namespace {

// The counts sit in a header directly before the characters, so one step back from the text
// reaches it. A count of 1 means a sole owner, 2 a shared block, and -1 a block that is not
// counted, which the tests below meet as a locked buffer and as a database's nil data.
LONG RefsOf(const CVLTString& s) { return (reinterpret_cast<const CStringData*>(static_cast<LPCSTR>(s)) - 1)->nRefs; }

class VltStrings : public VltSession {};

}  // namespace

TEST_F(VltStrings, HeapStringsShareAndCopyBeforeWriting)
{
  CVLTString a("alpha");
  CVLTString b(a);
  EXPECT_EQ(static_cast<LPCSTR>(a), static_cast<LPCSTR>(b));
  EXPECT_EQ(RefsOf(a), 2);
  // The write has to give b a block of its own first. Otherwise a would turn upper case too, and
  // its count would not fall back to 1.
  b.MakeUpper();
  EXPECT_STREQ(a, "alpha");
  EXPECT_STREQ(b, "ALPHA");
  EXPECT_EQ(RefsOf(a), 1);
  CVLTString empty;
  // A default string allocates nothing but points at the one shared empty block.
  EXPECT_EQ(reinterpret_cast<const CStringData*>(static_cast<LPCSTR>(empty)) - 1, AfxGetEmptyStringData());
  const CString& seen = a;  // the same object, seen as the class library's string
  EXPECT_EQ(seen.GetLength(), 5);
  EXPECT_TRUE(seen == CString("alpha"));
  EXPECT_TRUE(a == CString("alpha") && CString("alpha") == a && a < "beta" && "beta" > a);
}

TEST_F(VltStrings, ExtractionBounds)
{
  // Out-of-range arguments are clamped, not refused: a start of -3 becomes 0, a start of 10 lies
  // past the end and gives nothing, a count of 10 from index 1 stops after four characters, and a
  // count of -1 counts as 0.
  struct Case {
    int first, count;
    const char* mid;
  } cases[] = {{-3, 2, "ab"}, {10, 2, ""}, {1, 10, "bcde"}, {2, -1, ""}, {0, 5, "abcde"}};
  CVLTString s("abcde");
  for (const Case& c : cases)
    EXPECT_STREQ(s.Mid(c.first, c.count), c.mid) << c.first << "," << c.count;
  EXPECT_STREQ(s.Left(-1), "");
  EXPECT_STREQ(s.Left(9), "abcde");
  EXPECT_STREQ(s.Right(2), "de");
  EXPECT_STREQ(s.SpanIncluding("abx"), "ab");
  EXPECT_STREQ(s.SpanExcluding("dc"), "ab");
  EXPECT_EQ(s.Find('c'), 2);
  EXPECT_EQ(s.Find("de"), 3);
  EXPECT_EQ(s.ReverseFind('z'), -1);
  EXPECT_EQ(s.FindOneOf("xe"), 4);
  CVLTString padded("  mid \t");
  padded.TrimLeft();
  padded.TrimRight();
  EXPECT_STREQ(padded, "mid");
}

TEST_F(VltStrings, BuffersLockingAndEmpty)
{
  CVLTString s("abc");
  LPSTR locked = s.LockBuffer();
  EXPECT_EQ(RefsOf(s), -1);
  CVLTString copy(s);  // a locked block is never shared
  EXPECT_NE(static_cast<LPCSTR>(copy), locked);
  // A locked string keeps its block when emptied and only its length drops to 0, so the pointer
  // the caller got from LockBuffer stays valid.
  s.Empty();
  EXPECT_EQ(static_cast<LPCSTR>(s), locked);
  EXPECT_EQ(s.GetLength(), 0);
  s.UnlockBuffer();
  EXPECT_EQ(RefsOf(s), 1);
  // The 10 asked for are characters, and the block also has room for the terminator that strcpy
  // writes as an eleventh byte. ReleaseBuffer without an argument then measures the text up to
  // that terminator.
  std::strcpy(s.GetBuffer(10), "0123456789");
  s.ReleaseBuffer();
  EXPECT_EQ(s.GetLength(), 10);
  s += "!";
  s += 'x';
  EXPECT_STREQ(s, "0123456789!x");
  // This only shortens the text to 3 characters. The larger block stays until FreeExtra trims the
  // allocation to the length.
  s.ReleaseBuffer(3);
  s.FreeExtra();
  EXPECT_EQ(s.GetAllocLength(), 3);
  EXPECT_STREQ(CVLTString("a") + CVLTString("b") + 'c' + "d", "abcd");
  EXPECT_STREQ(CVLTString('z', 3), "zzz");
  EXPECT_TRUE(CVLTString('z', 0).IsEmpty());
}

// UTF-8 takes up to three bytes per UTF-16 unit; twice the wide length would cut the text.
TEST_F(VltStrings, WideTextKeepsEveryCharacter)
{
  // Three euro signs are 3 units but 9 bytes, where twice the length would allow 6. The last case
  // is a surrogate pair, 2 units that make 4 bytes.
  struct Case {
    const char16_t* wide;
    const char* narrow;
  } cases[] = {{u"abc", "abc"}, {u"\u20ac\u20ac\u20ac", "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"}, {u"", ""},
               {u"\U0001F600", "\xf0\x9f\x98\x80"}};
  for (const Case& c : cases) {
    CVLTString s(reinterpret_cast<LPCWSTR>(c.wide));
    EXPECT_STREQ(s, c.narrow);
    // Assignment must size the text as the constructor does, so it gets the same cases.
    s = reinterpret_cast<LPCWSTR>(c.wide);
    EXPECT_STREQ(s, c.narrow);
  }
}

TEST_F(VltStrings, FormatNeverCutsOrOverruns)
{
  CVLTString s;
  s.Format("%s-%d-%5.2f", "x", 42, 3.14159);
  EXPECT_STREQ(s, "x-42- 3.14");
  s.Format("%f", 1e300);  // over 300 digits
  // 1e300 has 301 digits before the point, then come the point and six decimals: 301 + 1 + 6 =
  // 308.
  EXPECT_EQ(s.GetLength(), 308);
  EXPECT_EQ(s.Right(7), CString(".000000"));
  s.Format("%s", CVLTString("arg"));
  EXPECT_STREQ(s, "arg");
}

TEST_F(VltStrings, PersistentStringsLiveInTheirDatabase)
{
  VLDB* db = VLDB::create(temp_path("strings.db").c_str(), 0600, 1, 0);
  // Making the first string in a database also makes that database's nil data and the root that
  // keeps it, which the next line looks up.
  auto* first = new (db, AfxVLTTypespec(VLTType::String)) CVLTString;
  ASSERT_TRUE(db->find_root("__afxDataNil"));
  CStringData* nil = CVLTString::_afxDataNil(db);
  EXPECT_TRUE(db->in_database(nil));
  EXPECT_EQ(nil->nRefs, -1);
  auto* second = new (db, AfxVLTTypespec(VLTType::String)) CVLTString;
  EXPECT_EQ(static_cast<LPCSTR>(*first), static_cast<LPCSTR>(*second));
  // Still one root, because the second string found the existing nil data instead of making its
  // own.
  EXPECT_EQ(db->get_n_roots(), 1u);

  {  // the stack strings go before the database closes
    CVLTString stack("from the stack");
    *first = stack;  // across databases: the characters are copied into the member's database
    EXPECT_TRUE(db->in_database(static_cast<LPCSTR>(*first)));
    EXPECT_EQ(RefsOf(stack), 1);
    *second = *first;  // one database: shared
    EXPECT_EQ(static_cast<LPCSTR>(*second), static_cast<LPCSTR>(*first));
    EXPECT_EQ(RefsOf(*first), 2);
    CVLTString back(*first);  // to the heap: a heap copy
    EXPECT_FALSE(vaultine::is_persistent(static_cast<LPCSTR>(back)));
    EXPECT_STREQ(back, "from the stack");
    CVLTString piece = first->Mid(5, 3);  // placed by the source
    EXPECT_STREQ(piece, "the");
    // The object was placed in the database, so its destructor is run by hand. It gives up the
    // share in the block before first is emptied and before the memory is freed below.
    second->~CVLTString();
    first->Empty();
    // Emptying an unlocked persistent string leads it back to its own database's nil data, not to
    // the heap's empty block.
    EXPECT_EQ(static_cast<LPCSTR>(*first), nil->data());
  }
  vaultine::free_memory(first);
  vaultine::free_memory(second);
  db->close();
}

TEST_F(VltStrings, MessagesAndSystemStrings)
{
  CVLTString s;
  // The inserts are chosen by number, not by position, so %2 takes the second argument although it
  // comes first.
  s.FormatMessage("%2 before %1", "one", "two");
  EXPECT_STREQ(s, "two before one");
  // Three bytes of UTF-8 become two UTF-16 units. The caller owns the result and must release it
  // with SysFreeString.
  BSTR wide = CVLTString("h\xc3\xa9").AllocSysString();
  ASSERT_TRUE(wide);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide)), u"h\u00e9");
  SysFreeString(wide);
}

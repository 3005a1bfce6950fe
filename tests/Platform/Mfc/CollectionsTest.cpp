// Collections: array growth, list blocks and positions, map buckets and iteration, and their archives.
#include "Platform/Mfc/CFile.h"
#include "Platform/Mfc/Collections.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// Exposes the block fields the allocation rules are about.
template <class Base>
struct Peek : Base {
  using Base::Base;
  int MaxSize() const { return this->m_nMaxSize; }
  // Blocks are chained through pNext, so the count is 0 when nothing is allocated. The base is a
  // template parameter, which is why its fields are reached through this.
  int Blocks() const {
    int n = 0;
    for (CPlex* p = this->m_pBlocks; p; p = p->pNext) ++n;
    return n;
  }
  bool HasTable() const { return this->m_pHashTable != nullptr; }
};

TEST(CArray, GrowthFollowsTheAutomaticIncrease) {
  Peek<CDWordArray> a;
  a.Add(1);
  // The automatic step is an eighth of the size, held between 4 and 1024. One element gives 1 / 8
  // = 0, raised to 4, so the second Add takes the capacity from 1 to 5; at 80 the step is 10 and
  // at 8192 it is 1024.
  EXPECT_EQ(a.MaxSize(), 1);  // exactly one element first
  a.Add(2);
  EXPECT_EQ(a.MaxSize(), 5);  // then at least four more
  a.SetSize(80);
  a.Add(0);
  EXPECT_EQ(a.MaxSize(), 90);  // an eighth of 80
  a.SetSize(8192);
  // Trims the capacity to the 8192 elements in use, so that the next Add has to grow from a known
  // size.
  a.FreeExtra();
  a.Add(0);
  EXPECT_EQ(a.MaxSize(), 8192 + 1024);  // never more than 1024 at once
  a.RemoveAt(a.GetUpperBound());
  EXPECT_EQ(a.MaxSize(), 8192 + 1024);  // removing keeps the block
  // A size of zero releases the block itself, unlike RemoveAt, so the data pointer goes back to
  // null.
  a.SetSize(0);
  EXPECT_EQ(a.GetData(), nullptr);
  Peek<CByteArray> g;
  // An explicit increment replaces the automatic one from the second allocation on: the first Add
  // still takes exactly one element, the next makes it 1 + 100.
  g.SetSize(0, 100);
  g.Add(1);
  g.Add(2);
  EXPECT_EQ(g.MaxSize(), 101);
}

TEST(CArray, InsertRemoveAndStrings) {
  CStringArray a;
  a.Add("b");
  a.InsertAt(0, "a");
  a.InsertAt(5, "z");  // past the end: the array grows with empty elements
  // The array held two elements, so writing index 5 makes six, with 2 to 4 empty. Removing those
  // three then moves "z" down to index 2.
  EXPECT_EQ(a.GetSize(), 6);
  EXPECT_STREQ(a[3], "");
  a.RemoveAt(2, 3);
  ASSERT_EQ(a.GetSize(), 3);
  EXPECT_STREQ(a[0], "a");
  EXPECT_STREQ(a[1], "b");
  EXPECT_STREQ(a[2], "z");
  a.SetAtGrow(3, a[0]);  // an element of the array itself, copied before the block moves
  EXPECT_STREQ(a[3], "a");
  CStringArray b;
  b.Copy(a);
  b.Append(a);
  EXPECT_EQ(b.GetSize(), 8);
  // The whole of a goes in at index 1: its "a", "b", "z", "a" take indexes 1 to 4 and the old
  // b[1], a "b", moves to 5.
  b.InsertAt(1, &a);
  EXPECT_STREQ(b[1], "a");
  EXPECT_STREQ(b[4], "a");
  EXPECT_STREQ(b[5], "b");
  CPtrArray p;
  int x;
  p.Add(&x);
  EXPECT_EQ(p[0], &x);
}

TEST(CList, PositionsAndBlocks) {
  // Nodes are taken from blocks of ten, so the first three additions share one block.
  Peek<CStringList> list(10);
  list.AddTail("b");
  list.AddTail("c");
  list.AddHead("a");
  EXPECT_EQ(list.Blocks(), 1);
  std::string all;
  // GetNext returns the element at pos and moves pos on; after the tail pos becomes null, which
  // ends the loop.
  for (POSITION pos = list.GetHeadPosition(); pos;) all += static_cast<LPCSTR>(list.GetNext(pos));
  EXPECT_EQ(all, "abc");
  POSITION b = list.Find("b");
  ASSERT_NE(b, nullptr);
  list.InsertAfter(b, "b2");
  list.InsertBefore(b, "b0");
  // The list is now a, b0, b, b2, c. Indexes 0 to 4 have a position; -1 and the count itself give
  // null instead of failing.
  EXPECT_EQ(list.FindIndex(-1), nullptr);
  EXPECT_EQ(list.FindIndex(list.GetCount()), nullptr);
  EXPECT_STREQ(list.GetAt(list.FindIndex(1)), "b0");
  EXPECT_EQ(list.Find("b", b), nullptr);  // the search starts after the given position
  EXPECT_STREQ(list.RemoveTail(), "c");
  EXPECT_STREQ(list.RemoveHead(), "a");
  while (!list.IsEmpty()) list.RemoveAt(list.GetHeadPosition());
  EXPECT_EQ(list.Blocks(), 0);  // the last node gone, every block is freed
  // Ten nodes fill the first block and the eleventh needs a second.
  for (int i = 0; i < 11; ++i) list.AddTail("n");
  EXPECT_EQ(list.Blocks(), 2);

  CStringList other;
  other.AddTail("x");
  other.AddTail("y");
  CStringList target;
  target.AddTail("old");
  // Adding a list at the head keeps its inner order: the result is x, y, old and not y, x, old.
  target.AddHead(&other);
  EXPECT_STREQ(target.GetHead(), "x");
  EXPECT_STREQ(target.GetAt(target.FindIndex(1)), "y");
  EXPECT_STREQ(target.GetTail(), "old");
}

TEST(CMap, BucketsAllocationAndIteration) {
  Peek<CMapStringToString> map(10);
  CString value;
  EXPECT_FALSE(map.Lookup("k", value));
  EXPECT_FALSE(map.RemoveKey("k"));
  EXPECT_FALSE(map.HasTable());  // nothing until the first insertion
  EXPECT_EQ(map.GetStartPosition(), nullptr);
  map.SetAt("one", "1");
  // The subscript inserts a missing key with an empty value and returns a reference to it, so a
  // mere read through it would add an association too.
  map["two"] = "2";
  // Setting a key that exists replaces its value in place, so the count stays at 2.
  map.SetAt("one", "uno");
  EXPECT_EQ(map.GetCount(), 2);
  ASSERT_TRUE(map.Lookup("one", value));
  EXPECT_STREQ(value, "uno");
  EXPECT_FALSE(map.Lookup("ONE", value));  // keys are exact bytes
  LPCSTR stored;
  // Gives a pointer to the key held inside the map, not a copy, so it must not be used once that
  // association is removed.
  ASSERT_TRUE(map.LookupKey("two", stored));
  EXPECT_STREQ(stored, "two");
  // Iteration follows the buckets and not the order of insertion, so the keys are compared as a
  // set.
  std::set<std::string> keys;
  for (POSITION pos = map.GetStartPosition(); pos;) {
    CString k, v;
    map.GetNextAssoc(pos, k, v);
    keys.insert(static_cast<LPCSTR>(k));
  }
  EXPECT_EQ(keys, (std::set<std::string>{"one", "two"}));
  EXPECT_TRUE(map.RemoveKey("one"));
  EXPECT_TRUE(map.RemoveKey("two"));
  EXPECT_FALSE(map.HasTable());  // the last association gone, the table and blocks are freed
  EXPECT_EQ(map.Blocks(), 0);
  // The table size outlives the table: 17 is the default, used again when the next insertion
  // allocates.
  EXPECT_EQ(map.GetHashTableSize(), 17u);

  // The text hash takes bytes as signed values.
  EXPECT_EQ(map.HashKey("ab"), 97u * 33 + 98);
  // Byte 0xE9 is -23 as a signed char, and the hash of a single character is that value converted
  // to UINT. An unsigned reading would give 233 and put the key in another bucket.
  EXPECT_EQ(map.HashKey("\xe9"), static_cast<UINT>(-23));
  CMapWordToPtr words;
  // Integer keys drop their low four bits: 0x123 >> 4 is 0x12.
  EXPECT_EQ(words.HashKey(0x123), 0x12u);
  int x;
  words.SetAt(7, &x);
  void* p = nullptr;
  EXPECT_TRUE(words.Lookup(7, p));
  EXPECT_EQ(p, &x);
  CMapPtrToPtr ptrs;
  // An absent key gives null, the same answer as a stored null pointer; Lookup is the call that
  // tells the two apart.
  EXPECT_EQ(ptrs.GetValueAt(&x), nullptr);
  ptrs[&x] = &words;
  EXPECT_EQ(ptrs.GetValueAt(&x), &words);
}

// A minimal serializable class: one number is enough to tell the objects of the round trip apart
// after loading.
class Shape : public CObject {
  DECLARE_SERIAL(Shape)
 public:
  // Loading creates the object through its runtime class before calling Serialize, and that needs
  // a constructor without arguments.
  Shape() = default;
  explicit Shape(LONG size) : m_size(size) {}
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring())
      ar << m_size;
    else
      ar >> m_size;
  }
  LONG m_size = 0;
};
// The last argument is the schema number; it is stored with the class and compared on loading, so
// changing it makes older archives unreadable for this class.
IMPLEMENT_SERIAL(Shape, CObject, 1)

class Circle : public Shape {
  // Allows creation through the runtime class but declares no archive operators of its own.
  DECLARE_DYNCREATE(Circle)
};
IMPLEMENT_DYNCREATE(Circle, Shape)

TEST(CObject, RunTimeClasses) {
  Circle c;
  // IsKindOf walks the chain of base classes from Circle through Shape to CObject, so it holds
  // upwards and never from Shape down to Circle.
  EXPECT_TRUE(c.IsKindOf(RUNTIME_CLASS(Shape)));
  EXPECT_TRUE(c.IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(Shape().IsKindOf(RUNTIME_CLASS(Circle)));
  EXPECT_STREQ(c.GetRuntimeClass()->m_lpszClassName, "Circle");
  // There is one CRuntimeClass object per class, so comparing addresses is enough to identify it.
  EXPECT_EQ(CRuntimeClass::FromName("Shape"), RUNTIME_CLASS(Shape));
  EXPECT_EQ(CRuntimeClass::FromName("NoSuchClass"), nullptr);
  // The object comes from new and belongs to the caller, who deletes it through the CObject base.
  CObject* made = RUNTIME_CLASS(Circle)->CreateObject();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(Circle)));
  delete made;
  EXPECT_EQ(RUNTIME_CLASS(CStringList)->CreateObject() != nullptr, true);
  EXPECT_EQ(RUNTIME_CLASS(CPtrArray)->CreateObject(), nullptr);  // dynamic, not creatable
  EXPECT_TRUE(RUNTIME_CLASS(CMapStringToString)->IsDerivedFrom(RUNTIME_CLASS(CObject)));
}

TEST(CArchive, RoundTripOfValuesStringsAndObjects) {
  const std::string path = std::string(getenv("TMPDIR")) + "/archive.bin";
  Shape a(5), b(7);
  // 300 characters do not fit in a one-byte length, so this string is stored with a longer length
  // form than "short".
  CString longText('q', 300);
  {
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&f, CArchive::store);
    CStringList names;
    names.AddTail("x");
    names.AddTail("y");
    // The casts fix how many bytes each value takes. Nothing in the stream marks the types, so the
    // loading side must read the same types in the same order.
    ar << static_cast<BYTE>(1) << static_cast<WORD>(2) << static_cast<LONG>(-3) << 4.5 << CString("short")
       << longText;
    // The second &a is stored as a reference to the first and the null pointer as a tag of its
    // own.
    ar << &a << &b << &a << static_cast<CObject*>(nullptr);
    names.Serialize(ar);
    // Flushes what the archive still buffers into the file, which is opened again below.
    ar.Close();
  }
  CFile f(path.c_str(), CFile::modeRead);
  CArchive ar(&f, CArchive::load);
  BYTE by;
  WORD w;
  LONG l;
  double d;
  CString s1, s2;
  ar >> by >> w >> l >> d >> s1 >> s2;
  EXPECT_EQ(by, 1);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(l, -3);
  EXPECT_EQ(d, 4.5);
  EXPECT_STREQ(s1, "short");
  EXPECT_EQ(s2, longText);
  Shape *ra, *rb, *ra2;
  CObject* none;
  ar >> ra >> rb >> ra2 >> none;
  ASSERT_NE(ra, nullptr);
  EXPECT_EQ(ra->m_size, 5);
  EXPECT_EQ(rb->m_size, 7);
  EXPECT_EQ(ra2, ra);  // an object written twice is read back once
  EXPECT_EQ(none, nullptr);
  CStringList names;
  names.Serialize(ar);
  EXPECT_EQ(names.GetCount(), 2);
  EXPECT_STREQ(names.GetTail(), "y");
  CString past;
  // The list was the last thing written, so one more read meets the end of the file.
  EXPECT_THROW(ar >> past, CArchiveException*);
  // ra2 points to the same object as ra, so there are only two objects to delete.
  delete ra;
  delete rb;
}


// An archive of the given bytes, opened for loading, with the file it reads.
struct LoadedArchive {
  // Members are initialized in the order of their declaration: written() has filled and closed the
  // file before file opens it and ar attaches to it. Reordering path, file and ar would break
  // this.
  explicit LoadedArchive(const std::string& bytes) : path(written(bytes)) {}
  static std::string written(const std::string& bytes) {
    std::string at = std::string(getenv("TMPDIR")) + "/damaged.bin";
    std::FILE* out = std::fopen(at.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    return at;
  }
  std::string path;
  CFile file{path.c_str(), CFile::modeRead};
  CArchive ar{&file, CArchive::load};
};

TEST(CArchive, ADamagedCountMeetsTheEndOfTheArchiveInEveryCollection) {
  // 23 bytes: the long count form saying 0x7FFFFFFF elements, then 17 bytes of them.
  std::string bytes = std::string("\xFF\xFF\xFF\xFF\xFF\x7F", 6) + std::string(17, '\0');
  // True only when loading ends in an archive exception with the end-of-file cause; a normal
  // return or another cause counts as failure. The temporary passed in lives until the call ends.
  auto loads = [&](CObject&& collection) {
    LoadedArchive in(bytes);
    try {
      collection.Serialize(in.ar);
    } catch (CArchiveException* e) {
      // The cause is copied out first because Delete may free the exception.
      bool endOfFile = e->m_cause == CArchiveException::endOfFile;
      e->Delete();
      return endOfFile;
    }
    return false;
  };
  // Seventeen zero bytes make 17 byte elements, 8 words or 4 DWORDs with one byte over, or 17
  // empty strings, so each collection takes in some elements before the bytes run out.
  EXPECT_TRUE(loads(CByteArray()));
  EXPECT_TRUE(loads(CWordArray()));
  EXPECT_TRUE(loads(CDWordArray()));
  EXPECT_TRUE(loads(CStringArray()));
  EXPECT_TRUE(loads(CObArray()));
  EXPECT_TRUE(loads(CStringList()));
  EXPECT_TRUE(loads(CObList()));
  EXPECT_TRUE(loads(CMapStringToString()));
  EXPECT_TRUE(loads(CMapWordToOb()));
  // A count beyond what an array can index is refused before anything is read.
  bytes = std::string("\xFF\xFF\x00\x00\x00\x80", 6);
  // The long form now carries 0x80000000, one more than the largest int, 2147483647.
  LoadedArchive in(bytes);
  CStringArray strings;
  try {
    strings.Serialize(in.ar);
    ADD_FAILURE() << "a count of 2^31 was taken";
  } catch (CArchiveException* e) {
    EXPECT_EQ(e->m_cause, CArchiveException::badIndex);
    e->Delete();
  }
}

TEST(CArchive, ArraysReadBackWhatWasWrittenAcrossThePieces) {
  const std::string path = std::string(getenv("TMPDIR")) + "/array.bin";
  CDWordArray numbers;
  // 5000 values take 20000 bytes, and each differs from the others, so a lost, repeated or shifted
  // piece shows up at its index.
  for (DWORD i = 0; i < 5000; ++i) numbers.Add(i * 7);
  {
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&f, CArchive::store);
    numbers.Serialize(ar);
    ar.Close();
  }
  CFile f(path.c_str(), CFile::modeRead);
  CArchive ar(&f, CArchive::load);
  CDWordArray back;
  // Loading must replace what the array held: were it to append, the size would be 5001 and the
  // first element 99.
  back.Add(99);
  back.Serialize(ar);
  ASSERT_EQ(back.GetSize(), 5000);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(back[i], DWORD(i) * 7) << i;
}

}  // namespace

// Locked arrays, locked maps and their snapshot iterators.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "Collections/TLockedMap.h"

namespace {

// Checks the locked containers through small numbers cast to pointers, which are compared and
// never dereferenced. Each test builds its own array or map, so none depends on another. Iterators
// come from the container as new objects owned by the caller, hence the unique_ptr around them,
// and they walk a copy taken when they were made.
void* P(intptr_t n) { return reinterpret_cast<void*>(n); }

TEST(LockedArray, IndexEdgesLeaveTheArrayAlone) {
  TPtrArray a;
  a.add(P(1));
  a.add(P(2));
  void* out = P(99);
  EXPECT_EQ(a.getAt(2), nullptr);
  EXPECT_FALSE(a.getAt(2, out));
  EXPECT_EQ(out, P(99));
  for (int bad : {-1, 2}) {
    EXPECT_FALSE(a.setAt(bad, P(7))) << bad;
    EXPECT_FALSE(a.removeAt(bad)) << bad;
  }
  // Only a negative index is refused here; insertAt accepts one past the end, as the next test
  // shows.
  EXPECT_FALSE(a.insertAt(-1, P(7)));
  EXPECT_EQ(a.getSize(), 2);

  TStringArray s;
  EXPECT_EQ(s.getAt(0), CString());
  CString first("kept");
  EXPECT_FALSE(s.getFirst(first));
  EXPECT_EQ(first, CString("kept"));
}

TEST(LockedArray, InsertPastTheEndFillsTheGapWithEmptyValues) {
  TPtrArray a;
  a.add(P(1));
  a.add(P(2));
  // With two elements, index 5 leaves 2, 3 and 4 to be filled with nulls, so the size goes from 2
  // to 6.
  ASSERT_TRUE(a.insertAt(5, P(9)));
  ASSERT_EQ(a.getSize(), 6);
  const void* expected[] = {P(1), P(2), nullptr, nullptr, nullptr, P(9)};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(a.getAt(i), expected[i]) << i;
}

TEST(LockedArray, FindAndReverseFind) {
  TPtrArray a;
  for (intptr_t v : {5, 9, 6, 7, 9}) a.add(P(v));
  // The array is 5, 9, 6, 7, 9. A start outside it is pulled to the nearest end: find from -3
  // begins at 0 and gives 1, and reverseFind from 99 begins at 4 and gives 4. A find from 5 has
  // nothing left to search and gives -1.
  struct Case {
    bool reverse;
    int start;
    int expected;
  } cases[] = {{false, 0, 1}, {false, 2, 4}, {false, 5, -1}, {false, -3, 1},
               {true, 4, 4},  {true, 3, 1},  {true, 0, -1},  {true, 99, 4}};
  for (const Case& c : cases) {
    int got = c.reverse ? a.reverseFind(P(9), c.start) : a.find(P(9), c.start);
    EXPECT_EQ(got, c.expected) << (c.reverse ? "reverse from " : "from ") << c.start;
  }
  EXPECT_EQ(a.reverseFind(P(9)), 4);
  EXPECT_TRUE(a.remove(P(9)));
  EXPECT_EQ(a.find(P(9), 0), 3);  // only the first one went
  EXPECT_EQ(a.getSize(), 4);
}

TEST(LockedArray, StringsCompareWithCaseAndAreCopies) {
  TStringArray s;
  s.add(CString("Page"));
  EXPECT_FALSE(s.contains(CString("page")));
  CString got = s.getAt(0);
  got.MakeUpper();
  EXPECT_EQ(s.getAt(0), CString("Page"));
  EXPECT_EQ(s.incrementUseCount(), 1);
  EXPECT_EQ(s.incrementUseCount(), 2);
  EXPECT_EQ(s.decrementUseCount(), 1);
}

TEST(SnapshotIterator, SkipAndNextFollowTheCopy) {
  TPtrArray empty;
  std::unique_ptr<TPtrIterator> none(empty.createIterator());
  EXPECT_FALSE(none->hasMoreElements());
  EXPECT_EQ(none->nextElement(), nullptr);
  EXPECT_FALSE(none->skip(0));

  TPtrArray a;
  for (intptr_t v : {1, 2, 3}) a.add(P(v));
  std::unique_ptr<TPtrIterator> it(a.createIterator());
  // A skip must leave an element to read: 3 of 3 fails and doesn't move, while 2 of 3 lands on the
  // last one. By the same rule even skip(0) fails on the empty array above.
  EXPECT_FALSE(it->skip(3));
  EXPECT_EQ(it->nextElement(), P(1));
  it->reset();
  EXPECT_TRUE(it->skip(2));
  EXPECT_EQ(it->nextElement(), P(3));
  EXPECT_FALSE(it->hasMoreElements());
  it->reset();
  it->nextElement();
  it->nextElement();
  // The clone starts at the first element, although its source has already moved past two.
  std::unique_ptr<TPtrIterator> copy(it->clone());
  EXPECT_EQ(copy->nextElement(), P(1));
}

TEST(SnapshotIterator, RemovingWhileWalkingYieldsEveryOriginalElement) {
  TPtrArray a;
  for (intptr_t v : {1, 2, 3, 4}) a.add(P(v));
  std::unique_ptr<TPtrIterator> it(a.createIterator());
  int seen = 0;
  while (it->hasMoreElements()) {
    // Each removal shifts the live array, but the iterator reads its own copy and so still yields
    // all four.
    EXPECT_TRUE(a.remove(it->nextElement()));
    ++seen;
  }
  EXPECT_EQ(seen, 4);
  EXPECT_TRUE(a.isEmpty());
}

TEST(LockedMap, PutLookupRemove) {
  TStringToPtrHashTable m;
  EXPECT_EQ(m.put(CString("a"), P(1)), nullptr);
  EXPECT_EQ(m.getCount(), 1);
  EXPECT_EQ(m.put(CString("a"), P(2)), P(1));
  EXPECT_EQ(m.getCount(), 1);
  m.put(CString("A"), P(3));
  EXPECT_EQ(m.getCount(), 2);  // keys keep their case

  void* out = P(99);
  EXPECT_FALSE(m.lookup(CString("b"), out));
  EXPECT_EQ(out, P(99));
  EXPECT_TRUE(m.setAt(CString("b"), P(4), &out));
  EXPECT_EQ(out, P(99));  // an absent key leaves the old-value argument alone
  EXPECT_EQ(m.remove(CString("zz")), nullptr);
  EXPECT_FALSE(m.removeKey(CString("zz"), nullptr));
  EXPECT_TRUE(m.removeKey(CString("b"), &out));
  EXPECT_EQ(out, P(4));
}

TEST(LockedMap, KeyIteratorIsASnapshotAndMatchesValues) {
  TIntToPtrHashTable m;
  for (int k = 1; k <= 20; ++k) m.setAt(k, P(k * 10), nullptr);
  std::unique_ptr<TIntIterator> before(m.createKeyIterator());
  std::unique_ptr<TPtrIterator> values(m.createValueIterator());
  m.removeKey(7, nullptr);
  std::unique_ptr<TIntIterator> after(m.createKeyIterator());
  int seen7 = 0, count = 0;
  while (before->hasMoreElements()) {
    int k = before->nextElement();
    // The value iterator runs in step with the keys: the value of key 7 is 70, still there after
    // the removal because both iterators were made before it.
    EXPECT_EQ(values->nextElement(), P(k * 10));
    seen7 += k == 7;
    ++count;
  }
  EXPECT_EQ(count, 20);
  EXPECT_EQ(seen7, 1);
  while (after->hasMoreElements()) EXPECT_NE(after->nextElement(), 7);
}

TEST(LockedMap, ConcurrentWritersKeepEveryEntry) {
  TIntToPtrHashTable m;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&m, t] {
      // The threads' key ranges don't overlap (0 to 499, 1000 to 1499 and so on), so 4 x 500
      // entries must remain; a lost write would lower the count.
      for (int i = 0; i < 500; ++i) m.put(t * 1000 + i, P(i + 1));
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(m.getCount(), 2000);
}

}  // namespace

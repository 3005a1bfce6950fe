// The persistent collection wrappers: range checks, searches, map answers and live iterators.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "Data/TDBPtrArray.h"
#include "Data/TDBStringArray.h"
#include "Data/TDBStringToPtrHashTable.h"
#include "Data/TDBStringToStringHashTable.h"
#include "Engine/process_support.h"
#include "Engine/vaultine.h"

namespace {

// Runs the persistent collection classes on their own: the constructor starts the engine process
// layer before initialising it, the destructor stops it, and no database or transaction is opened
// here. Each test makes its collection with plain new and holds it in a unique_ptr local to the
// test body, so it is gone before the engine stops. Iterators are declared after their collection
// and so are destroyed before it.
class Wrappers : public ::testing::Test {
 protected:
  Wrappers() {
    vltcorepr_start();
    vl_vlt::vaultine::initialize();
  }
  ~Wrappers() override { vltcorepr_stop(); }
};

// Only the addresses count: the tests compare them and never read through them.
int a, b, c;  // pointers to store
void* const A = &a;
void* const B = &b;
void* const C = &c;

// Each case starts from the array {A, B, A} unless it empties it first.
TEST_F(Wrappers, PointerArrayEdges) {
  // A flag, an index and a pointer all fit the intptr_t result, so one comparison serves every
  // case; a null from getAt reads as 0. The two searches treat a start outside the array
  // differently: find from 3 in three elements gives -1, while reverseFind from 9 still finds B at
  // 1.
  struct Case {
    const char* what;
    std::function<intptr_t(TDBPtrArray&)> run;
    intptr_t expected;
    int sizeAfter;
  } cases[] = {
      {"removeAt(size) refused", [](TDBPtrArray& x) { return intptr_t(x.removeAt(3)); }, 0, 3},
      {"removeAt(-1) refused", [](TDBPtrArray& x) { return intptr_t(x.removeAt(-1)); }, 0, 3},
      {"removeAt(size - 1) removes the last", [](TDBPtrArray& x) { return intptr_t(x.removeAt(2)); }, 1, 2},
      {"find from size", [](TDBPtrArray& x) { return intptr_t(x.find(A, 3)); }, -1, 3},
      {"find from 1", [](TDBPtrArray& x) { return intptr_t(x.find(A, 1)); }, 2, 3},
      {"reverseFind", [](TDBPtrArray& x) { return intptr_t(x.reverseFind(A)); }, 2, 3},
      {"reverseFind from 1", [](TDBPtrArray& x) { return intptr_t(x.reverseFind(A, 1)); }, 0, 3},
      {"reverseFind from past the end", [](TDBPtrArray& x) { return intptr_t(x.reverseFind(B, 9)); }, 1, 3},
      {"remove takes the first", [](TDBPtrArray& x) { return intptr_t(x.remove(A) && x.getAt(0) == B); }, 1, 2},
      {"remove of an absent one", [](TDBPtrArray& x) { return intptr_t(x.remove(C)); }, 0, 3},
      {"getAt outside", [](TDBPtrArray& x) { return intptr_t(x.getAt(3)); }, 0, 3},
      {"setAt outside changes nothing", [](TDBPtrArray& x) { x.setAt(C, 3); return intptr_t(x.contains(C)); }, 0, 3},
      {"insertAt shifts up", [](TDBPtrArray& x) { x.insertAt(C, 1); return intptr_t(x.find(B, 0)); }, 2, 4},
      {"insertAt(5) of an empty array",
       [](TDBPtrArray& x) {
         // Inserting past the end pads the gap: in the emptied array slots 0 to 4 become null and
         // C lands at 5, hence the size of 6.
         x.removeAll();
         x.insertAt(C, 5);
         return intptr_t(x.getAt(0) == nullptr && x.getAt(4) == nullptr && x.getAt(5) == C);
       },
       1, 6},
      {"empty: first and last null",
       [](TDBPtrArray& x) {
         x.removeAll();
         return intptr_t(x.getFirst() == nullptr && x.getLast() == nullptr && x.isEmpty());
       },
       1, 0},
  };
  for (const Case& k : cases) {
    // A new array for each case keeps one case's changes from the next.
    std::unique_ptr<TDBPtrArray> x(new TDBPtrArray);
    x->add(A);
    x->add(B);
    x->add(A);
    EXPECT_EQ(k.run(*x), k.expected) << k.what;
    EXPECT_EQ(x->getSize(), k.sizeAfter) << k.what;
  }
}

// Searches go by content and by case: in one, two, one, One the last "one" is at 2, not 3, and
// "ONE" is not found.
TEST_F(Wrappers, StringArrayComparesTexts) {
  std::unique_ptr<TDBStringArray> x(new TDBStringArray);
  for (const char* t : {"one", "two", "one", "One"}) x->add(t);
  CString probe("one");  // another storage than the elements'
  EXPECT_EQ(x->reverseFind(probe), 2);
  EXPECT_EQ(x->find(probe, 1), 2);
  EXPECT_EQ(x->find("ONE", 0), -1);
  EXPECT_STREQ(x->getLast(), "One");
  // Takes away just the first match, leaving two, one, One; the size of 3 checked below also shows
  // that removeAt(7) changed nothing.
  EXPECT_TRUE(x->remove("one"));
  EXPECT_STREQ(x->getFirst(), "two");
  x->removeAt(7);  // outside: nothing
  EXPECT_EQ(x->getSize(), 3);
  x->removeAll();
  // An empty array answers an empty text, not null; EXPECT_STREQ would fail on a null here.
  EXPECT_STREQ(x->getFirst(), "");
  EXPECT_EQ(x->getSize(), 0);
}

TEST_F(Wrappers, ArrayIteratorsReadTheLiveArray) {
  std::unique_ptr<TDBPtrArray> x(new TDBPtrArray);
  x->add(A);
  x->add(B);
  std::unique_ptr<TDBPtrArrayIterator> it(x->createIterator());
  EXPECT_EQ(it->nextElement(), A);
  x->add(C);  // seen by the iterator in use
  EXPECT_EQ(it->nextElement(), B);
  // A clone starts at the first element, not at the position of its source, which has already
  // passed A and B.
  std::unique_ptr<TPtrIterator> copy(it->clone());
  EXPECT_EQ(copy->nextElement(), A);
  EXPECT_TRUE(it->hasMoreElements());
  // The iterator stands at 2 of three elements. A refused skip leaves it there, so C is still the
  // next answer.
  EXPECT_FALSE(it->skip(1));  // would pass the last element
  EXPECT_EQ(it->nextElement(), C);
  EXPECT_FALSE(it->hasMoreElements());
  // At the end even a skip of nothing is refused here; the map iterators below accept it.
  EXPECT_FALSE(it->skip(0));
  it->reset();
  EXPECT_TRUE(it->skip(2));
  EXPECT_EQ(it->nextElement(), C);
}

TEST_F(Wrappers, PointerMapAnswers) {
  std::unique_ptr<TDBStringToPtrHashTable> m(new TDBStringToPtrHashTable);
  EXPECT_TRUE(m->isEmpty());
  // A new key answers null, since there was no earlier value.
  EXPECT_EQ(m->setAt("k", A), nullptr);
  EXPECT_EQ(m->setAt("k", B), A);  // the old value, not released
  EXPECT_EQ(m->lookup("k"), B);
  EXPECT_EQ(m->lookup("K"), nullptr);
  // An empty key is not stored: lookup and removeKey find nothing under it, and the map is empty
  // at the end although C was never removed.
  EXPECT_EQ(m->setAt("", C), nullptr);
  EXPECT_EQ(m->lookup(""), nullptr);
  EXPECT_EQ(m->removeKey(""), nullptr);
  // A null answer from setAt or removeKey cannot tell a key set to null from an absent one.
  EXPECT_EQ(m->setAt("null", nullptr), nullptr);
  EXPECT_EQ(m->removeKey("null"), nullptr);
  EXPECT_EQ(m->removeKey("k"), B);
  EXPECT_EQ(m->removeKey("k"), nullptr);
  EXPECT_TRUE(m->isEmpty());
  EXPECT_STREQ(m->GetRuntimeClass()->m_lpszClassName, "TDBStringToPtrHashTable");
}

// Collects into a set because the order of a hash table is not fixed. It starts where the iterator
// stands and leaves it at the end; a repeated text would count once.
std::set<std::string> walk(TStringIterator* it) {
  std::set<std::string> seen;
  while (it->hasMoreElements()) seen.insert(static_cast<LPCSTR>(it->nextElement()));
  return seen;
}

TEST_F(Wrappers, TextMapAnswers) {
  std::unique_ptr<TDBStringToStringHashTable> m(new TDBStringToStringHashTable);
  // The text map answers an empty text where the pointer map answers null.
  EXPECT_STREQ(m->setAt("k", "one"), "");
  // The old text must still be readable after the new one has replaced it.
  EXPECT_STREQ(m->setAt("k", "two"), "one");
  EXPECT_STREQ(m->setAt("", "x"), "");
  EXPECT_STREQ(m->lookup(""), "");
  EXPECT_STREQ(m->lookup("k"), "two");
  m->setAt("j", "three");
  std::unique_ptr<TDBStringToStringValueIterator> values(m->createValuesIterator());
  EXPECT_EQ(walk(values.get()), (std::set<std::string>{"two", "three"}));
  std::unique_ptr<TStringIterator> keys(m->createKeysIterator());
  EXPECT_EQ(walk(keys.get()), (std::set<std::string>{"k", "j"}));
  EXPECT_STREQ(m->removeKey("k"), "two");
  EXPECT_STREQ(m->removeKey("k"), "");
  EXPECT_FALSE(m->isEmpty());
}

TEST_F(Wrappers, MapIteratorsFollowChanges) {
  std::unique_ptr<TDBStringToPtrHashTable> m(new TDBStringToPtrHashTable);
  for (int i = 0; i < 30; ++i) m->setAt(("k" + std::to_string(i)).c_str(), A);
  std::unique_ptr<TDBStringToPtrKeyIterator> keys(m->createKeysIterator());
  EXPECT_EQ(walk(keys.get()).size(), 30u);
  // The walk above left the iterator at the end: a skip of one is refused, a skip of nothing is
  // accepted.
  EXPECT_FALSE(keys->skip(1));
  EXPECT_TRUE(keys->skip(0));

  keys->reset();
  EXPECT_FALSE(keys->skip(31));
  // From the first of 30 entries, 29 steps reach the last one, so exactly one element is left to
  // read.
  EXPECT_TRUE(keys->skip(29));  // a refused skip did not move
  EXPECT_TRUE(keys->hasMoreElements());
  keys->nextElement();
  EXPECT_FALSE(keys->hasMoreElements());

  // Every entry removed as it is reached, the next one removed under the iterator: the
  // walk never reads a released entry.
  keys->reset();
  // The limit of 40 ends the loop if the iterator should never report its end; a correct walk
  // takes 30 steps.
  int steps = 0;
  while (keys->hasMoreElements() && steps < 40) {
    // The key is held in a CString of its own, so it stays valid while its entry is removed.
    const CString key = keys->nextElement();
    m->removeKey(key);
    ++steps;
  }
  EXPECT_EQ(steps, 30);
  EXPECT_TRUE(m->isEmpty());
  EXPECT_FALSE(keys->hasMoreElements());

  m->setAt("x", B);
  std::unique_ptr<TDBStringToPtrValueIterator> values(m->createValuesIterator());
  ASSERT_TRUE(values->hasMoreElements());
  m->removeKey("x");  // the entry the iterator stands on
  // With its entry gone the iterator reports the end, and nextElement answers null instead of a
  // stale value.
  EXPECT_FALSE(values->hasMoreElements());
  EXPECT_EQ(values->nextElement(), nullptr);
}

}  // namespace

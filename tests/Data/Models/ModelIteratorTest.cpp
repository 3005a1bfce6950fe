// Model iterators: snapshots that repair their arrays and release what they took, live walks, filtered searches, clones.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Collections/TIterator.h"
#include "Data/DBCreate.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelPtr.h"
#include "Data/TDBPtrArray.h"
#include "tests/Data/Models/ModelSession.h"

namespace {

// A raw iterator over a fixed list that counts its deletions.
class ListIterator : public TPtrIterator {
 public:
  // The counter belongs to the test and is handed on to clones, so it sums the deletions of an
  // iterator and its copies.
  ListIterator(std::vector<void*> items, int* deletions) : m_items(std::move(items)), m_deletions(deletions) {}
  ~ListIterator() override { ++*m_deletions; }
  void reset() override { m_index = 0; }
  bool skip(int count) override {
    // The target must be an existing element, otherwise the position stays where it is. With three
    // items and index 2, skip(0) gives 2 > 2, so true; skip(1) gives 3 > 2, so false.
    if (m_index + count > static_cast<int>(m_items.size()) - 1) return false;
    m_index += count;
    return true;
  }
  bool hasMoreElements() override { return m_index < static_cast<int>(m_items.size()); }
  void* nextElement() override { return hasMoreElements() ? m_items[m_index++] : nullptr; }
  // The copy does not take over m_index and begins at the first item.
  ListIterator* clone() override { return new ListIterator(m_items, m_deletions); }

 private:
  std::vector<void*> m_items;
  int* m_deletions;
  int m_index = 0;
};

class ModelIteratorTest : public tldata::test::ModelSession {
 protected:
  ModelIteratorTest() {
    // One reference per model belongs to the fixture; the tests compare counts against this state.
    for (auto& model : models) model.Attach(newPropertyModel());
  }

  void* object(int i) { return models[i]->getDBObject(); }
  std::vector<void*> objects() { return {object(0), object(1), object(2)}; }

  // Counts of the three models.
  std::vector<int> counts() { return {countOf(models[0]), countOf(models[1]), countOf(models[2])}; }

  // Members go before the base destructor runs, so the models are released before the managers are
  // cleaned and the database is closed.
  TModelPtr<TPropertyObjectModel> models[3];
};

TEST_F(ModelIteratorTest, SnapshotOfAnArrayDropsDeadEntries) {
  TPropertyObjectModel* doomed = newPropertyModel();
  void* dead = doomed->getDBObject();
  library_->beginTransaction(TDBManager::UPDATE_MODE);
  auto* array = tldata::createInDatabase<TDBPtrArray>(library_->getDatabase());
  // Four entries, of which the second will be dead and the third is null; only the first and last
  // can yield a model.
  for (void* entry : {object(0), dead, static_cast<void*>(nullptr), object(1)}) array->add(entry);
  library_->commitTransaction();
  // A dead entry: an object deleted in the database behind the array's back.
  doomed->destroy();
  EXPECT_EQ(doomed->release(), -2);

  const std::vector<int> before = counts();
  std::vector<TObjectModel*> yielded;
  {
    // The inner scope ends the snapshot before the counts are compared, as it holds references of
    // its own until then.
    TModelIterator snapshot(array);
    while (snapshot.hasMoreElements()) yielded.push_back(snapshot.nextElement());
    EXPECT_EQ(snapshot.nextElement(), nullptr);
  }
  EXPECT_EQ(yielded, (std::vector<TObjectModel*>{models[0], models[1]}));
  for (TObjectModel* model : yielded) model->release();
  EXPECT_EQ(counts(), before) << "the snapshot gave back what it took";

  library_->beginTransaction(TDBManager::READ_MODE);
  // The stored array itself shrank from 4 to 2, with its order kept: the snapshot removed the dead
  // and the null entry for later readers too.
  EXPECT_EQ(array->getSize(), 2);
  EXPECT_EQ(array->getAt(0), object(0));
  EXPECT_EQ(array->getAt(1), object(1));
  library_->commitTransaction();
}

TEST_F(ModelIteratorTest, DeletingASnapshotReleasesEachModelOnce) {
  int deletions = 0;
  const std::vector<int> before = counts();
  // The iterator takes over the raw iterator and deletes it. In snapshot mode it takes a reference
  // to every model at once, before the first is asked for.
  auto* snapshot = new TModelIterator(new ListIterator(objects(), &deletions), true);
  EXPECT_EQ(counts(), (std::vector<int>{before[0] + 1, before[1] + 1, before[2] + 1}));
  TModelPtr<TObjectModel> handedOut;
  // nextElement adds a reference for the caller, so the first model stands at before + 2 here and
  // at before + 1 once the snapshot is gone.
  handedOut.Attach(snapshot->nextElement());
  delete snapshot;
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(counts(), (std::vector<int>{before[0] + 1, before[1], before[2]})) << "only the caller's reference is left";
}

unsigned char acceptThird(TObjectModel* model, void* data) { return model == static_cast<TObjectModel*>(data) ? 1 : 0; }

TEST_F(ModelIteratorTest, FilteredSearchKeepsTheRejectedCounts) {
  int deletions = 0;
  for (bool snapshotMode : {true, false}) {
    SCOPED_TRACE(snapshotMode ? "snapshot" : "live");
    TModelIterator iterator(new ListIterator(objects(), &deletions), snapshotMode);
    // Taken after the iterator was made, so a snapshot's own references are already included and
    // both modes can expect the same numbers.
    const std::vector<int> before = counts();
    TObjectModel* found = iterator.findNext(&acceptThird, models[2].operator->());
    EXPECT_EQ(found, models[2]);
    EXPECT_EQ(counts(), (std::vector<int>{before[0], before[1], before[2] + 1}));
    // The search goes on behind the last match, where nothing is left.
    EXPECT_EQ(iterator.findNext(&acceptThird, models[2].operator->()), nullptr);
    found->release();
  }
}

TEST_F(ModelIteratorTest, LiveSearchWithoutFilterIsTheNextElement) {
  int deletions = 0;
  TModelIterator live(new ListIterator(objects(), &deletions), false);
  TModelPtr<TObjectModel> a, b;
  // Without a filter the first element is accepted and the position moves on by one, so the
  // nextElement below gives the second.
  a.Attach(live.findNext(nullptr, nullptr));
  b.Attach(live.nextElement());
  EXPECT_EQ(a, models[0]);
  EXPECT_EQ(b, models[1]);
  EXPECT_TRUE(live.skip(0));
  EXPECT_FALSE(live.skip(1));
  live.reset();
  TModelPtr<TObjectModel> first;
  first.Attach(live.nextElement());
  EXPECT_EQ(first, models[0]);
}

TEST_F(ModelIteratorTest, CloneOfALiveIteratorStartsAtTheFirstElement) {
  int deletions = 0;
  auto* live = new TModelIterator(new ListIterator(objects(), &deletions), false);
  // Moves the original two elements on, so that a copy which took over its position would not give
  // the first model.
  for (int i = 0; i < 2; ++i) live->nextElement()->release();
  TModelIterator* copy = live->clone();
  TModelPtr<TObjectModel> first;
  first.Attach(copy->nextElement());
  EXPECT_EQ(first, models[0]);
  // The original goes while the copy is still in use, which works only because the copy has a raw
  // iterator of its own.
  delete live;
  EXPECT_EQ(deletions, 1);
  delete copy;
  EXPECT_EQ(deletions, 2) << "each iterator deleted its own source once";

  // The cast selects the array constructor; a null array makes an iterator without elements, and
  // it can be cloned as well.
  TModelIterator empty(static_cast<TDBPtrArray*>(nullptr));
  std::unique_ptr<TModelIterator> emptyCopy(empty.clone());
  EXPECT_FALSE(emptyCopy->hasMoreElements());
}

}  // namespace

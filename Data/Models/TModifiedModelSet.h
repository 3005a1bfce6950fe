// TModifiedModelSet: the models of one manager whose cached data is not yet written to their persistent objects.
#pragma once
#include "Os/Utils/TLocker.h"

class TObjectModel;
class TPtrArray;

// Each model at most once, in the order it was marked; the models are not owned. Every
// operation holds the set's lock, also while a model writes its data and calls back into
// the set on the same thread.
class TModifiedModelSet {
 public:
  TModifiedModelSet();
  virtual ~TModifiedModelSet();
  TModifiedModelSet(const TModifiedModelSet&) = delete;
  TModifiedModelSet& operator=(const TModifiedModelSet&) = delete;

  // 1 for null, else 0 (a model already in the set keeps its place).
  int add(TObjectModel* model);
  // Writes the model's data (its flushCachedData) and removes it; that result, 1 for null.
  int flush(TObjectModel* model);
  // Flushes every model in order until the set is empty; the last non-zero result, else 0.
  int flushAll();
  // 0 when the model was in the set; nothing is written.
  int remove(TObjectModel* model);
  int clear();
  bool contains(TObjectModel* model);

 private:
  TPtrArray* m_models;
  TLocker m_lock;
};

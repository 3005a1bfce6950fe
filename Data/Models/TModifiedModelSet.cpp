// TModifiedModelSet: marking, writing and forgetting the models whose cached data is modified.
#include "Data/Models/TModifiedModelSet.h"

#include "Collections/TLockedArray.h"
#include "Data/Models/TObjectModel.h"

// Keeps an ordered list of models waiting to be written, under one lock. Writing a model calls its
// flushCachedData, which may come back into the set, so the lock must be one the same thread can
// take again.
TModifiedModelSet::TModifiedModelSet() : m_models(new TPtrArray) {}

TModifiedModelSet::~TModifiedModelSet() {
  TLockerGuard hold(&m_lock);
  m_models->removeAll();
  delete m_models;
}

int TModifiedModelSet::add(TObjectModel* model) {
  if (!model) return 1;
  TLockerGuard hold(&m_lock);
  if (!m_models->contains(model)) m_models->add(model);
  return 0;
}

int TModifiedModelSet::flush(TObjectModel* model) {
  if (!model) return 1;
  TLockerGuard hold(&m_lock);
  // The model is written while still listed and leaves the list whatever the result, so a failed
  // write is not tried again from here.
  const int result = model->flushCachedData();
  m_models->remove(model);
  return result;
}

int TModifiedModelSet::flushAll() {
  TLockerGuard hold(&m_lock);
  int result = 0;
  // Taking the first entry afresh each round keeps the loop valid when a flush changes the list.
  while (!m_models->isEmpty()) {
    auto* model = static_cast<TObjectModel*>(m_models->getFirst());
    const int flushed = flush(model);
    if (flushed != 0) result = flushed;
    m_models->remove(model);
  }
  return result;
}

int TModifiedModelSet::remove(TObjectModel* model) {
  if (!model) return 1;
  TLockerGuard hold(&m_lock);
  return m_models->remove(model) ? 0 : 1;
}

int TModifiedModelSet::clear() {
  TLockerGuard hold(&m_lock);
  m_models->removeAll();
  return 0;
}

bool TModifiedModelSet::contains(TObjectModel* model) {
  TLockerGuard hold(&m_lock);
  return m_models->contains(model);
}

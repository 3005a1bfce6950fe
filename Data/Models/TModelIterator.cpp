// TModelIterator: the snapshot and live walks, the repair of arrays and the filtered search.
#include "Data/Models/TModelIterator.h"

#include "Collections/TLockedArray.h"
#include "Data/FaultScope.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TObjectModel.h"
#include "Data/TDBObject.h"
#include "Data/TDBPtrArray.h"

using tldata::guarded;

// Takes ownership of source, which the destructor deletes in both modes. A snapshot walks it here,
// once; a live iterator keeps asking it on each call.
TModelIterator::TModelIterator(TPtrIterator* source, bool snapshot) : m_snapshot(snapshot), m_source(source) {
  if (m_snapshot) takeSnapshot();
}

TModelIterator::TModelIterator(TDBPtrArray* array) : m_snapshot(true), m_source(nullptr) { takeSnapshot(array); }

TModelIterator::~TModelIterator() {
  guarded([&] { delete m_source; });
  if (!m_snapshot) return;
  // The caller may have stopped anywhere. With five models and two already taken, releasing from
  // the current position would reach three and leave two with a reference too many.
  m_modelIterator->reset();
  while (m_modelIterator->hasMoreElements())
    if (auto* model = static_cast<TObjectModel*>(m_modelIterator->nextElement())) model->release();
  delete m_modelIterator;
  m_models->removeAll();
  delete m_models;
}

void TModelIterator::takeSnapshot() {
  m_models = new TPtrArray;
  if (m_source) {
    tldata::ReadTransaction level;
    guarded([&] {
      while (m_source->hasMoreElements()) {
        auto* object = static_cast<TDBObject*>(m_source->nextElement());
        // The reference from modelOf passes to the array and is given back in the destructor.
        // Objects without a model are left out.
        if (TObjectModel* model = TObjectModel::modelOf(object)) m_models->add(model);
      }
    });
  }
  // Stands outside the guarded walk, so a null source gives an iterator over an empty array.
  m_modelIterator = m_models->createIterator();
}

void TModelIterator::takeSnapshot(TDBPtrArray* array) {
  m_models = new TPtrArray;
  if (array) {
    tldata::ReadTransaction level;
    guarded([&] {
      // The index advances only past an entry that has a model. For A, x, B with no model for x: A
      // is taken at 0, x is removed at 1, B moves to 1 and is taken, and the loop ends at size 2.
      for (int index = 0; index < array->getSize();) {
        if (TObjectModel* model = TObjectModel::modelOf(static_cast<TDBObject*>(array->getAt(index)))) {
          m_models->add(model);
          ++index;
          continue;
        }
        // The entry that moves into this index is examined next.
        tldata::UpdateTransaction repair;
        // If the entry cannot be removed, index and size stay as they are and the loop would
        // examine it forever.
        if (!array->removeAt(index)) break;
      }
    });
  }
  m_modelIterator = m_models->createIterator();
}

bool TModelIterator::hasMoreElements() {
  if (m_snapshot) return m_modelIterator->hasMoreElements();
  if (!m_source) return false;
  tldata::ReadTransaction level;
  return guarded(false, [&] { return m_source->hasMoreElements(); });
}

bool TModelIterator::skip(int count) {
  if (m_snapshot) return m_modelIterator->skip(count);
  if (!m_source) return false;
  tldata::ReadTransaction level;
  return guarded(false, [&] { return m_source->skip(count); });
}

void TModelIterator::reset() {
  if (m_snapshot) {
    m_modelIterator->reset();
    return;
  }
  if (!m_source) return;
  tldata::ReadTransaction level;
  guarded([&] { m_source->reset(); });
}

TObjectModel* TModelIterator::nextElement() {
  if (m_snapshot) {
    if (!m_modelIterator->hasMoreElements()) return nullptr;
    auto* model = static_cast<TObjectModel*>(m_modelIterator->nextElement());
    // The snapshot keeps its own reference for the destructor, so the caller needs a second one.
    if (model) model->addRef();
    return model;
  }
  if (!m_source) return nullptr;
  tldata::ReadTransaction level;
  auto* object = guarded<TDBObject*>(nullptr, [&] {
    return m_source->hasMoreElements() ? static_cast<TDBObject*>(m_source->nextElement()) : nullptr;
  });
  return TObjectModel::modelOf(object);
}

TObjectModel* TModelIterator::findNext(TModelFilter filter, void* data) {
  tldata::ReadTransaction level;
  if (!filter) return nextElement();
  while (hasMoreElements()) {
    TObjectModel* model = nextElement();
    // A null here is one element without a model and not the end; hasMoreElements alone decides
    // that.
    if (!model) continue;
    // Only exactly 1 accepts; any other result, even non-zero, refuses. The match goes to the
    // caller with its reference, and the next call continues behind it.
    if (filter(model, data) == 1) return model;
    model->release();
  }
  return nullptr;
}

TModelIterator* TModelIterator::clone() {
  tldata::ReadTransaction level;
  TPtrIterator* source = m_source ? guarded<TPtrIterator*>(nullptr, [&] { return m_source->clone(); }) : nullptr;
  // The copy is a snapshot even when this iterator is live, and it owns the cloned source.
  return new TModelIterator(source, true);
}

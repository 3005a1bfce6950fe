// TModelTable: persistent object to live model under the table's lock.
#include "Data/Models/TModelTable.h"

#include "Collections/TLockedMap.h"

// A manager can hold tens of thousands of live models (a thesaurus search makes one per annotation): the map's
// default 17 buckets would make every lookup a walk of a long chain.
constexpr UINT kModelBuckets = 4099;

TModelTable::TModelTable() : m_map(new TPtrToPtrHashTable) { m_map->InitHashTable(kModelBuckets); }

TModelTable::~TModelTable() {
  TLockerGuard hold(&m_lock);
  delete m_map;
}

TObjectModel* TModelTable::lookup(TDBObject* object) {
  if (!object) return nullptr;
  TLockerGuard hold(&m_lock);
  return static_cast<TObjectModel*>(m_map->get(object));
}

void TModelTable::insert(TDBObject* object, TObjectModel* model) {
  if (!object || !model) return;
  TLockerGuard hold(&m_lock);
  m_map->setAt(object, model, nullptr);
}

void TModelTable::remove(TDBObject* object) {
  if (!object) return;
  TLockerGuard hold(&m_lock);
  m_map->removeKey(object, nullptr);
}

TPtrIterator* TModelTable::iterator() {
  TLockerGuard hold(&m_lock);
  return m_map->createValueIterator();
}

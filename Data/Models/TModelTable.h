// TModelTable: a manager's table of live models, persistent object to model.
#pragma once

class TDBObject;
class TObjectModel;
class TPtrIterator;
class TPtrToPtrHashTable;

#include "Os/Utils/TLocker.h"

// Owns neither keys nor models: models leave it themselves at their last release. Every
// operation is atomic under the table's lock.
class TModelTable {
 public:
  TModelTable();
  virtual ~TModelTable();
  TModelTable(const TModelTable&) = delete;
  TModelTable& operator=(const TModelTable&) = delete;

  // Null for null and for an object without a model.
  TObjectModel* lookup(TDBObject* object);
  // Replaces an entry of the object; nothing when either is null.
  void insert(TDBObject* object, TObjectModel* model);
  void remove(TDBObject* object);
  // A snapshot of the models; the caller deletes it.
  TPtrIterator* iterator();

 private:
  TPtrToPtrHashTable* m_map;
  TLocker m_lock;
};

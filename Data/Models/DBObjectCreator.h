// The creators of the managers: a new persistent object of one class in the database of a database manager.
#pragma once
#include "Data/DBCreate.h"
#include "Data/FaultScope.h"
#include "Data/TDBManager.h"

class TDBObject;

namespace tldata {

// An engine failure in the allocation or the constructor is the TException (2000, 2000) of
// creation; one that escapes it is printed and gives null.
template <class T>
TDBObject* createDBObject(TDBManager* manager) {
  return guarded<TDBObject*>(nullptr, [&]() -> TDBObject* {
    vl_vlt::vl_database* database = manager->getDatabase();
    if (!database) return nullptr;
    return createInDatabase<T>(database);
  });
}

}  // namespace tldata

// TTransientPropertyObject: fields as heap storage under their names, with a second table of type names.
#include "Data/TTransientPropertyObject.h"

#include "Collections/TLockedMap.h"
#include "Data/PropertyFieldTypes.h"
#include "Os/Utils/TStringToStringHashTable.h"

using namespace tldata;

// Keeps each field as heap storage in one table and its type name in a second table under the same
// name. Puts go through store, which releases what was there before; gets go through valueOf,
// which answers only when the type matches. release picks the way to free a value from its type
// name, so the two tables must always change together. Nested objects are owned, so replacing,
// removing or destroying a field deletes them with everything they hold.
TTransientPropertyObject::TTransientPropertyObject()
    : m_values(dbNewTransient<TStringToPtrHashTable>()), m_types(dbNewTransient<TStringToStringHashTable>()) {}

TTransientPropertyObject::~TTransientPropertyObject() {
  TStringIterator* names = m_values->createKeyIterator();
  while (names->hasMoreElements()) {
    const CString name = names->nextElement();
    // Only the values are freed while the iterator runs; the entries stay, so the iteration is not
    // disturbed. The tables go last, after the iterator over them.
    release(m_types->get(name), m_values->get(name));
  }
  delete names;
  dbDeleteTransient(m_values);
  dbDeleteTransient(m_types);
}

CString TTransientPropertyObject::getObjectName() { return m_name; }

void TTransientPropertyObject::setObjectName(CString name) { m_name = name; }

TStringIterator* TTransientPropertyObject::getFieldNames() { return m_values->createKeyIterator(); }

CString TTransientPropertyObject::getFieldType(CString name) { return m_types->get(name); }

// Strings need their destructor, and deleting a nested object runs this class's destructor, which
// releases its fields in turn. Scalars are plain memory.
void TTransientPropertyObject::release(const CString& type, void* value) {
  if (type == kFieldString)
    dbDeleteTransient(static_cast<CString*>(value));
  else if (type == kFieldPropertyObject)
    delete static_cast<TTransientPropertyObject*>(value);
  else
    dbFree(value);
}

void* TTransientPropertyObject::valueOf(const CString& name, const char* type) {
  void* value = nullptr;
  // An absent name and a type mismatch give the same null, so a typed put over another type goes
  // on to store.
  if (!m_values->lookup(name, value) || m_types->get(name) != type) return nullptr;
  return value;
}

// The new value is in the tables before the old one, of whatever type, is released.
void TTransientPropertyObject::store(const CString& name, const char* type, void* value) {
  void* old = nullptr;
  const bool had = m_values->lookup(name, old);
  // Taken before put overwrites it, because release needs the type the old value was stored with.
  const CString oldType = m_types->get(name);
  m_values->put(name, value);
  m_types->put(name, type);
  // The same pointer stored again is still in use and must survive.
  if (had && old != value) release(oldType, old);
}

template <class T>
bool TTransientPropertyObject::putScalar(const CString& name, const char* type, T value) {
  // An unchanged value keeps its storage and allocates nothing. T must fit the type name, as the
  // cast relies on it.
  if (auto* old = static_cast<T*>(valueOf(name, type)); old && *old == value) return true;
  store(name, type, dbNewTransient<T>(value));
  return true;
}

template <class T>
bool TTransientPropertyObject::getScalar(const CString& name, const char* type, T& value) {
  auto* stored = static_cast<T*>(valueOf(name, type));
  if (!stored) return false;
  value = *stored;
  return true;
}

bool TTransientPropertyObject::putShort(CString name, short value) { return putScalar(name, kFieldShort, value); }
bool TTransientPropertyObject::getShort(CString name, short& value) { return getScalar(name, kFieldShort, value); }
bool TTransientPropertyObject::putInt(CString name, int value) { return putScalar(name, kFieldInt, value); }
bool TTransientPropertyObject::getInt(CString name, int& value) { return getScalar(name, kFieldInt, value); }
bool TTransientPropertyObject::putLong(CString name, LONG value) { return putScalar(name, kFieldLong, value); }
bool TTransientPropertyObject::getLong(CString name, LONG& value) { return getScalar(name, kFieldLong, value); }
bool TTransientPropertyObject::putFloat(CString name, float value) { return putScalar(name, kFieldFloat, value); }
bool TTransientPropertyObject::getFloat(CString name, float& value) { return getScalar(name, kFieldFloat, value); }
bool TTransientPropertyObject::putDouble(CString name, double value) { return putScalar(name, kFieldDouble, value); }
bool TTransientPropertyObject::getDouble(CString name, double& value) {
  return getScalar(name, kFieldDouble, value);
}

bool TTransientPropertyObject::putBool(CString name, bool value) {
  return putScalar(name, kFieldBool, static_cast<unsigned char>(value ? 1 : 0));
}

bool TTransientPropertyObject::getBool(CString name, bool& value) {
  // The local byte matches what putBool stored and keeps the caller's value untouched when the
  // field is missing.
  unsigned char stored = 0;
  if (!getScalar(name, kFieldBool, stored)) return false;
  value = stored == 1;
  return true;
}

bool TTransientPropertyObject::putString(CString name, CString value) {
  if (auto* old = static_cast<CString*>(valueOf(name, kFieldString)); old && *old == value) return true;
  store(name, kFieldString, dbNewTransient<CString>(value));
  return true;
}

bool TTransientPropertyObject::getString(CString name, CString& value) {
  auto* stored = static_cast<CString*>(valueOf(name, kFieldString));
  if (!stored) return false;
  value = *stored;
  return true;
}

void TTransientPropertyObject::putPropertyObject(CString name, TTransientPropertyObject* object) {
  // An object that held itself would be deleted again from within its own destructor.
  if (!object || object == this) return;
  // Without this return, putting the same object under its name again would let removeField delete
  // it just before it is stored.
  if (valueOf(name, kFieldPropertyObject) == object) return;
  // Deletes the previous value of any type, so store finds nothing left to release.
  removeField(name);
  object->setObjectName(name);
  store(name, kFieldPropertyObject, object);
}

// The object's current name becomes the field name, so it has to be set beforehand.
void TTransientPropertyObject::putPropertyObject(TTransientPropertyObject* object) {
  if (object) putPropertyObject(object->getObjectName(), object);
}

bool TTransientPropertyObject::getPropertyObject(CString name, TTransientPropertyObject*& object) {
  // Unlike the scalar getters, this one overwrites the out value with null on a miss.
  object = static_cast<TTransientPropertyObject*>(valueOf(name, kFieldPropertyObject));
  return object != nullptr;
}

bool TTransientPropertyObject::removeField(CString name) {
  void* value = nullptr;
  if (!m_values->removeKey(name, &value)) return false;
  // The type's removal is an argument of the call, so both entries are gone before the value is
  // released.
  release(m_types->remove(name), value);
  return true;
}

// TPropertyObject: typed fields as value storage in the object's own database, with a second map of type names.
#include "Data/TPropertyObject.h"

#include "Data/DBCreate.h"
#include "Data/FaultScope.h"
#include "Data/PropertyFieldTypes.h"
#include "Data/TDBStringToPtrHashTable.h"
#include "Data/TDBStringToStringHashTable.h"

using namespace tldata;
using vl_vlt::vl_typespec;

// Keeps each field as two entries under one name: a pointer to its storage in one map and its type
// name in the other. Typed gets go through valueOf, which answers only when the type name matches.
// Scalar and string puts first compare with the stored value, then create storage in this object's
// database and hand it to replace. The type name decides how a pointer is cast and destroyed, so
// both maps have to change together.
TLDATA_IMPLEMENT_DBCLASS(TPropertyObject, TDBObject)

TPropertyObject::TPropertyObject() : m_values(nullptr), m_types(nullptr) {
  // Both pointers are null before the scope opens, so a failure inside it never leaves one of them
  // uninitialized.
  guarded([&] {
    m_values = DB_CREATE_OBJECT_IN_SAME_DB_AS(this, TDBStringToPtrHashTable);
    try {
      m_types = DB_CREATE_OBJECT_IN_SAME_DB_AS(this, TDBStringToStringHashTable);
    } catch (...) {
      // The object is not made: the map made for it goes too.
      DB_DESTROY_OBJECT(m_values);
      throw;
    }
  });
}

TPropertyObject::~TPropertyObject() noexcept(false) {
  guarded([&] {
    DB_DESTROY_OBJECT(m_values);
    m_values = nullptr;
    DB_DESTROY_OBJECT(m_types);
    m_types = nullptr;
  });
}

CString TPropertyObject::getObjectName() {
  return guarded(CString(), [&] { return m_name.getText(); });
}

void TPropertyObject::setObjectName(CString name) { m_name = name; }

TStringIterator* TPropertyObject::getFieldNames() {
  return guarded<TStringIterator*>(nullptr, [&] { return m_values->createKeysIterator(); });
}

CString TPropertyObject::getFieldType(CString name) {
  return guarded(CString(), [&] { return m_types->lookup(name); });
}

// The stored value of name when it has that type (the type map read without a
// transaction of its own: callers hold one), else null.
void* TPropertyObject::valueOf(const CString& name, const char* type) {
  // A null pointer counts as no field. The type check is what makes the callers' static_cast
  // valid.
  void* value = m_values->findValue(name);
  return value && m_types->findValue(name) == type ? value : nullptr;
}

// The new value is in both maps before the old one is released by its own type; a nested
// object that was stored there is not the field's own and stays alive.
void TPropertyObject::replace(const CString& name, const char* type, void* value) {
  // Read before the type map is overwritten below, because the old storage must be destroyed as
  // what it was: when an int replaces a string, oldType is still kFieldString and the TDBString is
  // destroyed as one.
  const CString oldType = m_types->findValue(name);
  void* old = m_values->storeValue(name, value);
  m_types->storeValue(name, type);
  // Storing the same pointer again must not release it, since the map still refers to it.
  if (old && old != value && oldType != kFieldPropertyObject) release(oldType, old);
}

// Strings and nested objects need their real type so that their destructors run. Scalars have
// none, so one byte pointer serves for all of them.
void TPropertyObject::release(const CString& type, void* value) {
  if (type == kFieldString)
    DB_DESTROY_OBJECT(static_cast<TDBString*>(value));
  else if (type == kFieldPropertyObject)
    DB_DESTROY_OBJECT(static_cast<TPropertyObject*>(value));
  else
    DB_DESTROY_OBJECT(static_cast<unsigned char*>(value));
}

template <class T>
void TPropertyObject::putScalar(const CString& name, const char* type, vl_typespec* ts, T value) {
  // T has to be the storage type that belongs to both the type name and the typespec, since
  // getScalar later casts the pointer back by the type name alone.
  guarded([&] {
    if (name.IsEmpty()) return;
    // Equality is numeric for floating values: 0.0 over a stored -0.0 changes nothing, while a NaN
    // equals nothing and is stored anew each time.
    if (auto* old = static_cast<T*>(valueOf(name, type)); old && *old == value) return;
    T* storage = createWith<T>(vl_vlt::vl_database::of(this), ts, value);
    // Without new storage the field keeps its old value and type.
    if (storage) replace(name, type, storage);
  });
}

template <class T>
bool TPropertyObject::getScalar(const CString& name, const char* type, T& value) {
  return guarded(false, [&] {
    auto* stored = static_cast<T*>(valueOf(name, type));
    if (!stored) return false;
    value = *stored;
    return true;
  });
}

void TPropertyObject::putShort(CString name, short value) {
  putScalar(name, kFieldShort, vl_typespec::get_short(), value);
}
void TPropertyObject::putInt(CString name, int value) { putScalar(name, kFieldInt, vl_typespec::get_int(), value); }
void TPropertyObject::putLong(CString name, LONG value) {
  putScalar(name, kFieldLong, vl_typespec::get_long(), value);
}
void TPropertyObject::putFloat(CString name, float value) {
  putScalar(name, kFieldFloat, vl_typespec::get_float(), value);
}
void TPropertyObject::putDouble(CString name, double value) {
  putScalar(name, kFieldDouble, vl_typespec::get_double(), value);
}
// Stored as one byte, so getBool has to read an unsigned char under the same type name.
void TPropertyObject::putBool(CString name, bool value) {
  putScalar(name, kFieldBool, vl_typespec::get_unsigned_char(), static_cast<unsigned char>(value ? 1 : 0));
}

// The getters do not convert between types: a field written by putShort is not found by getInt,
// even though the value would fit.
bool TPropertyObject::getShort(CString name, short& value) { return getScalar(name, kFieldShort, value); }
bool TPropertyObject::getInt(CString name, int& value) { return getScalar(name, kFieldInt, value); }
bool TPropertyObject::getLong(CString name, LONG& value) { return getScalar(name, kFieldLong, value); }
bool TPropertyObject::getFloat(CString name, float& value) { return getScalar(name, kFieldFloat, value); }
bool TPropertyObject::getDouble(CString name, double& value) { return getScalar(name, kFieldDouble, value); }

bool TPropertyObject::getBool(CString name, bool& value) {
  // Read into a local byte first, so the caller's value changes only when the field was found.
  unsigned char stored = 0;
  if (!getScalar(name, kFieldBool, stored)) return false;
  value = stored == 1;
  return true;
}

void TPropertyObject::putString(CString name, CString text) {
  guarded([&] {
    if (name.IsEmpty()) return;
    if (auto* old = static_cast<TDBString*>(valueOf(name, kFieldString)); old && *old == text) return;
    if (TDBString* storage = DB_CREATE_OBJECT_IN_SAME_DB_AS(this, TDBString, text)) replace(name, kFieldString, storage);
  });
}

bool TPropertyObject::getString(CString name, CString& text) {
  return guarded(false, [&] {
    auto* stored = static_cast<TDBString*>(valueOf(name, kFieldString));
    if (!stored) return false;
    text = stored->getText();
    return true;
  });
}

void TPropertyObject::putPropertyObject(CString name, TPropertyObject* object) {
  guarded([&] {
    if (name.IsEmpty() || !object) return;
    m_values->storeValue(name, object);
    m_types->storeValue(name, kFieldPropertyObject);
  });
}

bool TPropertyObject::getPropertyObject(CString name, TPropertyObject*& object) {
  // Cleared outside the scope, so the caller sees null even when the lookup ends in an engine
  // error.
  object = nullptr;
  return guarded(false, [&] {
    object = static_cast<TPropertyObject*>(valueOf(name, kFieldPropertyObject));
    return object != nullptr;
  });
}

// The value leaves its map first, and its type is taken out only after release has used it to
// choose the destructor. The parameter hides the static method of the same name, hence the
// qualified call. With release set, a nested object is destroyed too, unlike when another value is
// put over it.
bool TPropertyObject::removeField(CString name, bool release) {
  return guarded(false, [&] {
    void* value = m_values->takeValue(name);
    if (!value) return false;
    if (release) TPropertyObject::release(m_types->findValue(name), value);
    m_types->takeValue(name);
    return true;
  });
}

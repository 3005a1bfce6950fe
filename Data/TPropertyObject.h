// TPropertyObject: the persistent record of named typed fields, the system's general store of named values.
#pragma once
#include "Data/TDBObject.h"
#include "Data/TDBString.h"

class TDBStringToStringHashTable;

namespace vl_vlt {
class vl_typespec;
}

// Fields map a name to value storage of their own (SHORT, INT, LONG, FLOAT, DOUBLE, BOOL,
// STRING) or to a nested property object (PROPERTY_OBJECT), which the field does not own.
// A typed get of a field stored with another type answers false; a put over such a field
// releases the old storage by its own type (a nested object is left alive). An empty
// field name is refused. Callers hold a transaction of the library database.
class TPropertyObject : public TDBObject {
  TLDATA_DECLARE_DBCLASS(TPropertyObject)

 public:
  TPropertyObject();
  // No maps: for the typespec's probe only.
  explicit TPropertyObject(TDBProbeTag) : m_values(nullptr), m_types(nullptr) {}
  ~TPropertyObject() noexcept(false) override;

  CString getObjectName();
  void setObjectName(CString name);
  // A live iterator over the field names; the caller deletes it.
  TStringIterator* getFieldNames();
  // Empty when there is no such field; runs in a transaction of its own.
  CString getFieldType(CString name);

  // A put of the value already stored writes and allocates nothing.
  void putShort(CString name, short value);
  void putInt(CString name, int value);
  void putLong(CString name, LONG value);
  void putFloat(CString name, float value);
  void putDouble(CString name, double value);
  // Stored as 1 or 0.
  void putBool(CString name, bool value);
  void putString(CString name, CString text);
  // Stores the pointer; whatever was stored under name before is not released. A null
  // object changes nothing.
  void putPropertyObject(CString name, TPropertyObject* object);

  // False, with the out value untouched, when there is no such field of that type.
  bool getShort(CString name, short& value);
  bool getInt(CString name, int& value);
  bool getLong(CString name, LONG& value);
  bool getFloat(CString name, float& value);
  bool getDouble(CString name, double& value);
  // True exactly when the stored byte is 1.
  bool getBool(CString name, bool& value);
  bool getString(CString name, CString& text);
  // Null and false when there is no such field.
  bool getPropertyObject(CString name, TPropertyObject*& object);

  // With release the value is destroyed by its stored type; false when there was none.
  bool removeField(CString name, bool release);

 private:
  template <class T>
  void putScalar(const CString& name, const char* type, vl_vlt::vl_typespec* ts, T value);
  template <class T>
  bool getScalar(const CString& name, const char* type, T& value);
  void* valueOf(const CString& name, const char* type);
  void replace(const CString& name, const char* type, void* value);
  static void release(const CString& type, void* value);

  friend struct TLDataLayouts;
  TDBString m_name;
  TDBStringToPtrHashTable* m_values;
  TDBStringToStringHashTable* m_types;
};

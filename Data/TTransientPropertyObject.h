// TTransientPropertyObject: a named bag of typed fields that lives in memory only, the twin of the persistent property object.
#pragma once
#include "Data/DBAllocation.h"
#include "Platform/Mfc/CString.h"
#include "Platform/Mfc/Object.h"

class TStringIterator;
class TStringToPtrHashTable;
class TStringToStringHashTable;

// Field names and type names are the persistent property object's, so that one caller can
// treat both alike. A nested object belongs to its parent from putPropertyObject on.
// Used from one thread at a time.
class TTransientPropertyObject : public CObject {
 public:
  TLDATA_ENGINE_HEAP_OPERATORS

  TTransientPropertyObject();
  ~TTransientPropertyObject() override;
  TTransientPropertyObject(const TTransientPropertyObject&) = delete;
  TTransientPropertyObject& operator=(const TTransientPropertyObject&) = delete;

  virtual CString getObjectName();
  virtual void setObjectName(CString name);
  // Over the field names; the caller deletes it.
  virtual TStringIterator* getFieldNames();
  // Empty when there is no such field.
  virtual CString getFieldType(CString name);

  // A getter answers false and leaves its out value alone when the field is missing or
  // holds a value of another type.
  virtual bool putShort(CString name, short value);
  virtual bool getShort(CString name, short& value);
  virtual bool putInt(CString name, int value);
  virtual bool getInt(CString name, int& value);
  virtual bool putLong(CString name, LONG value);
  virtual bool getLong(CString name, LONG& value);
  virtual bool putFloat(CString name, float value);
  virtual bool getFloat(CString name, float& value);
  virtual bool putDouble(CString name, double value);
  virtual bool getDouble(CString name, double& value);
  virtual bool putBool(CString name, bool value);
  virtual bool getBool(CString name, bool& value);
  virtual bool putString(CString name, CString value);
  virtual bool getString(CString name, CString& value);
  // Takes the object over and gives it the field's name; a null object changes nothing.
  virtual void putPropertyObject(CString name, TTransientPropertyObject* object);
  virtual void putPropertyObject(TTransientPropertyObject* object);
  // The nested object, still owned by this one; null and false when absent.
  virtual bool getPropertyObject(CString name, TTransientPropertyObject*& object);
  // Deletes the value (a nested object with all it holds) and the type.
  virtual bool removeField(CString name);

 private:
  template <class T>
  bool putScalar(const CString& name, const char* type, T value);
  template <class T>
  bool getScalar(const CString& name, const char* type, T& value);
  void* valueOf(const CString& name, const char* type);
  void store(const CString& name, const char* type, void* value);
  static void release(const CString& type, void* value);

  CString m_name;
  TStringToPtrHashTable* m_values;
  TStringToStringHashTable* m_types;
};

// TPropertyObjectModel: the model of a persistent property object, with typed fields, nested objects, copies and merges.
#pragma once
#include "Data/Models/TObjectModel.h"

class TPropertyObject;

// Field types by name as stored: "SHORT", "INT", "LONG", "FLOAT", "DOUBLE", "BOOL",
// "STRING", "PROPERTY_OBJECT". A nested property object belongs to its field: removing the
// field or destroying the holder destroys it. Every event is text-valued, with this model as
// source, and never dropped as unchanged (no old text).
class TPropertyObjectModel : public TObjectModel {
  TLDATA_DECLARE_MODEL_CLASS(TPropertyObjectModel)

 public:
  static constexpr char T_SET_OBJECT_NAME_PROPERTY[] = "PropertyObject: Set Object Name";
  static constexpr char T_PUT_FIELD_PROPERTY[] = "PropertyObject: Put Field";
  static constexpr char T_REMOVE_FIELD_PROPERTY[] = "PropertyObject: Remove Field";

  explicit TPropertyObjectModel(TPropertyObject* object);

  int copyInto(TObjectModel* target) override;
  int destroy() override;

  virtual CString getObjectName();
  virtual void setObjectName(CString name);
  // The caller deletes the iterator.
  virtual TStringIterator* getFieldNames();
  // Empty when there is no such field.
  virtual CString getFieldType(CString name);

  // Each put fires "Put Field" after the write, also when the write was refused. A get answers
  // false and leaves its out value alone when the field is missing.
  virtual void putShort(CString name, short value);
  virtual bool getShort(CString name, short& value);
  virtual void putInt(CString name, int value);
  virtual bool getInt(CString name, int& value);
  virtual void putLong(CString name, LONG value);
  virtual bool getLong(CString name, LONG& value);
  virtual void putFloat(CString name, float value);
  virtual bool getFloat(CString name, float& value);
  virtual void putDouble(CString name, double value);
  virtual bool getDouble(CString name, double& value);
  virtual void putBool(CString name, bool value);
  virtual bool getBool(CString name, bool& value);
  virtual void putString(CString name, CString value);
  virtual bool getString(CString name, CString& value);
  // The field under name is removed first; value takes name as its object name.
  virtual void putPropertyObject(CString name, TPropertyObjectModel* value);
  // Stores value under its own object name, without a "Put Field" event.
  virtual void attachPropertyObject(TPropertyObjectModel* value);
  // With a reference for the caller; null when none.
  virtual TPropertyObjectModel* getPropertyObject(CString name);
  // Announced always, also for a missing field; a nested object is destroyed.
  virtual void removeField(CString name);
  // Writes the source's fields into this object; nested objects are merged or copied, so that
  // the two never share one. False when a nested merge failed.
  virtual bool mergeFieldsFrom(TPropertyObjectModel* source);

  // The persistent property object after the library manager's touch.
  TPropertyObject* getDBPropertyObject();

 private:
  template <class T, class Put>
  void put(const CString& name, T value, Put write);
  template <class T, class Get>
  bool get(const CString& name, T& value, Get read);
  // Copies one non-nested field of this object into target by its type; false when absent.
  bool copyScalar(const CString& name, const CString& type, TPropertyObjectModel* target);
};

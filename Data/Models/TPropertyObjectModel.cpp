// TPropertyObjectModel: typed fields through the model, nested property objects, copies, merges and their events.
#include "Data/Models/TPropertyObjectModel.h"

#include <memory>
#include <vector>

#include "Collections/TIterator.h"
#include "Data/FaultScope.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TDBNameIterator.h"
#include "Data/Models/TModelClasses.h"
#include "Data/PropertyFieldTypes.h"
#include "Data/TPropertyObject.h"

using tldata::guarded;

// Gives models access to a persistent property object: typed scalar fields, property objects
// nested under field names, and whole-tree copy, merge and destruction. Scalar calls go through
// two templates, put and get, which open a transaction level and call the matching member of the
// stored object; a put then announces the field name. Nested objects are handed out as models
// carrying a reference, which the code here releases after use. Replacing or removing a nested
// field also destroys the object it held, so removeField sits beneath both ways of storing one.
// Copy and merge are built from these same calls, so the target fires its usual events.
TLDATA_IMPLEMENT_MODEL_CLASS(TPropertyObjectModel, TObjectModel, T_PROPERTY_OBJECT_MODEL_NAME)
TLDATA_REGISTER_MODEL_CLASS(TPropertyObjectModel, TPropertyObject, T_PROPERTY_OBJECT_MODEL_NAME);

namespace {

// Typed as text rather than a bare nullptr, so that calls passing it match the text form of
// firePropertyChange, not the void* one.
const char* const kNoText = nullptr;

}  // namespace

TPropertyObjectModel::TPropertyObjectModel(TPropertyObject* object) : TObjectModel(object) {}

// The cast relies on the constructor, which accepts nothing but a TPropertyObject.
TPropertyObject* TPropertyObjectModel::getDBPropertyObject() { return static_cast<TPropertyObject*>(dbObject()); }

// ---- object name and fields ----

CString TPropertyObjectModel::getObjectName() {
  tldata::ReadTransaction level;
  return guarded(CString(), [&] { return getDBPropertyObject()->getObjectName(); });
}

void TPropertyObjectModel::setObjectName(CString name) {
  {
    // The inner braces end the update level before the event goes out, so listeners run after this
    // level has closed.
    tldata::UpdateTransaction level;
    guarded([&] { getDBPropertyObject()->setObjectName(name); });
  }
  firePropertyChange(T_SET_OBJECT_NAME_PROPERTY, kNoText, (LPCSTR)name);
}

TStringIterator* TPropertyObjectModel::getFieldNames() {
  tldata::ReadTransaction level;
  // The read level covers only the making of the iterator; it ends on return, before the caller
  // takes the first name.
  return new TDBNameIterator(guarded<TStringIterator*>(nullptr, [&] { return getDBPropertyObject()->getFieldNames(); }));
}

CString TPropertyObjectModel::getFieldType(CString name) {
  tldata::ReadTransaction level;
  return guarded(CString(), [&] { return getDBPropertyObject()->getFieldType(name); });
}

// The write argument is a pointer to a TPropertyObject member, so each typed putter differs only
// in T and that pointer. The event carries the field's name as its new text, never the value: a
// listener that needs the value has to read the field.
template <class T, class Put>
void TPropertyObjectModel::put(const CString& name, T value, Put write) {
  {
    tldata::UpdateTransaction level;
    guarded([&] { (getDBPropertyObject()->*write)(name, value); });
  }
  firePropertyChange(T_PUT_FIELD_PROPERTY, kNoText, (LPCSTR)name);
}

// Returns the stored object's own answer; callers must test it before using value, as copyScalar
// does with its uninitialised locals.
template <class T, class Get>
bool TPropertyObjectModel::get(const CString& name, T& value, Get read) {
  tldata::ReadTransaction level;
  return guarded(false, [&] { return (getDBPropertyObject()->*read)(name, value); });
}

void TPropertyObjectModel::putShort(CString name, short value) { put(name, value, &TPropertyObject::putShort); }
bool TPropertyObjectModel::getShort(CString name, short& value) { return get(name, value, &TPropertyObject::getShort); }
void TPropertyObjectModel::putInt(CString name, int value) { put(name, value, &TPropertyObject::putInt); }
bool TPropertyObjectModel::getInt(CString name, int& value) { return get(name, value, &TPropertyObject::getInt); }
void TPropertyObjectModel::putLong(CString name, LONG value) { put(name, value, &TPropertyObject::putLong); }
bool TPropertyObjectModel::getLong(CString name, LONG& value) { return get(name, value, &TPropertyObject::getLong); }
void TPropertyObjectModel::putFloat(CString name, float value) { put(name, value, &TPropertyObject::putFloat); }
bool TPropertyObjectModel::getFloat(CString name, float& value) { return get(name, value, &TPropertyObject::getFloat); }
void TPropertyObjectModel::putDouble(CString name, double value) { put(name, value, &TPropertyObject::putDouble); }
bool TPropertyObjectModel::getDouble(CString name, double& value) {
  return get(name, value, &TPropertyObject::getDouble);
}
void TPropertyObjectModel::putBool(CString name, bool value) { put(name, value, &TPropertyObject::putBool); }
bool TPropertyObjectModel::getBool(CString name, bool& value) { return get(name, value, &TPropertyObject::getBool); }
void TPropertyObjectModel::putString(CString name, CString value) { put(name, value, &TPropertyObject::putString); }
bool TPropertyObjectModel::getString(CString name, CString& value) {
  return get(name, value, &TPropertyObject::getString);
}

// ---- nested property objects ----

TPropertyObjectModel* TPropertyObjectModel::getPropertyObject(CString name) {
  tldata::ReadTransaction level;
  TPropertyObject* nested = nullptr;
  guarded([&] { getDBPropertyObject()->getPropertyObject(name, nested); });
  // The model comes with a reference. It passes to the caller on success, null included, and is
  // given back here when the model is of another kind.
  TObjectModel* model = modelOf(nested);
  if (!model || model->isKindOf(T_PROPERTY_OBJECT_MODEL_NAME)) return static_cast<TPropertyObjectModel*>(model);
  model->release();
  return nullptr;
}

void TPropertyObjectModel::putPropertyObject(CString name, TPropertyObjectModel* value) {
  // Nesting an object in itself would make a holder that can never be destroyed.
  if (!value || value == this) return;
  // The lookup serves only to compare pointers, so its reference is dropped at once; same is
  // worked out before the release. With nothing or a scalar under the name, current is null and
  // removeField still runs, so a first store under "A" announces a removal of "A" before the put.
  TPropertyObjectModel* current = getPropertyObject(name);
  const bool same = current == value;
  if (current) current->release();
  // The object already stored under the name is not removed: that would destroy it.
  if (!same) removeField(name);
  {
    tldata::UpdateTransaction level;
    // The stored object takes the field's name, so the two agree; attachPropertyObject relies on
    // the reverse and uses the object's name as the field name.
    value->setObjectName(name);
    TPropertyObject* stored = value->getDBPropertyObject();
    guarded([&] { getDBPropertyObject()->putPropertyObject(name, stored); });
  }
  firePropertyChange(T_PUT_FIELD_PROPERTY, kNoText, (LPCSTR)name);
}

// Stores value under the name it already bears, without renaming it and without a put event.
// Replacing another object still goes through removeField, so that removal is announced, here
// inside the open update level.
void TPropertyObjectModel::attachPropertyObject(TPropertyObjectModel* value) {
  if (!value || value == this) return;
  tldata::UpdateTransaction level;
  const CString name = value->getObjectName();
  TPropertyObjectModel* current = getPropertyObject(name);
  const bool same = current == value;
  if (current) current->release();
  if (!same) removeField(name);
  TPropertyObject* stored = value->getDBPropertyObject();
  guarded([&] { getDBPropertyObject()->putPropertyObject(name, stored); });
}

void TPropertyObjectModel::removeField(CString name) {
  // Fired before the removal, unlike the put events, so a listener can still read the field. It
  // goes out even when no such field exists.
  firePropertyChange(T_REMOVE_FIELD_PROPERTY, kNoText, (LPCSTR)name);
  tldata::UpdateTransaction level;
  if (getFieldType(name) != tldata::kFieldPropertyObject) {
    guarded([&] { getDBPropertyObject()->removeField(name, true); });
    return;
  }
  // The model has to be fetched while the field still leads to it. The field is then detached, the
  // object destroyed, and last the reference from the lookup released.
  TPropertyObjectModel* nested = getPropertyObject(name);
  guarded([&] { getDBPropertyObject()->removeField(name, false); });
  if (!nested) return;
  nested->destroy();
  nested->release();
}

// ---- copies, merges, destruction ----

bool TPropertyObjectModel::copyScalar(const CString& name, const CString& type, TPropertyObjectModel* target) {
  using namespace tldata;
  // Each branch writes to the target only after a successful read, so a failed read leaves the
  // target's field as it was. Nested objects and unknown types end in the last branch and give
  // false.
  if (type == kFieldShort) {
    short v;
    if (!getShort(name, v)) return false;
    target->putShort(name, v);
  } else if (type == kFieldInt) {
    int v;
    if (!getInt(name, v)) return false;
    target->putInt(name, v);
  } else if (type == kFieldLong) {
    LONG v;
    if (!getLong(name, v)) return false;
    target->putLong(name, v);
  } else if (type == kFieldFloat) {
    float v;
    if (!getFloat(name, v)) return false;
    target->putFloat(name, v);
  } else if (type == kFieldDouble) {
    double v;
    if (!getDouble(name, v)) return false;
    target->putDouble(name, v);
  } else if (type == kFieldBool) {
    bool v;
    if (!getBool(name, v)) return false;
    target->putBool(name, v);
  } else if (type == kFieldString) {
    CString v;
    if (!getString(name, v)) return false;
    target->putString(name, v);
  } else {
    return false;
  }
  return true;
}

int TPropertyObjectModel::copyInto(TObjectModel* target) {
  if (!target) return 0;
  const int inherited = TObjectModel::copyInto(target);
  if (inherited != 0) return inherited;
  // A target of another kind keeps what the base class copied and counts as success.
  auto* copy = dynamic_cast<TPropertyObjectModel*>(target);
  if (!copy) return 0;
  tldata::UpdateTransaction level;
  copy->setObjectName(getObjectName());
  int result = 0;
  for (const CString& name : tldata::takeNames(getFieldNames())) {
    const CString type = getFieldType(name);
    if (type != tldata::kFieldPropertyObject) {
      copyScalar(name, type, copy);
      continue;
    }
    TPropertyObjectModel* nested = getPropertyObject(name);
    if (!nested) continue;
    TObjectModel* nestedCopy = nullptr;
    const int cloned = nested->clone(&nestedCopy);
    nested->release();
    if (cloned != 0) {
      // A failed clone does not stop the copy. With fields A, B and C where cloning B gives 5, A
      // and C are still copied and 5 is returned; of several failures the last one is reported.
      result = cloned;
      continue;
    }
    copy->putPropertyObject(name, static_cast<TPropertyObjectModel*>(nestedCopy));
    // Drops the reference that clone gave.
    nestedCopy->release();
  }
  return result;
}

// The source wins on scalars, while nested objects present on both sides are merged field by
// field. Merging {a=2, n={y=3}} into {a=1, n={x=1}} gives {a=2, n={x=1, y=3}}. Fields that only
// this object has stay.
bool TPropertyObjectModel::mergeFieldsFrom(TPropertyObjectModel* source) {
  if (!source) return false;
  if (source == this) return true;
  tldata::UpdateTransaction level;
  bool merged = true;
  for (const CString& name : tldata::takeNames(source->getFieldNames())) {
    const CString type = source->getFieldType(name);
    if (type != tldata::kFieldPropertyObject) {
      source->copyScalar(name, type, this);
      continue;
    }
    TPropertyObjectModel* theirs = source->getPropertyObject(name);
    if (!theirs) continue;
    // Merging in place keeps the existing nested object, so models already held on it remain
    // valid; only a missing one is filled with a clone, never with the source's own object.
    if (TPropertyObjectModel* mine = getPropertyObject(name)) {
      if (!mine->mergeFieldsFrom(theirs)) merged = false;
      mine->release();
    } else {
      TObjectModel* copy = nullptr;
      if (theirs->clone(&copy) == 0) {
        putPropertyObject(name, static_cast<TPropertyObjectModel*>(copy));
        copy->release();
      }
    }
    theirs->release();
  }
  return merged;
}

// Works from the leaves up: each nested object is detached and destroyed, with its own nested ones
// first, before the base class destroys this one. Scalars are left to that last step. Fields are
// detached directly instead of through removeField, so no removal events are fired from here.
int TPropertyObjectModel::destroy() {
  for (const CString& name : tldata::takeNames(getFieldNames())) {
    if (getFieldType(name) != tldata::kFieldPropertyObject) continue;
    TPropertyObjectModel* nested = getPropertyObject(name);
    {
      // The field lets go of the nested object, which is about to go: nothing reads it freed.
      tldata::UpdateTransaction level;
      guarded([&] { getDBPropertyObject()->removeField(name, false); });
    }
    if (!nested) continue;
    nested->destroy();
    nested->release();
  }
  return TObjectModel::destroy();
}

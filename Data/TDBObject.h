// TDBObject: the root of the library's persistent classes, with its table of named property objects.
#pragma once
#include "Platform/Mfc/CString.h"

class TDBStringToPtrHashTable;

// Selects a constructor that sets up nothing but the object's virtual tables: the probe
// of a class's typespec uses it, so that registering the schema allocates nothing.
struct TDBProbeTag {};
class TPropertyObject;
class TStringIterator;

// Every persistent class derived from TDBObject declares itself with these: its class-name
// string, the kind test that walks up to its base, the class name, and deletion through
// the engine's free.
#define TLDATA_DECLARE_DBCLASS(class_name)       \
 public:                                         \
  static const CString className;                \
  bool isKindOf(CString name) override;          \
  CString getClassName() override;               \
  static void operator delete(void* storage);    \
  static void operator delete(void*, void*) {}

#define TLDATA_IMPLEMENT_DBCLASS(class_name, base_name)                                          \
  const CString class_name::className(#class_name);                                              \
  bool class_name::isKindOf(CString name) { return name == className || base_name::isKindOf(name); } \
  CString class_name::getClassName() { return className; }                                        \
  void class_name::operator delete(void* storage) { dbFree(storage); }

// Persistent objects live in the database of their owner and are made with
// DB_CREATE_OBJECT_IN_SAME_DB_AS (Data/DBAllocation.h). The property objects in the map
// are not owned by it: removing or replacing an entry, and destroying the object, leave
// them alive.
class TDBObject {
 public:
  static const CString className;
  static constexpr const char kDefaultProperty[] = "DEFAULT_PROPERTY";

  TDBObject();
  explicit TDBObject(TDBProbeTag) : TDBObject() {}
  virtual ~TDBObject() noexcept(false);
  TDBObject(const TDBObject&) = delete;
  TDBObject& operator=(const TDBObject&) = delete;
  static void operator delete(void* storage);
  static void operator delete(void*, void*) {}

  // True for the class's own name and for the name of every class above it (exactly).
  virtual bool isKindOf(CString name);
  virtual CString getClassName();

  // Null when the object has no property map; the caller deletes the iterator.
  TStringIterator* getPropertyNames();
  // The entry "DEFAULT_PROPERTY", made (with the map) when missing.
  TPropertyObject* createDefaultProperty();
  TPropertyObject* getProperty(CString name);
  void putProperty(CString name, TPropertyObject* property);
  void removeProperty(CString name);

 protected:
  friend struct TLDataLayouts;
  TDBStringToPtrHashTable* m_properties;
};

// Whether pointer names a live object of one of the data library's classes: its class
// pointer lies strictly inside the library's loaded image and is not the fill of freed
// database storage. Without known bounds nothing counts as live.
bool isLiveDBObject(const void* pointer);

// The library's typespecs: names, sizes, pointer and virtual-table offsets of each persistent class, registered in schema order.
#include "Data/TLDataSchema.h"

#include <cstddef>
#include <iterator>

#include "Data/TDBObject.h"
#include "Data/TDBPtrArray.h"
#include "Data/TDBString.h"
#include "Data/TDBStringArray.h"
#include "Data/TDBStringToPtrHashTable.h"
#include "Data/TDBStringToStringHashTable.h"
#include "Data/TPageNumbering.h"
#include "Data/TPropertyObject.h"
#include "Data/Utils/TVersioningObject.h"
#include "Engine/vaultine.h"

using vl_vlt::vl_basic_typespec;
using vl_vlt::vl_probe_for;
using vl_vlt::vl_ts;

// The layouts are part of the file format: a stored database is read back only by a build
// that lays its classes out the same way, so the 64-bit offsets are checked here.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
struct TLDataLayouts {
  // Pointer offsets, -1, then virtual-table offsets, -1.
  static constexpr intptr_t kDBObject[] = {offsetof(TDBObject, m_properties), -1, 0, -1};
  static constexpr intptr_t kPropertyObject[] = {offsetof(TPropertyObject, m_properties),
                                                 offsetof(TPropertyObject, m_name),
                                                 offsetof(TPropertyObject, m_values),
                                                 offsetof(TPropertyObject, m_types),
                                                 -1,
                                                 0,
                                                 -1};
  static constexpr intptr_t kString[] = {0, -1, -1};
  static constexpr intptr_t kPtrArray[] = {offsetof(TDBPtrArray, m_pData), -1, 0, -1};
  static constexpr intptr_t kStringArray[] = {offsetof(TDBStringArray, m_pData), -1, 0, -1};
  static constexpr intptr_t kPtrMap[] = {offsetof(TDBStringToPtrHashTable, m_pHashTable),
                                         offsetof(TDBStringToPtrHashTable, m_pFreeList),
                                         offsetof(TDBStringToPtrHashTable, m_pBlocks), -1, 0, -1};
  static constexpr intptr_t kStringMap[] = {offsetof(TDBStringToStringHashTable, m_pHashTable),
                                            offsetof(TDBStringToStringHashTable, m_pFreeList),
                                            offsetof(TDBStringToStringHashTable, m_pBlocks), -1, 0, -1};
  static constexpr intptr_t kPageNumbering[] = {-1, 0, -1};
  static constexpr intptr_t kVersioningObject[] = {-1, -1};

  static_assert(sizeof(TDBObject) == 16 && offsetof(TDBObject, m_properties) == 8);
  static_assert(sizeof(TPropertyObject) == 40 && offsetof(TPropertyObject, m_name) == 16 &&
                offsetof(TPropertyObject, m_values) == 24 && offsetof(TPropertyObject, m_types) == 32);
  static_assert(sizeof(TDBString) == 8);
  static_assert(sizeof(TDBPtrArray) == 32 && sizeof(TDBStringArray) == 32);
  static_assert(sizeof(TDBStringToPtrHashTable) == 48 && sizeof(TDBStringToStringHashTable) == 48);
  static_assert(sizeof(TPageNumbering) == 16);
  static_assert(sizeof(TVersioningObject) == 32);
};

// The probe constructs an instance that allocates nothing.
template <class T>
vl_vlt::vl_probe probeOf() {
  return {[](void* where) { ::new (where) T(TDBProbeTag{}); }, [](void* where) { static_cast<T*>(where)->~T(); }};
}

#define TLDATA_TYPESPEC(T, layout, probe) \
  template <>                             \
  vl_basic_typespec vl_ts<T>::the_instance{#T, sizeof(T), TLDataLayouts::layout, probe};

TLDATA_TYPESPEC(TDBStringArray, kStringArray, vl_probe_for<TDBStringArray>())
TLDATA_TYPESPEC(TDBPtrArray, kPtrArray, vl_probe_for<TDBPtrArray>())
TLDATA_TYPESPEC(TPageNumbering, kPageNumbering, vl_probe_for<TPageNumbering>())
TLDATA_TYPESPEC(TDBStringToPtrHashTable, kPtrMap, vl_probe_for<TDBStringToPtrHashTable>())
TLDATA_TYPESPEC(TPropertyObject, kPropertyObject, probeOf<TPropertyObject>())
TLDATA_TYPESPEC(TDBObject, kDBObject, probeOf<TDBObject>())
TLDATA_TYPESPEC(TDBStringToStringHashTable, kStringMap, vl_probe_for<TDBStringToStringHashTable>())
TLDATA_TYPESPEC(TDBString, kString, {})
TLDATA_TYPESPEC(TVersioningObject, kVersioningObject, {})
#undef TLDATA_TYPESPEC

namespace {

// The schema's registration order.
vl_basic_typespec* const kSchema[] = {
    &vl_ts<TDBStringArray>::the_instance,
    &vl_ts<TDBPtrArray>::the_instance,
    &vl_ts<TPageNumbering>::the_instance,
    &vl_ts<TDBStringToPtrHashTable>::the_instance,
    &vl_ts<TPropertyObject>::the_instance,
    &vl_ts<TDBObject>::the_instance,
    &vl_ts<TDBStringToStringHashTable>::the_instance,
    &vl_ts<TDBString>::the_instance,
    &vl_ts<TVersioningObject>::the_instance,  // the last of the schema
};

size_t gRegistered = 0;

}  // namespace

void tldata::registerSchema() {
  for (; gRegistered < std::size(kSchema); ++gRegistered) kSchema[gRegistered]->initialize();
}

void tldata::removeSchema() {
  for (; gRegistered > 0; --gRegistered) vl_vlt::vaultine::deregister_type(kSchema[gRegistered - 1]);
}

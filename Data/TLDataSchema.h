// The typespecs of the library's persistent classes (the schema of the library database) and their registration.
#pragma once
#include "Engine/Typespec.h"

class TDBObject;
class TDBPtrArray;
class TDBString;
class TDBStringArray;
class TDBStringToPtrHashTable;
class TDBStringToStringHashTable;
class TPageNumbering;
class TPropertyObject;
class TVersioningObject;

// Each defined once in TLDataSchema.cpp; code that allocates a T takes
// vl_typespec::get_internal(vl_ts<T>::the_instance).
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TDBStringArray>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TDBPtrArray>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TPageNumbering>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TDBStringToPtrHashTable>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TPropertyObject>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TDBObject>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TDBStringToStringHashTable>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TDBString>::the_instance;
template <> vl_vlt::vl_basic_typespec vl_vlt::vl_ts<TVersioningObject>::the_instance;

namespace tldata {
// Registers the typespecs in the schema's order; a second call changes nothing.
void registerSchema();
// Removes them in the reverse order.
void removeSchema();
}  // namespace tldata

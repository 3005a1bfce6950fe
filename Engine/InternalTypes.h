// Typespecs of the records the engine itself keeps in every database.
#pragma once

namespace vl_vlt {

class vl_typespec;

// Each record kind has its typespec and carries its built-in tag: overflow block of
// the type table 17, root record 18, large-object map 19, its slots 21, root table
// 22, text-keyed slots 23. The records hold only relative pointers: nothing in them
// moves with the database.
struct _VKR_internal_types {
    static vl_typespec* type_info_oflo();
    static vl_typespec* db_root();
    static vl_typespec* large_object_map();
    static vl_typespec* large_object_slot();
    static vl_typespec* root_table();
    static vl_typespec* text_slot();

    static void register_all();
    static void deregister_all();
};

} // namespace vl_vlt

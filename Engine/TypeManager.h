// The type manager of an open database: tags of the file to typespecs of the process and back.
#pragma once

#include "Engine/Chash.h"
#include "Engine/DbHeader.h"

namespace vl_vlt {

class vl_typespec;
class _DB_object_store;

// Owned by the database's allocator. Until initialize, which the allocator runs once
// the system pages are resident, names are found by walking the type table.
class _DB_type_mgr {
public:
    explicit _DB_type_mgr(_DB_header* header);

    // Fills the name -> tag index from the built-in tags and the header's records.
    void initialize();
    // Empties the index and fills it again (after a discarded transaction, undo, redo).
    void refill();
    bool initialized() const { return initialized_; }

    // The database's tag of a type name, 0 when it has none.
    vl4u tag_of(const char* name) const;
    // The registered typespec of a name or of a tag; vl_err_unmarked_type when the
    // process registered none.
    vl_typespec* typespec_of(const char* name);
    vl_typespec* typespec_of(vl4u tag);
    // Makes sure the database has a tag for ts's name.
    void register_type(_DB_object_store* store, vl_typespec* ts);
    vl4u size_of(vl4u tag) const { return header_->size_of(tag); }
    // Gives the tag of old_name to new_name; a database without old_name is unchanged.
    void rename(_DB_object_store* store, const char* old_name, const char* new_name);

private:
    void fill();
    vl4u search_tag(const char* name) const;

    bool initialized_ = false;
    _DB_header* header_;
    _Chash_transient<vl_char_star_nocopy, vl_typespec> typespecs_;
    _Chash_transient<vl_char_star_nocopy, _Pers_type_info> tags_;
};

} // namespace vl_vlt

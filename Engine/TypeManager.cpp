// The type manager: its two name indexes, registration of new tags and renaming.
#include "Engine/TypeManager.h"

#include <cstring>

#include "Engine/TypeRegistry.h"
#include "Engine/Typespec.h"
#include "Engine/vl_err.h"

namespace vl_vlt {

namespace {

[[noreturn]] void check_failed(const char* expr, int line) { _VKR_assertion_violation(expr, __FILE__, line); }

// Holders of the built-in tags, laid out like the header's records (only the tag set).
const _Pers_type_info* builtin_holders()
{
    static const auto* table = [] {
        static _Pers_type_info t[max_builtin_tag] = {};
        for (vl4u i = 0; i < max_builtin_tag; ++i)
            t[i].tag = vl2u(i);
        return t;
    }();
    return table;
}

} // namespace

_DB_type_mgr::_DB_type_mgr(_DB_header* header) : header_(header) {}

void _DB_type_mgr::fill()
{
    const _Pers_type_info* builtin = builtin_holders();
    for (vl4u t = 1; t < max_builtin_tag; ++t)
        tags_.insert(_DB_builtin_type_name(t), const_cast<_Pers_type_info*>(&builtin[t]));
    for (vl4u t = max_builtin_tag; t <= header_->highest_tag(); ++t) {
        _Pers_type_info* e = header_->entry_of(t);
        // The index answers a name with the record's own tag, which new blocks then carry.
        if (e->get_name() && e->tag != t)
            throw vl_err_heap_corruption("The type record of tag %u of the database is damaged: it says tag %u.", t,
                                         unsigned(e->tag));
        if (e->get_name())
            tags_.insert(e->get_name(), e);
    }
}

void _DB_type_mgr::initialize()
{
    fill();
    initialized_ = true;
}

void _DB_type_mgr::refill()
{
    tags_.destroy();
    tags_.init(10);
    fill();
    initialized_ = true;
}

vl4u _DB_type_mgr::search_tag(const char* name) const
{
    for (vl4u t = 1; t <= header_->highest_tag(); ++t) {
        const char* its = header_->name_of(t);
        if (its && std::strcmp(its, name) == 0)
            return t;
    }
    check_failed("0", __LINE__);
}

vl4u _DB_type_mgr::tag_of(const char* name) const
{
    if (!initialized_)
        return search_tag(name);
    const _Pers_type_info* holder = tags_.find(name);
    return holder ? holder->tag : 0;
}

vl_typespec* _DB_type_mgr::typespec_of(const char* name)
{
    if (!initialized_)
        check_failed("initialized", __LINE__);
    if (vl_typespec* ts = typespecs_.find(name))
        return ts;
    vl_typespec* ts = _VKR_typespec_by_name(name);
    if (!ts)
        throw vl_err_unmarked_type("The type \"%s\" appears not to have been marked with VL_MARK_SCHEMA_TYPE", name);
    if (!typespecs_.find(ts->get_name()))
        typespecs_.insert(ts->get_name(), ts);
    return ts;
}

vl_typespec* _DB_type_mgr::typespec_of(vl4u tag)
{
    if (tag == 0)
        check_failed("tag != 0", __LINE__);
    const char* name = header_->name_of(tag);
    if (!name)
        check_failed("name", __LINE__);
    return typespec_of(name);
}

void _DB_type_mgr::register_type(_DB_object_store* store, vl_typespec* ts)
{
    const char* name = ts->get_name();
    if (!initialized_) {
        search_tag(name);
        return;
    }
    if (!tags_.find(name)) {
        _Pers_type_info* entry = header_->add_tag(store, ts);
        tags_.insert(entry->get_name(), entry);
    }
    if (!typespecs_.find(name))
        typespecs_.insert(name, ts);
}

void _DB_type_mgr::rename(_DB_object_store* store, const char* old_name, const char* new_name)
{
    vl_typespec* old_ts = typespec_of(old_name);
    if (!old_ts)
        check_failed("old_ts", __LINE__);
    vl_typespec* new_ts = typespec_of(new_name);
    if (!new_ts)
        check_failed("new_ts", __LINE__);
    _Pers_type_info* holder = tags_.find(old_name);
    if (!holder)
        return;
    // The index's key is the record's own name, which the rewrite frees: take the
    // entry out while its key is still alive and put it back under the new name.
    tags_.remove(old_name);
    header_->rename_entry(store, holder->tag, old_ts, new_ts);
    tags_.insert(holder->get_name(), holder);
}

} // namespace vl_vlt

// The large-object map: entering, removing and looking up the pages of a run.
#include "Engine/LargeObjectMap.h"

#include "Engine/DbHeader.h"
#include "Engine/ObjectHeader.h"
#include "Engine/vl_err.h"

namespace vl_vlt {

namespace {

const char* page_of(const void* addr)
{
    return reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(addr) & ~uintptr_t(DB_PAGE_SIZE - 1));
}

} // namespace

void _DB_large_object_map::insert(void* obj, vl4u n_pages)
{
    VL_ASSERT(n_pages > 1);
    const char* page = page_of(obj);
    for (vl4u i = 0; i < n_pages; ++i, page += DB_PAGE_SIZE) {
        map_.insert(page, static_cast<char*>(obj));
        VL_ASSERT(map_.find(page) == obj);
    }
}

void _DB_large_object_map::remove(void* obj, vl4u n_pages)
{
    VL_ASSERT(n_pages > 1);
    const char* page = page_of(obj);
    for (vl4u i = 0; i < n_pages; ++i, page += DB_PAGE_SIZE)
        map_.remove(page);
}

void* _DB_large_object_map::lookup(const void* addr) const
{
    char* object = map_.find(page_of(addr));
    // A run's block lies right behind the page header of the run's first page, which is
    // the page of addr or one before it (never page 0, which begins with the database
    // header): anything else is no run of this map's.
    if (object) {
        uintptr_t at = reinterpret_cast<uintptr_t>(object);
        if (at % DB_PAGE_SIZE != PAGE_HEADER_SIZE + OBJECT_HEADER_SIZE || page_of(object) > page_of(addr) ||
            !_VKR_target_in_database(this, page_of(object) - DB_PAGE_SIZE, DB_PAGE_SIZE))
            throw vl_err_heap_corruption("The large-object map of the database is damaged: page %#lx names %#lx.",
                                         reinterpret_cast<unsigned long>(page_of(addr)), static_cast<unsigned long>(at));
    }
    return object;
}

} // namespace vl_vlt

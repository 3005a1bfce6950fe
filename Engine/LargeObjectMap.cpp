// The large-object map: entering, removing and looking up the pages of a run.
#include "Engine/LargeObjectMap.h"

#include "Engine/DbHeader.h"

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

void* _DB_large_object_map::lookup(const void* addr) const { return map_.find(page_of(addr)); }

} // namespace vl_vlt

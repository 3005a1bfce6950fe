// The heap store and the resolver that finds the store of an address.
#include "Engine/ObjectStore.h"

#include <atomic>
#include <cstdlib>

#include "Engine/process_support.h"

namespace vl_vlt {
namespace {

class HeapStore final : public _DB_object_store {
public:
    // Type, count and group go unused: a heap block gets no object header, so the byte length
    // alone decides it.
    void* allocate(size_t bytes, vl_typespec*, unsigned, bool) override
    {
        return checked_calloc(1, bytes);
    }
    void release(void* body) override { std::free(body); }
};

HeapStore g_heap;
std::atomic<_VKR_store_resolver> g_resolver{nullptr};

} // namespace

_DB_object_store* _VKR_heap_store() { return &g_heap; }

_DB_object_store* _VKR_store_of(const void* addr)
{
    // One load serves both the test and the call, so a concurrent reset to null cannot slip
    // between them.
    _VKR_store_resolver r = g_resolver.load(std::memory_order_acquire);
    if (r)
        if (_DB_object_store* s = r(addr))
            return s;
    return &g_heap;
}

void _VKR_set_store_resolver(_VKR_store_resolver resolver)
{
    // Release pairs with the acquire load above: a thread that sees the new resolver also sees
    // whatever was written before installing it.
    g_resolver.store(resolver, std::memory_order_release);
}

} // namespace vl_vlt

// The data library's release and its allocations from the engine's transient database.
#include "Data/DBAllocation.h"

#include "Engine/vl_database.h"
#include "Engine/vaultine.h"
#include "Engine/vl_new.h"

void dbFree(void* storage) { vl_vlt::vaultine::free_memory(storage); }

void* dbAllocTransient(std::size_t size) { return ::operator new(size, vl_vlt::vl_database::get_transient_database(), nullptr); }

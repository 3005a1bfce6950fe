// The data library's release and its way to the engine's transient database.
#include "Data/DBAllocation.h"

#include "Engine/VLDB.h"
#include "Engine/vaultine.h"

void dbFree(void* storage) { vl_vlt::vaultine::free_memory(storage); }

vl_vlt::VLDB* dbTransientDatabase() { return vl_vlt::VLDB::transient(); }

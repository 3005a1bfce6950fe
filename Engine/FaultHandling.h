// The engine's page-fault routine and the explicit fetch of a page (touch).
#pragma once

namespace vl_vlt {

// Called by the access-violation filter for a fault on the persistent range: fetches or
// upgrades the page of address (is_write 1 for a write) or throws the refusal.
void vl_page_fault_handler(char* address, int is_write);

// The same work on request: the page of address readable (writable with for_write);
// an address of no open database is ignored. Sets the touched flag when a page changed.
void vl_touch(const void* address, int for_write);

} // namespace vl_vlt

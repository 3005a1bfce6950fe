// Access faults on persistent memory: the checks, the page fetched or upgraded, the refusals as engine exceptions.
#include "Engine/FaultHandling.h"

#include <cstdint>

#include "Engine/DbHeader.h"
#include "Engine/DbPage.h"
#include "Engine/VLDB.h"
#include "Engine/process_support.h"
#include "Engine/vl_err.h"
#include "Engine/vl_int.h"
#include "Engine/vltxn.h"

namespace vl_vlt {

namespace {

// Turns an access to persistent memory into a page_access call on the database that owns the
// address. The fault handler and the explicit touch both work under the engine lock, look the
// database up by address and check the transaction before they ask for the page. The handler
// throws for an address it can't serve, whereas a touch returns quietly when no database has it.
// While the handler serves a fault its address stays in _vl_int, which is how a nested fault is
// recognised.
enum fault_kind { fault_reading = 0, fault_writing = 1, fault_referencing = 2 };

const char* kind_name(int kind)
{
    static const char* const names[] = {"reading", "writing", "referencing"};
    return kind >= 0 && kind <= 2 ? names[kind] : "referencing";
}

unsigned long as_number(const void* p) { return reinterpret_cast<unsigned long>(p); }

// Clearing the low bits needs a page size that is a power of two: with 4096-byte pages, 0x12345
// gives 0x12000.
char* page_of(const void* address)
{
    return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(address) & ~uintptr_t(DB_PAGE_SIZE - 1));
}

// The address being handled, for the recursion check and the reports of failed checks.
struct handling_fault {
    explicit handling_fault(char* address)
    {
        _vl_int.current_fault_address = address;
        vl_handling_page_fault = 1;
    }
    // Runs also when page_access throws; with the address left set, every later fault would be
    // refused as recursive.
    ~handling_fault()
    {
        _vl_int.current_fault_address = nullptr;
        vl_handling_page_fault = 0;
    }
};

} // namespace

void vl_page_fault_handler(char* address, int is_write)
{
    engine_lock_guard hold;
    int kind = is_write ? fault_writing : fault_reading;
    // Tested before handling_fault is made below, since that object sets this same field.
    if (_vl_int.current_fault_address)
        throw vl_err_internal("recursive %s fault on address %#lx", kind_name(kind), as_number(address));
    if (_vl_int.trace_level > 2)
        vl_trace("_Handler(): 0x%lx -> 0x%lx (%s).]\n", as_number(address), as_number(page_of(address)),
                 kind_name(kind));
    if (!address)
        throw vl_err_deref_transient_pointer("Access violation - Attempt to dereference a null (zero) pointer");
    if (!vl_is_persistent(address))
        throw vl_err_deref_transient_pointer(
            "Violation %s non-persistent address %#lx\nThis was probably the result of dereferencing an invalid pointer",
            kind_name(kind), as_number(address));
    vl_check_access_in_transaction(
        address, is_write, "Attempt to dereference a pointer to persistent memory (0x%lx) with no transaction in progress.",
        "Attempt to write to persistent memory (0x%lx) in a non-update transaction.");
    VLDB* db = VLDB_of_address(address);
    if (!db)
        throw vl_err_illegal_pointer(
            "Attempt to dereference the persistent pointer %#lx, but no database is assigned to that address.",
            as_number(address));
    if (!db->in_database(address))
        throw vl_err_illegal_pointer(
            "Attempt to dereference the persistent pointer %#lx, but it is beyond the end of the database (%s).",
            as_number(address), db->pathname ? db->pathname : "");
    // Made only after the checks, so a refusal above leaves the fault state untouched.
    handling_fault handling(address);
    if (!db->page_access(address, page_of(address), kind) && _vl_int.trace_level > 2)
        vl_trace("_Handler(): 0x%lx ignored.\n", as_number(address));
}

void vl_touch(const void* address, int for_write)
{
    engine_lock_guard hold;
    // Cleared first, so that each early return below reports no change.
    _vl_int.touched = 0;
    VLDB* db = VLDB_of_address(address);
    if (!db)
        return;
    int lock = LNONE;
    // A write lock satisfies both requests, a read lock only a read: LR with for_write 0 returns
    // here, LR with for_write 1 goes on to page_access.
    if (db->page_lock(address, &lock) && (lock == LW || (!for_write && lock == LR)))
        return;
    vl_check_access_in_transaction(address, for_write,
                                   "Attempt to touch persistent memory (0x%lx) with no transaction in progress.",
                                   "Attempt to touch persistent memory for write (0x%lx) in a non-update transaction.");
    if (db->page_access(static_cast<const char*>(address), page_of(address), for_write ? fault_writing : fault_reading))
        _vl_int.touched = 1;
}

} // namespace vl_vlt

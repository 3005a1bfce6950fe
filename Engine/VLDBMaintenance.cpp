// Maintenance of an open database: memory given back, page statistics, dump, structure check and schema evolution.
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "Engine/Chash.h"
#include "Engine/DbAlloc.h"
#include "Engine/DbHeader.h"
#include "Engine/DbPage.h"
#include "Engine/DbUndo.h"
#include "Engine/ObjectCursor.h"
#include "Engine/ObjectHeader.h"
#include "Engine/PageHeader.h"
#include "Engine/TypeRegistry.h"
#include "Engine/Typespec.h"
#include "Engine/VLDB.h"
#include "Engine/process_support.h"
#include "Engine/vl_err.h"
#include "Engine/virtual_memory.h"
#include "Engine/vl_int.h"

namespace vl_vlt {

namespace {

// Releases unmodified pages of open databases, checks and prints their structure, and redirects
// stored pointers after objects have moved. The work runs over each database's page list, kept in
// address order from the root page, and the free functions at the end repeat it along the engine's
// registry. Methods that call one another each take the engine lock, so it must allow the same
// thread to enter again. Schema evolution has an order: the moves are recorded in the relocation
// map first, then one pass over the stored objects and the roots consumes and deletes that map.
unsigned long as_number(const void* p) { return reinterpret_cast<unsigned long>(p); }

// The file and line reported are those of this helper for every check, so the text alone tells
// which condition failed.
void check_that(bool holds, const char* text)
{
    if (!holds)
        _VKR_assertion_violation(text, __FILE__, __LINE__);
}

} // namespace

// Clips the range to the used part of the database, gathers the pages that can go and only then
// drops them. The validity check comes before the early return, so an invalid database is refused
// even when flag or length is zero.
unsigned VLDB::return_memory(const void* address, unsigned length, int flag)
{
    engine_lock_guard hold;
    check_valid(false);
    if (!flag || !length)
        return 0;
    auto a = reinterpret_cast<uintptr_t>(address);
    auto start = reinterpret_cast<uintptr_t>(as_start);
    // The last byte in use, from the allocator's size and not from the larger sub-range. With
    // 4096-byte pages, a start of 0x100000 and five pages in use, last is 0x104fff, and a request
    // for everything gives lo 0x100000 and hi 0x104000.
    uintptr_t last = start + db_alloc->db_size() - 1;
    if (a > last || a + length < start)
        return 0;
    uintptr_t from = a > start ? a : start;
    uintptr_t to = a + length < last ? a + length : last;
    uintptr_t mask = ~uintptr_t(DB_PAGE_SIZE - 1);
    auto* lo = reinterpret_cast<char*>(from & mask);
    auto* hi = reinterpret_cast<char*>(to & mask);
    if (_vl_int.trace_level >= 1)
        vl_trace("VLDB::return_memory(0x%lx, 0x%lx) -> [0x%lx .. 0x%lx]\n", (unsigned long)from, (unsigned long)to,
                 as_number(lo), as_number(hi));

    // A page the undo history keeps must stay: its record points at it.
    auto keeps_changes = [this](const vl_page* p) {
        return p == root_page || p->get_lock() == LW || (undo_manager && undo_manager->holds(p));
    };
    // hi is the address of the last page itself and not an end past it, hence the inclusive
    // comparison.
    auto inside = [lo, hi](const char* page) { return page >= lo && page <= hi; };
    vl_page* tail = root_page;
    while (tail->next_page())
        tail = tail->next_page();
    // Gathered first because the walk still follows the links of these pages and looks up the
    // heads of their runs.
    std::set<vl_page*> doomed;
    // Starts at the tail rather than at hi, so that a large object beginning inside the range is
    // met by its pages above hi too.
    for (vl_page* p = tail; p && p->get_buffer() >= lo; p = p->prev_page()) {
        if (doomed.count(p) || p == root_page)
            continue;
        void* large = db_alloc->large_object_of(p->get_buffer());
        if (!large) {
            if (p->get_buffer() <= hi && !keeps_changes(p))
                doomed.insert(p);
            continue;
        }
        // A large object concerns this request when its first page or the page at hand lies
        // inside; one that spans the whole range is picked up when the walk reaches its middle
        // pages.
        char* first = reinterpret_cast<char*>(db_alloc->page_header_of(large));
        if (!inside(first) && !inside(p->get_buffer()))
            continue;
        // A run goes whole or stays whole: its next fetch reads and relocates every page
        // that is not in memory, and would relocate a second time a page left behind.
        std::vector<vl_page*> run;
        bool keep = false;
        char* end = p->get_buffer() + DB_PAGE_SIZE;
        // The run's length stands in its headers, which can be read only while the first page is
        // mapped; otherwise the run ends with the page at hand.
        if (const vl_page* head = find_page(first); head && head->is_mapped()) {
            auto* ph = reinterpret_cast<_DB_page_header*>(vl_alias_memory(head->get_buffer()));
            auto* oh = reinterpret_cast<_DB_object_header*>(vl_alias_memory(static_cast<char*>(large)) -
                                                            OBJECT_HEADER_SIZE);
            // Whole free pages behind the object belong to the run: an object spanning three pages
            // with two pages' worth of free bytes gives n = 5.
            vl4u n = _DB_object_header::pages_spanned(oh, oh->get_block_size(db_alloc)) +
                     ph->free_bytes() / DB_PAGE_SIZE;
            end = first + size_t(n) * DB_PAGE_SIZE;
        }
        vl_page* start = p;
        // Pages of the run may be absent from the list, so this finds the lowest one listed, which
        // need not be the first page.
        while (start->prev_page() && start->prev_page()->get_buffer() >= first)
            start = start->prev_page();
        for (vl_page* q = start; q && q->get_buffer() < end; q = q->next_page()) {
            keep = keep || keeps_changes(q);
            run.push_back(q);
        }
        if (!keep)
            doomed.insert(run.begin(), run.end());
    }
    for (vl_page* p : doomed)
        drop_page(p);
    // The allocator reads its system pages while it handles a fault: they come back at
    // once, read again from the file.
    if (!doomed.empty())
        db_alloc->make_system_pages_resident();
    // Counts the pages dropped, including system pages that have just been read back.
    return unsigned(doomed.size());
}

unsigned VLDB::return_all_pages()
{
    engine_lock_guard hold;
    check_valid(false);
    return return_memory(as_start, db_alloc->db_size(), 1);
}

// Makes no validity check and allows for a missing path name or allocator, so it can print a
// database that other operations refuse.
void VLDB::dump_contents() const
{
    engine_lock_guard hold;
    std::printf("DATABASE %s\n=====================================================\n%s, AS [0x%lx, %u], size %u\n",
                pathname ? pathname : "", read_only ? "R/O" : "R/W", as_number(as_start), as_size,
                db_alloc ? db_alloc->db_size() : 0);
    if (db_alloc)
        db_alloc->dump();
    std::printf("Dumping page info\n=================\n");
    for (const vl_page* p = root_page; p; p = p->next_page())
        p->dump();
    std::fflush(stdout);
}

void VLDB::self_check() const
{
    engine_lock_guard hold;
    if (is_transient())
        return;
    check_valid(false);
    if (next) {
        check_that(uintptr_t(as_start) < uintptr_t(next->as_start), "(vl4u)as_start < (vl4u)next->as_start");
        // Sub-ranges may touch: a start of 0x100000 with size 0x100000 passes when the next
        // database starts at 0x200000.
        check_that(uintptr_t(as_start) + as_size <= uintptr_t(next->as_start),
                   "((vl4u)as_start + as_size) <= (vl4u)next->as_start");
    }
    check_that(root_page != nullptr, "root_page");
    const vl_page* last = root_page;
    size_t listed = 0;
    for (const vl_page* p = root_page; p; p = p->next_page()) {
        p->self_check();
        check_that(find_page(p->get_buffer()) == p, "find_page(p->get_buffer()) == p");
        last = p;
        ++listed;
    }
    // Each listed page was found through the index above; equal counts then rule out index entries
    // left behind by pages no longer listed.
    size_t indexed = 0;
    for (const vl_page* p : page_index)
        indexed += p != nullptr;
    check_that(indexed == listed, "every indexed page is in the list");
    // The backward walk must end at the root page, which proves the prev links as the first walk
    // did the next links.
    const vl_page* pg = last;
    for (; pg->prev_page(); pg = pg->prev_page())
        pg->self_check();
    pg->self_check();
    check_that(pg == root_page, "pg==root_page");
    db_alloc->self_check();
}

void VLDB::rename_type(const char* old_name, const char* new_name)
{
    engine_lock_guard hold;
    check_valid(false);
    db_alloc->rename_type(old_name, new_name);
}

// Only notes the move; the object must be moved by the caller, and pointers to the old address
// stay unchanged until fix_pointers runs.
void VLDB::record_new_object_location(const void* old_address, const void* new_address)
{
    engine_lock_guard hold;
    check_valid(false);
    if (!relocation_map)
        relocation_map = new _VKR_relocation_map(10);
    relocation_map->insert(uintptr_t(old_address), static_cast<char*>(const_cast<void*>(new_address)));
}

// Visits every stored object and lets its typespec rewrite the pointers found in the map. With
// pages_per_save zero nothing is saved here, and the changes wait for the caller's save or commit.
void VLDB::fix_pointers(unsigned pages_per_save)
{
    engine_lock_guard hold;
    check_valid(false);
    if (!relocation_map || relocation_map->live() == 0)
        return;
    const _VKR_relocation_map& map = *relocation_map;
    _DB_object_cursor cursor(this);
    const char* noted = nullptr;
    for (cursor.first(); cursor.more(); cursor.next()) {
        void* object = nullptr;
        vl_typespec* ts = nullptr;
        vl4u count = 0;
        cursor.current(&object, &ts, &count);
        auto* at = static_cast<char*>(object);
        if (!noted)
            noted = at;
        // A count of zero means a single object; otherwise the elements lie get_size() apart, so
        // three of 24 bytes are relocated at offsets 0, 24 and 48.
        if (count == 0)
            ts->do_relocation(at, map);
        for (vl4u i = 0; i < count; ++i)
            ts->do_relocation(at + size_t(i) * ts->get_size(), map);
        // The walk follows the group's page links, which need not ascend: the distance
        // counts either way.
        intptr_t distance = at > noted ? at - noted : noted - at;
        // The comparison is strict: with pages_per_save 10, a distance of 10 pages continues and
        // 11 triggers the save.
        if (!pages_per_save || distance / intptr_t(DB_PAGE_SIZE) <= intptr_t(pages_per_save))
            continue;
        // With transactions the caller's commit writes: a save inside the transaction
        // would be refused half way through the walk.
        if (!_vl_int.transactions_enabled)
            save();
        // Follows the save because written pages are kept until then; inside a transaction only
        // the unmodified ones go.
        vl_return_all_pages();
        noted = at;
    }
    // Roots are remapped separately from the object walk, and before the map that map refers to is
    // deleted.
    db_alloc->get_db_header()->remap_roots(map);
    delete relocation_map;
    relocation_map = nullptr;
    if (pages_per_save && !_vl_int.transactions_enabled)
        save();
}

// ---- every database ----

unsigned vl_return_all_pages()
{
    engine_lock_guard hold;
    unsigned n = 0;
    for (VLDB* db = _vl_int.databases; db; db = db->next)
        if (db->in_use && !db->header()->super().dirty())
            n += db->return_all_pages();
    return n;
}

unsigned vl_return_memory(const void* address, unsigned length, int flag)
{
    engine_lock_guard hold;
    if (!length || !flag)
        return 0;
    unsigned n = 0;
    for (VLDB* db = _vl_int.databases; db; db = db->next)
        if (db->in_use && !db->header()->super().dirty())
            n += db->return_memory(address, length, flag);
    return n;
}

void vl_self_check()
{
    engine_lock_guard hold;
    _VKR_each_type(
        [](vl_typespec* ts, void*) {
            const char* name = ts->get_name();
            check_that(name != nullptr && std::strcmp(name, "") != 0,
                       "(ts->get_name() != 0) && strcmp(ts->get_name(),\"\")");
        },
        nullptr);
    // Each database compares itself with its successor only; walking the whole registry covers
    // every neighbouring pair.
    for (VLDB* db = _vl_int.databases; db; db = db->next)
        db->self_check();
}

} // namespace vl_vlt

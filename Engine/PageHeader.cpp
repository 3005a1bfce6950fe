// Page headers: laying a page out, first-fit allocation, freeing with coalescing, verification, dump and relocation.
/*
** ONE PAGE
**
** A page is its 24-byte header followed by blocks that fill it exactly (Part of the
** file layout in DbHeader.cpp). The header keeps two doubly linked lists through the
** block headers: the objects, newest first, and the free blocks, newest first.
**
** INVARIANTS (checked by verify)
**
**   1. 24 (+ 2048 on page 0) + the sum over all blocks of (8 + body) = 4096.
**   2. The free bytes field is the sum of the free bodies of the free blocks.
**   3. No two free blocks are neighbours: a free block never has its "predecessor
**      free" bit set; every block after a free block in the same page has it.
**   4. The largest field is the largest free body (0 for a run).
**   5. A run holds exactly one block, an object or a free block, of n x 4096 - 24
**      bytes; only its first page has a header, and the large-object map names the
**      block for each of its pages.
*/
#include "Engine/PageHeader.h"

#include <cstdio>
#include <cstring>

#include "Engine/DbAlloc.h"
#include "Engine/LargeObjectMap.h"
#include "Engine/TypeManager.h"
#include "Engine/Typespec.h"
#include "Engine/vl_err.h"

namespace vl_vlt {

namespace {

// The number identifies the check that failed, and the calls here pass distinct numbers, so a
// message leads back to one place; give a new check a number of its own. It throws, so the code
// after a check may rely on the condition it tested.
[[noreturn]] void corrupt(int check)
{
    throw vl_err_heap_corruption("Heap corruption detected during alloc or free. (%s,%d)", "pg_header", check);
}

// Reports a broken byte total as an assertion carrying the expression's text, where the other
// checks throw through corrupt. Only the sums at the end of verify use it.
[[noreturn]] void check_failed(const char* expr, int line) { _VKR_assertion_violation(expr, __FILE__, line); }

unsigned long as_number(const void* p) { return reinterpret_cast<unsigned long>(p); }

char* after(_DB_object_header* h, vl4u length) { return reinterpret_cast<char*>(h) + length; }

// The offset of an address within its page. This works on plain addresses because database pages
// are mapped on 4096-byte boundaries.
uintptr_t in_page(const void* p) { return reinterpret_cast<uintptr_t>(p) % DB_PAGE_SIZE; }

// A page holds at most this many blocks: a list that goes on longer has a loop in it.
constexpr int k_max_blocks = DB_PAGE_SIZE / SMALLEST_FREE_BLOCK;

// Counts the links followed on one list and raises the caller's check number once the count passes
// k_max_blocks, so a damaged list that loops ends in an exception. A list of exactly k_max_blocks
// blocks still passes. Each list needs a fresh walk.
struct list_walk {
    int steps = 0;
    void step(int check)
    {
        if (++steps > k_max_blocks)
            corrupt(check);
    }
};

// Whether length bytes from a block header stay inside its page, or, for a large block,
// inside its database.
bool has_room(const _DB_object_header* h, size_t length)
{
    // A large block runs across several pages, so the end of its first page is no limit for it.
    if (h->is_large())
        return _VKR_target_in_database(h, h, length);
    // A block may end exactly at the page end: one at offset 24 with 4072 bytes reaches 4096 and
    // passes.
    return in_page(h) + length <= DB_PAGE_SIZE;
}

// The free block a block's "predecessor free" trailer names: in the same page, on a block
// boundary and ending right at the block; null otherwise.
_DB_object_header* free_predecessor(_DB_object_header* h)
{
    // The last four bytes of a free block hold a signed distance from themselves back to that
    // block's header. A free block at 24 with a 32-byte body ends at 64, so the trailer at 60
    // holds -36, and 60 - 36 = 24. The bytes mean this only while the "predecessor free" bit is
    // set, so callers test that bit first.
    char* trailer = reinterpret_cast<char*>(h) - 4;
    // So close to the page start no free block fits in front, and the trailer would be read from
    // the page header or the page before.
    if (in_page(h) < PAGE_HEADER_SIZE + SMALLEST_FREE_BLOCK)
        return nullptr;
    vl_int32 back;
    std::memcpy(&back, trailer, 4);
    // The detour through intptr_t extends the sign, so a negative distance moves backwards.
    uintptr_t at = reinterpret_cast<uintptr_t>(trailer) + uintptr_t(intptr_t(back));
    auto* pred = reinterpret_cast<_DB_object_header*>(at);
    // These tests use the address alone and must come before the next ones, which read the header
    // found there.
    if (!_DB_same_page(pred, h) || at % 8 || in_page(pred) < PAGE_HEADER_SIZE || pred >= h)
        return nullptr;
    if (!pred->is_free_block() || pred->is_large() || after(pred, OBJECT_HEADER_SIZE + pred->free_size()) != reinterpret_cast<char*>(h))
        return nullptr;
    return pred;
}

// Gives traces and dumps a printable string for every tag, so printf is not handed a null name.
const char* type_name(_DB_alloc* dba, vl4u tag)
{
    if (tag == 0)
        return "<none>";
    const char* name = dba->get_db_header()->name_of(tag);
    return name ? name : "<unknown>";
}

} // namespace

// An ordinary page or run has its header at offset 0; only page 0 has it behind the database
// header.
bool _DB_page_header::page0() const { return reinterpret_cast<uintptr_t>(this) % DB_PAGE_SIZE == DB_HEADER_SIZE; }

_DB_page_header* _DB_page_header::lay_out(void* addr, vl4u group, uintptr_t as_start, vl4u size)
{
    auto* ph = static_cast<_DB_page_header*>(addr);
    ph->objects_.set(nullptr);
    ph->free_.set(nullptr);
    ph->next_.set(nullptr);
    ph->group_ = group;
    ph->as_start_ = vl4u(as_start);
    ph->zero_ = 0;
    // The one free block costs a header of its own: a 4096-byte page starts with 4096 - 24 - 8 =
    // 4064 free bytes, page 0 with 2048 - 24 - 8 = 2016, and a two-page run with 8160.
    ph->free_bytes_ = size - PAGE_HEADER_SIZE - OBJECT_HEADER_SIZE;
    ph->largest_ = size <= DB_PAGE_SIZE ? vl2u(size - PAGE_HEADER_SIZE - OBJECT_HEADER_SIZE) : 0;
    char* first = static_cast<char*>(addr) + PAGE_HEADER_SIZE;
    ph->free_.set(_DB_object_header::construct_free(first, size - PAGE_HEADER_SIZE, false, true, nullptr, nullptr));
    if (!ph->free_.get()->is_free_block())
        corrupt(31);
    return ph;
}

// Free bytes can decide only while there is no object: an empty page has 4064 and an empty
// two-page run 8160. Once a run is in use, the field counts just its unused whole pages and may be
// 0, so the object's own large flag is asked first.
bool _DB_page_header::is_run() const
{
    if (_DB_object_header* o = objects_.get())
        return o->is_large();
    return free_bytes_ > LARGEST_SMALL_BODY;
}

// A page with a link already has pages behind it, and overwriting the link would cut them off. The
// group's head pointer is not touched here; the caller has to store this page there.
_DB_page_header* _DB_page_header::link_into_group(_DB_page_header* head)
{
    if (!next_.is_null())
        corrupt(37);
    _DB_page_header* previous = next_.get();
    next_.set(head);
    return previous;
}

// Works for a free run only. While its object is allocated, the run has an empty free list and
// this raises check 47.
vl4u _DB_page_header::pages_of_run() const
{
    _DB_object_header* f = free_.get();
    if (!f || !f->is_large())
        corrupt(47);
    vl4u n = _DB_object_header::pages_spanned(f, f->free_size());
    // Its pages are laid out again one by one: they must all be the database's.
    if (!_VKR_target_in_database(this, this, size_t(n) * DB_PAGE_SIZE))
        corrupt(48);
    return n;
}

// Takes a block off the free list but leaves free_bytes_ and largest_ alone; findchunk and
// coalesce settle those themselves. The block's size stays readable afterwards, which coalesce
// relies on.
void _DB_page_header::unlink_free(_DB_object_header* block)
{
    // A large free block is alone in its run, so there are no neighbours to join.
    if (block->is_large()) {
        if (free_.get() == block)
            free_.set(nullptr);
        return;
    }
    _DB_object_header* prev = block->get_prev();
    _DB_object_header* next = block->get_next();
    // Both neighbours are checked before either is written, so a bad link raises an exception with
    // the list still unchanged.
    if (prev && !prev->is_free_block())
        corrupt(82);
    if (next && !next->is_free_block())
        corrupt(84);
    if (prev)
        prev->set_next(next);
    if (next)
        next->set_prev(prev);
    if (free_.get() == block)
        free_.set(next);
    block->set_prev(nullptr);
    block->set_next(nullptr);
}

// Takes the first block that fits, places the object at its front and returns the rest to the free
// list. With a 200-byte body and a request of 120, 80 bytes remain; if that exceeds
// EXTRA_BYTES_IN_BLOCK they become a free block with a 72-byte body, and free_bytes_ drops by 128.
void* _DB_page_header::findchunk(vl4u req, vl4u count, bool vector_header, vl_typespec* ts, vl4u group,
                                 _DB_alloc* dba)
{
    _DB_object_header* head = free_.get();
    // A full page has an empty free list, so callers must offer only pages that still have a free
    // block.
    if (!head)
        corrupt(146);
    if (!head->is_free_block())
        corrupt(147);
    if (!head->is_large() && req > LARGEST_SMALL_BODY)
        return nullptr;
    bool trace = _DB_alloc::trace_alloc();
    if (trace)
        std::printf("Entering _Page_header::findchunk.\n\treq sz = %d, typename = %s, count = %d, "
                    "has_vector_header= %d\n",
                    int(req), ts->get_name(), int(count), int(vector_header));
    void* result = nullptr;
    bool recompute = false;
    if (_DB_object_header* blk = head->first_fit(req)) {
        if (blk->pred_free())
            corrupt(171);
        bool large = blk->is_large();
        vl4u b = blk->free_size();
        // The block is rebuilt and zeroed over its whole size: that size must be its page's.
        if (!has_room(blk, size_t(b) + OBJECT_HEADER_SIZE))
            corrupt(172);
        vl4u rest = b - req;
        // Decided before the block is rebuilt. Another free block may be just as large, so losing
        // the largest one calls for a new walk over the list; a run keeps largest_ at 0 and needs
        // none.
        recompute = req <= LARGEST_SMALL_BODY && b == largest_;
        unlink_free(blk);
        bool extra = false;
        // A remainder this small does not become a free block; the object absorbs it and the extra
        // flag records that. Any other size in this range means that the request or the block size
        // was not rounded as expected.
        if (rest > 0 && rest <= EXTRA_BYTES_IN_BLOCK) {
            if (rest != EXTRA_BYTES_IN_BLOCK)
                corrupt(183);
            req += EXTRA_BYTES_IN_BLOCK;
            extra = true;
            rest = 0;
            if (trace)
                std::printf("\tAdded %d extra bytes - ", int(EXTRA_BYTES_IN_BLOCK));
        }
        if (trace)
            std::printf("\ttotal block size (with header) = %d\n", int(req + OBJECT_HEADER_SIZE));
        _DB_object_header* h = _DB_object_header::construct_allocated(blk, req, count, ts, vector_header, false, extra,
                                                                      dba, nullptr, objects_.get());
        objects_.set(h);
        result = h->body();
        if (rest > 0 && !large) {
            free_bytes_ -= req + OBJECT_HEADER_SIZE;
            // The length passed, rest, includes the new block's header. Its predecessor is the
            // object just built, so its "predecessor free" bit is off, while the block behind it
            // still follows a free block.
            _DB_object_header* f = _DB_object_header::construct_free(after(h, OBJECT_HEADER_SIZE + req), rest, false,
                                                                     false, nullptr, free_.get());
            free_.set(f);
        } else {
            // With other free blocks left, only this body goes; req already includes any extra
            // bytes. An emptied list means 0 for a page, but a run records its unused whole pages:
            // a 12256-byte body serving 5000 leaves 7256, hence 4096. coalesce adds that figure
            // back when the object is freed.
            if (free_.get())
                free_bytes_ -= req;
            else
                free_bytes_ = large && rest > 0 ? DB_PAGE_SIZE * (rest / DB_PAGE_SIZE) : 0;
            char* next = after(h, OBJECT_HEADER_SIZE + req);
            // The whole block is now in use, so its follower must lose the bit, or a later free
            // would read object data as a trailer. At the page end there is no follower to update.
            if (!large && _DB_same_page(next, h))
                reinterpret_cast<_DB_object_header*>(next)->set_pred_free(false);
        }
    }
    // Runs after the remainder is linked, so that the remainder is considered too.
    if (recompute)
        recompute_largest();
    if (free_bytes_ < largest_)
        corrupt(256);
    if (trace)
        std::printf("\tretval = %#lx, page_header = %#lx\nReturning from _Page_header::findchunk.\n", as_number(result),
                    as_number(this));
    if (_DB_alloc::verify_alloc())
        verify(dba, group, false);
    return result;
}

// Checks the block, takes it off the object list, merges it with free neighbours and puts the
// result at the head of the free list. The same-page test holds for large objects too, since they
// start right behind their run's header.
void _DB_page_header::freechunk(void* addr, bool large, vl4u group, _DB_alloc* dba)
{
    if (!_DB_same_page(addr, this))
        corrupt(271);
    if (free_.get() && !free_.get()->is_free_block())
        corrupt(273);
    _DB_object_header* h = _DB_object_header::of(addr);
    // Alignment and position are settled before any header bits are read. On page 0 the lower
    // limit is 2048 + 24.
    if (!_DB_same_page(h, this) || in_page(h) % 8 || in_page(h) < in_page(this) + PAGE_HEADER_SIZE)
        corrupt(272);
    if (h->is_free_block())
        throw vl_err_heap_corruption("Attempt to free an already freed block at persistent address %#lx", as_number(addr));
    if (h->is_large() != large)
        corrupt(282);
    if (h->tag() == 0)
        throw vl_err_heap_corruption(
            "A type tag with value 0 was found while deleting the object at address %#lx.\nThis might indicate heap "
            "corruption, or it might indicate that vector delete (i.e. delete []) was not called for an array  with a "
            "vector header ",
            as_number(addr));
    // The count is bounded before get_block_size is asked for the length.
    if (!h->is_large() && h->count() > LARGEST_SMALL_ARRAY_COUNT)
        corrupt(297);
    // From here on length includes the 8-byte header, and coalesce extends it by the neighbours it
    // absorbs.
    vl4u length = h->get_block_size(dba) + OBJECT_HEADER_SIZE;
    if (!has_room(h, length))
        corrupt(298);
    if (_DB_alloc::trace_alloc())
        std::printf("In _Page_header::freechunk.\n\tchunk = %#lx, page_header = %#lx, chunk_size (with header) = %d, "
                    "count = %d, vector_header = %d, typename = %s\n",
                    as_number(h), as_number(this), int(length), int(h->count()), int(h->has_vector_header()),
                    type_name(dba, h->tag()));
    if (h->is_large()) {
        if (objects_.get() == h)
            objects_.set(nullptr);
    } else {
        _DB_object_header* prev = h->get_prev();
        _DB_object_header* next = h->get_next();
        if (objects_.get() == h)
            objects_.set(next);
        if (prev)
            prev->set_next(next);
        if (next)
            next->set_prev(prev);
    }
    // The object must be off its list by now: objects and free blocks use the same link fields,
    // and construct_free rewrites them.
    _DB_object_header* head = h;
    coalesce(h, &head, &length, dba);
    bool run = length - OBJECT_HEADER_SIZE > LARGEST_SMALL_BODY;
    _DB_object_header* f =
        _DB_object_header::construct_free(head, length, false, true, nullptr, run ? nullptr : free_.get());
    free_.set(f);
    // No walk is needed here: a merged block is larger than each part it absorbed, so if one of
    // them was the largest, the result exceeds largest_ and replaces it.
    if (f->free_size() <= LARGEST_SMALL_BODY && f->free_size() > largest_)
        largest_ = vl2u(f->free_size());
    if (_DB_alloc::verify_alloc())
        verify(dba, group, false);
}

// Returns the start and full length of the merged block and updates free_bytes_. Freeing a 32-byte
// body between free bodies of 40 and 56 gives a length of 40 + 48 + 64 = 152; free_bytes_ loses 96
// and gains 144, a net 48: the body plus two headers saved.
void _DB_page_header::coalesce(_DB_object_header* header, _DB_object_header** head, vl4u* length, _DB_alloc*)
{
    *head = header;
    if (header->is_large()) {
        // Rebuilds the run's full length from the pages the object touches plus the unused pages
        // kept in free_bytes_. A 5008-byte block at offset 24 touches two pages; with 4096 unused
        // bytes that gives 8192 - 24 + 4096 = 12264, the three-page run without its header.
        uintptr_t in_page = reinterpret_cast<uintptr_t>(header) % DB_PAGE_SIZE;
        uint64_t whole = uint64_t(DB_PAGE_SIZE) * ((*length + in_page + DB_PAGE_SIZE - 1) / DB_PAGE_SIZE) -
                         PAGE_HEADER_SIZE + free_bytes_;
        // The run becomes one free block, filled over its whole length.
        if (whole > 0xFFFFFFFFu || !_VKR_target_in_database(header, header, whole))
            corrupt(352);
        *length = vl4u(whole);
        free_bytes_ = *length - OBJECT_HEADER_SIZE;
        return;
    }
    bool trace = _DB_alloc::trace_alloc();
    // The follower is found from the block's original length, because *length may have grown by
    // the predecessor, which lies on the other side.
    vl4u own = *length;
    if (header->pred_free()) {
        _DB_object_header* pred = free_predecessor(header);
        if (!pred)
            corrupt(376);
        unlink_free(pred);
        *length += pred->free_size() + OBJECT_HEADER_SIZE;
        // An absorbed neighbour's body is subtracted here and comes back as part of the merged
        // body added at the end.
        free_bytes_ -= pred->free_size();
        *head = pred;
        if (trace)
            std::printf("\t\tIn _Page_header::coalesce() - consolidating with previous\n\t\tobj_head = %#lx, "
                        "new_free_block_head = %#lx, total_size = %d\n",
                        as_number(header), as_number(pred), int(*length));
    }
    auto* next = reinterpret_cast<_DB_object_header*>(after(header, own));
    // The page test must come first: behind the last block lies another page, whose first bytes
    // are no block header.
    if (_DB_same_page(next, header) && next->is_free_block()) {
        if (next->is_large() || !has_room(next, size_t(next->free_size()) + OBJECT_HEADER_SIZE))
            corrupt(390);
        unlink_free(next);
        *length += next->free_size() + OBJECT_HEADER_SIZE;
        free_bytes_ -= next->free_size();
        if (trace)
            std::printf("\t\tIn _Page_header::coalesce() - consolidating w/ next\n\t\tobj_head = %#lx, "
                        "new_free_block_head = %#lx, total_size = %d\n",
                        as_number(header), as_number(*head), int(*length));
    }
    free_bytes_ += *length - OBJECT_HEADER_SIZE;
}

// An empty list gives 0, and so does a run, whose single block is above the small limit.
void _DB_page_header::recompute_largest()
{
    vl4u most = 0;
    list_walk walk;
    for (_DB_object_header* f = free_.get(); f; f = f->get_next(), walk.step(430))
        if (f->free_size() > most)
            most = f->free_size();
    largest_ = most > LARGEST_SMALL_BODY ? 0 : vl2u(most);
}

// Walks both lists and compares their sizes with the page's fields. Nothing is repaired; the first
// mismatch raises an exception.
void _DB_page_header::verify(_DB_alloc* dba, vl4u, bool full)
{
    _DB_object_header* first = objects_.get();
    bool run = is_run();
    _DB_large_object_map* map = dba->large_object_map();
    if (first && first->get_prev())
        corrupt(457);
    if (full && first && first->is_large()) {
        if (!map || !map->lookup(this))
            corrupt(469);
        // The object may leave whole pages of its run unused: they count as free bytes.
        vl4u n = _DB_object_header::pages_spanned(first, first->get_block_size(dba)) + free_bytes_ / DB_PAGE_SIZE;
        for (vl4u i = 0; i < n; ++i)
            if (map->lookup(reinterpret_cast<char*>(this) + i * DB_PAGE_SIZE) != first->body())
                corrupt(475);
    } else if (full && first && map && map->lookup(this)) {
        // A page of small blocks must not appear in the large-object map.
        corrupt(483);
    }
    vl4u accounted = 0;
    int objects = 0;
    list_walk walk;
    for (_DB_object_header* o = first; o; o = o->get_next(), walk.step(489)) {
        if (!_DB_same_page(o, this))
            corrupt(490);
        if (o->pred_free() && !free_predecessor(o))
            corrupt(495);
        // For a run the byte totals are not compared, so its object is left out of the sum.
        if (!run)
            accounted += OBJECT_HEADER_SIZE + o->get_block_size(dba);
        if (o->get_next() && o->get_next()->get_prev() != o)
            corrupt(507);
        ++objects;
    }
    // An object in a run has the run to itself.
    if (run && first && objects != 1)
        corrupt(512);
    vl4u calculated = 0;
    list_walk free_walk;
    for (_DB_object_header* f = free_.get(); f; f = f->get_next(), free_walk.step(518)) {
        if (full && !run && map && map->lookup(f))
            corrupt(520);
        // The map also covers a free run: each of its pages must lead to the free block's body.
        if (full && run && !first) {
            if (!map)
                corrupt(526);
            vl4u n = _DB_object_header::pages_spanned(f, f->free_size());
            for (vl4u i = 0; i < n; ++i)
                if (map->lookup(reinterpret_cast<char*>(this) + i * DB_PAGE_SIZE) != f->body())
                    corrupt(528);
        }
        if (!f->is_free_block())
            corrupt(535);
        // A free block behind another free block should have been merged with it when it was
        // freed.
        if (f->pred_free())
            corrupt(536);
        if (first && first->is_large() && _DB_same_page(f, this))
            corrupt(541);
        if (!run && !_DB_same_page(f, this))
            corrupt(543);
        if (!run) {
            calculated += f->free_size();
            accounted += OBJECT_HEADER_SIZE + f->free_size();
        }
        if (f->get_next() && f->get_next()->get_prev() != f)
            corrupt(554);
    }
    // The sums below describe a single page; in a run free_bytes_ follows other rules.
    if (run)
        return;
    if (calculated != free_bytes_)
        check_failed("calculated_free_bytes == n_free_bytes", __LINE__);
    // Page 0 has 4096 - 24 - 2048 = 2024 bytes for blocks, other pages 4072. An empty page 0 gives
    // 8 + 2016 = 2024.
    if (page0()) {
        if (accounted != DB_PAGE_SIZE - PAGE_HEADER_SIZE - DB_HEADER_SIZE)
            check_failed("total_accounted_bytes == (_VL_int::get_page_size() - PAGE_HEADER_SIZE - DB_HEADER_SIZE)",
                         __LINE__);
    } else if (accounted != DB_PAGE_SIZE - PAGE_HEADER_SIZE) {
        check_failed("total_accounted_bytes == (_VL_int::get_page_size() - PAGE_HEADER_SIZE)", __LINE__);
    }
}

// Prints the objects and then the free blocks, each newest first rather than in address order. It
// does not verify the page beforehand; only the loop limit guards the walks.
void _DB_page_header::dump(_DB_alloc* dba)
{
    list_walk walk;
    for (_DB_object_header* o = objects_.get(); o; o = o->get_next(), walk.step(570))
        std::printf("ADDR: %#lx\tTYPE: %s\tTAG: %d\tCOUNT: %d\tBLOCK SIZE: %d\n", as_number(o->body()),
                    type_name(dba, o->tag()), int(o->tag()), int(o->count()), int(o->get_block_size(dba)));
    list_walk free_walk;
    for (_DB_object_header* f = free_.get(); f; f = f->get_next(), free_walk.step(573))
        std::printf("ADDR: %#lx\tFREE BLOCK - SIZE:  %d\n", as_number(f->body()), int(f->free_size()));
    std::fflush(stdout);
}

void _DB_check_object(const _DB_object_header* o, vl4u element_size, const vl_typespec* ts)
{
    if (o->is_free_block() || o->tag() == 0)
        corrupt(590);
    size_t block = o->block_size_for(element_size);
    if (!has_room(o, OBJECT_HEADER_SIZE + block))
        corrupt(592);
    // A large object is the only block of its run, right behind the run's page header.
    if (o->is_large() && in_page(o) != PAGE_HEADER_SIZE)
        corrupt(594);
    size_t n = o->count();
    // A count of 0 stands for a single object without an array cookie, so it needs one element's
    // size. A count of 3 with 24-byte elements needs 72 bytes, plus the cookie if there is a
    // vector header.
    size_t needed = size_t(ts->get_size()) * (n ? n : 1) + (n && o->has_vector_header() ? VL_ARRAY_COOKIE_SIZE : 0);
    if (needed > block)
        corrupt(597);
}

// Walks the object list and hands every element to its typespec with the distance the address
// space moved. If the page was valid for 0x10000000 and the database now starts at 0x30000000, the
// distance is 0x20000000. Check mode passes VL_RELOCATION_CHECK in its place.
void _DB_page_header::relocate(_DB_alloc* dba, bool check)
{
    intptr_t delta = check ? VL_RELOCATION_CHECK : intptr_t(dba->as_start()) - intptr_t(as_start_);
    _DB_type_mgr* types = dba->type_mgr();
    vl4u tag = 0;
    vl4u element_size = 0;
    vl_typespec* ts = nullptr;
    list_walk walk;
    for (_DB_object_header* o = objects_.get(); o; o = o->get_next(), walk.step(600)) {
        // The typespec and the file's size are looked up again only when the tag differs from the
        // previous object's.
        if (o->tag() != tag || !ts) {
            tag = o->tag();
            ts = types->typespec_of(tag);
            element_size = types->size_of(tag);
        }
        // Outside check mode, types without anything to relocate are skipped before their block is
        // checked; check mode looks at every object.
        if (!check && !ts->needs_relocation())
            continue;
        _DB_check_object(o, element_size, ts);
        vl4u n = o->count();
        char* element = static_cast<char*>(o->body());
        if (n == 0) {
            ts->do_relocation(element, delta);
            continue;
        }
        // In an array with a vector header the first element lies behind the cookie.
        if (o->has_vector_header())
            element += VL_ARRAY_COOKIE_SIZE;
        for (vl4u i = 0; i < n; ++i, element += ts->get_size())
            ts->do_relocation(element, delta);
    }
    // The next distance is measured from this value, so a repeat call at the same start shifts by
    // 0. It is set only after the loop, and check mode leaves it alone because it moved nothing.
    if (!check)
        as_start_ = vl4u(dba->as_start());
}

// verify goes first because relocate follows the same object list and goes on to read the bodies.
void _DB_page_header::self_check(_DB_alloc* dba)
{
    verify(dba, group_, true);
    relocate(dba, true);
}

} // namespace vl_vlt

// Block headers: size arithmetic, links, construction with their checks, and the in-place type change.
#include "Engine/ObjectHeader.h"

#include <cstring>

#include "Engine/DbHeader.h"
#include "Engine/ObjectStore.h"
#include "Engine/TypeManager.h"
#include "Engine/Typespec.h"
#include "Engine/vl_err.h"

namespace vl_vlt {

namespace {

// The numbers are those the engine has always reported for each check.
[[noreturn]] void corrupt(int check)
{
    throw vl_err_heap_corruption("Heap corruption detected during alloc or free. (%s,%d)", "obj_header", check);
}

[[noreturn]] void check_failed(const char* expr, int line) { _VKR_assertion_violation(expr, __FILE__, line); }

bool same_page(const void* a, const void* b)
{
    return reinterpret_cast<uintptr_t>(a) / DB_PAGE_SIZE == reinterpret_cast<uintptr_t>(b) / DB_PAGE_SIZE;
}

_DB_type_mgr& types_of(_DB_object_store* store)
{
    _DB_type_mgr* mgr = store ? store->type_mgr() : nullptr;
    if (!mgr)
        check_failed("type_mgr", __LINE__);
    return *mgr;
}

} // namespace

// A body length is a multiple of 8 and at least 8: 0 gives 8, 8 stays 8 and 9 gives 16.
vl4u _DB_object_header::round_body(size_t length)
{
    if (length < 8)
        return 8;
    return vl4u((length + 7) & ~size_t(7));
}

vl4u _DB_object_header::pages_spanned(const _DB_object_header* header, vl4u body_length)
{
    uintptr_t in_page = reinterpret_cast<uintptr_t>(header) % DB_PAGE_SIZE;
    // Rounds up, counting the header's offset in its page: a block ending exactly on a page
    // boundary adds no page, one byte more does.
    return vl4u((in_page + OBJECT_HEADER_SIZE + body_length + DB_PAGE_SIZE - 1) / DB_PAGE_SIZE);
}

vl4u _DB_object_header::count() const { return is_large() ? large_ : vl4u(info_ & COUNT_MASK); }

// Meaningful on free blocks only: once allocated, tag_ holds the type's tag and large_ the element
// count.
vl4u _DB_object_header::free_size() const { return is_large() ? large_ : vl4u(tag_); }

vl4u _DB_object_header::get_block_size(_DB_object_store* store) const
{
    return block_size_for(types_of(store).size_of(tag_));
}

// The result leaves out the block header. With neither cookie nor extra bytes, three elements of
// 12 bytes make 36, rounded to 40. A count of 0 is sized as one element and gets no cookie.
vl4u _DB_object_header::block_size_for(vl4u element_size) const
{
    vl4u n = count();
    size_t body = size_t(element_size) * (n ? n : 1);
    if (n != 0 && has_vector_header())
        body += VL_ARRAY_COOKIE_SIZE;
    // No block of a database of 32-bit sizes is that long: a damaged size or count.
    if (body > 0xFFFFFFFFu - DB_PAGE_SIZE)
        corrupt(83);
    vl4u size = round_body(body);
    if (has_extra_bytes())
        size += EXTRA_BYTES_IN_BLOCK;
    return size;
}

// Large blocks carry no links, so a walk over a list ends at one instead of failing.
_DB_object_header* _DB_object_header::get_prev() const { return is_large() ? nullptr : links_.prev_.get(); }

_DB_object_header* _DB_object_header::get_next() const { return is_large() ? nullptr : links_.next_.get(); }

void _DB_object_header::set_prev(_DB_object_header* h)
{
    if (is_large())
        corrupt(40);
    links_.prev_.set(h);
}

void _DB_object_header::set_next(_DB_object_header* h)
{
    if (is_large())
        corrupt(64);
    links_.next_.set(h);
}

// Joins both directions at once, after all checks, so a refusal changes neither block. A null next
// ends the list here.
void _DB_object_header::set_next_free(_DB_object_header* next)
{
    if (is_large())
        corrupt(266);
    if (!is_free_block())
        corrupt(267);
    if (next && !next->is_free_block())
        corrupt(269);
    links_.next_.set(next);
    if (next)
        next->links_.prev_.set(this);
}

void _DB_object_header::set_pred_free(bool on)
{
    info_ = on ? vl2u(info_ | PRED_FREE) : vl2u(info_ & ~PRED_FREE);
}

// block_length includes the header, unlike the body lengths used elsewhere.
vl_int32 _DB_object_header::trailer(vl4u block_length) const
{
    vl_int32 v;
    std::memcpy(&v, reinterpret_cast<const char*>(this) + block_length - 4, 4);
    return v;
}

void _DB_object_header::set_tag_of(vl_typespec* ts, _DB_object_store* store)
{
    _DB_type_mgr& types = types_of(store);
    vl2u tag = vl2u(types.tag_of(ts->get_name()));
    // Tag 0 means the store does not know the type's name yet; registering gives it a tag, which
    // is then looked up again.
    if (tag == 0) {
        types.register_type(store, ts);
        tag = vl2u(types.tag_of(ts->get_name()));
    }
    if (tag == 0)
        corrupt(159);
    tag_ = tag;
}

// Turns a free block into an allocated one. The old free-list links are dropped without telling
// the former neighbours, and the PRED_FREE flag of the block behind is not touched: both are left
// to the caller. For a large block prev and next are ignored.
_DB_object_header* _DB_object_header::construct_allocated(void* block, vl4u body_length, vl4u count, vl_typespec* ts,
                                                          bool vector_header, bool pred_free, bool extra_bytes,
                                                          _DB_object_store* store, _DB_object_header* prev,
                                                          _DB_object_header* next)
{
    auto* h = static_cast<_DB_object_header*>(block);
    if (!h->is_free_block())
        corrupt(119);
    bool large = body_length > LARGEST_SMALL_BODY;
    if (!large) {
        if (body_length % 8)
            corrupt(181);
        if (body_length < 8)
            corrupt(182);
        if (count > LARGEST_SMALL_ARRAY_COUNT)
            corrupt(184);
    } else if (body_length % 8) {
        corrupt(209);
    }
    h->set_tag_of(ts, store);
    // A plain assignment, so FREE_BLOCK and every other old flag go; the flags added below rely on
    // starting from this state.
    h->info_ = pred_free ? PRED_FREE : 0;
    if (vector_header)
        h->info_ |= VECTOR_HEADER;
    if (extra_bytes) {
        if (h->is_free_block())
            check_failed("!is_free_block()", __LINE__);
        h->info_ |= EXTRA_BYTES;
    }
    if (large) {
        h->info_ |= LARGE_BLOCK_COUNT;
        h->large_ = count;
    } else {
        if (count > COUNT_MASK)
            check_failed("count <= 0xFFF", __LINE__);
        h->info_ |= vl2u(count);
        h->links_.prev_.set(prev);
        if (prev)
            prev->links_.next_.set(h);
        h->links_.next_.set(next);
        if (next)
            next->links_.prev_.set(h);
    }
    // Clears what the free state left in the body, such as fill bytes, so the object starts as
    // zeros.
    std::memset(h->body(), 0, body_length);
    return h;
}

_DB_object_header* _DB_object_header::construct_free(void* addr, vl4u length, bool pred_free, bool fill,
                                                     _DB_object_header* prev, _DB_object_header* next)
{
    auto* h = static_cast<_DB_object_header*>(addr);
    if (prev && !prev->is_free_block())
        corrupt(227);
    if (next && !next->is_free_block())
        corrupt(229);
    // The first test keeps the subtraction from wrapping: a length shorter than the header would
    // otherwise become a huge body and pass as large, instead of being refused as too small below.
    bool large = length >= OBJECT_HEADER_SIZE && length - OBJECT_HEADER_SIZE > LARGEST_SMALL_BODY;
    // Lengths are checked before anything is written: a bad length would make the
    // filling and the trailer land outside the block.
    if (large) {
        if (pred_free)
            corrupt(238);
        if (length % 8)
            corrupt(345);
    } else {
        if (length % 8)
            corrupt(324);
        if (length < SMALLEST_FREE_BLOCK)
            corrupt(325);
    }
    if (fill)
        std::memset(addr, FREE_FILL_BYTE, length);
    // The trailer leads back from the block's end to its header. For a length of 64, -60 is stored
    // at offset 60, and 60 - 60 is the start. It has to follow the filling, which would overwrite
    // it.
    vl_int32 back = vl_int32(4) - vl_int32(length);
    std::memcpy(static_cast<char*>(addr) + length - 4, &back, 4);
    if (large) {
        h->info_ = FREE_BLOCK | LARGE_BLOCK_COUNT;
        h->tag_ = 0;
        // In a free large block this field is the body size, not a count; free_size() reads it
        // back.
        h->large_ = length - OBJECT_HEADER_SIZE;
        return h;
    }
    h->info_ = pred_free ? vl2u(FREE_BLOCK | PRED_FREE) : FREE_BLOCK;
    h->links_.prev_.set(nullptr);
    h->links_.next_.set(nullptr);
    h->tag_ = vl2u(length - OBJECT_HEADER_SIZE);
    if (prev) {
        prev->links_.next_.set(h);
        h->links_.prev_.set(prev);
    }
    h->links_.next_.set(next);
    if (next)
        next->links_.prev_.set(h);
    char* after = static_cast<char*>(addr) + length;
    // A block that ends its page has no neighbour to tell: the address behind it lies on the next
    // page and need not be a block header.
    if (same_page(after, addr))
        reinterpret_cast<_DB_object_header*>(after)->info_ |= PRED_FREE;
    return h;
}

// Takes the first block that is big enough, not the best one, starting with this one. needed is a
// body length: with free sizes 24, 40 and 64, a request for 32 gets the 40. Null means none fits.
_DB_object_header* _DB_object_header::first_fit(vl4u needed)
{
    if (!is_free_block())
        corrupt(360);
    // A page holds no more blocks than this: a list going on longer has a loop in it.
    int left = int(DB_PAGE_SIZE / SMALLEST_FREE_BLOCK);
    for (_DB_object_header* h = this; h; h = h->get_next()) {
        if (--left < 0)
            corrupt(361);
        if (h->free_size() >= needed)
            return h;
    }
    return nullptr;
}

// Relabels an object where it lies; its body and links stay as they are. The new elements must
// round to the body length the block already has: 5 elements of 4 bytes can become 3 of 8, since
// both take 24. The header is written only after the checks on type, size and count.
void _VKR_change_typespec(void* obj, _DB_object_store* db, vl_typespec* old_ts, vl4u old_count, vl_typespec* new_ts,
                          vl4u new_count)
{
    if (_VKR_store_of(obj) != db)
        check_failed("vl_database::of(obj) == db", __LINE__);
    if (new_count == 0)
        check_failed("count != 0", __LINE__);
    _DB_type_mgr& types = types_of(db);
    _DB_object_header* ohdr = _DB_object_header::of(obj);
    if (ohdr->tag() != types.tag_of(old_ts->get_name()))
        check_failed("old_tag_in_obj == old_tag_from_typespec", __LINE__);
    vl4u new_sz = _DB_object_header::round_body(size_t(new_count) * new_ts->get_size());
    // get_block_size() works from the old tag and count still in the header, so this comparison
    // must come before they are replaced.
    if (ohdr->has_extra_bytes()) {
        if (new_sz != ohdr->get_block_size(db) - EXTRA_BYTES_IN_BLOCK)
            check_failed("new_sz == ohdr->get_block_size(dba) - EXTRA_BYTES_IN_BLOCK", __LINE__);
    } else if (new_sz != ohdr->get_block_size(db)) {
        check_failed("new_sz == ohdr->get_block_size(dba)", __LINE__);
    }
    vl2u new_tag = vl2u(types.tag_of(new_ts->get_name()));
    if (new_tag == 0) {
        types.register_type(db, new_ts);
        new_tag = vl2u(types.tag_of(new_ts->get_name()));
    }
    if (ohdr->is_large()) {
        if (ohdr->large_ != old_count)
            check_failed("old_cnt_in_obj == old_count", __LINE__);
        ohdr->tag_ = new_tag;
        ohdr->large_ = new_count;
        return;
    }
    if ((ohdr->info_ & _DB_object_header::COUNT_MASK) != old_count)
        check_failed("old_cnt_in_obj == old_count", __LINE__);
    if (new_count > LARGEST_SMALL_ARRAY_COUNT)
        check_failed("count <= LARGEST_SMALL_ARRAY_COUNT", __LINE__);
    ohdr->tag_ = new_tag;
    // Only the count bits change and the flags stay: with the mask 0xFFF, 0x2003 and a new count
    // of 6 give 0x2006.
    ohdr->info_ = vl2u((ohdr->info_ & ~_DB_object_header::COUNT_MASK) | new_count);
}

} // namespace vl_vlt

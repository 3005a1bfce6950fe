// Block headers: body sizes, small and large blocks, free blocks with their trailers, the in-place type change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "Engine/ObjectHeader.h"
#include "Engine/Typespec.h"
#include "Engine/vl_err.h"
#include "tests/Engine/ArenaStore.h"
#include "tests/Engine/report_of.h"

using namespace vl_vlt;

namespace {

// The number names the check that refused the call, so a test can tell the intended refusal from
// another one that happens to fire earlier.
std::string corruption(int check)
{
    return "vl_err_heap_corruption - Heap corruption detected during alloc or free. (obj_header," +
           std::to_string(check) + ")";
}

// Two pages of 4096 bytes, aligned like database pages.
struct Pages {
    // The alignment matters because the block code must be able to tell where a page ends from an
    // address alone. The zeros make sure no header bits are set before a test sets them.
    Pages() : mem(static_cast<char*>(std::aligned_alloc(4096, 8192))) { std::memset(mem, 0, 8192); }
    ~Pages() { std::free(mem); }
    char* mem;
};

// A free block at addr, then an allocated header built in it.
_DB_object_header* allocated(test::ArenaStore& db, char* addr, vl4u body, vl4u count, vl_typespec* ts,
                             bool vector_header = false)
{
    // An allocated header is accepted only over a free one, so a free block of header plus body is
    // laid down first. This also lets a test build again and again at the same address.
    _DB_object_header::construct_free(addr, OBJECT_HEADER_SIZE + body, false, false, nullptr, nullptr);
    return _DB_object_header::construct_allocated(addr, body, count, ts, vector_header, false, false, &db, nullptr,
                                                  nullptr);
}

} // namespace

TEST(ObjectHeader, BodyLengths)
{
    // Bodies are rounded up to a multiple of 8 and are never smaller than 8, even when nothing is
    // asked for: 12 gives 16, and 4065 gives 4072.
    struct Case {
        size_t asked;
        vl4u body;
    } cases[] = {{0, 8}, {1, 8}, {8, 8}, {12, 16}, {4064, 4064}, {4065, 4072}};
    for (const Case& c : cases)
        EXPECT_EQ(_DB_object_header::round_body(c.asked), c.body) << c.asked;
}

TEST(ObjectHeader, BlockSizesAsStored)
{
    test::ArenaStore db;
    Pages p;
    struct Case {
        vl_typespec* ts;
        vl4u count;
        bool vector_header;
        vl4u block_size;
    } cases[] = {
        {vl_typespec::get_char(), 0, false, 8},
        {vl_typespec::get_int(), 3, false, 16},
        // The array cookie is a size_t: 3 x 4 + 8 bytes.
        {vl_typespec::get_int(), 3, true, 24},
        {vl_typespec::get_double(), 0, true, 8},
        {vl_typespec::get_pointer(), 2, false, 16},
    };
    for (const Case& c : cases) {
        // The cookie is added only for real arrays. Three ints with one are 12 + 8 = 20 bytes,
        // rounded up to 24, while the single double stays at 8 although its vector flag is set.
        vl4u body = _DB_object_header::round_body(size_t(c.ts->get_size()) * (c.count ? c.count : 1) +
                                                  (c.vector_header && c.count ? VL_ARRAY_COOKIE_SIZE : 0));
        _DB_object_header* h = allocated(db, p.mem + 24, body, c.count, c.ts, c.vector_header);
        EXPECT_EQ(h->get_block_size(&db), c.block_size) << c.ts->get_name() << " x " << c.count;
        EXPECT_FALSE(h->is_free_block());
        EXPECT_EQ(h->count(), c.count);
    }
}

TEST(ObjectHeader, SmallAndLargeArrays)
{
    test::ArenaStore db;
    Pages p;
    // The largest array that still counts as small: 24 bytes of page start, 8 of header and 4064
    // of body fill the page of 4096 exactly.
    _DB_object_header* small = allocated(db, p.mem + 24, 4064, 4064, vl_typespec::get_char());
    EXPECT_FALSE(small->is_large());
    EXPECT_EQ(small->info() & 0xFFF, 4064);
    EXPECT_EQ(small->count(), 4064u);

    // One more char rounds the body up to 4072, which no longer fits in the page. The block is
    // built at the same address as small, so from here on small no longer describes a small array.
    _DB_object_header* large = allocated(db, p.mem + 24, 4072, 4065, vl_typespec::get_char());
    EXPECT_TRUE(large->is_large());
    // In a large block the low 12 bits are all ones as a marker and not a count, so the count of
    // 4065 has to come from another field.
    EXPECT_EQ(large->info() & 0xFFF, 0xFFF);
    EXPECT_EQ(large->count(), 4065u);
    EXPECT_EQ(large->get_next(), nullptr);
    EXPECT_EQ(report_of([&] { large->set_prev(small); }), corruption(40));
    EXPECT_EQ(report_of([&] { large->set_next(small); }), corruption(64));
    // 24 + 8 + 4072 = 4104 bytes, 8 more than one page holds.
    EXPECT_EQ(_DB_object_header::pages_spanned(large, 4072), 2u);

    // A single large object: count 0, block size its element size rounded up.
    struct Big : vl_basic_typespec {
        Big() : vl_basic_typespec("Big", 5000, nullptr) {}
    } big;
    _DB_object_header* one = allocated(db, p.mem + 24, 5000, 0, &big);
    // The size alone makes the block large. A count of 0 still means a single object, and the
    // block size then follows from the type's 5000 bytes.
    EXPECT_TRUE(one->is_large());
    EXPECT_EQ(one->count(), 0u);
    EXPECT_EQ(one->get_block_size(&db), 5000u);
}

TEST(ObjectHeader, AllocatedOnlyInAFreeBlock)
{
    test::ArenaStore db;
    Pages p;
    allocated(db, p.mem + 24, 16, 0, vl_typespec::get_int());
    // The header is now in use, and building a second one over it without freeing it first must
    // fail, or a live object would be overwritten.
    EXPECT_EQ(report_of([&] {
                  _DB_object_header::construct_allocated(p.mem + 24, 16, 0, vl_typespec::get_int(), false, false,
                                                         false, &db, nullptr, nullptr);
              }),
              corruption(119));
}

TEST(ObjectHeader, FreeBlocksTrailersAndFreePredecessor)
{
    Pages p;
    char* a = p.mem + 24;
    // A free block of 40 bytes followed, in the same page, by another block.
    _DB_object_header* next = _DB_object_header::construct_free(a + 40, 48, false, true, nullptr, nullptr);
    EXPECT_FALSE(next->pred_free());
    // The following block has to exist before this one: it is linked as the next free block, and
    // its header is marked to say that its predecessor is free.
    _DB_object_header* f = _DB_object_header::construct_free(a, 40, false, true, nullptr, next);
    EXPECT_TRUE(f->is_free_block());
    // The free size leaves out the 8 bytes of the header: 40 - 8 = 32.
    EXPECT_EQ(f->free_size(), 32u);
    // The value is -36. The trailer is the last four bytes of the block, at a + 36, so adding it
    // to its own address leads back to the block's start. That is how a following block can find a
    // free predecessor.
    EXPECT_EQ(f->trailer(40), 4 - 40);
    EXPECT_TRUE(next->pred_free()) << "the following block knows its predecessor is free";
    EXPECT_EQ(f->get_next(), next);
    EXPECT_EQ(next->get_prev(), f);
    EXPECT_EQ(static_cast<unsigned char>(a[20]), 0xBA) << "filled body";
    // The list runs from f with room for 32 to next with room for 40. Asking for 36 passes over f,
    // an exact 32 is met by f itself, and 41 is more than either has.
    EXPECT_EQ(f->first_fit(36), next) << "first along the list with room";
    EXPECT_EQ(f->first_fit(32), f);
    EXPECT_EQ(f->first_fit(41), nullptr);

    // The last block of a page leaves the next page alone.
    char* last = p.mem + 4096 - 64;
    p.mem[4096] = 0;
    // The block ends exactly at the page's edge, so what follows is the start of another page and
    // not a block whose header could be marked.
    _DB_object_header::construct_free(last, 64, false, true, nullptr, nullptr);
    EXPECT_EQ(p.mem[4097] & 0x20, 0);

    // A large free block: count field 4095, its size in the u32, a trailer too.
    _DB_object_header* big = _DB_object_header::construct_free(p.mem + 24, 8192 - 24, false, false, nullptr, nullptr);
    EXPECT_TRUE(big->is_large());
    // The same two rules hold as for a small block: 8168 - 8 leaves 8160, and the trailer is 4 -
    // 8168.
    EXPECT_EQ(big->free_size(), 8192u - 32);
    EXPECT_EQ(big->trailer(8192 - 24), 4 - (8192 - 24));
}

TEST(ObjectHeader, FreeBlockChecksComeBeforeAnyWrite)
{
    Pages p;
    char* a = p.mem + 24;
    // A known pattern under the whole area, so that any byte written before a refusal shows.
    std::memset(a, 0x11, 64);
    // 12 and 20 are no multiples of 8, and 8 is one but leaves no room beyond the header. 4100 is
    // no multiple of 8 either but is long enough to be met by another check, and 4104 is refused
    // together with a free predecessor.
    struct Case {
        vl4u length;
        bool pred_free;
        int check;
    } cases[] = {{12, false, 324}, {8, false, 325}, {20, false, 324}, {4100, false, 345}, {4104, true, 238}};
    for (const Case& c : cases) {
        EXPECT_EQ(report_of([&] { _DB_object_header::construct_free(a, c.length, c.pred_free, true, nullptr, nullptr); }),
                  corruption(c.check))
            << c.length;
        EXPECT_EQ(a[0], 0x11) << "nothing was written for length " << c.length;
        // The end is looked at too, since a trailer would be written there. For length 12 this is
        // byte 11, and for lengths beyond the filled 64 bytes it is the last filled one.
        EXPECT_EQ(a[c.length - 1 < 64 ? c.length - 1 : 63], 0x11);
    }
    _DB_object_header* used = reinterpret_cast<_DB_object_header*>(a + 32);
    std::memset(used, 0, 8);  // an allocated header (free bit clear)
    // Both neighbours in the free list must be free themselves. The same header in use is refused
    // once as the previous block and once as the next, each with its own number.
    EXPECT_EQ(report_of([&] { _DB_object_header::construct_free(a, 32, false, false, used, nullptr); }), corruption(227));
    EXPECT_EQ(report_of([&] { _DB_object_header::construct_free(a, 32, false, false, nullptr, used); }), corruption(229));
    _DB_object_header* f = _DB_object_header::construct_free(a + 64, 32, false, false, nullptr, nullptr);
    // Linking checks both ends, the block given and the block it is called on, so a block in use
    // can enter the list from neither side.
    EXPECT_EQ(report_of([&] { f->set_next_free(used); }), corruption(269));
    EXPECT_EQ(report_of([&] { used->set_next_free(f); }), corruption(267));
    EXPECT_EQ(report_of([&] { used->first_fit(8); }), corruption(360));
}

TEST(ObjectHeader, ChangeTypespecInPlace)
{
    test::ArenaStore db;
    auto* obj = db.allocate(40, vl_typespec::get_int(), 10, false);
    // Ten ints and five doubles both take 40 bytes, which is what makes the change possible
    // without moving the object.
    _VKR_change_typespec(obj, &db, vl_typespec::get_int(), 10, vl_typespec::get_double(), 5);
    _DB_object_header* h = _DB_object_header::of(obj);
    EXPECT_EQ(h->tag(), 15);  // "double"
    EXPECT_EQ(h->count(), 5u);

    // Each case breaks one condition of an otherwise matching call: six doubles need 48 bytes
    // instead of 40, the old type is not the recorded double, the old count is 4 instead of 5, the
    // new count is 0, and the last object is not in the database.
    struct Case {
        std::function<void()> op;
        const char* check;
    } cases[] = {
        {[&] { _VKR_change_typespec(obj, &db, vl_typespec::get_double(), 5, vl_typespec::get_double(), 6); },
         "\"new_sz == ohdr->get_block_size(dba)\""},
        {[&] { _VKR_change_typespec(obj, &db, vl_typespec::get_int(), 5, vl_typespec::get_int(), 10); },
         "\"old_tag_in_obj == old_tag_from_typespec\""},
        {[&] { _VKR_change_typespec(obj, &db, vl_typespec::get_double(), 4, vl_typespec::get_int(), 10); },
         "\"old_cnt_in_obj == old_count\""},
        {[&] { _VKR_change_typespec(obj, &db, vl_typespec::get_double(), 5, vl_typespec::get_int(), 0); },
         "\"count != 0\""},
        {[&] {
             int on_stack = 0;
             _VKR_change_typespec(&on_stack, &db, vl_typespec::get_int(), 1, vl_typespec::get_int(), 1);
         },
         "\"vl_database::of(obj) == db\""},
    };
    for (const Case& c : cases) {
        std::string r = report_of(c.op);
        EXPECT_NE(r.find(c.check), std::string::npos) << r;
        // A refused change must leave the header as it was. The later cases also depend on this,
        // since they name double and 5 as the current state.
        EXPECT_EQ(h->tag(), 15);
        EXPECT_EQ(h->count(), 5u);
    }
}

// Block headers: the 8 bytes before every object and every free stretch of a database page.
#pragma once

#include "Engine/DbRelativeOffset.h"

namespace vl_vlt {

class _DB_object_store;
class vl_typespec;

constexpr vl4u OBJECT_HEADER_SIZE = 8;
constexpr vl4u PAGE_HEADER_SIZE = 24;
constexpr vl4u LARGEST_SMALL_BODY = 4096 - PAGE_HEADER_SIZE - OBJECT_HEADER_SIZE;  // 4064
constexpr vl4u LARGEST_SMALL_ARRAY_COUNT = 4064;
constexpr vl4u LARGE_BLOCK_COUNT = 0xFFF;
constexpr vl4u EXTRA_BYTES_IN_BLOCK = 8;
constexpr vl4u SMALLEST_FREE_BLOCK = 16;
// The element count written before the first element of a persistent array: a size_t
// in this build, so the first element lies 16 bytes after the block header.
constexpr vl4u VL_ARRAY_COOKIE_SIZE = 8;
constexpr unsigned char FREE_FILL_BYTE = 0xBA;

// Changes an allocated object's type and count in place; the block keeps its size.
void _VKR_change_typespec(void* obj, _DB_object_store* db, vl_typespec* old_ts, vl4u old_count, vl_typespec* new_ts,
                          vl4u new_count);

// Information word, bits 0-11 count (4095: large block), 12 extra bytes, 13 free
// predecessor, 14 vector header, 15 free. Then the tag (or a small free block's free
// size), and either two 16-bit links relative to their own fields or, in a large
// block, a u32 count or free size.
class _DB_object_header {
public:
    static constexpr vl2u COUNT_MASK = 0x0FFF;
    static constexpr vl2u EXTRA_BYTES = 0x1000;
    static constexpr vl2u PRED_FREE = 0x2000;
    static constexpr vl2u VECTOR_HEADER = 0x4000;
    static constexpr vl2u FREE_BLOCK = 0x8000;

    static _DB_object_header* of(void* obj) { return reinterpret_cast<_DB_object_header*>(static_cast<char*>(obj) - OBJECT_HEADER_SIZE); }
    void* body() { return reinterpret_cast<char*>(this) + OBJECT_HEADER_SIZE; }

    // A length below 8 or not a multiple of 8 becomes the next multiple of 8 above it.
    static vl4u round_body(size_t length);
    // Pages covered by a block at header with body_length bytes of body.
    static vl4u pages_spanned(const _DB_object_header* header, vl4u body_length);

    vl2u info() const { return info_; }
    bool is_free_block() const { return info_ & FREE_BLOCK; }
    bool is_large() const { return (info_ & COUNT_MASK) == LARGE_BLOCK_COUNT; }
    bool pred_free() const { return info_ & PRED_FREE; }
    bool has_vector_header() const { return info_ & VECTOR_HEADER; }
    bool has_extra_bytes() const { return info_ & EXTRA_BYTES; }
    vl2u tag() const { return tag_; }
    vl4u count() const;
    vl4u free_size() const;
    // Body length as stored: the tag's element size times the count (1 for 0), the
    // array cookie when there is one, rounded up to 8, plus the extra bytes.
    vl4u get_block_size(_DB_object_store* store) const;
    // The same with the element size of the block's tag already known.
    vl4u block_size_for(vl4u element_size) const;

    _DB_object_header* get_prev() const;
    _DB_object_header* get_next() const;
    void set_prev(_DB_object_header* h);
    void set_next(_DB_object_header* h);
    // Links a free block to the free block next (which must be free) both ways.
    void set_next_free(_DB_object_header* next);
    void set_pred_free(bool on);
    // The free block's trailer: its last 4 bytes point back to the header.
    vl_int32 trailer(vl4u block_length) const;

    // Builds an allocated header in a free block: small when body_length <= 4064.
    // The body is zeroed; prev and next are the neighbours in the page's object list.
    static _DB_object_header* construct_allocated(void* block, vl4u body_length, vl4u count, vl_typespec* ts,
                                                  bool vector_header, bool pred_free, bool extra_bytes,
                                                  _DB_object_store* store, _DB_object_header* prev,
                                                  _DB_object_header* next);
    // Builds a free block of block_length bytes (header included), filled with 0xBA when
    // fill is given, linked between the free blocks prev and next.
    static _DB_object_header* construct_free(void* addr, vl4u block_length, bool pred_free, bool fill,
                                             _DB_object_header* prev, _DB_object_header* next);
    // The first block along the free list from this one with at least needed bytes.
    _DB_object_header* first_fit(vl4u needed);

private:
    friend void _VKR_change_typespec(void*, _DB_object_store*, vl_typespec*, vl4u, vl_typespec*, vl4u);
    vl2u info_;
    vl2u tag_;
    union {
        struct {
            _DB_relative_offset<_DB_object_header, vl_int16> prev_;
            _DB_relative_offset<_DB_object_header, vl_int16> next_;
        } links_;
        vl4u large_;
    };

    void set_tag_of(vl_typespec* ts, _DB_object_store* store);
};
static_assert(sizeof(_DB_object_header) == OBJECT_HEADER_SIZE);


} // namespace vl_vlt

// Bit vectors of the allocator: the same words in the database file and in memory.
#pragma once

#include "Engine/DbRelativeOffset.h"

namespace vl_vlt {

class _DB_object_store;

// Words: [0] number of bits (a multiple of 32, at least 32), [1] number of set bits as
// kept by set and clear, [2...] the bits, bit n in bit n % 32 of word 2 + n / 32.
class _DB_bit_vector {
public:
    // Requested bits rounded up to a whole number of words (0 to 31 become 32).
    static vl4u round_bits(vl4u bits);
    static size_t words_for(vl4u bits) { return round_bits(bits) / 32 + 2; }

    // A zeroed vector on the heap, or in store as words_for(bits) "unsigned int" elements.
    static _DB_bit_vector* create(vl4u bits);
    static _DB_bit_vector* create(_DB_object_store* store, vl4u bits);
    // A vector of the new (not smaller) size holding old's bits, on the heap or in store.
    static _DB_bit_vector* copy(const _DB_bit_vector* old, vl4u bits);
    static _DB_bit_vector* copy(const _DB_bit_vector* old, _DB_object_store* store, vl4u bits);
    // Frees a vector through the store that owns its memory.
    static void destroy(_DB_bit_vector* v);

    // Records page in a heap vector of mapped pages, growing it first when the page's
    // rounded number is not below the size: to twice the size when the page is below
    // that, else to twice the page number.
    static _DB_bit_vector* record_page(_DB_bit_vector* v, vl4u page);

    vl4u n_bits() const { return words_[0]; }
    vl4u n_set() const { return words_[1]; }
    vl4u n_words() const { return words_[0] / 32; }
    const vl4u* bits() const { return words_ + 2; }

    bool test(vl4u n) const;
    // Neither looks at the bit's state: callers set clear bits and clear set ones.
    void set(vl4u n);
    void clear(vl4u n);

private:
    static _DB_bit_vector* fill(void* mem, const _DB_bit_vector* old, vl4u bits);
    vl4u words_[3];
};

// Walks the set bits up (first, next) or down (last, previous). Each answer is a bit
// number with valid set, or 0 with valid cleared when there is no such bit.
class _DB_bit_iterator {
public:
    explicit _DB_bit_iterator(const _DB_bit_vector* v) : v_(v), n_words_(v->n_words()) {}
    vl4u first();
    vl4u next();
    vl4u last();
    vl4u previous();
    bool valid() const { return valid_; }

private:
    vl4u found(vl4u word, vl4u bit);
    vl4u none();
    const _DB_bit_vector* v_;
    vl4u word_ = 0;
    vl4u bit_ = 0;
    vl4u n_words_;
    bool valid_ = false;
};

} // namespace vl_vlt

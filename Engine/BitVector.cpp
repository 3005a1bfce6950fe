// Bit vectors: creation, copies, the three bit operations, growth and the two walks.
#include "Engine/BitVector.h"

#include <cstring>

#include "Engine/ObjectStore.h"
#include "Engine/Typespec.h"
#include "Engine/vl_err.h"

namespace vl_vlt {

namespace {

// Index checks report the lines the engine's bit-vector module has always named.
void check_index(vl4u n, vl4u bits, int line)
{
    if (n >= bits)
        _VKR_assertion_violation("n < n_bits", "bitvec", line);
}

} // namespace

vl4u _DB_bit_vector::round_bits(vl4u bits)
{
    // The formula alone would turn 0 into 0, hence the separate case. 33 becomes 64 and 32 stays
    // 32. Requests above 0xFFFFFFE0 would wrap to 0.
    if (bits < 32)
        return 32;
    return (bits + 31) & ~vl4u(31);
}

_DB_bit_vector* _DB_bit_vector::fill(void* mem, const _DB_bit_vector* old, vl4u bits)
{
    auto* v = static_cast<_DB_bit_vector*>(mem);
    vl4u n = round_bits(bits);
    std::memset(v->words_, 0, words_for(n) * 4);
    if (old) {
        // Checked before the copy, which would otherwise write past the new block.
        if (old->n_bits() > n)
            _VKR_assertion_violation("new size >= old size", "bitvec", __LINE__);
        // The copy includes the old header and so carries the set count over. The size it brings
        // along is the old one, which is why word 0 is written afterwards.
        std::memcpy(v->words_, old->words_, words_for(old->n_bits()) * 4);
    }
    v->words_[0] = n;
    return v;
}

_DB_bit_vector* _DB_bit_vector::create(vl4u bits) { return copy(nullptr, _VKR_heap_store(), bits); }

_DB_bit_vector* _DB_bit_vector::create(_DB_object_store* store, vl4u bits)
{
    return copy(nullptr, store, bits);
}

_DB_bit_vector* _DB_bit_vector::copy(const _DB_bit_vector* old, vl4u bits)
{
    return copy(old, _VKR_heap_store(), bits);
}

_DB_bit_vector* _DB_bit_vector::copy(const _DB_bit_vector* old, _DB_object_store* store, vl4u bits)
{
    // For 100 bits this is 128 / 32 + 2 = 6 words, or 24 bytes. fill must get the same bits, since
    // it clears as many words as are allocated here.
    size_t words = words_for(bits);
    void* mem = store->allocate(words * 4, vl_typespec::get_unsigned_int(), unsigned(words), true);
    return fill(mem, old, bits);
}

void _DB_bit_vector::destroy(_DB_bit_vector* v)
{
    if (v)
        _VKR_store_of(v)->release(v);
}

// Callers must go on with the returned pointer, because growing destroys the old vector. The page
// must not be recorded yet, as set raises the count either way.
_DB_bit_vector* _DB_bit_vector::record_page(_DB_bit_vector* v, vl4u page)
{
    vl4u size = v->n_bits();
    // The rounded number is compared, so growth can come early: with 64 bits, page 20 rounds to 32
    // and fits, while page 40 rounds to 64 and grows the vector to 128. Page 200 asks for 400,
    // which becomes 416.
    if (round_bits(page) >= size) {
        // Compare in 64 bits: twice a size near the top of the range must not wrap.
        uint64_t twice = uint64_t(size) * 2;
        uint64_t want = page < twice ? twice : uint64_t(page) * 2;
        // The limit is the largest multiple of 32 that 32 bits can hold.
        if (want > 0xFFFFFFE0u)
            _VKR_assertion_violation("page < max_bits", "bitvec", __LINE__);
        _DB_bit_vector* grown = copy(v, vl4u(want));
        destroy(v);
        v = grown;
    }
    v->set(page);
    return v;
}

bool _DB_bit_vector::test(vl4u n) const
{
    check_index(n, n_bits(), 48);
    return (words_[2 + n / 32] >> (n % 32)) & 1;
}

void _DB_bit_vector::set(vl4u n)
{
    check_index(n, n_bits(), 56);
    words_[2 + n / 32] |= vl4u(1) << (n % 32);
    words_[1] += 1;
}

void _DB_bit_vector::clear(vl4u n)
{
    check_index(n, n_bits(), 65);
    words_[2 + n / 32] &= ~(vl4u(1) << (n % 32));
    words_[1] -= 1;
}

// Remembers the position, from which next and previous go on.
vl4u _DB_bit_iterator::found(vl4u word, vl4u bit)
{
    word_ = word;
    bit_ = bit;
    valid_ = true;
    return word * 32 + bit;
}

vl4u _DB_bit_iterator::none()
{
    valid_ = false;
    return 0;
}

vl4u _DB_bit_iterator::first()
{
    const vl4u* w = v_->bits();
    // Zero words are skipped, also because __builtin_ctz is undefined for 0.
    for (vl4u i = 0; i < n_words_; ++i)
        if (w[i])
            return found(i, vl4u(__builtin_ctz(w[i])));
    return none();
}

vl4u _DB_bit_iterator::next()
{
    // Once a walk has run out, it stays ended until first or last starts it again.
    if (!valid_)
        return none();
    const vl4u* w = v_->bits();
    vl4u i = word_;
    vl4u b = bit_ + 1;
    while (i < n_words_) {
        // Masks off the current bit and those below it. After bit 31, b is 32, and a shift by 32
        // would be undefined, so the word counts as used up.
        vl4u rest = b < 32 ? w[i] & (~vl4u(0) << b) : 0;
        if (rest)
            return found(i, vl4u(__builtin_ctz(rest)));
        ++i;
        b = 0;
    }
    return none();
}

vl4u _DB_bit_iterator::last()
{
    const vl4u* w = v_->bits();
    for (vl4u i = n_words_; i-- > 0;)
        if (w[i])
            return found(i, vl4u(31 - __builtin_clz(w[i])));
    return none();
}

vl4u _DB_bit_iterator::previous()
{
    if (!valid_)
        return none();
    const vl4u* w = v_->bits();
    // One above the current word, because the loop condition lowers i before the body runs.
    vl4u i = word_ + 1;
    vl4u b = bit_;  // bits strictly below b remain in word i - 1
    while (i-- > 0) {
        // Keeps the bits below b: for b = 5 the mask is 0x1F, bits 0 to 4. b = 0 leaves nothing
        // and would need an undefined shift by 32; b = 32, used for the lower words, keeps the
        // whole word.
        vl4u rest = b > 0 ? w[i] & (~vl4u(0) >> (32 - b)) : 0;
        if (rest)
            return found(i, vl4u(31 - __builtin_clz(rest)));
        b = 32;
    }
    return none();
}

} // namespace vl_vlt

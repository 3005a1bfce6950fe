// Bit vectors: rounding, the two walks, growth of the mapped-page vector, index checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/BitVector.h"
#include "Engine/Typespec.h"
#include "Engine/vl_err.h"
#include "tests/Engine/ArenaStore.h"

using namespace vl_vlt;

namespace {

// The loop asks valid() and not the value, because 0 is both a real bit number and the answer at
// the end.
std::vector<vl4u> walk_forward(const _DB_bit_vector* v)
{
    std::vector<vl4u> out;
    _DB_bit_iterator it(v);
    for (vl4u b = it.first(); it.valid(); b = it.next())
        out.push_back(b);
    return out;
}

// Gives the same bits as walk_forward in descending order.
std::vector<vl4u> walk_backward(const _DB_bit_vector* v)
{
    std::vector<vl4u> out;
    _DB_bit_iterator it(v);
    for (vl4u b = it.last(); it.valid(); b = it.previous())
        out.push_back(b);
    return out;
}

} // namespace

// Sizes round up to 32 bits, and the word count is two more than the bits need: 33 bits take 2 + 2
// = 4 words. Asking for 0 bits still gives one word of them.
TEST(BitVector, RoundsToWholeWords)
{
    struct Case {
        vl4u asked, bits;
        size_t words;
    } cases[] = {{0, 32, 3}, {31, 32, 3}, {32, 32, 3}, {33, 64, 4}, {64, 64, 4}, {65, 96, 5}};
    for (const Case& c : cases) {
        _DB_bit_vector* v = _DB_bit_vector::create(c.asked);
        EXPECT_EQ(v->n_bits(), c.bits) << c.asked;
        EXPECT_EQ(_DB_bit_vector::words_for(c.asked), c.words) << c.asked;
        EXPECT_EQ(v->n_set(), 0u);
        _DB_bit_vector::destroy(v);
    }
}

TEST(BitVector, WalksSetBitsBothWays)
{
    // The bits sit at word edges (31 and 32, 63 and 64), at both ends of the vector, or nowhere,
    // where a walk must end at once.
    struct Case {
        vl4u size;
        std::vector<vl4u> bits;
    } cases[] = {
        {64, {3, 40}}, {64, {}}, {32, {0}}, {96, {31, 32, 95}}, {128, {0, 63, 64, 127}},
    };
    for (const Case& c : cases) {
        _DB_bit_vector* v = _DB_bit_vector::create(c.size);
        for (vl4u b : c.bits)
            v->set(b);
        EXPECT_EQ(v->n_set(), c.bits.size());
        EXPECT_EQ(walk_forward(v), c.bits);
        EXPECT_EQ(walk_backward(v), std::vector<vl4u>(c.bits.rbegin(), c.bits.rend()));
        _DB_bit_vector::destroy(v);
    }
}

TEST(BitVector, EndOfWalkAnswersZeroAndInvalid)
{
    _DB_bit_vector* v = _DB_bit_vector::create(64);
    v->set(0);
    _DB_bit_iterator it(v);
    EXPECT_EQ(it.first(), 0u);
    EXPECT_TRUE(it.valid());  // bit 0 itself
    EXPECT_EQ(it.next(), 0u);
    EXPECT_FALSE(it.valid());  // none after it
    v->clear(0);
    EXPECT_EQ(v->n_set(), 0u);
    EXPECT_FALSE(v->test(0));
    it.first();
    EXPECT_FALSE(it.valid());
    _DB_bit_vector::destroy(v);
}

TEST(BitVector, MappedPageVectorGrowth)
{
    // Page 32 leaves 64 bits alone while page 33 doubles them, though both would fit. Page 200
    // lies beyond the doubled size and gives 416, which is 2 x 200 rounded up to whole words.
    struct Case {
        vl4u size, page, grown;
    } cases[] = {{64, 100, 128}, {64, 200, 416}, {64, 32, 64}, {64, 33, 128}, {64, 63, 128}, {64, 5, 64}};
    for (const Case& c : cases) {
        _DB_bit_vector* v = _DB_bit_vector::create(c.size);
        v->set(7);
        // The result replaces v because growing copies the bits; the pointer passed in must not be
        // used afterwards.
        v = _DB_bit_vector::record_page(v, c.page);
        EXPECT_EQ(v->n_bits(), c.grown) << c.page;
        EXPECT_TRUE(v->test(c.page));
        EXPECT_TRUE(v->test(7)) << "old bits survive the copy";
        // No case records page 7 now; the condition keeps the count right if one is added, since
        // bit 7 is already set.
        EXPECT_EQ(v->n_set(), c.page == 7 ? 1u : 2u);
        _DB_bit_vector::destroy(v);
    }
}

// With 32 bits, index 32 is the first one refused. The checks throw before they change a bit, as
// the final count shows.
TEST(BitVector, IndexBeyondSizeIsAnInternalError)
{
    _DB_bit_vector* v = _DB_bit_vector::create(32);
    struct Case {
        std::function<void()> op;
        const char* line;
    } cases[] = {{[&] { v->test(32); }, "at line 48 of file bitvec"},
                 {[&] { v->set(32); }, "at line 56 of file bitvec"},
                 {[&] { v->clear(40); }, "at line 65 of file bitvec"}};
    for (const Case& c : cases) {
        try {
            c.op();
            ADD_FAILURE() << "no exception";
        } catch (const vl_err_internal& e) {
            std::string r = e.get_report();
            EXPECT_NE(r.find("Assertion \"n < n_bits\" failed"), std::string::npos) << r;
            EXPECT_NE(r.find(c.line), std::string::npos) << r;
        }
    }
    EXPECT_EQ(v->n_set(), 0u);
    _DB_bit_vector::destroy(v);
}

// 33 bits round up to 64, so the array holds two words of bits and two more, four in all. Neither
// vector is destroyed here; their memory goes when the arena is unmapped.
TEST(BitVector, VectorInADatabaseIsAnUnsignedIntArray)
{
    test::ArenaStore db;
    _DB_bit_vector* v = _DB_bit_vector::create(&db, 33);
    ASSERT_TRUE(db.holds(v));
    const _DB_object_header* h = _DB_object_header::of(v);
    EXPECT_EQ(h->tag(), 13);  // "unsigned int"
    EXPECT_EQ(h->count(), 4u);
    EXPECT_EQ(v->n_bits(), 64u);
    v->set(63);
    _DB_bit_vector* bigger = _DB_bit_vector::copy(v, &db, 100);
    EXPECT_EQ(bigger->n_bits(), 128u);
    EXPECT_TRUE(bigger->test(63));
    EXPECT_EQ(bigger->n_set(), 1u);
}

// The hash dictionary: its prime table, growth and shrink points, probing, hashes, and tables inside database pages.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/Chash.h"
#include "Engine/InternalTypes.h"
#include "Engine/Typespec.h"
#include "tests/Engine/ArenaStore.h"

using namespace vl_vlt;

namespace {

// Texts in memory below 2 GiB, far from the heap that holds transient slot arrays.
class LowTexts {
public:
    // Packs "key-0", "key-1" and so on, each with its terminator, which snprintf leaves out of its
    // result and the + 1 adds. The pointers are good only as long as this object lives, so it must
    // outlive a table that uses them.
    explicit LowTexts(int n)
    {
        mem_ = static_cast<char*>(
            mmap(nullptr, k_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0));
        size_t used = 0;
        for (int i = 0; i < n; ++i) {
            at_.push_back(mem_ + used);
            used += std::snprintf(mem_ + used, 32, "key-%d", i) + 1;
        }
    }
    ~LowTexts() { munmap(mem_, k_size); }
    const char* operator[](int i) const { return at_[i]; }

private:
    // Ample for the tests: 40 keys take 10 x 6 + 30 x 7 = 270 bytes.
    static constexpr size_t k_size = 1 << 16;
    char* mem_;
    std::vector<const char*> at_;
};

using TextTable = _Chash_transient<vl_char_star_nocopy, const char>;

} // namespace

TEST(Chash, PrimeTable)
{
    vl4u n = 0;
    const vl4u* p = _Chash_primes(&n);
    ASSERT_EQ(n, 1141u);
    EXPECT_EQ(p[0], 2u);
    EXPECT_EQ(p[n - 1], 9987001u);
    EXPECT_EQ(p[n - 2], 9888127u);
    EXPECT_EQ(p[n - 3], 9790229u);
    // Every prime up to 613, then about one per cent apart.
    std::vector<vl4u> small;
    // Works out the primes by trial division, so that the start of the table is compared with
    // something other than a copy of itself.
    for (vl4u c = 2; c <= 613; ++c) {
        bool prime = true;
        for (vl4u d = 2; d * d <= c; ++d)
            prime = prime && c % d;
        if (prime)
            small.push_back(c);
    }
    ASSERT_EQ(std::vector<vl4u>(p, p + small.size()), small);
    EXPECT_EQ(std::vector<vl4u>(p + small.size(), p + small.size() + 4), (std::vector<vl4u>{619, 631, 641, 647}));
    const vl4u* at2971 = std::find(p, p + n, 2971u);
    ASSERT_NE(at2971, p + n);
    EXPECT_EQ(std::vector<vl4u>(at2971, at2971 + 4), (std::vector<vl4u>{2971, 2999, 3023, 3049}));

    // The answer is the first table entry not below n, which need not be the next prime: 614 gives
    // 619, as 617 is not in the table. Past the last entry the answer is ~0u.
    struct Case {
        vl4u n, prime;
    } cases[] = {{0, 2}, {10, 11}, {16, 17}, {48, 53}, {614, 619}, {9987001, 9987001}, {9987002, ~0u}};
    for (const Case& c : cases)
        EXPECT_EQ(_Chash_next_prime(c.n), c.prime) << c.n;
}

// Starting from 97169, each byte is xored in and the result multiplied by 17 in 32-bit arithmetic.
// The literal is split so that the A is not read as another digit of the hex escape.
TEST(Chash, TextHashTakesBytesAsSigned)
{
    vl4u h = 97169;
    h = (h ^ 0xFFFFFF80u) * 17;  // 0x80 widened as -128
    h = (h ^ 0x41u) * 17;
    EXPECT_EQ(_Chash_text_hash("\x80" "A"), h);
    EXPECT_EQ(_Chash_text_hash(""), 97169u);
}

// Six entries stay below the threshold of 7 for 11 slots. The seventh reaches it, and the table is
// rebuilt with 17 slots and a threshold of 11, keeping the earlier entries findable.
TEST(Chash, GrowsOnTheSeventhInsert)
{
    LowTexts keys(40);
    TextTable t;
    EXPECT_EQ(t.capacity(), 11u);
    EXPECT_EQ(t.threshold(), 7u);
    for (int i = 0; i < 6; ++i)
        t.insert(keys[i], keys[i]);
    EXPECT_EQ(t.capacity(), 11u);
    t.insert(keys[6], keys[6]);
    EXPECT_EQ(t.capacity(), 17u);
    EXPECT_EQ(t.threshold(), 11u);
    EXPECT_EQ(t.live(), 7u);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(t.find(keys[i]), keys[i]);
    EXPECT_EQ(t.find("key-7"), nullptr);
}

TEST(Chash, HeapSlotsFarFromTheirKeys)
{
    LowTexts keys(40);
    TextTable t;
    for (int i = 0; i < 40; ++i)
        t.insert(keys[i], keys[i]);
    // Beyond 2^31 bytes, a signed 32-bit distance from slot to key can't reach. Without this gap
    // the lookups below would pass without testing the far case.
    intptr_t distance = reinterpret_cast<intptr_t>(t.slots()) - reinterpret_cast<intptr_t>(keys[0]);
    ASSERT_GT(std::abs(distance), intptr_t(1) << 31) << "the fixture must put slots and keys apart";
    // Looked up through equal texts elsewhere: the table compares texts, not addresses.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(t.find(("key-" + std::to_string(i)).c_str()), keys[i]) << i;
    // first() sets the cursor and next() moves it on; -1 marks the end. The set counts distinct
    // elements, so 40 means that none was left out.
    int cursor = 0;
    std::set<const char*> seen;
    for (const char* e = t.first(cursor); e; e = t.next(cursor))
        seen.insert(e);
    EXPECT_EQ(seen.size(), 40u);
    EXPECT_EQ(cursor, -1);
}

TEST(Chash, ShrinksFrom97To53)
{
    LowTexts keys(30);
    TextTable t;
    // Sized before the inserts, so that the 30 keys go into 97 slots and the removals start from a
    // known capacity.
    t.reorganize(97);
    for (int i = 0; i < 30; ++i)
        t.insert(keys[i], keys[i]);
    ASSERT_EQ(t.capacity(), 97u);
    for (int i = 0; i < 5; ++i)
        t.remove(keys[i]);
    EXPECT_EQ(t.live(), 25u);
    EXPECT_EQ(t.capacity(), 97u);
    // The sixth removal brings the live count from 25 to 24 and sets off the rebuild. The
    // tombstones of the earlier removals are not carried over, so deleted() falls to 0.
    t.remove(keys[5]);
    EXPECT_EQ(t.live(), 24u);
    EXPECT_EQ(t.capacity(), 53u);
    EXPECT_EQ(t.deleted(), 0u);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(t.find(keys[i]), i < 6 ? nullptr : keys[i]) << i;
}

// Four live entries in 11 slots don't shrink the table, and the two removed keys stay behind as
// tombstones until an insert causes a rebuild.
TEST(Chash, SmallestTableNeverShrinksAndPurgesTombstones)
{
    LowTexts keys(10);
    TextTable t;
    for (int i = 0; i < 6; ++i)
        t.insert(keys[i], keys[i]);
    t.remove(keys[0]);
    t.remove(keys[1]);
    EXPECT_EQ(t.capacity(), 11u);
    EXPECT_EQ(t.deleted(), 2u);
    // live 4 + deleted 2 reach 7 with one insert; 2 tombstones are at least a quarter
    // of the threshold (7 / 4 = 1), so the rebuild keeps the capacity.
    t.insert(keys[6], keys[6]);
    EXPECT_EQ(t.capacity(), 11u);
    EXPECT_EQ(t.deleted(), 0u);
    EXPECT_EQ(t.live(), 5u);
    for (int i = 2; i < 7; ++i)
        EXPECT_EQ(t.find(keys[i]), keys[i]);
    t.remove(keys[0]);  // absent: nothing changes
    EXPECT_EQ(t.live(), 5u);
}

// Three keys share home slot 0. The first takes it, and the next ones wrap to the last slot and go
// down: 0, 10, 9.
TEST(Chash, HomeZeroProbesDownFromTheLastSlot)
{
    // Integer keys whose hash is a multiple of 11 start at slot 0.
    std::vector<uintptr_t> zero_home;
    for (uintptr_t k = 1; zero_home.size() < 3; ++k)
        if (vl_int_key::hash(k) % 11 == 0)
            zero_home.push_back(k);
    _Chash_transient<vl_int_key, char> t;
    // Only the addresses matter here; they tell the three elements apart.
    static char elems[3];
    for (int i = 0; i < 3; ++i)
        t.insert(zero_home[i], &elems[i]);
    // Reads the slots themselves, because find() would succeed with another probe order as well.
    const auto* s = t.slots();
    EXPECT_EQ(uintptr_t(s[0].key), zero_home[0]);
    EXPECT_EQ(uintptr_t(s[10].key), zero_home[1]);
    EXPECT_EQ(uintptr_t(s[9].key), zero_home[2]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(t.find(zero_home[i]), &elems[i]);
}

TEST(Chash, EmptyWalkAndRepeatedKey)
{
    TextTable t;
    // Any value other than -1 will do: it shows that first() sets the cursor on an empty table
    // instead of leaving it alone.
    int cursor = 5;
    EXPECT_EQ(t.first(cursor), nullptr);
    EXPECT_EQ(cursor, -1);
    EXPECT_EQ(t.next(cursor), nullptr);
    // A key inserted twice keeps one entry (the count must not run ahead of the slots).
    static const char a[] = "a", b[] = "b";
    t.insert(a, a);
    // The second insert replaces the element under the equal key, so find() answers b while the
    // live count stays 1.
    t.insert(a, b);
    EXPECT_EQ(t.live(), 1u);
    EXPECT_EQ(t.find("a"), b);
}

TEST(Chash, TablesInsideDatabasePagesSurviveARemap)
{
    // A root-table-like text table and an address-keyed table, built in one mapping of
    // the database and used from another at a different address.
    using AddrTable = _Chash<vl_address_key, char>;
    using RootTable = _Chash<vl_char_star_nocopy, char>;
    // Held by pointer so that it can be unmapped halfway through the test. The second arena is
    // made while this one is still mapped, which forces a different address.
    auto first = std::make_unique<test::ArenaStore>();
    auto* addr = static_cast<AddrTable*>(
        first->allocate(sizeof(AddrTable), _VKR_internal_types::large_object_map(), 0, true));
    auto* names =
        static_cast<RootTable*>(first->allocate(sizeof(RootTable), _VKR_internal_types::root_table(), 0, true));
    // allocate() only hands out memory, so each table needs init() before use. Asking for 10 gives
    // 11 slots, the next prime in the table.
    addr->init(10);
    names->init(10);
    // The slots start 8 bytes into their block, behind the array's count, so the block's header is
    // found from 8 bytes further back.
    auto slot_block = [](const void* slots) {
        return _DB_object_header::of(const_cast<char*>(static_cast<const char*>(slots)) - 8);
    };
    EXPECT_EQ(slot_block(addr->slots())->tag(), 21);
    EXPECT_EQ(slot_block(addr->slots())->count(), 11u);
    EXPECT_TRUE(slot_block(addr->slots())->has_vector_header());
    EXPECT_EQ(slot_block(addr->slots())->get_block_size(first.get()), 144u) << "11 x 12 + 8 for the cookie, rounded up";
    EXPECT_EQ(slot_block(names->slots())->tag(), 23);
    std::vector<char*> objs;
    std::vector<vl4u> hashes;
    // Twenty entries outgrow the 11 slots of init(), so the slot arrays checked after the loop are
    // ones that the tables allocated while growing.
    for (int i = 0; i < 20; ++i) {
        char* o = static_cast<char*>(first->allocate(16, vl_typespec::get_char(), 16, false));
        std::snprintf(o, 16, "obj%d", i);
        objs.push_back(o);
        hashes.push_back(_Chash_ptr_hash(o));
        addr->insert(o, o);
        names->insert(o, o);
    }
    ASSERT_TRUE(first->holds(addr->slots())) << "slot arrays come from the table's own database";

    test::ArenaStore second;
    second.copy_from(*first);
    // Must be taken before the reset, while the first arena can still be asked for its base.
    // Afterwards the old pointers serve only as numbers to add this distance to.
    ptrdiff_t delta = second.base() - first->base();
    first.reset();  // the old mapping is gone
    auto* addr2 = reinterpret_cast<AddrTable*>(reinterpret_cast<char*>(addr) + delta);
    auto* names2 = reinterpret_cast<RootTable*>(reinterpret_cast<char*>(names) + delta);
    for (int i = 0; i < 20; ++i) {
        char* moved = objs[i] + delta;
        EXPECT_EQ(_Chash_ptr_hash(moved), hashes[i]) << "hash of the offset, not the address";
        EXPECT_EQ(addr2->find(moved), moved) << i;
        EXPECT_EQ(names2->find(("obj" + std::to_string(i)).c_str()), moved) << i;
    }
    // Still a working table in its new place: growth and removal.
    for (int i = 0; i < 10; ++i)
        addr2->remove(objs[i] + delta);
    EXPECT_EQ(addr2->live(), 10u);
    EXPECT_EQ(addr2->find(objs[3] + delta), nullptr);
    EXPECT_EQ(addr2->find(objs[13] + delta), objs[13] + delta);
}

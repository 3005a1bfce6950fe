// Typespecs: the built-in and internal ones, names, hooks, relocation with virtual tables, the type manager.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "Engine/DbHeader.h"
#include "Engine/InternalTypes.h"
#include "Engine/TypeManager.h"
#include "Engine/TypeRegistry.h"
#include "Engine/Typespec.h"
#include "Engine/process_support.h"
#include "Engine/vl_int.h"
#include "Engine/vl_err.h"
#include "tests/Engine/ArenaStore.h"
#include "tests/Engine/report_of.h"

using namespace vl_vlt;

namespace {

// Collects the result as a std::string so cases can be compared by value. The input length is
// passed separately, the output must come back null-terminated, and it has to fit in 512 bytes.
std::string normalized(const char* name)
{
    char out[512];
    _VKR_normalize_classname(out, name, std::strlen(name));
    return out;
}

// A persistent class with a virtual table at offset 0 and a pointer field.
struct Shape {
    virtual ~Shape() = default;
    virtual int sides() const { return 0; }
    // With the table pointer in front, this lands at offset 8 on a 64-bit build. Square adds no
    // data, so the same offset serves for both classes.
    Shape* next = nullptr;
};
struct Square : Shape {
    int sides() const override { return 4; }
};

// A class whose only virtual table belongs to a member further in.
struct Badge {
    virtual int id() const { return 7; }
};
// Holder has no virtual functions of its own, so its first word is plain data. That puts the table
// pointer at a nonzero offset and shows that relocation follows the layout rather than assuming
// offset 0.
struct Holder {
    long long serial = 0;
    Badge badge;
};

// Calls through a pointer the compiler cannot see through, so the stored table is used.
__attribute__((noinline)) int sides_of(const Shape* s)
{
    // The empty asm claims to modify s, so the compiler must forget which object it points to.
    // Otherwise it could resolve the call statically and return 4 without ever reading the table
    // word under test.
    asm volatile("" : "+r"(s));
    return s->sides();
}
__attribute__((noinline)) int id_of(const Badge* b)
{
    asm volatile("" : "+r"(b));
    return b->id();
}

// Works for classes with virtual functions, where offsetof is not guaranteed to be supported. No T
// is constructed: the aligned static buffer just supplies an address, and the distance from its
// start to the member is the offset.
template <class T, class M>
intptr_t offset_of(M T::*member)
{
    alignas(T) static char probe[sizeof(T)];
    T* t = reinterpret_cast<T*>(probe);
    return reinterpret_cast<char*>(&(t->*member)) - probe;
}

// Copies the bytes instead of dereferencing a cast pointer, so the read breaks neither alignment
// nor aliasing rules.
uintptr_t word_at(const void* p, intptr_t offset)
{
    uintptr_t w;
    std::memcpy(&w, static_cast<const char*>(p) + offset, sizeof(w));
    return w;
}

} // namespace

// Each row ties a typespec to the by-tag lookups, so name and size must agree from both sides.
// Among these rows void* alone needs relocation. The sizes are those of the records, so long is 4
// even on hosts where the compiler's long has 8 bytes.
TEST(Typespec, BuiltinSizes)
{
    struct Case {
        vl_typespec* ts;
        const char* name;
        unsigned size;
        int relocation;
        unsigned tag;
    } cases[] = {
        {vl_typespec::get_char(), "char", 1, 0, 1},
        {vl_typespec::get_short(), "short", 2, 0, 2},
        {vl_typespec::get_int(), "int", 4, 0, 3},
        {vl_typespec::get_long(), "long", 4, 0, 4},
        {vl_typespec::get_float(), "float", 4, 0, 5},
        {vl_typespec::get_pointer(), "void*", 8, 1, 6},
        {vl_typespec::get_signed_char(), "signed char", 1, 0, 7},
        {vl_typespec::get_signed_short(), "signed short", 2, 0, 8},
        {vl_typespec::get_signed_int(), "signed int", 4, 0, 9},
        {vl_typespec::get_signed_long(), "signed long", 4, 0, 10},
        {vl_typespec::get_unsigned_char(), "unsigned char", 1, 0, 11},
        {vl_typespec::get_unsigned_short(), "unsigned short", 2, 0, 12},
        {vl_typespec::get_unsigned_int(), "unsigned int", 4, 0, 13},
        {vl_typespec::get_unsigned_long(), "unsigned long", 4, 0, 14},
        {vl_typespec::get_double(), "double", 8, 0, 15},
        {_VKR_internal_types::type_info_oflo(), "_Pers_type_info_oflo", 1204, 0, 17},
        {_VKR_internal_types::db_root(), "_DB_root", 12, 0, 18},
        {_VKR_internal_types::large_object_map(), "_DB_large_object_map", 24, 0, 19},
        {_VKR_internal_types::large_object_slot(), "_Chash_slot<_DB_relative_offset<char,vl_int32> >", 12, 0, 21},
        {_VKR_internal_types::root_table(), "_Chash<vl_char_star_nocopy,_DB_root*>", 24, 0, 22},
        {_VKR_internal_types::text_slot(), "_Chash_slot<vl_char_star_nocopy>", 12, 0, 23},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.ts->get_name(), c.name);
        EXPECT_EQ(c.ts->get_size(), c.size) << c.name;
        EXPECT_EQ(c.ts->needs_relocation(), c.relocation) << c.name;
        EXPECT_STREQ(_DB_builtin_type_name(c.tag), c.name);
        EXPECT_EQ(_DB_builtin_type_size(c.tag), c.size) << c.name;
    }
    // Tag 0 stands for no type and has size 0. Tags 16 and 20 have no row above, so their sizes
    // are checked by number here.
    EXPECT_EQ(_DB_builtin_type_size(0), 0u);
    EXPECT_EQ(_DB_builtin_type_size(16), 8u);  // "long double"
    EXPECT_EQ(_DB_builtin_type_size(20), 24u);  // reserved, no record carries it
}

TEST(Typespec, RegisteredAtStartBeforeClients)
{
    // Expects the registry to be empty on entry, so a test that calls vltcorepr_start() has to
    // pair it with vltcorepr_stop() before it ends.
    EXPECT_EQ(vl_typespec::get_typespec("int"), nullptr);
    vltcorepr_start();
    EXPECT_EQ(vl_typespec::get_typespec("int"), vl_typespec::get_int());
    // Lookup tolerates spacing that differs from the registered name: the doubled space here and
    // the space after the comma below still find their records.
    EXPECT_EQ(vl_typespec::get_typespec("unsigned  long"), vl_typespec::get_unsigned_long());
    EXPECT_EQ(vl_typespec::get_typespec("_Chash_slot<_DB_relative_offset<char, vl_int32> >"),
              _VKR_internal_types::large_object_slot());
    // A name ending in * or & resolves to the pointer typespec even though Anything is
    // unregistered; a plain unknown name such as Nobody gives null.
    EXPECT_EQ(vl_typespec::get_typespec("Anything*"), vl_typespec::get_pointer());
    EXPECT_EQ(vl_typespec::get_typespec("Anything &"), vl_typespec::get_pointer());
    EXPECT_EQ(vl_typespec::get_typespec("Nobody"), nullptr);
    vltcorepr_stop();
    EXPECT_EQ(vl_typespec::get_typespec("int"), nullptr);
}

TEST(Typespec, InternalRecordsDoNotMove)
{
    // The record takes 12 bytes but 24 are filled and checked, so a write past its end shows up
    // too. A word mistaken for a pointer would change by 0x10000 and no longer read 0x42
    // throughout.
    char record[24];
    std::memset(record, 0x42, sizeof(record));
    _VKR_internal_types::db_root()->do_relocation(record, intptr_t(0x10000));
    for (char c : record)
        EXPECT_EQ(c, 0x42);
    _VKR_relocation_map map;
    EXPECT_EQ(report_of([&] { _VKR_internal_types::root_table()->do_relocation(record, map); }),
              "vl_err_not_supported - Schema evolution is not supported when using old-style relocation "
              "constructors.");
}

TEST(Typespec, NormalizedClassNames)
{
    // The rows pin down where a space matters. Runs between words shrink to one; a space after a
    // comma goes, but one before it stays; a space before > goes after a word yet survives between
    // two >. Tabs and newlines vanish even when that joins words.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"CMap< CString, int >", "CMap<CString,int>"},
        {"pair<a, b>", "pair<a,b>"},
        {"a ,b", "a ,b"},
        {"unsigned long", "unsigned long"},
        {"unsigned   long", "unsigned long"},
        {"X<Y<int> >", "X<Y<int> >"},
        {" lead", "lead"},
        {"ns:: name", "ns::name"},
        {"tab\tand\nnewline", "tabandnewline"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalized(c.in), c.out) << '"' << c.in << '"';
    // The length bounds the input, so 3 of "abcdef" gives "abc". The x filling exposes a missing
    // terminator, and length 0 must still write one over the leftover text.
    char out[8] = "xxxxxxx";
    _VKR_normalize_classname(out, "abcdef", 3);
    EXPECT_STREQ(out, "abc");
    _VKR_normalize_classname(out, "abcdef", 0);
    EXPECT_STREQ(out, "");
}

TEST(Typespec, FetchHooks)
{
    struct Plain : vl_basic_typespec {
        Plain() : vl_basic_typespec("Plain", 8, nullptr) {}
    } ts;
    EXPECT_EQ(ts.needs_relocation(), 0);
    EXPECT_EQ(report_of([&] { ts._set_fetch_hook(2, nullptr, nullptr); }),
              "vl_err_relocation - Illegal hook type 2 in set_fetch_hook().");
    // Static, so the lambdas can use it without capturing and still convert to plain function
    // pointers. It outlives a run of the test, hence the clear.
    static std::string order;
    order.clear();
    auto before = [](void*, intptr_t d, void* data, void*) { order += "before" + std::to_string(d) + (char*)data; };
    auto after = [](void*, intptr_t d, void* data, void*) { order += " after" + std::to_string(d) + (char*)data; };
    static char a[] = "a", b[] = "b";
    // Type 0 runs before the object is relocated and type 1 after it. Each hook gets back the data
    // pointer it was installed with, so a delta of 16 yields "before16a" and then " after16b".
    // Installing a hook also makes a typespec without a layout report that it needs relocation.
    ts._set_fetch_hook(0, before, a);
    ts._set_fetch_hook(1, after, b);
    EXPECT_EQ(ts.needs_relocation(), 1);
    long long obj = 0;
    ts.do_relocation(&obj, intptr_t(16));
    EXPECT_EQ(order, "before16a after16b");
    ts.do_relocation(&obj, VL_RELOCATION_CHECK);
    EXPECT_EQ(order, "before16a after16b") << "the check runs no hook";
    EXPECT_EQ(report_of([&] { ts._unset_fetch_hook(3); }),
              "vl_err_relocation - Illegal hook type 3 in unset_fetch_hook().");
    // Removing one hook must leave the other in place; fetch_hooks() turns null once both are
    // gone.
    ts._unset_fetch_hook(0);
    EXPECT_NE(ts.fetch_hooks(), nullptr);
    ts._unset_fetch_hook(1);
    EXPECT_EQ(ts.fetch_hooks(), nullptr);
}

TEST(Typespec, VirtualTablesRewrittenFromTheProbe)
{
    // A layout is two lists of offsets, each closed by -1: first the pointers to shift, then the
    // table pointers to rewrite. Here that is next, then offset 0. An empty list still needs its
    // -1, as the Holder layout shows.
    const intptr_t shape_layout[] = {offset_of(&Shape::next), -1, 0, -1};
    vl_basic_typespec square_ts("Square", sizeof(Square), shape_layout, vl_probe_for<Square>());
    const intptr_t holder_layout[] = {-1, offset_of(&Holder::badge), -1};
    vl_basic_typespec holder_ts("Holder", sizeof(Holder), holder_layout, vl_probe_for<Holder>());
    square_ts.initialize();
    holder_ts.initialize();
    EXPECT_EQ(vl_typespec::get_typespec("Square"), &square_ts);

    // Objects built normally in this process supply the table words that relocation is expected to
    // restore.
    Square real;
    Holder real_holder;
    alignas(16) char page[64];
    // An object as read from a file written by another run: its table pointers are stale.
    auto* sq = new (page) Square;
    sq->next = reinterpret_cast<Shape*>(0x30001000);
    std::memset(page, 0x5A, sizeof(void*));
    ASSERT_NE(word_at(page, 0), word_at(&real, 0));
    // The two kinds of word are treated differently: the table word is replaced outright, while
    // next is shifted from 0x30001000 by 0x20 to 0x30001020.
    square_ts.do_relocation(page, intptr_t(0x20));
    EXPECT_EQ(word_at(page, 0), word_at(&real, 0));
    EXPECT_EQ(sides_of(reinterpret_cast<Shape*>(page)), 4);
    EXPECT_EQ(word_at(page, offset_of(&Shape::next)), uintptr_t(0x30001020)) << "pointer shifted by the delta";
    sq->next = nullptr;
    // Adding the delta blindly would turn null into 0x20, a pointer that looks valid to a null
    // test.
    square_ts.do_relocation(page, intptr_t(0x20));
    EXPECT_EQ(sq->next, nullptr) << "null stays null";

    alignas(16) char other[sizeof(Holder)];
    new (other) Holder;
    intptr_t at = offset_of(&Holder::badge);
    std::memset(other + at, 0, sizeof(void*));
    // A delta of 0 moves no pointers, yet the table word must still be rewritten, since it depends
    // on the running process and not on where the database is mapped.
    holder_ts.do_relocation(other, intptr_t(0));
    EXPECT_EQ(word_at(other, at), word_at(&real_holder, at));
    EXPECT_EQ(id_of(&reinterpret_cast<Holder*>(other)->badge), 7);

    // Through an address map pointers move, table pointers are left alone.
    _VKR_relocation_map map;
    static char target[8];
    map.insert(0x30002000, target);
    sq->next = reinterpret_cast<Shape*>(0x30002000);
    // Zeroing the table word first makes a rewrite visible: if this overload touched it, the word
    // would no longer be 0.
    std::memset(page, 0, sizeof(void*));
    square_ts.do_relocation(page, map);
    EXPECT_EQ(sq->next, reinterpret_cast<Shape*>(target));
    EXPECT_EQ(word_at(page, 0), 0u);
}

namespace {

// An object whose first pointer lies 4 bytes past the end of its database.
struct BadPointerFixture {
    test::ArenaStore db;
    // Two pointers at offsets 0 and 8, and no table pointers. Members are initialised in
    // declaration order, so this must stay above ts, which is constructed from it.
    const intptr_t layout[4] = {0, 8, -1, -1};
    vl_basic_typespec ts{"Linked", 16, layout};
    char* obj;
    uintptr_t past_end;

    BadPointerFixture()
    {
        // The arena stands for the whole persistent range.
        _vl_int.range_start = db.base();
        _vl_int.range_size = 1 << 20;
        obj = static_cast<char*>(db.allocate(16, vl_typespec::get_char(), 16, false));
        // Computed after the allocation, so any change that makes to the database size is
        // included. The address must remain within the 1 MiB range set above, or it would not
        // count as a persistent pointer beyond the database.
        past_end = reinterpret_cast<uintptr_t>(db.base()) + db.header()->size() + 4;
        // The second pointer is good, so a check that flags it as well would add a line and fail
        // the comparison.
        uintptr_t inside = reinterpret_cast<uintptr_t>(db.base()) + 64;
        std::memcpy(obj, &past_end, 8);
        std::memcpy(obj + 8, &inside, 8);
    }
    // The range is global state, so it is cleared to keep later tests from seeing an arena that no
    // longer exists.
    ~BadPointerFixture()
    {
        _vl_int.range_start = nullptr;
        _vl_int.range_size = 0;
    }
    // Builds the exact expected report. The caller's during text is either empty or ends in a
    // space, because the format puts "at" directly after it. The bad pointer is the one at offset
    // 0, hence the fixed ":0".
    std::string line(const char* word, uintptr_t value, const char* during) const
    {
        char text[256];
        std::snprintf(text, sizeof(text), "illegal %s ptr 0x%lx found %sat 0x%lx:0 in Linked\n", word,
                      (unsigned long)value, during, (unsigned long)reinterpret_cast<uintptr_t>(obj));
        return text;
    }
};

} // namespace

TEST(Typespec, IllegalPointerCheckMode)
{
    BadPointerFixture f;
    testing::internal::CaptureStderr();
    f.ts.do_relocation(f.obj, intptr_t(0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "switch off: relocation reports nothing";

    testing::internal::CaptureStderr();
    f.ts.do_relocation(f.obj, VL_RELOCATION_CHECK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), f.line("beyond end of db", f.past_end, ""));

    // The fixture is a local object outside the arena, so its address falls outside the persistent
    // range and is reported as transient instead of beyond the end.
    uintptr_t transient = reinterpret_cast<uintptr_t>(&f);
    std::memcpy(f.obj, &transient, 8);
    testing::internal::CaptureStderr();
    f.ts.do_relocation(f.obj, VL_RELOCATION_CHECK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), f.line("transient", transient, ""));
    EXPECT_EQ(std::memcmp(f.obj, &transient, 8), 0) << "the check writes nothing";
}

TEST(TypespecDeathTest, IllegalPointerSwitchReportsDuringRelocation)
{
    // The switch is read once per process: the child starts afresh with it set.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("VL_VLT_CHK_ILLEGAL_PTR", "1", 1);
    // The threadsafe style runs the test binary again, and the child inherits the variable set
    // above. Its captured output cannot be compared from the parent, so the result travels in the
    // exit code: 0 for a match, 1 otherwise. The empty pattern accepts whatever the child prints.
    EXPECT_EXIT(
        {
            vltcorepr_start();  // reads the switches
            BadPointerFixture f;
            testing::internal::CaptureStderr();
            f.ts.do_relocation(f.obj, intptr_t(0));
            std::string got = testing::internal::GetCapturedStderr();
            std::exit(got == f.line("beyond end of db", f.past_end, "during relocation ") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // Restores the environment so later tests and child processes start with the switch off.
    unsetenv("VL_VLT_CHK_ILLEGAL_PTR");
}

TEST(TypeManager, TagsFollowNamesAcrossReopen)
{
    vltcorepr_start();
    struct Book {
        int pages;
    };
    vl_basic_typespec book("Book", sizeof(Book), nullptr);
    book.initialize();
    test::ArenaStore db;
    // The built-in and internal types take tags up to 23, so the first client type stored in a
    // fresh database gets 24.
    void* first = db.allocate(sizeof(Book), &book, 0, false);
    EXPECT_EQ(_DB_object_header::of(first)->tag(), 24);
    EXPECT_EQ(book.get_tag(*db.type_mgr()), 24u);

    // A second manager over the same header stands for reopening the database: it has to recover
    // the tag from the stored names and match it to the registered typespec.
    _DB_type_mgr reopened(db.header());
    reopened.initialize();
    EXPECT_EQ(reopened.tag_of("Book"), 24u);
    EXPECT_EQ(reopened.typespec_of(24u), &book);
    // A type that already has a tag reuses it, so the highest tag stays at 24.
    void* second = db.allocate(sizeof(Book), &book, 0, false);
    EXPECT_EQ(_DB_object_header::of(second)->tag(), 24);
    EXPECT_EQ(db.header()->highest_tag(), 24u);

    // Before initialisation the table is searched; a name it lacks is an internal error.
    _DB_type_mgr cold(db.header());
    EXPECT_EQ(cold.tag_of("Book"), 24u);
    EXPECT_NE(report_of([&] { cold.tag_of("Shelf"); }).find("Assertion \"0\" failed"), std::string::npos);
    // Mapping to a typespec has no such fallback and asserts that the manager was initialised.
    EXPECT_NE(report_of([&] { cold.typespec_of("Book"); }).find("\"initialized\""), std::string::npos);
    vltcorepr_stop();
}

TEST(TypeManager, RenameKeepsTheTag)
{
    vltcorepr_start();
    vl_basic_typespec old_ts("OldNote", 16, nullptr);
    vl_basic_typespec new_ts("Note", 16, nullptr);
    old_ts.initialize();
    new_ts.initialize();
    test::ArenaStore db;
    _DB_type_mgr& types = *db.type_mgr();
    db.allocate(16, &old_ts, 0, false);
    ASSERT_EQ(types.tag_of("OldNote"), 24u);

    // The new name must belong to a registered typespec. A refused rename has to leave both the
    // manager and the stored name as they were, which the next two checks confirm.
    EXPECT_EQ(report_of([&] { types.rename(&db, "OldNote", "Unregistered"); }),
              "vl_err_unmarked_type - The type \"Unregistered\" appears not to have been marked with "
              "VL_MARK_SCHEMA_TYPE");
    EXPECT_EQ(types.tag_of("OldNote"), 24u);
    EXPECT_STREQ(db.header()->name_of(24), "OldNote");

    // Success must show in three places: the name-to-tag lookup, the name held in the header and
    // the tag-to-typespec lookup. The old name now gives 0, where the uninitialised manager in the
    // previous test raises an assertion for a missing name.
    types.rename(&db, "OldNote", "Note");
    EXPECT_EQ(types.tag_of("Note"), 24u);
    EXPECT_EQ(types.tag_of("OldNote"), 0u);
    EXPECT_STREQ(db.header()->name_of(24), "Note");
    EXPECT_EQ(types.typespec_of(24u), &new_ts) << "objects of the tag now report the new name";
    // The answer has to survive a refill, so the rename cannot live in the manager's lookup state
    // alone.
    types.refill();
    EXPECT_EQ(types.tag_of("Note"), 24u);
    // A database that never held the type is left as it was.
    types.rename(&db, "OldNote", "Note");
    EXPECT_EQ(db.header()->highest_tag(), 24u);
    vltcorepr_stop();
}

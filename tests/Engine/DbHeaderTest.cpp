// The database file header: the bytes of a new header, the checks made on opening a file, the type-info table.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/DbHeader.h"
#include "Engine/DbRoot.h"
#include "Engine/InternalTypes.h"
#include "Engine/TypeManager.h"
#include "Engine/Typespec.h"
#include "Engine/vl_err.h"
#include "tests/Engine/ArenaStore.h"
#include "tests/Engine/report_of.h"

using namespace vl_vlt;

namespace {

// Copies the bytes out with memcpy, so any offset works without an alignment or aliasing concern.
// The caller picks the width through T: field<vl2u>(h, 46) takes bytes 46 and 47.
template <class T>
T field(const void* base, size_t offset)
{
    T v;
    std::memcpy(&v, static_cast<const char*>(base) + offset, sizeof(T));
    return v;
}

// T is deduced from v unless the call spells it, and it sets how many bytes change. put<vl2u>(b,
// 46, 3) writes bytes 46 and 47; a plain int 3 would also overwrite 48 and 49.
template <class T>
void put(void* base, size_t offset, T v)
{
    std::memcpy(static_cast<char*>(base) + offset, &v, sizeof(T));
}

// Plain typespecs of any name, for filling the type table.
struct NamedType : vl_basic_typespec {
    NamedType(const std::string& name, unsigned size) : vl_basic_typespec(name.c_str(), size, nullptr) {}
};

} // namespace

TEST(DbHeader, NewHeaderBytes)
{
    test::ArenaStore db;
    const char* h = db.base();
    // The explicit length 24 makes both strings keep the zero byte after the 23 characters, so
    // that byte is compared too.
    EXPECT_EQ(std::string(h, 24), std::string("DALMARCO LABS HEAP FILE\0", 24));
    EXPECT_EQ(field<vl4u>(h, 24), 0u);
    EXPECT_EQ(field<vl4u>(h, 28), 0u);
    // The file holds the start address in 32 bits, so the expected value is the base address cut
    // to its low half on a 64-bit platform.
    EXPECT_EQ(field<vl4u>(h, 32), vl4u(reinterpret_cast<uintptr_t>(h)));
    EXPECT_EQ(field<vl4u>(h, 36), 4096u);
    EXPECT_EQ(field<vl4u>(h, 40), 4096u);
    EXPECT_EQ(field<vl2u>(h, 44), 1);
    EXPECT_EQ(field<vl2u>(h, 46), 2);
    EXPECT_EQ(field<vl_int32>(h, 48), 0);
    EXPECT_EQ(field<vl_int32>(h, 52), 0);
    EXPECT_EQ(field<vl_int32>(h, 56), 0);
    // The highest tag in use. A new file counts its built-in types up to 23, so the first type
    // registered gets 24.
    EXPECT_EQ(field<vl4u>(h, 60), 23u);
    // ASSERT stops at the first nonzero byte instead of reporting up to 1840 of them. Bytes 64 to
    // 207 are not compared in this test.
    for (size_t i = 208; i < 2048; ++i)
        ASSERT_EQ(h[i], 0) << i;
    EXPECT_EQ(db.header()->validate_header(), 0);
}

TEST(DbHeader, WriterRefusesAnotherAddress)
{
    test::ArenaStore db;
    // The address passed is one page above the header's own. The report is searched for the
    // assertion text, so whatever else it carries does not matter.
    std::string r = report_of([&] { db.header()->super().write(reinterpret_cast<uintptr_t>(db.base()) + 4096); });
    EXPECT_NE(r.find("vl_err_internal - Assertion \"_as_start == (vl4u)this\" failed"), std::string::npos) << r;
    EXPECT_EQ(db.header()->validate_header(), 0) << "nothing changed";
}

TEST(DbHeader, FileStartChecks)
{
    test::ArenaStore db;
    const char* path = "/books/Library.db";
    const std::string not_db = "vl_err_not_a_database - /books/Library.db is not a valid database.";
    // Two checks share a row: code is what validate_header() returns for the damaged bytes, report
    // is what check_file_start() throws for them. Codes 1 (magic) and 2 (page size) end in the
    // same report; code 3 (version) has its own, which names both versions.
    struct Case {
        const char* what;
        std::function<void(char*)> damage;
        size_t length;
        int code;
        std::string report;
    } cases[] = {
        {"valid", [](char*) {}, 48, 0, "<nothing thrown>"},
        {"47 bytes", [](char*) {}, 47, 0, not_db},
        {"magic differs in one byte", [](char* b) { b[9] = 'l'; }, 48, 1, not_db},
        {"magic without its zero byte", [](char* b) { b[23] = '!'; }, 48, 1, not_db},
        {"in creation", [](char* b) {
             // Clears the whole 48 bytes first, so nothing of the valid header is left behind the
             // shorter marker.
             std::memset(b, 0, 48);
             std::memcpy(b, DB_IN_CREATION, DB_IN_CREATION_LENGTH);
         }, 48, 1, not_db},
        {"page size 8192", [](char* b) { put<vl4u>(b, 40, 8192); }, 48, 2, not_db},
        {"version 1.3", [](char* b) { put<vl2u>(b, 46, 3); }, 48, 3,
         "vl_err_version_mismatch - Database /books/Library.db has a format version 1.3, which is incompatible "
         "with format 1.2 of this Vaultine/VLT Release (2.5.0)"},
        {"version 2.2", [](char* b) { put<vl2u>(b, 44, 2); }, 2048, 3,
         "vl_err_version_mismatch - Database /books/Library.db has a format version 2.2, which is incompatible "
         "with format 1.2 of this Vaultine/VLT Release (2.5.0)"},
        {"dirty and another size", [](char* b) {
             // A nonzero word at 24 and a size at 36 other than the new header's 4096 both pass:
             // the code stays 0 and nothing is thrown.
             put<vl4u>(b, 24, 1);
             put<vl4u>(b, 36, 12345);
         }, 48, 0, "<nothing thrown>"},
    };
    EXPECT_EQ(std::string(DB_IN_CREATION), "HFILE IN_CREATION");
    for (const Case& c : cases) {
        // A fresh copy for every row, so one row's damage reaches neither the next row nor the
        // store's own header.
        std::vector<char> bytes(db.base(), db.base() + 2048);
        c.damage(bytes.data());
        // The row of 47 bytes skips this comparison, so its code 0 is not looked at; its bytes are
        // valid and the length alone brings the refusal.
        if (c.length >= 48) {
            _DB_header_super copy;
            std::memcpy(&copy, bytes.data(), sizeof(copy));
            EXPECT_EQ(copy.validate_header(), c.code) << c.what;
        }
        EXPECT_EQ(report_of([&] { _DB_header_super::check_file_start(bytes.data(), c.length, path); }), c.report)
            << c.what;
    }
}

TEST(DbHeader, TagChecks)
{
    test::ArenaStore db;
    struct Case {
        std::function<void()> op;
        const char* check;
    } cases[] = {
        {[&] { db.header()->size_of(0); }, "\"tag != 0\""},
        {[&] { db.header()->entry_of(23); }, "\"tag >= max_builtin_tag\""},
        {[&] { db.header()->entry_of(24); }, "tag 24 was found, beyond the highest tag 23"},
        {[&] {
             // A counter that says 124 without an overflow block to hold its record.
             vl4u highest = 124;
             // Raising the counter lets 124 past the range check, so the lookup goes on to the
             // missing overflow block. The change outlasts this row, so the row has to come last:
             // the one before it expects "highest tag 23".
             std::memcpy(reinterpret_cast<char*>(db.header()) + 60, &highest, 4);
             db.header()->entry_of(124);
         },
         "\"poflo\""},
    };
    for (const Case& c : cases) {
        std::string r = report_of(c.op);
        EXPECT_NE(r.find(c.check), std::string::npos) << r;
    }
    // Puts the counter back to its true value before the header is used again. size_of() and
    // name_of() also answer for the built-in tags that entry_of() refuses.
    vl4u highest = 23;
    std::memcpy(reinterpret_cast<char*>(db.header()) + 60, &highest, 4);
    EXPECT_EQ(db.header()->size_of(6), 8u);  // "void*"
    EXPECT_EQ(std::string(db.header()->name_of(22)), "_Chash<vl_char_star_nocopy,_DB_root*>");
}

TEST(DbHeader, TypeTableOverflowsPastTag123)
{
    test::ArenaStore db;
    // The manager is handed raw pointers, so this vector keeps the typespecs alive to the end of
    // the test. unique_ptr keeps their addresses fixed while the vector grows.
    std::vector<std::unique_ptr<NamedType>> types;
    _DB_type_mgr& mgr = *db.type_mgr();
    // Type Ti gets tag 24 + i and size 8 + i, so T200 has tag 224 and size 208. The header holds
    // tags 24 to 123 and the first overflow block 124 to 223; 201 types is the smallest number
    // that opens a second block.
    for (int i = 0; i < 201; ++i) {
        types.push_back(std::make_unique<NamedType>("T" + std::to_string(i), 8 + i));
        mgr.register_type(&db, types.back().get());
    }
    _DB_header* h = db.header();
    EXPECT_EQ(h->highest_tag(), 224u);
    EXPECT_EQ(mgr.tag_of("T0"), 24u);
    EXPECT_EQ(mgr.tag_of("T100"), 124u);
    EXPECT_EQ(mgr.tag_of("T200"), 224u);
    EXPECT_EQ(std::string(h->name_of(124)), "T100");
    EXPECT_EQ(h->size_of(224), 208u);
    EXPECT_EQ(h->entry_of(224)->tag, 224);
    // Tag 124 opened the first overflow block, tag 224 the second, both typed 17.
    const char* raw = db.base();
    // The link is a signed distance from its own position, offset 56, and 0 means no block. That
    // is why the address below is base + 56 + first_link.
    vl_int32 first_link = field<vl_int32>(raw, 56);
    ASSERT_NE(first_link, 0);
    auto* first = reinterpret_cast<_Pers_type_info_oflo*>(db.base() + 56 + first_link);
    EXPECT_EQ(&first->entries[0], h->entry_of(124));
    ASSERT_NE(first->next.get(), nullptr);
    EXPECT_EQ(&first->next.get()->entries[0], h->entry_of(224));
    EXPECT_EQ(first->next.get()->next.get(), nullptr);
    EXPECT_EQ(_DB_object_header::of(first)->tag(), 17);
    EXPECT_EQ(_DB_object_header::of(h->entry_of(24)->name.get())->tag(), 1);  // names are char arrays

    // The same file read again by a new type manager finds the same tags.
    _DB_type_mgr again(h);
    // No typespec is registered with this manager, so the tags of T0 and T150 (24 + 150 = 174)
    // must come from the table in the file. T201 was not registered, and an unknown name gives 0.
    again.initialize();
    EXPECT_EQ(again.tag_of("T0"), 24u);
    EXPECT_EQ(again.tag_of("T150"), 174u);
    EXPECT_EQ(again.tag_of("unsigned long"), 14u);
    EXPECT_EQ(again.tag_of("T201"), 0u);
}

TEST(DbHeader, RootTable)
{
    test::ArenaStore db;
    _DB_header* h = db.header();
    EXPECT_EQ(h->find_root("Books"), nullptr);
    EXPECT_EQ(h->get_n_roots(), 0u);
    _DB_root* books = h->create_root(&db, "Books");
    EXPECT_STREQ(books->get_name(), "Books");
    EXPECT_EQ(books->value(), nullptr);
    EXPECT_EQ(report_of([&] { h->create_root(&db, "Books"); }), "vl_err_root_exists - A root named Books already exists");
    _DB_root* lower = h->create_root(&db, "books");  // names are case-sensitive
    _DB_root* shelf = h->create_root(&db, "Shelf");
    EXPECT_NE(lower, books);
    EXPECT_EQ(h->find_root("Books"), books);
    EXPECT_EQ(h->get_n_roots(), 3u);

    // Table 22, its slots 23, each root 18 and its name a char array.
    auto* table = static_cast<_DB_header::root_table_type*>(h->root_table().get());
    EXPECT_EQ(_DB_object_header::of(table)->tag(), 22);
    // slots() points 8 bytes into its block, and the object header is found from the block's
    // start, hence the step back.
    EXPECT_EQ(_DB_object_header::of(const_cast<char*>(reinterpret_cast<const char*>(table->slots())) - 8)->tag(), 23);
    EXPECT_EQ(_DB_object_header::of(books)->tag(), 18);
    EXPECT_EQ(_DB_object_header::of(const_cast<char*>(books->get_name()))->tag(), 1);

    _DB_root* all[4] = {};
    // Starts at 99 to show that the call sets it even when the capacity is 0. The count is that of
    // the roots written, the smaller of the capacity and the three present.
    vl4u count = 99;
    h->get_all_roots(0, all, &count);
    EXPECT_EQ(count, 0u);
    h->get_all_roots(2, all, &count);
    EXPECT_EQ(count, 2u);
    h->get_all_roots(4, all, &count);
    EXPECT_EQ(count, 3u);
    // Compared as sets because the order of the roots in the output is not part of what is tested.
    EXPECT_EQ(std::set<_DB_root*>(all, all + 3), (std::set<_DB_root*>{books, lower, shelf}));

    // Moved objects: a mapped value moves, -1 clears, others stay.
    char* a = static_cast<char*>(db.allocate(8, vl_typespec::get_char(), 8, false));
    char* b = static_cast<char*>(db.allocate(8, vl_typespec::get_char(), 8, false));
    books->set_raw_value(a, 1);
    lower->set_raw_value(b, 1);
    shelf->set_raw_value(a + 8, 1);
    _VKR_relocation_map map;
    // The target b is itself a key in this map. books goes from a to b and stays there, so a value
    // is looked up once and not followed further. shelf holds a + 8, which is no key, although it
    // lies right after one.
    map.insert(reinterpret_cast<uintptr_t>(a), b);
    map.insert(reinterpret_cast<uintptr_t>(b), reinterpret_cast<char*>(-1));
    h->remap_roots(map);
    EXPECT_EQ(books->value(), b);
    EXPECT_EQ(lower->value(), nullptr);
    EXPECT_EQ(shelf->value(), a + 8);

    h->remove_root(books);
    EXPECT_EQ(h->find_root("Books"), nullptr);
    EXPECT_EQ(h->get_n_roots(), 2u);
    EXPECT_NE(h->create_root(&db, "Books"), nullptr) << "the name can be used again";
}

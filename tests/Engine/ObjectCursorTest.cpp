// Roots' typed values and the object cursor: the walk over user pages and setting it by address.
#include <cstring>
#include <string>
#include <vector>

#include "Engine/DbRoot.h"
#include "Engine/ObjectCursor.h"
#include "tests/Engine/EngineSession.h"
#include "tests/Engine/report_of.h"

using namespace vl_vlt;
using namespace vl_vlt::test;

namespace {

class Cursors : public EngineSession {
protected:
    void SetUp() override { db_ = VLDB::create(temp_path("cursor.db").c_str(), 0600, 1, 0); }
    void TearDown() override { db_->close(); }

    // A count of 0 means a single object, which still needs the room of one element. The count
    // itself is passed on unchanged, so that a single object and an array of one stay distinct.
    void* make(vl_typespec* ts, vl4u count)
    {
        size_t bytes = size_t(ts->get_size()) * (count ? count : 1);
        return db_->db_alloc->alloc(bytes, ts, count, true);
    }

    // The walk from first to the end: each object as "name[count]@page".
    std::string walk(_DB_object_cursor& cursor)
    {
        std::string seen;
        // The loop relies on next clearing the cursor after the last object, which makes more
        // return 0. The cursor is therefore no longer bound to the database when the walk returns.
        for (cursor.first(); cursor.more(); cursor.next()) {
            void* object;
            vl_typespec* ts;
            vl4u count;
            EXPECT_EQ(cursor.current(&object, &ts, &count), 1);
            seen += std::string(ts->get_name()) + "[" + std::to_string(count) + "]@" +
                    std::to_string(db_->db_alloc->which_page(object)) + " ";
        }
        return seen;
    }

    // The cursor must stand at an object, since the result of current is not checked here.
    void* current_of(const _DB_object_cursor& cursor)
    {
        void* object;
        vl_typespec* ts;
        vl4u count;
        cursor.current(&object, &ts, &count);
        return object;
    }

    VLDB* db_ = nullptr;
};

} // namespace

TEST_F(Cursors, RootValuesAreCheckedAgainstTheirRecordedType)
{
    _DB_alloc* dba = db_->db_alloc;
    void* number = make(vl_typespec::get_int(), 0);
    // This type exists only in the program. No object of it is allocated, so the database has no
    // record of it.
    vl_basic_typespec never_stored("NeverStored", 8, nullptr);
    _DB_root* untyped = dba->create_root("untyped");
    untyped->set_value(dba, number, nullptr);
    // Both roots hold the same object, so only the recorded type can make the difference between
    // them.
    _DB_root* typed = dba->create_root("typed");
    typed->set_value(dba, number, vl_typespec::get_int());

    struct Case {
        _DB_root* root;
        vl_typespec* expected;
        std::string report;
    };
    const Case cases[] = {
        {untyped, vl_typespec::get_int(),
         "vl_err_root_type_mismatch - No type was recorded for root untyped.An attempt was made to retrieve its "
         "value assuming type int"},
        {typed, vl_typespec::get_double(),
         "vl_err_root_type_mismatch - The type of root typed is: int.  An attempt was made to retrieve its value "
         "assuming type double"},
    };
    // Asking for a type is a check, not a conversion: a root without a recorded type fails it just
    // as one with another type does.
    for (const Case& c : cases)
        EXPECT_EQ(report_of([&] { c.root->get_value(dba, c.expected); }), c.report);

    EXPECT_EQ(typed->get_value(dba, vl_typespec::get_int()), number);
    // A null expected type skips the check, so even the untyped root gives up its value.
    EXPECT_EQ(typed->get_value(dba, nullptr), number);
    EXPECT_EQ(untyped->get_value(dba, nullptr), number);
    EXPECT_EQ(typed->recorded_typespec(dba), vl_typespec::get_int());
    EXPECT_EQ(untyped->recorded_typespec(dba), nullptr);

    // A type the database never stored is refused and the root keeps its value and type.
    EXPECT_EQ(report_of([&] { typed->set_value(dba, nullptr, &never_stored); }),
              "vl_err_unmarked_type - No instances of type NeverStored have been allocated in the database");
    // The refusal comes before the root is touched: the null value passed in did not replace the
    // number.
    EXPECT_EQ(typed->get_value(dba, vl_typespec::get_int()), number);

    // Names differ by letter case.
    _DB_root* upper = dba->create_root("Typed");
    EXPECT_NE(upper, typed);
    EXPECT_EQ(dba->find_root("typed"), typed);
    // A root that was created but never given a value reads as null.
    EXPECT_EQ(upper->get_value(dba, nullptr), nullptr);
}

TEST_F(Cursors, WalksUserPagesNewestFirstWithinAPage)
{
    _DB_object_cursor cursor(db_);
    // Nothing stored yet: bound, not positioned.
    cursor.first();
    EXPECT_EQ(cursor.database(), db_);
    // With no objects there is nothing to stand at, but the cursor keeps its database, so only
    // more tells that the walk is over.
    EXPECT_EQ(cursor.more(), 0);
    EXPECT_EQ(report_of([&] { cursor.next(); }), "vl_err_cursor_at_end - There are no more objects.");

    make(vl_typespec::get_int(), 0);
    make(vl_typespec::get_double(), 10);
    // Two arrays of 3000 bytes do not fit in one page of 4096, so the second one goes to page 2,
    // and the long allocated after it lands there as well.
    make(vl_typespec::get_char(), 3000);
    make(vl_typespec::get_char(), 3000);
    make(vl_typespec::get_long(), 0);
    // A root puts records into the system pages, which the walk leaves out.
    db_->db_alloc->create_root("r");

    // Page 2 comes before page 1 here, and within each page the object allocated last comes first.
    EXPECT_EQ(walk(cursor), "long[0]@2 char[3000]@2 char[3000]@1 double[10]@1 int[0]@1 ");

    // After the last object the cursor is cleared.
    EXPECT_EQ(cursor.database(), nullptr);
    // Running off the last object also drops the database, unlike first on an empty database
    // above, yet next reports the same error in both states.
    EXPECT_EQ(cursor.more(), 0);
    EXPECT_EQ(report_of([&] { cursor.next(); }), "vl_err_cursor_at_end - There are no more objects.");
}

TEST_F(Cursors, SetFindsTheObjectHoldingAnAddressOrRefuses)
{
    int* number = static_cast<int*>(make(vl_typespec::get_int(), 0));
    // Allocated after number in the same page, so a walk meets values first and number next. The
    // last step of the test depends on this order.
    auto* values = static_cast<double*>(make(vl_typespec::get_double(), 10));
    _DB_root* root = db_->db_alloc->create_root("r");
    // A second open database gives an address that is persistent and mapped, but not by the
    // cursor's database.
    VLDB* other = VLDB::create(temp_path("other.db").c_str(), 0600, 1, 0);
    void* elsewhere = other->db_alloc->alloc(4, vl_typespec::get_int(), 0, true);

    // At 10000 bytes the array needs three pages, and byte 9000 lies beyond the page that holds
    // its header.
    auto* big = static_cast<char*>(make(vl_typespec::get_char(), 10000));

    _DB_object_cursor cursor(db_);
    // A later page of a large object's run leads to the run's start.
    cursor.set(big + 9000);
    EXPECT_EQ(current_of(cursor), big);
    cursor.set(number);
    EXPECT_EQ(current_of(cursor), number);
    // Inside an array: the extent covers every element.
    cursor.set(values + 9);
    // The array takes 80 bytes and element 9 starts at byte 72, so it is the last address of an
    // element that still leads to the array.
    EXPECT_EQ(current_of(cursor), values);

    int local = 0;
    // Just past the end of the database's pages, so no database claims this address.
    char* beyond = db_->as_start + db_->db_alloc->db_size() + 16;
    const std::string path = db_->pathname;
    struct Case {
        const void* address;
        std::string message;
    };
    // The refusals go from coarse to fine: not persistent, not mapped, mapped by another database,
    // then inside the right database but in no object. The byte before values belongs to its
    // header, and values + 10 is exactly one past its 80 bytes. The start of the first user page
    // comes before its blocks, and a root lies in the system pages.
    const Case cases[] = {
        {&local, "An object cursor can not be set to a transient address " + hex(&local) + "."},
        {beyond, "The address " + hex(beyond) + " is not mapped by any database."},
        {elsewhere, "The address " + hex(elsewhere) + " is not mapped by the cursors current database " + path + "."},
        {reinterpret_cast<char*>(values) - 1, "There is no object at address " + hex(reinterpret_cast<char*>(values) - 1) + "."},
        {values + 10, "There is no object at address " + hex(values + 10) + "."},
        {db_->db_alloc->first_user_page(), "There is no object at address " + hex(db_->db_alloc->first_user_page()) + "."},
        {root, "There is no object at address " + hex(root) + "."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(report_of([&] { cursor.set(c.address); }), "vl_err_cursor_not_at_object - " + c.message);
        // The last successful set was at values, and a refused one must leave the cursor there.
        EXPECT_EQ(current_of(cursor), values) << c.message;
    }
    // The older object of the page follows.
    cursor.next();
    EXPECT_EQ(current_of(cursor), number);

    _DB_object_cursor unbound;
    // A cursor without a database does not adopt the one that holds the address, although number
    // is a valid object in an open database.
    EXPECT_EQ(report_of([&] { unbound.set(number); }),
              "vl_err_cursor_not_at_object - The address " + hex(number) +
                  " is not mapped by the cursors current database (none).");
    // The fixture closes only its own database, so this one is closed here.
    other->close();
}

// The programming interface as the libraries above the engine use it: calling order, typed allocation, roots, the database of an address.
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Engine/vltcorepr.h"
#include "tests/Engine/EngineSession.h"
#include "tests/Engine/report_of.h"

using namespace vl_vlt;
using vl_vlt::test::temp_path;

namespace {

struct Counter {
    int value = 0;
    Counter* next = nullptr;
};

// Pointer offsets ended by -1, then virtual-table offsets ended by -1. Counter has one pointer and
// no virtual functions, so the second list is empty. A pointer field added to Counter needs its
// offset here too.
const intptr_t kCounterLayout[] = {offsetof(Counter, next), -1, -1};

} // namespace

template <>
vl_vlt::vl_basic_typespec vl_vlt::vl_ts<Counter>::the_instance{"Counter", sizeof(Counter), kCounterLayout};

namespace {

vl_typespec* counter_ts() { return vl_typespec::get_internal(vl_ts<Counter>::the_instance); }

// The engine started with transactions on, one database open, this thread in a scope.
class Interface : public ::testing::Test {
protected:
    // The order matters: the engine is started first, then the typespec is registered, then
    // transactions are turned on. The members, scope_ among them, are already constructed when
    // this body runs.
    Interface()
    {
        vltcorepr_start();
        vl_ts<Counter>::the_instance.initialize();
        vl_transaction::initialize();
    }
    ~Interface() override
    {
        // A test left early can still have its transaction open, and close() is refused inside
        // one, so the abort comes first. The typespec is deregistered after the database is closed
        // and before the engine stops.
        if (vl_transaction::get_current())
            vl_transaction::abort();
        // db_ is null when SetUp() failed or when the test destroyed the database itself.
        if (db_ && vl_database::is_open(db_))
            db_->close();
        vaultine::deregister_type(&vl_ts<Counter>::the_instance);
        vltcorepr_stop();
    }
    // Done here and not in the constructor, because the destructor still runs and stops the engine
    // if create() throws from SetUp().
    void SetUp() override { db_ = vl_database::create(path_.c_str(), 0600, 1, 0); }

    // Runs inside an update transaction that is committed afterwards.
    void in_update(const std::function<void()>& work)
    {
        // If work throws, commit is not reached and the destructor aborts the transaction. A
        // failed ASSERT inside work merely returns from work, so the commit still follows.
        vl_transaction::begin(vl_transaction::update);
        work();
        vl_transaction::commit();
    }

    // Being a member, it is set up before the constructor's body and goes after the destructor's
    // body, so the test's thread is covered from engine start to stop. Threads that a test starts
    // are not.
    _VKR_fault_handler scope_;
    std::string path_ = temp_path("interface.db");
    vl_database* db_ = nullptr;
};

const std::string kNoScope =
    "vl_err_misc - Missing Vaultine/VLT fault handler - use VL_VLT_ESTABLISH_FAULT_HANDLER.";

} // namespace

TEST_F(Interface, OperationsNeedTheThreadsFaultHandlingScope)
{
    const std::string other = temp_path("other.db");
    // A file left by an earlier run would make the check at the end, that a refused create writes
    // nothing, fail without cause.
    std::remove(other.c_str());
    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"create", [&] { vl_database::create(other.c_str(), 0600, 1, 0); }},
        {"open", [&] { vl_database::open(path_.c_str(), 1, 0, 0); }},
        {"begin", [] { vl_transaction::begin(vl_transaction::read_only); }},
        {"create_root", [&] { db_->create_root("r"); }},
        {"find_root", [&] { db_->find_root("r"); }},
        {"get_n_roots", [&] { db_->get_n_roots(); }},
        {"get_all_roots", [&] {
             vl_database_root* roots[1];
             unsigned n;
             db_->get_all_roots(1, roots, &n);
         }},
    };
    // The refusals are also printed to stderr, although the threads below catch them. Capturing
    // keeps the test's output quiet and lets the printed form be checked.
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        // A new thread has no scope of its own.
        std::string report;
        bool plain = false;
        // The handlers stay inside the thread function because an exception that leaves it ends
        // the program. join() comes before plain and report are read, so this thread sees their
        // final values.
        std::thread([&] {
            try {
                // vl_err_misc is caught ahead of its base, which leaves plain false and fails the
                // check below. The error has to arrive as the base type even though its text
                // begins with vl_err_misc.
                c.run();
            } catch (const vl_err_misc&) {
            } catch (const vl_err& e) {
                plain = true;
                report = e.get_report();
            }
        }).join();
        EXPECT_TRUE(plain) << c.what << ": thrown as a plain vl_err";
        EXPECT_EQ(report, kNoScope) << c.what;
    }
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Vaultine unhandled exception:\n  " + kNoScope), std::string::npos);
    EXPECT_FALSE(test::file_exists(other)) << "a refused create writes no file";
    EXPECT_EQ(vl_transaction::get_current(), nullptr);
}

TEST_F(Interface, TypedAllocationChecksItsArguments)
{
    // A typed null is needed: a bare nullptr would fit both the overload taking a database and the
    // one taking an address hint.
    vl_database* none = nullptr;
    vl_database* transient = vl_database::get_transient_database();
    int on_stack = 0;
    struct Case {
        const char* what;
        std::function<void*()> run;
        std::string report;  // empty: it allocates
    };
    const std::string no_db = "vl_err_operator_new_args - new(db) requires non-null vl_database argument.";
    const std::string no_ts = "vl_err_operator_new_args - persistent new requires non-null vl_typespec argument.";
    // The row with both arguments null expects the database report, so the database is checked
    // before the typespec. The transient rows show that neither the typespec nor the count is
    // checked there, and that an address on the stack, as a hint, selects the transient database.
    const std::vector<Case> cases = {
        {"null database", [&] { return operator new(8, none, counter_ts()); }, no_db},
        {"null database, null typespec", [&] { return operator new(8, none, nullptr); }, no_db},
        {"null database, array", [&] { return operator new(8, none, counter_ts(), 2); }, no_db},
        {"persistent, null typespec", [&] { return operator new(8, db_, nullptr); }, no_ts},
        {"persistent array, count 0", [&] { return operator new(16, db_, counter_ts(), 0); },
         "vl_err_operator_new_args - persistent new requires non-null array count."},
        {"persistent array, count 1", [&] { return operator new(sizeof(Counter), db_, counter_ts(), 1); }, ""},
        {"persistent", [&] { return operator new(sizeof(Counter), db_, counter_ts()); }, ""},
        {"null hint", [&] { return operator new(8, static_cast<const void*>(nullptr), counter_ts()); },
         "vl_err_operator_new_args - persistent new(void*) requires a non-null address hint"},
        {"hint, null typespec", [&] { return operator new(8, static_cast<const void*>(db_->as_start() + 4096), nullptr); },
         no_ts},
        {"hint, array count 0", [&] { return operator new(8, static_cast<const void*>(db_->as_start() + 4096), counter_ts(), 0); },
         "vl_err_operator_new_args - new(db) requires non-null array count."},
        {"transient, null typespec", [&] { return operator new(24, transient, nullptr); }, ""},
        {"transient array, count 0", [&] { return operator new(24, transient, nullptr, 0); }, ""},
        {"transient hint", [&] { return operator new(24, static_cast<const void*>(&on_stack), nullptr); }, ""},
    };
    // The persistent rows that succeed need an update transaction. With one open, the refusals
    // must come from the arguments.
    vl_transaction::begin(vl_transaction::update);
    for (const Case& c : cases) {
        void* got = nullptr;
        // The rows call operator new directly, so no constructor runs and the zero found in the
        // first byte comes from the allocator.
        std::string report = report_of([&] { got = c.run(); });
        if (!c.report.empty()) {
            EXPECT_EQ(report, c.report) << c.what;
            continue;
        }
        EXPECT_EQ(report, "<nothing thrown>") << c.what;
        ASSERT_NE(got, nullptr) << c.what;
        EXPECT_EQ(static_cast<char*>(got)[0], 0) << c.what << ": zero-filled";
        // The same call frees persistent and transient blocks. Refused rows have left the loop
        // body by now, with nothing to free.
        vaultine::free_memory(got);
    }
    vl_transaction::commit();
}

TEST_F(Interface, AllocationFollowsTheDatabaseAndItsTransaction)
{
    // Heap blocks of zero bytes are distinct.
    void* a = operator new(0, vl_database::get_transient_database(), nullptr);
    // Both blocks are still held when they are compared, so equal addresses could not come from
    // reuse.
    void* b = operator new(0, vl_database::get_transient_database(), nullptr);
    EXPECT_NE(a, b);
    vaultine::free_memory(a);
    vaultine::free_memory(b);

    // rfind with position 0 can match at the very start alone, so a result of 0 means "begins
    // with". The rest of the message is left open.
    EXPECT_EQ(report_of([&] { new (db_, counter_ts()) Counter; }).rfind("vl_err_trans - ", 0), 0u)
        << "allocation needs an update transaction";

    Counter* first = nullptr;
    Counter* second = nullptr;
    in_update([&] {
        first = new (db_, counter_ts()) Counter;
        second = new (first, counter_ts()) Counter;  // near its neighbour, in its database
        first->next = second;
        db_->create_root("counters")->set_value(first, counter_ts());
    });
    EXPECT_EQ(vl_database::of(first), db_);
    EXPECT_EQ(vl_database::of(second), db_);
    int on_stack = 0;
    EXPECT_EQ(vl_database::of(&on_stack), vl_database::get_transient_database());

    // Freed persistent storage is filled with 0xBA.
    in_update([&] {
        // Unlinks the second object before it is freed, so that no stored pointer is left naming
        // freed storage when the transaction commits.
        first->next = nullptr;
        vaultine::free_memory(second);
        // Looks at byte 4, just past value, while the transaction that freed the object is still
        // open.
        EXPECT_EQ(static_cast<unsigned char*>(static_cast<void*>(second))[sizeof(int)], 0xBA);
        // Freeing null is allowed and does nothing that the test would notice.
        vaultine::free_memory(nullptr);
    });
    // touch of an address outside every database checks no transaction.
    vaultine::touch(&on_stack, 1);

    // A database opened read-only refuses allocation.
    db_->close();
    // The second argument chooses the mode: 1 opens the database read-only, while the 0 used in
    // the roots test allows updates.
    db_ = vl_database::open(path_.c_str(), 1, 0, 0);
    // An update transaction is open on purpose, so the refusal below is about the database's mode
    // and not about a missing transaction.
    vl_transaction::begin(vl_transaction::update);
    EXPECT_EQ(report_of([&] { new (db_, counter_ts()) Counter; }).rfind("vl_err_write_permission_denied - ", 0), 0u);
    vl_transaction::abort();
}

TEST_F(Interface, RootsThroughTheInterface)
{
    in_update([&] {
        auto* counter = new (db_, counter_ts()) Counter;
        vl_database_root* lower = db_->create_root("total");
        vl_database_root* upper = db_->create_root("Total");
        EXPECT_NE(lower, upper) << "names are case-sensitive";
        EXPECT_EQ(report_of([&] { db_->create_root("total"); }), "vl_err_root_exists - A root named total already exists");
        lower->set_value(counter, counter_ts());
        // Both roots name the same object, but this one is stored without a typespec. It reads
        // back a null typespec, and its value is fetched with null as well.
        upper->set_value(counter, nullptr);
        EXPECT_STREQ(lower->get_name(), "total");
        EXPECT_EQ(lower->get_typespec(), counter_ts());
        EXPECT_EQ(upper->get_typespec(), nullptr);
        EXPECT_EQ(upper->get_value(nullptr), counter) << "no check without a typespec";
        EXPECT_EQ(vl_database_root::find("Total", db_), upper);
    });

    // Closing and reopening makes the roots below come from the file. Pointers from the first
    // session are not used again; the roots and the counter are looked up anew.
    db_->close();
    db_ = vl_database::open(path_.c_str(), 0, 0, 0);
    in_update([&] {
        EXPECT_EQ(db_->get_n_roots(), 2u);
        vl_database_root* roots[4] = {};
        unsigned n = 0;
        db_->get_all_roots(4, roots, &n);
        EXPECT_EQ(n, 2u);
        // n is the number of roots written, not the number that exist: with capacity 1 it is 1
        // although the database has 2.
        db_->get_all_roots(1, roots, &n);
        EXPECT_EQ(n, 1u) << "no more than the caller's capacity";

        vl_database_root* total = db_->find_root("total");
        ASSERT_NE(total, nullptr);
        auto* counter = static_cast<Counter*>(total->get_value(counter_ts()));
        EXPECT_EQ(vl_database::of(counter), db_);
        // Removes the root and leaves its object, which "Total" still reaches. total must not be
        // used after this; the checks look the name up again. Null is accepted too.
        vl_database_root::destroy(total);
        vl_database_root::destroy(nullptr);
        EXPECT_EQ(db_->find_root("total"), nullptr);
        EXPECT_EQ(db_->get_n_roots(), 1u);
        EXPECT_EQ(db_->find_root("Total")->get_value(nullptr), counter) << "the object stays";
        db_->create_root("total")->set_value(counter, counter_ts());
    });
    // Looks again after the commit, from a transaction of its own, so the new root is seen as
    // committed.
    vl_transaction::begin(vl_transaction::read_only);
    EXPECT_NE(db_->find_root("total"), nullptr) << "the name can be used again";
    vl_transaction::commit();
}

TEST_F(Interface, DatabaseQueriesAndTheirRefusals)
{
    vl_database* transient = vl_database::get_transient_database();
    const std::string on_transient = "vl_err_database_transient - Illegal operation on transient database";
    EXPECT_EQ(report_of([&] { vl_database::is_open(transient); }), on_transient);
    EXPECT_EQ(report_of([&] { transient->close(); }), on_transient);
    EXPECT_EQ(report_of([&] { transient->create_root("x"); }), on_transient);
    // A search in the transient database finds nothing and returns null, where create_root()
    // throws.
    EXPECT_EQ(vl_database_root::find("x", transient), nullptr);
    EXPECT_TRUE(vl_database::is_open(db_));
    EXPECT_TRUE(db_->is_writable());
    EXPECT_FALSE(db_->is_open_readonly());
    EXPECT_FALSE(db_->is_modified());
    // The caller owns the returned string and gives it back with free_memory(). The comparison is
    // by text, since path_ is a std::string.
    char* name = db_->get_pathname();
    EXPECT_EQ(name, path_);
    vaultine::free_memory(name);
    // 8u << 20 is 8,388,608 bytes, the value for a newly created database.
    EXPECT_EQ(db_->as_size(), 8u << 20);

    vl_transaction::begin(vl_transaction::update);
    // One allocation is enough to leave pages write-locked and the database modified. The modified
    // state lasts until the commit below.
    new (db_, counter_ts()) Counter;
    unsigned unlocked, read_locked, write_locked;
    db_->get_page_stats(unlocked, read_locked, write_locked);
    EXPECT_GT(write_locked, 0u);
    EXPECT_TRUE(db_->is_modified());
    // close() is refused while the transaction is open, and the database stays usable, so the
    // commit after it still works.
    EXPECT_EQ(report_of([&] { db_->close(); }).rfind("vl_err_trans - ", 0), 0u);
    EXPECT_TRUE(vl_database::is_open(db_)) << "a refused close leaves the database open";
    vl_transaction::commit();
    EXPECT_FALSE(db_->is_modified());
    db_->save();  // with transactions on, commit has written everything

    db_->destroy();
    EXPECT_FALSE(test::file_exists(path_));
    // Keeps the fixture's destructor from asking about a database that no longer exists.
    db_ = nullptr;
}

TEST_F(Interface, TypespecsByName)
{
    EXPECT_EQ(vl_typespec::get_typespec("Counter"), counter_ts());
    EXPECT_EQ(vl_typespec::get_typespec("Nobody"), nullptr);
    // A name ending in * or & gives the one general pointer typespec, with or without a space
    // before the sign. An unknown plain name gives null and does not throw.
    EXPECT_EQ(vl_typespec::get_typespec("Counter *"), vl_typespec::get_pointer());
    EXPECT_EQ(vl_typespec::get_typespec("Counter&"), vl_typespec::get_pointer());
    struct Size {
        vl_typespec* ts;
        unsigned size;
    };
    // get_long() has size 4, like get_int(), and so differs from sizeof(long) on 64-bit Linux,
    // which is 8.
    for (Size s : {Size{vl_typespec::get_short(), 2}, Size{vl_typespec::get_int(), 4}, Size{vl_typespec::get_long(), 4},
                   Size{vl_typespec::get_float(), 4}, Size{vl_typespec::get_double(), 8},
                   Size{vl_typespec::get_unsigned_char(), 1}})
        EXPECT_EQ(s.ts->get_size(), s.size) << s.ts->get_name();
    vaultine::deregister_type(counter_ts());
    EXPECT_EQ(vl_typespec::get_typespec("Counter"), nullptr);
    // Registers the typespec again, so the fixture's destructor finds it registered when it
    // deregisters it.
    vl_ts<Counter>::the_instance.initialize();
}

TEST_F(Interface, TypespecOfAnAddressAndTags)
{
    // Registering a type with the engine gives it no tag in this database; its first allocation
    // there does. Until then the answer is 0.
    EXPECT_EQ(counter_ts()->get_tag(db_), 0u) << "no instance yet";
    vl_transaction::begin(vl_transaction::update);
    auto* single = new (db_, counter_ts()) Counter;
    // The size argument covers the whole array, and the count is passed beside it. typespec_at()
    // reports that count below.
    auto* three = static_cast<Counter*>(operator new(3 * sizeof(Counter), db_, counter_ts(), 3));
    EXPECT_NE(counter_ts()->get_tag(db_), 0u);
    int on_stack = 0;
    struct Case {
        const char* what;
        const void* address;
        vl_typespec* ts;
        unsigned offset;
        unsigned count;
    };
    // Offsets run from the start of the whole allocation, not of the element: with 16-byte
    // counters, the third element's value lies at 2 * 16 = 32. The count is 0 for a single object
    // and 3 for the array. The rows with 99 are addresses that belong to no object, the database's
    // own header among them.
    const Case cases[] = {
        {"object start", single, counter_ts(), 0, 0},
        {"inside an object", &single->next, counter_ts(), unsigned(offsetof(Counter, next)), 0},
        {"third element", &three[2].value, counter_ts(), unsigned(2 * sizeof(Counter)), 3},
        {"null", nullptr, nullptr, 99, 99},
        {"stack", &on_stack, nullptr, 99, 99},
        {"database header", db_->as_start() + 100, nullptr, 99, 99},
    };
    for (const Case& c : cases) {
        // 99 is a marker: when no typespec is found, both outputs must keep it, so callers have to
        // test the returned pointer before using them.
        unsigned offset = 99, count = 99;
        EXPECT_EQ(vl_typespec::typespec_at(c.address, offset, count), c.ts) << c.what;
        EXPECT_EQ(offset, c.offset) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
    }
    vl_transaction::commit();
}

// Copy, save as and maintenance: refusals, what a copy holds, copies cut short at every sync, memory given back, dump, schema evolution.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Engine/DbRoot.h"
#include "Engine/storage.h"
#include "Engine/vaultine.h"
#include "Engine/vl_int.h"
#include "Engine/vltxn.h"
#include "tests/Engine/EngineSession.h"
#include "tests/Engine/report_of.h"

using namespace vl_vlt;
using namespace vl_vlt::test;

namespace {

// Two blocks need 6000 bytes, more than a 4096-byte page, so a write to one block never changes
// the page of another. The page counts in the tests rest on this.
constexpr int kBlock = 3000;  // one block per page
const char* const kRoots[] = {"a", "b", "c"};

// An object with one pointer field.
struct Link {
    char* to;
    long spare;
};

// Callers with transactions on run this inside an update transaction. The root is given the
// block's address together with the tag of its type, because a raw value carries no type of its
// own.
char* new_block(VLDB* db, const char* root, char fill)
{
    // The first argument is the size in bytes and the third the number of elements; for chars both
    // are kBlock.
    auto* block = static_cast<char*>(db->db_alloc->alloc(kBlock, vl_typespec::get_char(), kBlock, true));
    std::memset(block, fill, kBlock);
    db->db_alloc->create_root(root)->set_raw_value(block, vl2u(db->db_alloc->tag_of(vl_typespec::get_char())));
    return block;
}

// The root must exist, as the result of find_root is used unchecked; letters() does its own lookup
// because it also meets missing roots. The address holds only while the database stays open, so
// callers ask again after a reopen.
char* block(VLDB* db, const char* root) { return static_cast<char*>(db->db_alloc->find_root(root)->value()); }

// One letter per block ('-' for none, '?' for a torn one) of an open database.
std::string letters(VLDB* db)
{
    std::string seen;
    for (const char* name : kRoots) {
        _DB_root* root = db->db_alloc->find_root(name);
        const char* b = root ? static_cast<const char*>(root->value()) : nullptr;
        // Every byte is compared with the first one, so a half-written block shows up as '?'. With
        // a filled with 'x', b with 'B' and no root c, the result is "xB-".
        seen += !b ? '-' : std::all_of(b, b + kBlock, [&](char c) { return c == b[0]; }) ? b[0] : '?';
    }
    return seen;
}

// The letters of a database file, after its structure check.
std::string letters_of(const std::string& path)
{
    // Opened read-only, so looking at a file cannot change what a later byte comparison sees.
    VLDB* db = VLDB::open(path.c_str(), 1, 0, 0);
    // Tests with and without transactions share this helper; with them on, the check and the reads
    // are wrapped in a read-only transaction, which must end before the close.
    const bool txn = _vl_int.transactions_enabled;
    if (txn)
        vl_transaction::begin(vl_transaction::read_only);
    db->self_check();
    std::string seen = letters(db);
    if (txn)
        vl_transaction::commit();
    db->close();
    return seen;
}

// Three states of a copy: "none" (not a database), "dirty" or "clean"; "+pages" when
// every page after the header equals the source's.
std::string copy_state(const std::string& target, const std::string& source)
{
    // Works on the raw bytes instead of opening the file, since the engine refuses to read a
    // database that is still marked dirty.
    std::string bytes = file_bytes(target);
    std::string from = file_bytes(source);
    // Also keeps the read of the four bytes at offset 24 inside the buffer.
    if (bytes.size() < 48)
        return "none";
    vl4u dirty;
    std::memcpy(&dirty, bytes.data() + 24, 4);
    std::string state = dirty ? "dirty" : "clean";
    // The first 4096 bytes are left out because the header differs between a dirty copy and its
    // clean source. The sizes are compared first, so a copy that is merely shorter counts as
    // lacking the pages.
    if (bytes.size() == from.size() && bytes.compare(4096, std::string::npos, from, 4096) == 0)
        state += "+pages";
    return state;
}

// Holds a source and a target path and up to two open databases. Transactions stay off here unless
// a derived fixture turns them on, and each test calls make() itself, so it can prepare other
// things first.
class Maintenance : public EngineSession {
protected:
    void SetUp() override
    {
        // A target left from an earlier run would make every copy or save as without the overwrite
        // option refuse.
        for (const std::string& p : {path_, target_, path_ + ".log", target_ + ".log"})
            std::remove(p.c_str());
    }
    void TearDown() override
    {
        // Comes first, so that a write failure armed by a test cannot hit the abort or the closes
        // below.
        storage_test_fail_write(0, 0);
        // A failed assertion can leave a test with its transaction still open; it has to end
        // before the databases are closed.
        if (vl_transaction::get_current())
            vl_transaction::abort();
        // Either pointer may be null or belong to a database the test has already closed, so
        // is_live is asked before anything else is done with it.
        for (VLDB* db : {db_, other_})
            if (VLDB::is_live(db) && VLDB::is_open(db))
                db->close();
    }

    // Blocks a and b, saved (committed with transactions on).
    void make(bool transactions)
    {
        db_ = VLDB::create(path_.c_str(), 0600, 1, 0);
        if (transactions)
            vl_transaction::begin(vl_transaction::update);
        new_block(db_, "a", 'A');
        new_block(db_, "b", 'B');
        if (transactions)
            vl_transaction::commit();
        else
            db_->save();
    }

    std::string path_ = temp_path("source.db");
    std::string target_ = temp_path("target.db");
    VLDB* db_ = nullptr;
    VLDB* other_ = nullptr;
};

// Each test starts with blocks a and b committed and no transaction open.
class MaintenanceTxn : public Maintenance {
protected:
    void SetUp() override
    {
        // Must run before make(true), which begins a transaction.
        vl_transaction::initialize();
        Maintenance::SetUp();
        make(true);
    }
};

} // namespace

// Every refusal is compared word for word, and after each one the target must still hold its old
// bytes: the checks come before anything is written.
TEST_F(MaintenanceTxn, CopyAndSaveAsRefusals)
{
    const std::string p = path_, t = target_;
    const std::string other = temp_path("other.db");
    other_ = VLDB::create(other.c_str(), 0600, 1, 0);
    // Not a database at all, which shows that a refusal without the overwrite option depends on
    // the file's existence and not on its content.
    write_file(t, "old bytes");
    struct Case {
        const char* what;
        bool in_transaction;
        std::function<void()> run;
        std::string report;
    };
    // Where the overwrite option is not the point of a case it is set to 1, so that the existing
    // target cannot be the reason for the refusal.
    const std::vector<Case> cases = {
        {"copy onto itself", false, [&] { db_->copy(p.c_str(), 0600, 1); },
         "vl_err_database_in_use - The database " + p + " exists, and is already in use."},
        {"copy in a transaction", true, [&] { db_->copy(t.c_str(), 0600, 1); },
         "vl_err_trans - A database can not be copied inside a transaction (" + t + ")"},
        {"copy onto a file", false, [&] { db_->copy(t.c_str(), 0600, 0); },
         "vl_err_database_exists - The target database " + t + " exists, and overwrite option is not specified."},
        {"copy of the transient database", false, [&] { VLDB::transient()->copy(t.c_str(), 0600, 1); },
         "vl_err_database_transient - Illegal operation on transient database"},
        {"save as in a transaction", true, [&] { db_->save_as(t.c_str(), 0600, 1); },
         "vl_err_trans - A database (" + p + ") can not be saved_as inside a transaction."},
        {"save as onto a file", false, [&] { db_->save_as(t.c_str(), 0600, 0); },
         "vl_err_database_exists - The database " + t + " exists, and overwrite option is not specified."},
        {"save as onto another open database", false, [&] { db_->save_as(other.c_str(), 0600, 1); },
         "vl_err_database_in_use - The database " + other + " exists, and is already in use."},
        {"save as of a read-only database", false,
         [&] {
             // other_ was created writable, so it is reopened read-only here. It stays in the
             // member, which lets TearDown close it.
             other_->close();
             other_ = VLDB::open(other.c_str(), 1, 0, 0);
             other_->save_as(t.c_str(), 0600, 1);
         },
         "vl_err_write_permission_denied - Attempt to save_as(" + t + ") a readonly database (" + other + ")."},
    };
    for (const Case& c : cases) {
        // The loop opens and aborts the transaction around the call, since a refused copy leaves
        // the transaction as it was.
        if (c.in_transaction)
            vl_transaction::begin(vl_transaction::update);
        EXPECT_EQ(report_of(c.run), c.report) << c.what;
        if (c.in_transaction)
            vl_transaction::abort();
        EXPECT_EQ(file_bytes(t), "old bytes") << c.what;
    }
    // The caller owns the returned string and frees it. After all the refused save_as calls the
    // database must still go by its first path.
    char* name = db_->get_pathname();
    EXPECT_EQ(name, p);
    std::free(name);
}

// Without transactions a copy holds what is not saved yet and the source's file keeps its
// last save; save as moves the database to the copy and goes on there.
TEST_F(Maintenance, CopyAndSaveAsWithTransactionsOff)
{
    make(false);
    // Taken right after the save in make(), as the reference for every later check that the source
    // file is untouched.
    const std::string saved = file_bytes(path_);
    // Written straight into the mapped block and not saved, so memory and file now differ in a
    // and, after the next line, in c.
    std::memset(block(db_, "a"), 'x', kBlock);
    new_block(db_, "c", 'C');
    // The counter runs on for the whole process, so only the difference to this value tells what
    // the copy did.
    unsigned long syncs = storage_flush_count();
    db_->copy(target_.c_str(), 0600, 0);
    EXPECT_EQ(storage_flush_count() - syncs, 3u) << "dirty header, pages, clean header";
    EXPECT_EQ(file_bytes(path_), saved);
    // 'x' and 'C' exist only in memory at this point and 'B' was saved before; the copy has all
    // three.
    EXPECT_EQ(letters_of(target_), "xBC");
    // The save_as below does not ask for overwriting and would refuse an existing target.
    std::remove(target_.c_str());

    // Starts an undo history, so that the check after save_as has something to see ended.
    db_->set_undo_marker();
    std::memset(block(db_, "b"), 'y', kBlock);
    db_->save_as(target_.c_str(), 0600, 0);
    EXPECT_FALSE(db_->is_undoable()) << "save as ends the history";
    char* name = db_->get_pathname();
    EXPECT_EQ(name, target_);
    std::free(name);
    EXPECT_EQ(file_bytes(path_), saved) << "the old file keeps the last save";
    // The log goes with the file the database now works on: gone beside the old path, present
    // beside the new one.
    EXPECT_FALSE(file_exists(path_ + ".log"));
    EXPECT_TRUE(file_exists(target_ + ".log"));
    unsigned none = 0, read = 0, write = 0;
    db_->get_page_stats(none, read, write);
    EXPECT_EQ(write, 0u) << "the new file holds every change";
    EXPECT_EQ(db_->is_modified(), 0);

    db_->set_undo_marker();
    std::memset(block(db_, "c"), 'z', kBlock);
    // The target exists and overwriting is not asked for, yet this is no refusal, because the path
    // is the database's own file.
    db_->save_as(target_.c_str(), 0600, 0);  // its own file: a save
    EXPECT_FALSE(db_->is_undoable()) << "save ends the history";
    db_->close();
    db_ = nullptr;
    // x was written before the copy, y before the first save_as and z before the second, so the
    // target holds all three while the source still has its first save.
    EXPECT_EQ(letters_of(target_), "xyz");
    EXPECT_EQ(file_bytes(path_), saved);
}

// x is committed before save_as and y after it, so the source ends as "xB-" and only the target
// gets "xy-". A commit after save_as must no longer reach the old file.
TEST_F(MaintenanceTxn, SaveAsGoesOnInTheNewFile)
{
    vl_transaction::begin(vl_transaction::update);
    std::memset(block(db_, "a"), 'x', kBlock);
    vl_transaction::commit();
    db_->save_as(target_.c_str(), 0600, 0);
    vl_transaction::begin(vl_transaction::update);
    std::memset(block(db_, "b"), 'y', kBlock);
    vl_transaction::commit();
    db_->close();
    db_ = nullptr;
    EXPECT_EQ(letters_of(path_), "xB-");
    EXPECT_EQ(letters_of(target_), "xy-");
    // With transactions on, the log is gone once the database has been closed.
    EXPECT_FALSE(file_exists(target_ + ".log"));
}

// An abort leaves the pages it wrote out of memory: the copy takes them from the file.
TEST_F(MaintenanceTxn, CopyAfterAnAbort)
{
    vl_transaction::begin(vl_transaction::update);
    std::memset(block(db_, "a"), 'x', kBlock);
    new_block(db_, "c", 'C');
    vl_transaction::abort();
    db_->copy(target_.c_str(), 0600, 0);
    // Neither the 'x' in a nor the new block c may appear, since both belonged to the aborted
    // transaction.
    EXPECT_EQ(letters_of(target_), "AB-");
    // Equal in every byte, header included, which is stricter than copy_state.
    EXPECT_EQ(file_bytes(target_), file_bytes(path_));
}

// A copy that failed is removed; one cut short by a crash is never a good database. The
// pages reach the disk before the clean header does.
TEST_F(Maintenance, CopiesCutShort)
{
    make(false);
    // Makes the copy fail inside the engine. Searching backwards from position 0 and expecting 0
    // tests that the report begins with the class name.
    db_->kill_flags = 2;
    EXPECT_EQ(report_of([&] { db_->copy(target_.c_str(), 0600, 1); }).rfind("vl_err_internal", 0), 0u);
    EXPECT_FALSE(file_exists(target_));
    db_->kill_flags = 0;
    // Now the failure comes from a write to the file, and the half-made target has to go as well.
    storage_test_fail_write(2, EIO);
    EXPECT_EQ(report_of([&] { db_->copy(target_.c_str(), 0600, 1); }).rfind("vl_err_cant_write_to_file", 0), 0u);
    EXPECT_FALSE(file_exists(target_));
    // The child processes below open this file themselves, so it is closed first.
    db_->close();
    db_ = nullptr;

    struct Case {
        bool drop;
        int stop;
        std::string state;
    };
    // A copy syncs three times: dirty header, pages, clean header. A stop at sync n comes before
    // that sync takes effect. With unsynced writes dropped, stop 2 keeps the header alone
    // ("dirty") and stop 3 the pages without the clean header ("dirty+pages"). Without dropping,
    // what was written before the stop survives, so stop 3 gives "clean+pages". Stop 0 lets the
    // copy finish.
    const std::vector<Case> cases = {
        {true, 1, "none"},          {true, 2, "dirty"},          {true, 3, "dirty+pages"},
        {false, 1, "dirty"},        {false, 3, "clean+pages"},   {false, 0, "clean+pages"},
    };
    for (const Case& c : cases) {
        // Each child must start without a target, or the state of the previous case could be taken
        // for its own.
        std::remove(target_.c_str());
        std::vector<std::string> settings = {"ENGINE_TEST_DB=" + path_, "ENGINE_COPY=" + target_,
                                             "ENGINE_STOP=" + std::to_string(c.stop)};
        // The child looks only at whether this variable exists, so it is left out instead of being
        // set to 0.
        if (c.drop)
            settings.push_back("ENGINE_DROP=1");
        // Exit code 42 shows that the child really ended at the chosen sync and not through some
        // other failure.
        EXPECT_EQ(run_child_test("Maintenance.DISABLED_ChildCopies", settings), c.stop ? 42 : 0) << c.stop;
        EXPECT_EQ(copy_state(target_, path_), c.state) << "drop " << c.drop << " stop " << c.stop;
        // Matches "dirty" and "dirty+pages" alike. Opening such a copy succeeds; the refusal comes
        // at the first access.
        if (c.state.rfind("dirty", 0) == 0) {
            VLDB* copy = VLDB::open(target_.c_str(), 0, 0, 0);
            EXPECT_EQ(report_of([&] { copy->size(); }),
                      "vl_err_database_needs_recovery - Trying to access a database which needs recovery (" +
                          target_ + ").");
            copy->close();
        }
    }
    // The last case ran without a stop, so the target is now a complete copy.
    EXPECT_EQ(letters_of(target_), "AB-");
}

// Runs in a process of its own, started by CopiesCutShort, because the stop ends the whole
// process. The DISABLED_ prefix keeps it out of an ordinary run, where its variables are not set.
TEST_F(Maintenance, DISABLED_ChildCopies)
{
    const char* source = std::getenv("ENGINE_TEST_DB");
    const char* target = std::getenv("ENGINE_COPY");
    ASSERT_TRUE(source && target);
    VLDB* db = VLDB::open(source, 1, 0, 0);
    if (std::getenv("ENGINE_DROP"))
        storage_test_drop_unsynced(true);
    // Armed after the source is open and right before the copy, whose syncs are the ones to be
    // cut.
    storage_test_stop_at_flush(std::atoi(std::getenv("ENGINE_STOP")), 42);
    db->copy(target, 0600, 1);
    db->close();
}

// Pages without changes go back and are read again at their next use; written pages and
// pages the undo history keeps stay.
TEST_F(MaintenanceTxn, ReturnMemory)
{
    vl_transaction::begin(vl_transaction::read_only);
    // Reading the blocks also brings their pages into memory, which the counts below need.
    EXPECT_EQ(letters(db_), "AB-");
    unsigned none = 0, read = 0, write = 0;
    db_->get_page_stats(none, read, write);
    EXPECT_EQ(none + write, 0u) << "after a commit only read pages";
    const unsigned pages = read;
    // Three ranges that give nothing back: the root page, an empty range and one that starts past
    // the end of the database.
    EXPECT_EQ(db_->return_memory(db_->as_start, 4096, 0), 0u);
    EXPECT_EQ(db_->return_memory(db_->as_start, 0, 1), 0u);
    EXPECT_EQ(db_->return_memory(db_->as_start + db_->size(), 4096, 1), 0u);
    // A single byte is enough to name the page it lies on.
    EXPECT_EQ(db_->return_memory(block(db_, "b"), 1, 1), 1u) << "the page of b alone";
    EXPECT_EQ(db_->return_all_pages(), pages - 2) << "every page but the root page (b's is gone already)";
    // Taken after the pages were given back, so that the next letters() has to raise the counter.
    unsigned long read_before = vl_pages_read();
    EXPECT_EQ(letters(db_), "AB-");
    EXPECT_GE(vl_pages_read() - read_before, 2u) << "the blocks' pages were read again";
    vl_transaction::commit();

    vl_transaction::begin(vl_transaction::update);
    std::memset(block(db_, "a"), 'x', kBlock);
    // The marker stands between the two writes, so undo(1) takes back 'y' in b but leaves 'x' in
    // a.
    db_->set_undo_marker();
    std::memset(block(db_, "b"), 'y', kBlock);
    db_->undo(1);
    // Three pages stay: the root page, the written page of a, and the page of b.
    EXPECT_EQ(vaultine::return_all_pages(), pages - 3) << "a is written, b kept for redo";
    db_->redo(1);
    EXPECT_EQ(letters(db_), "xy-");
    db_->self_check();
    vaultine::self_check();
    vl_transaction::commit();
    db_->close();
    db_ = nullptr;
    EXPECT_EQ(letters_of(path_), "xy-");
}

// A run of pages holding one large object goes whole or stays whole.
TEST_F(MaintenanceTxn, ReturnMemoryOfARun)
{
    // Tells the engine where a Link holds a pointer: the offset of to is listed, that of spare is
    // not.
    static const intptr_t layout[] = {offsetof(Link, to), -1, -1};
    vl_basic_typespec link_ts("Link", sizeof(Link), layout);
    link_ts.initialize();
    vl_transaction::begin(vl_transaction::update);
    // With 8-byte pointers and longs a Link takes 16 bytes, so 600 of them are 9600 bytes: more
    // than two 4096-byte pages, less than three.
    const unsigned n = 600;  // three pages
    auto* links = static_cast<Link*>(db_->db_alloc->alloc(n * sizeof(Link), &link_ts, n, true));
    for (unsigned i = 0; i < n; ++i)
        links[i].to = block(db_, "a");
    db_->db_alloc->create_root("links")->set_raw_value(links, vl2u(db_->tag_of(&link_ts)));
    // After the commit the run counts as read, not written; otherwise its pages could not be given
    // back below.
    vl_transaction::commit();

    vl_transaction::begin(vl_transaction::update);
    char* last = reinterpret_cast<char*>(&links[n - 1]);
    EXPECT_EQ(db_->return_memory(last, 1, 1), 3u) << "the last page takes the run with it";
    links[n - 1].to = block(db_, "b");  // the whole run fetched again, one page written
    EXPECT_EQ(db_->return_memory(links, 1, 1), 0u) << "a written page keeps its run";
    // The middle page was not written itself, but it belongs to the same run and therefore stays.
    EXPECT_EQ(db_->return_memory(last - DB_PAGE_SIZE, 1, 1), 0u);
    // The first and the last but one link lie outside the changed element, so they show that the
    // refetched pages carry the right pointers.
    EXPECT_EQ(links[0].to, block(db_, "a"));
    EXPECT_EQ(links[n - 2].to, block(db_, "a"));
    db_->self_check();
    vl_transaction::commit();
    // The typespec is a local object and must leave the engine's registry before it goes out of
    // scope.
    vaultine::deregister_type(&link_ts);
}

TEST_F(MaintenanceTxn, DumpContents)
{
    vl_transaction::begin(vl_transaction::read_only);
    // The dump goes to standard output, so it is captured to be compared.
    testing::internal::CaptureStdout();
    db_->dump_contents();
    std::string out = testing::internal::GetCapturedStdout();
    char head[512];
    std::snprintf(head, sizeof head,
                  "DATABASE %s\n=====================================================\nR/W, AS [%s, %u], size %u\n"
                  "Dumping contents of system pages\n",
                  path_.c_str(), hex(db_->as_start).c_str(), db_->as_size, db_->size());
    EXPECT_EQ(out.rfind(head, 0), 0u) << out;
    size_t pages = out.find("Dumping page info\n=================\n");
    // Has to stop the test here, because the position is used as the start of a substring below.
    ASSERT_NE(pages, std::string::npos);
    EXPECT_NE(out.find("offset      0, lock=LR (root)\n", pages), std::string::npos) << out.substr(pages);
}

// Objects moved: every pointer to an old place and every root value follow the map; a
// renamed type keeps its tag.
TEST_F(MaintenanceTxn, SchemaEvolution)
{
    static const intptr_t layout[] = {offsetof(Link, to), -1, -1};
    vl_basic_typespec link_ts("Link", sizeof(Link), layout);
    vl_basic_typespec note_ts("Note", 16, nullptr);
    vl_basic_typespec note2_ts("NoteV2", 16, nullptr);
    for (vl_basic_typespec* ts : {&link_ts, &note_ts, &note2_ts})
        ts->initialize();

    vl_transaction::begin(vl_transaction::update);
    char* old_a = block(db_, "a");
    char* moved = new_block(db_, "c", 'A');
    auto* links = static_cast<Link*>(db_->db_alloc->alloc(3 * sizeof(Link), &link_ts, 3, true));
    // The three links cover the three outcomes: the exact address of a moved object, an object
    // that is not in the map, and an address inside the moved object.
    links[0].to = old_a;
    links[1].to = block(db_, "b");
    links[2].to = old_a + 10;
    db_->db_alloc->create_root("links")->set_raw_value(links, vl2u(db_->tag_of(&link_ts)));
    // Note needs an object in this database to be given a tag, which the rename must then hand on.
    db_->db_alloc->alloc(16, &note_ts, 0, true);
    const unsigned tag = db_->tag_of(&note_ts);
    vl_transaction::commit();

    vl_transaction::begin(vl_transaction::update);
    // The map has to be filled before fix_pointers walks the database with it.
    db_->record_new_object_location(old_a, moved);
    db_->fix_pointers(0);
    db_->rename_type("Note", "NoteV2");
    vl_transaction::commit();
    db_->close();

    // Reopened, so that the checks see what reached the file. Comparing with old_a further down
    // relies on the database coming back at the same address.
    db_ = VLDB::open(path_.c_str(), 1, 0, 0);
    vl_transaction::begin(vl_transaction::read_only);
    auto* back = static_cast<Link*>(db_->db_alloc->find_root("links")->value());
    EXPECT_EQ(back[0].to, block(db_, "c"));
    EXPECT_EQ(back[1].to, block(db_, "b")) << "not in the map";
    EXPECT_EQ(back[2].to, old_a + 10) << "only the objects' own addresses move";
    EXPECT_EQ(block(db_, "a"), block(db_, "c")) << "the root followed";
    // The number that stood for Note now stands for NoteV2, and Note is left with 0, meaning no
    // tag in this database.
    EXPECT_EQ(db_->tag_of(&note2_ts), tag);
    EXPECT_EQ(db_->tag_of(&note_ts), 0u);
    db_->self_check();
    vl_transaction::commit();
    for (vl_basic_typespec* ts : {&link_ts, &note_ts, &note2_ts})
        vaultine::deregister_type(ts);
}

// Without transactions the walk saves every few pages and once at the end, giving the
// pages back in between.
TEST_F(Maintenance, FixPointersSavingOnTheWay)
{
    static const intptr_t layout[] = {offsetof(Link, to), -1, -1};
    vl_basic_typespec link_ts("Link", sizeof(Link), layout);
    link_ts.initialize();
    make(false);
    char* old_a = block(db_, "a");
    char* moved = new_block(db_, "c", 'A');
    std::vector<Link*> links;
    // 300 links of 16 bytes make 4800 bytes, more than a 4096-byte page, so no two of the six
    // first elements share a page.
    for (int i = 0; i < 6; ++i) {
        // One per page: the walk crosses several pages.
        auto* l = static_cast<Link*>(db_->db_alloc->alloc(300 * sizeof(Link), &link_ts, 300, true));
        l[0].to = old_a;
        links.push_back(l);
    }
    // Saved beforehand, so that the syncs counted below come from the walk alone.
    db_->save();
    db_->record_new_object_location(old_a, moved);
    unsigned long syncs = storage_flush_count();
    db_->fix_pointers(1);
    EXPECT_GT(storage_flush_count() - syncs, 5u) << "saved on the way, not only at the end";
    EXPECT_EQ(db_->is_modified(), 0);
    db_->close();
    db_ = VLDB::open(path_.c_str(), 1, 0, 0);
    // The addresses kept from before the close are used again, which relies on the database being
    // mapped at the same place.
    for (Link* l : links)
        EXPECT_EQ(l[0].to, block(db_, "c"));
    EXPECT_EQ(block(db_, "a"), block(db_, "c"));
    db_->self_check();
    db_->close();
    db_ = nullptr;
    vaultine::deregister_type(&link_ts);
}

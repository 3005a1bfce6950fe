// Transactions, the log file and recovery: refusals, the log's bytes, abort, and commits interrupted at every sync.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/DbLog.h"
#include "Engine/DbRoot.h"
#include "Engine/storage.h"
#include "Engine/vaultine.h"
#include "Engine/vltxn.h"
#include "Platform/Win32/VirtualMemory.h"
#include "tests/Engine/EngineSession.h"
#include "tests/Engine/report_of.h"

using namespace vl_vlt;
using namespace vl_vlt::test;

namespace {

// Two blocks would need 6000 bytes, more than a 4096-byte page holds, so each block gets a page of
// its own. The page counts in the tests rest on this: three blocks plus one further page make 4.
constexpr int kBlock = 3000;  // one block per page
// The old state uses the first three names; change() adds the fourth. The fourth letter of
// state_of therefore tells whether the added block reached the file.
const char* const kRoots[] = {"b0", "b1", "b2", "b3"};

// Copies the bytes instead of casting the pointer, so the offset need not be aligned. The value is
// read in the machine's byte order, and the caller must make sure that at + 4 lies within the
// string, since nothing here checks it.
vl4u u32_at(const std::string& bytes, size_t at)
{
    vl4u v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Must run inside an update transaction. The root is what lets state_of find the block again after
// the database has been closed and reopened; a block allocated without one would add to the page
// count only.
char* new_block(VLDB* db, const char* root, char fill)
{
    auto* block = static_cast<char*>(db->db_alloc->alloc(kBlock, vl_typespec::get_char(), kBlock, true));
    std::memset(block, fill, kBlock);
    db->db_alloc->create_root(root)->set_raw_value(block, vl2u(db->db_alloc->tag_of(vl_typespec::get_char())));
    return block;
}

// Inside an update transaction: three existing pages rewritten, one page added.
void change(VLDB* db)
{
    // Plain writes through the mapped pointers are enough: the engine notices them, and commit
    // finds the pages without being told which ones changed.
    for (int i = 0; i < 3; ++i)
        std::memset(db->db_alloc->find_root(kRoots[i])->value(), 'B', kBlock);
    new_block(db, kRoots[3], 'B');
}

// One letter per block ('-' for none, '?' for a torn one), read in a read-only
// transaction after the database's structure check; the database recovered first when needed.
std::string state_of(const std::string& path)
{
    // The check must come first, because recover throws on a database that does not need it.
    // Recovery rewrites the database and deletes the log, so a test that wants the bytes of an
    // interrupted commit has to read them before calling this function.
    if (VLDB::needs_recovery(path.c_str()))
        VLDB::recover(path.c_str());
    VLDB* db = VLDB::open(path.c_str(), 1, 0, 0);
    vl_transaction::begin(vl_transaction::read_only);
    db->self_check();
    std::string seen;
    for (const char* name : kRoots) {
        _DB_root* root = db->db_alloc->find_root(name);
        if (!root) {
            // A missing root is a normal answer here: the old state has no "b3", which gives
            // "AAA-".
            seen += '-';
            continue;
        }
        auto* block = static_cast<const char*>(root->value());
        // Comparing with the block's own first byte accepts any uniform fill. A page written in
        // part, with 'B's followed by leftover 'A's, is not uniform and gives '?'.
        bool whole = std::all_of(block, block + kBlock, [&](char c) { return c == block[0]; });
        seen += whole ? block[0] : '?';
    }
    // A database of 16384 bytes gives 16384 / 4096 = 4, so the old state reads "AAA- 4" and the
    // state after change() reads "BBBB 5".
    seen += " " + std::to_string(db->size() / DB_PAGE_SIZE);
    vl_transaction::commit();
    db->close();
    return seen;
}

// A block's bytes in the file replaced by 'Z's behind the engine's back.
bool overwrite_block(const std::string& path, long at)
{
    // Mode "r+b" changes bytes in place: it neither truncates the file nor creates a missing one.
    FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f)
        return false;
    const std::string z(kBlock, 'Z');
    const bool wrote = std::fseek(f, at, SEEK_SET) == 0 && std::fwrite(z.data(), 1, z.size(), f) == z.size();
    // The close stands first in the condition so that it runs even after a failed write. It also
    // flushes the buffer, so a write error that shows up only then makes the result false.
    return std::fclose(f) == 0 && wrote;
}

// Fixture for tests on one database file and the log beside it. Each test starts with transactions
// initialised and neither file present, and usually calls make_old first to get a known starting
// state.
class Transactions : public EngineSession {
protected:
    void SetUp() override
    {
        // Has to come before a test opens its first database; afterwards the engine refuses it, as
        // the TransactionsOff test shows.
        vl_transaction::initialize();
        // Files left by an interrupted earlier run are cleared away; that there may be none is
        // fine, so the results are ignored.
        std::remove(path_.c_str());
        std::remove(log_.c_str());
    }

    // The database in its old state: three blocks of 'A'.
    void make_old(const std::string& path)
    {
        VLDB* db = VLDB::create(path.c_str(), 0600, 1, 0);
        vl_transaction::begin(vl_transaction::update);
        for (int i = 0; i < 3; ++i)
            new_block(db, kRoots[i], 'A');
        // The commit has to precede the close, because closing within a transaction is refused.
        // The clean close then deletes the log, so the old state is the database file alone.
        vl_transaction::commit();
        db->close();
    }

    std::string path_ = temp_path("txn.db");
    // The log's name is the whole database name plus ".log", so "txn.db" gets "txn.db.log". With
    // VL_FATFS set the extension is replaced instead.
    std::string log_ = path_ + ".log";
    // The database file's bytes before the commit under test, against which the before-images in
    // the log are compared.
    std::string old_;
    std::string new_;
};

} // namespace

// A plain TEST, because the fixture's SetUp would initialise transactions and hide the refusals
// checked here. It therefore starts and stops the engine itself.
TEST(TransactionsOff, RefusedUntilInitialisedAndInitialisationOnlyBeforeTheFirstDatabase)
{
    vltcorepr_start();
    {
        // The inner block makes the fault handler go out of scope before vltcorepr_stop is called.
        _VKR_fault_handler scope;
        const std::string off =
            "vl_err_trans - Attempt to use transactions without initialization. Use vl_transaction::initialize().";
        EXPECT_EQ(report_of([] { vl_transaction::begin(vl_transaction::update); }), off);
        EXPECT_EQ(report_of([] { vl_transaction::commit(); }), off);
        EXPECT_EQ(report_of([] { vl_transaction::abort(); }), off);
        std::string path = temp_path("off.db");
        // Creating and closing a database works without transactions. It also counts as the first
        // database, so the initialisation that follows comes too late.
        VLDB::create(path.c_str(), 0600, 1, 0)->close();
        EXPECT_EQ(report_of([] { vl_transaction::initialize(); }),
                  "vl_err_trans - vl_transaction::initialize() has to be called before the first database is opened.");
        EXPECT_FALSE(file_exists(path + ".log")) << "a clean close deletes the log";
    }
    vltcorepr_stop();
}

// Each case runs one forbidden call in a given transaction state, compares the full report, and
// then checks that the refusal neither started nor ended a transaction.
TEST_F(Transactions, Refusals)
{
    make_old(path_);
    VLDB* db = VLDB::open(path_.c_str(), 0, 0, 0);
    char* block = nullptr;
    {
        // The pointer is fetched in a short transaction of its own and kept after it ends. The
        // cases below use it outside a transaction on purpose, and their reports must name its
        // address.
        vl_transaction::begin(vl_transaction::read_only);
        block = static_cast<char*>(db->db_alloc->find_root("b0")->value());
        vl_transaction::commit();
    }
    struct Case {
        const char* what;
        vl_transaction::transaction_type_enum in;  // 0: outside any transaction
        std::function<void()> run;
        std::string report;
    };
    // The value-initialised enum is 0, which is what lets the loop test c.in as a condition for
    // beginning and aborting a transaction.
    const vl_transaction::transaction_type_enum none{};
    const std::string p = path_;
    // The expected texts contain the block's address and the path, so the table can be built only
    // now. Reports name the exact byte accessed, such as block + 1 for the read of block[1], not
    // the start of its page. The volatile read keeps the compiler from dropping an access whose
    // result is unused.
    const std::vector<Case> cases = {
        {"commit", none, [] { vl_transaction::commit(); },
         "vl_err_trans - Trying to commit a transaction, but there is no transaction in progress."},
        {"abort", none, [] { vl_transaction::abort(); },
         "vl_err_trans - Trying to abort a transaction, but there is no transaction in progress."},
        {"read", none, [&] { volatile char c = block[1]; (void)c; },
         "vl_err_trans - Attempt to dereference a pointer to persistent memory (" + hex(block + 1) +
             ") with no transaction in progress."},
        {"touch", none, [&] { vaultine::touch(block, 0); },
         "vl_err_trans - Attempt to touch persistent memory (" + hex(block) + ") with no transaction in progress."},
        {"wrong type", none, [] { vl_transaction::begin(vl_transaction::transaction_type_enum(3)); },
         "vl_err_trans_wrong_type - The type of a transaction must be either read_only or update."},
        {"nested", vl_transaction::read_only, [] { vl_transaction::begin(vl_transaction::read_only); },
         "vl_err_trans - Nested transactions are not supported."},
        {"write read-only", vl_transaction::read_only, [&] { block[2] = 'x'; },
         "vl_err_trans_wrong_type - Attempt to write to persistent memory (" + hex(block + 2) +
             ") in a non-update transaction."},
        {"touch read-only", vl_transaction::read_only, [&] { vaultine::touch(block, 1); },
         "vl_err_trans_wrong_type - Attempt to touch persistent memory for write (" + hex(block) +
             ") in a non-update transaction."},
        {"grow read-only", vl_transaction::read_only, [&] { db->db_alloc->alloc(4000, vl_typespec::get_char(), 4000, true); },
         "vl_err_trans - Attempt allocate memory in database (" + p + ") with no update transaction in progress."},
        {"close", vl_transaction::update, [&] { db->close(); },
         "vl_err_trans - Attempt to close a database within a transaction (" + p + ")"},
        {"destroy", vl_transaction::update, [&] { db->destroy(); },
         "vl_err_trans - Attempt to destroy a database within a transaction (" + p + ")"},
        {"save", vl_transaction::update, [&] { db->save(); },
         "vl_err_trans - A database (" + p + ") can not be saved inside a transaction."},
        {"create", vl_transaction::update, [] { VLDB::create(temp_path("other.db").c_str(), 0600, 1, 0); },
         "vl_err_trans - A database can not be created inside a transaction (" + temp_path("other.db") + ")"},
    };
    for (const Case& c : cases) {
        if (c.in)
            vl_transaction::begin(c.in);
        EXPECT_EQ(report_of(c.run), c.report) << c.what;
        // After "nested" the first transaction must still be in progress, and after "wrong type"
        // there must be none.
        EXPECT_EQ(vl_transaction::get_current() != nullptr, c.in != none) << c.what << ": state unchanged";
        if (c.in)
            vl_transaction::abort();
    }
    db->close();
    EXPECT_EQ(state_of(path_), "AAA- 4") << "nothing refused reached the file";
}

// The log of an interrupted commit, byte by byte: stopped by the kill flag after the pages
// were synced, before the clean header.
TEST_F(Transactions, LogOfACommitAndItsRecovery)
{
    make_old(path_);
    // Taken before the commit, since these bytes are what the log's images and the recovered
    // header page are measured against.
    old_ = file_bytes(path_);
    VLDB* db = VLDB::open(path_.c_str(), 0, 0, 0);
    vl_transaction* t = vl_transaction::begin("first", vl_transaction::update);
    char* name = t->get_name();
    EXPECT_STREQ(name, "first");
    // The name is handed out as a heap copy that the caller has to free.
    std::free(name);
    change(db);
    db->kill_flags = 1;
    // rfind with position 0 can match only at the start of the string, so this tests for a prefix
    // without searching the rest.
    EXPECT_EQ(report_of([] { vl_transaction::commit(); }).rfind("vl_err_internal", 0), 0u);
    EXPECT_TRUE(vl_transaction::get_current()) << "a failed commit stays in progress";
    // The failed commit left the transaction open, and close would be refused inside it. The abort
    // ends it but does not clean the file: the new pages are already there under a dirty header,
    // so the database refuses access until it is recovered.
    vl_transaction::abort();
    EXPECT_EQ(report_of([&] { db->size(); }),
              "vl_err_database_needs_recovery - Trying to access a database which needs recovery (" + path_ + ").");
    db->close();

    std::string file = file_bytes(path_);
    std::string log = file_bytes(log_);
    // The log header takes 512 bytes; stopping here on a shorter file keeps the fixed offsets
    // below within the string.
    ASSERT_GE(log.size(), 512u);
    EXPECT_EQ(log.substr(32, 28), std::string("DALMARCO LABS HEAP FILE LOG\0", 28));
    EXPECT_EQ(log.substr(60, 4), std::string("-OK\0", 4));
    // Zero means that no writing of the log was in progress. RecoveryRefusals puts a 1 here and
    // recovery then rejects the log.
    EXPECT_EQ(u32_at(log, 64), 0u);
    // 24 + 44 is offset 68, the stamp that recovery compares with the database's own before it
    // accepts a log.
    EXPECT_EQ(u32_at(log, 24 + 44), u32_at(file, 28)) << "the log's stamp is the database header's";
    EXPECT_EQ(u32_at(file, 24), 1u) << "dirty";
    // Both names are stored without their folder, each in a field of 128 bytes: 72 to 199 for the
    // database, 200 to 327 for the log.
    EXPECT_STREQ(log.c_str() + 72, "txn.db");
    EXPECT_STREQ(log.c_str() + 200, "txn.db.log");
    EXPECT_EQ(u32_at(log, 328), 4096u);
    EXPECT_EQ(u32_at(log, 332), 0x00020001u) << "format 1.2";
    std::string kinds;
    vl4u new_old_size = 0;
    // Walks the records up to the one of kind 3, which ends the log. Each has a 56-byte header
    // with its kind at +40 and a file offset at +44; kind 1 is followed by a 4096-byte page image,
    // kind 2 by nothing. If the first record is of kind 1, the second starts at 512 + 56 + 4096 =
    // 4664.
    for (size_t at = 512;;) {
        // Also ends the walk when the closing record is missing, as the position would then run
        // past the end of the log.
        ASSERT_LE(at + 56, log.size());
        EXPECT_EQ(log.substr(at + 32, 6), std::string("TaggY\0", 6));
        vl4u kind = u32_at(log, at + 40);
        vl4u offset = u32_at(log, at + 44);
        kinds += char('0' + kind);
        // The position moves past the header before the kind is examined, so later reads of header
        // fields go back by 56.
        at += 56;
        if (kind == 3)
            break;
        if (kind == 2) {
            new_old_size = u32_at(log, at - 56 + 52);
            continue;
        }
        ASSERT_EQ(kind, 1u);
        EXPECT_EQ(u32_at(log, at - 56 + 48), 4096u);
        EXPECT_EQ(log.substr(at, 4096), old_.substr(offset, 4096)) << "the before-image of offset " << offset;
        at += 4096;
    }
    EXPECT_EQ(kinds.back(), '3');
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), '2'), 1) << kinds;
    // Three is the least possible, one for each rewritten block; adding a root may change further
    // pages, so the exact number is left open.
    EXPECT_GE(std::count(kinds.begin(), kinds.end(), '1'), 3) << kinds;
    EXPECT_EQ(new_old_size, old_.size()) << "the new page's record holds the old size";

    // An update open of the dirty database refuses work and leaves the log alone.
    db = VLDB::open(path_.c_str(), 0, 0, 0);
    EXPECT_EQ(db->needs_recovery(), 1);
    db->close();
    // The log must survive this open and close, for it holds the only images from which the old
    // state can be restored.
    EXPECT_EQ(file_bytes(log_), log);
    EXPECT_EQ(state_of(path_), "AAA- 4");
    EXPECT_FALSE(file_exists(log_)) << "recovery deletes the log";
    // The first page holds the dirty mark at 24 and the stamp at 28, so equality shows that
    // recovery restored the header as well as the blocks.
    EXPECT_EQ(file_bytes(path_).substr(0, 4096), old_.substr(0, 4096));
}

// Syncs of a commit and of an abort; pages of an aborted transaction come back from the file.
TEST_F(Transactions, CommitSyncsAndAbortRestores)
{
    make_old(path_);
    VLDB* db = VLDB::open(path_.c_str(), 0, 0, 0);
    std::string file = file_bytes(path_);
    std::string log = file_bytes(log_);
    // The count runs on for the whole process and already includes the syncs of make_old, so the
    // test compares differences.
    unsigned long syncs = storage_flush_count();
    vl_transaction::begin(vl_transaction::update);
    (void)db->db_alloc->find_root("b0");
    vl_transaction::commit();
    vl_transaction::begin(vl_transaction::update);
    vl_transaction::abort();
    EXPECT_EQ(storage_flush_count(), syncs) << "nothing changed, nothing synced";
    EXPECT_EQ(file_bytes(path_), file);
    EXPECT_EQ(file_bytes(log_), log);

    vl_transaction::begin(vl_transaction::update);
    change(db);
    // Within the transaction the size already counts the added page, although the file has not
    // been synced.
    EXPECT_EQ(db->size(), 5 * DB_PAGE_SIZE);
    vl_transaction::abort();
    EXPECT_EQ(storage_flush_count(), syncs);
    vl_transaction::begin(vl_transaction::read_only);
    EXPECT_EQ(db->size(), 4 * DB_PAGE_SIZE) << "the new page is gone";
    EXPECT_EQ(db->db_alloc->find_root("b3"), nullptr);
    EXPECT_EQ(static_cast<char*>(db->db_alloc->find_root("b1")->value())[10], 'A');
    vl_transaction::commit();

    vl_transaction::begin(vl_transaction::update);
    change(db);
    vl_transaction::commit();
    // The count still starts from the first baseline, which is valid because the empty commit and
    // both aborts were shown to add nothing. The order matters: the log must be durable before the
    // header turns dirty, and the pages before the header turns clean again.
    EXPECT_EQ(storage_flush_count() - syncs, 5u) << "log, dirty header, pages, clean header, log";
    db->close();
    EXPECT_FALSE(file_exists(log_));
    EXPECT_EQ(state_of(path_), "BBBB 5");
}

// A transaction that adds many pages maps them in runs reaching past its last page; whichever way it ends, nothing
// past the end stays mapped, and pages added again after an abort read as new ones.
TEST_F(Transactions, PagesMappedAheadWhileGrowingGoWhenTheTransactionEnds)
{
    make_old(path_);
    VLDB* db = VLDB::open(path_.c_str(), 0, 0, 0);
    // Asks for the state of the first address after the database's end. MEM_RESERVE means that the
    // address range is held with no memory behind it. A failed query leaves the zeroed State,
    // which does not equal MEM_RESERVE and so fails the check.
    auto state_after_end = [&] {
        MEMORY_BASIC_INFORMATION info{};
        VirtualQuery(db->as_start + db->size(), &info, sizeof info);
        return info.State;
    };
    // Checks that each new block reads as zeros before filling it. In the second round this would
    // expose 'C's left in memory by the aborted first round. The blocks get no roots, so they are
    // reachable only through the returned pointers.
    auto grow = [&](int pages, char fill) {
        std::vector<char*> blocks;
        for (int i = 0; i < pages; ++i) {
            auto* block = static_cast<char*>(db->db_alloc->alloc(kBlock, vl_typespec::get_char(), kBlock, true));
            EXPECT_TRUE(std::all_of(block, block + kBlock, [](char c) { return c == 0; })) << i;
            std::memset(block, fill, kBlock);
            blocks.push_back(block);
        }
        return blocks;
    };
    EXPECT_EQ(state_after_end(), DWORD(MEM_RESERVE)) << "open";
    {
        VLDB* fresh = VLDB::create(temp_path("fresh.db").c_str(), 0600, 1, 0);
        MEMORY_BASIC_INFORMATION info{};
        VirtualQuery(fresh->as_start + fresh->size(), &info, sizeof info);
        EXPECT_EQ(info.State, DWORD(MEM_RESERVE)) << "create";
        fresh->destroy();
    }
    // The abort has to come first, so that the committing round grows over the same range that was
    // just given up.
    for (bool commit : {false, true}) {
        vl_transaction::begin(vl_transaction::update);
        std::vector<char*> blocks = grow(40, commit ? 'D' : 'C');
        EXPECT_EQ(db->size(), (4 + 40) * DB_PAGE_SIZE);
        if (commit)
            vl_transaction::commit();
        else
            vl_transaction::abort();
        EXPECT_EQ(state_after_end(), DWORD(MEM_RESERVE)) << (commit ? "commit" : "abort");
        vl_transaction::begin(vl_transaction::read_only);
        db->db_alloc->self_check();
        db->self_check();
        EXPECT_EQ(db->size(), (commit ? 4 + 40 : 4) * DB_PAGE_SIZE);
        // Checked after the commit only: after the abort these pointers lie past the end of the
        // database.
        if (commit)
            EXPECT_EQ(blocks.back()[kBlock - 1], 'D');
        vl_transaction::commit();
    }
    db->close();
    // The 40 blocks have no roots and show up only in the count, 4 + 40 = 44.
    EXPECT_EQ(state_of(path_), "AAA- 44");
}

// Pages made writable but left as they were are not written: touched and rewritten with their own bytes, nothing is
// synced; beside a changed page only that page goes to the file (the others' file bytes, altered behind the engine's
// back, stay).
TEST_F(Transactions, PagesWrittenBackToTheirBeforeImageAreNotWritten)
{
    make_old(path_);
    VLDB* db = VLDB::open(path_.c_str(), 0, 0, 0);
    const std::string file = file_bytes(path_);
    const unsigned long syncs = storage_flush_count();
    vl_transaction::begin(vl_transaction::update);
    char* blocks[3];
    for (int i = 0; i < 3; ++i)
        blocks[i] = static_cast<char*>(db->db_alloc->find_root(kRoots[i])->value());
    // Three ways to make a page writable without changing it in the end: a touch for write, a byte
    // changed and put back, and a full rewrite with the same letter.
    vaultine::touch(blocks[0], 1);
    blocks[1][7] = 'Z';
    blocks[1][7] = 'A';
    std::memset(blocks[2], 'A', kBlock);
    vl_transaction::commit();
    EXPECT_EQ(storage_flush_count(), syncs) << "nothing changed, nothing synced";
    EXPECT_EQ(file_bytes(path_), file);

    // The file's copy of block 0 altered: only a write of its page would put the 'A's back.
    const long at = long(blocks[0] - db->as_start);
    // A block's distance from as_start serves as its offset in the file as well.
    ASSERT_TRUE(overwrite_block(path_, at));
    vl_transaction::begin(vl_transaction::update);
    vaultine::touch(blocks[0], 1);
    std::memset(blocks[2], 'C', kBlock);
    vl_transaction::commit();
    EXPECT_EQ(storage_flush_count() - syncs, 5u) << "log, dirty header, pages, clean header, log";
    db->close();
    // 'Z' shows that the touched but unchanged page was left out of the commit, and 'C' that the
    // changed one was written.
    EXPECT_EQ(state_of(path_), "ZAC- 4");
}

// The same with more pages made writable than the log gathers in memory, so that the first images are read back from
// the log file: unchanged pages there and in memory are left out, a changed one among them is written.
TEST_F(Transactions, ManyPagesMadeWritableCompareWithImagesTheLogAlreadyWrote)
{
    // The images of 100 pages come to 409600 bytes, more than the log keeps in memory, so the
    // earliest are in its file by the time of the commit.
    constexpr int kMany = 100;
    std::vector<std::string> names;
    for (int i = 0; i < kMany; ++i)
        names.push_back("m" + std::to_string(i));
    VLDB* db = VLDB::create(path_.c_str(), 0600, 1, 0);
    vl_transaction::begin(vl_transaction::update);
    for (const std::string& name : names)
        new_block(db, name.c_str(), 'A');
    vl_transaction::commit();
    // Looks the block up anew at each call, so it must be called inside a transaction.
    auto block = [&](int i) { return static_cast<char*>(db->db_alloc->find_root(names[size_t(i)].c_str())->value()); };

    const unsigned long syncs = storage_flush_count();
    vl_transaction::begin(vl_transaction::update);
    for (int i = 0; i < kMany; ++i)
        vaultine::touch(block(i), 1);
    vl_transaction::commit();
    EXPECT_EQ(storage_flush_count(), syncs) << "nothing changed, nothing synced";

    // Block 0's file bytes altered behind the engine: it stays so unless its page is written.
    vl_transaction::begin(vl_transaction::read_only);
    // The offset is worked out inside the transaction because finding the root needs one; the file
    // is altered only after it has ended.
    const long at0 = long(block(0) - db->as_start);
    vl_transaction::commit();
    ASSERT_TRUE(overwrite_block(path_, at0));
    vl_transaction::begin(vl_transaction::update);
    for (int i = 0; i < kMany; ++i)
        vaultine::touch(block(i), 1);
    std::memset(block(1), 'C', kBlock);         // its image is in the log file by now
    std::memset(block(kMany - 1), 'D', kBlock);  // its image is still gathered
    vl_transaction::commit();
    EXPECT_EQ(storage_flush_count() - syncs, 5u);
    db->close();

    db = VLDB::open(path_.c_str(), 1, 0, 0);
    vl_transaction::begin(vl_transaction::read_only);
    std::string seen;
    // Covers each outcome: 0 is unchanged and keeps the altered file bytes, 1 and 99 are changed
    // with their images in the file and in memory, and 2 and 98 are unchanged neighbours.
    for (int i : {0, 1, 2, kMany - 2, kMany - 1})
        seen += block(i)[10];
    vl_transaction::commit();
    db->close();
    EXPECT_EQ(seen, "ZCAAD");
}

TEST_F(Transactions, RecoveryRefusals)
{
    make_old(path_);
    const std::string clean = file_bytes(path_);
    EXPECT_EQ(report_of([&] { VLDB::recover(path_.c_str()); }),
              "vl_err_database_recovery - Error on database recovery: the database (" + path_ +
                  ") does not need recovery.");
    EXPECT_EQ(file_bytes(path_), clean);

    VLDB* db = VLDB::open(path_.c_str(), 0, 0, 0);
    vl_transaction::begin(vl_transaction::update);
    change(db);
    db->kill_flags = 1;
    // The commit is expected to fail because of the kill flag; report_of serves here just to catch
    // the exception. What remains is a dirty database with a valid log, the starting point for the
    // cases below.
    report_of([] { vl_transaction::commit(); });
    vl_transaction::abort();
    db->close();
    const std::string dirty = file_bytes(path_);
    const std::string log = file_bytes(log_);
    const vl4u stamp = u32_at(log, 68);
    const std::string prefix = "vl_err_database_recovery - Error during recovery of database " + path_ + ": ";
    struct Case {
        const char* what;
        size_t at;
        std::string bytes;
        std::string report;
    };
    // One more than the real stamp, so it is certain to differ, and the report must quote both
    // numbers.
    vl4u other = stamp + 1;
    // Each case damages one field. Offset 40 lies in the heading text, 329 turns the page size
    // 4096 (0x1000) into 8192 (0x2000), 334 changes the format number, and 512 + 33 hits the
    // second letter of the first record's tag.
    const std::vector<Case> cases = {
        {"cookie", 40, "x", "vl_err_database_recovery - The file \"txn.db.log\" is not a valid database Log.."},
        {"version", 334, "\3", "vl_err_database_recovery - The file \"txn.db.log\" is not a valid database Log.."},
        {"page size", 329, "\x20", "vl_err_database_recovery - The file \"txn.db.log\" is not a valid database Log.."},
        {"in progress", 64, "\1", "vl_err_database_recovery - The file \"txn.db.log\" is a database Log, but it is as "
                                  "begin in progress.."},
        {"database name", 72, "x",
         "vl_err_database_recovery - The logfile \"txn.db.log\" can not be used to recover the database \"txn.db\": "
         "database \"xxn.db\" is expected.."},
        {"stamp", 68, std::string(reinterpret_cast<const char*>(&other), 4),
         "vl_err_database_recovery - The logfile \"txn.db.log\" can not be used to recover the database \"txn.db\": "
         "database timestamp " + std::to_string(int(stamp)) + " expected, found " + std::to_string(int(other)) + "."},
        {"record tag", 512 + 33, "x", "vl_err_database_recovery - The Log file is corrupted. Tag is invalid.."},
    };
    for (const Case& c : cases) {
        // Starts from the intact log each time, so that one case's damage does not carry over into
        // the next. The replacement has the length of what it replaces, which keeps the other
        // offsets in place.
        std::string bad = log;
        bad.replace(c.at, c.bytes.size(), c.bytes);
        write_file(log_, bad);
        EXPECT_EQ(report_of([&] { VLDB::recover(path_.c_str()); }), prefix + c.report) << c.what;
        EXPECT_EQ(file_bytes(path_), dirty) << c.what << ": the database stays as it was";
        EXPECT_EQ(VLDB::needs_recovery(path_.c_str()), 1);
    }
    std::remove(log_.c_str());
    // The end of this report depends on the system's own error text, so only the part before it is
    // compared.
    EXPECT_EQ(report_of([&] { VLDB::recover(path_.c_str()); }).rfind(prefix + "vl_err_database_log - Database Log \"" +
                                                                          log_ + "\" open/create error: ",
                                                                      0),
              0u);
    // The intact log is put back, so that the next refusal can come only from the open transaction
    // and the last line can show that recovery still works after every refusal.
    write_file(log_, log);
    vl_transaction::begin(vl_transaction::read_only);
    EXPECT_EQ(report_of([&] { VLDB::recover(path_.c_str()); }),
              "vl_err_trans - A database can not be recoverd inside a transaction (" + path_ + ")");
    vl_transaction::commit();
    EXPECT_EQ(state_of(path_), "AAA- 4");
}

TEST_F(Transactions, PathnamesThatCannotTakeTheLog)
{
    const std::string dir = temp_path("");
    // 124 + 3 bytes of name plus 4 for ".log" make 131, more than the log header's 128-byte name
    // field takes.
    const std::string long_base = dir + std::string(124, 'n') + ".db";  // the log's base name: 131 bytes
    // The whole path is 509 bytes long, or 513 with ".log". The subtraction needs a test folder
    // path of no more than 509 bytes.
    const std::string too_long = dir + std::string(509 - dir.size(), 'p');
    for (const std::string& path : {long_base, too_long}) {
        EXPECT_EQ(report_of([&] { VLDB::create(path.c_str(), 0600, 1, 0); }),
                  "vl_err_invalid_pathname - The pathname \"" + path + "\" is too long.");
        EXPECT_FALSE(file_exists(path)) << "refused before anything is written";
    }
    // 120 + 3 + 4 = 127 bytes plus the terminating zero fill the 128-byte field exactly, the
    // longest log name that fits.
    const std::string fits = dir + std::string(120, 'f') + ".db";
    VLDB::create(fits.c_str(), 0600, 1, 0)->close();
    EXPECT_TRUE(file_exists(fits));

    setenv("VL_FATFS", "1", 1);
    const std::string fat = temp_path("fat.vdb");
    VLDB* db = VLDB::create(fat.c_str(), 0600, 1, 0);
    EXPECT_TRUE(file_exists(temp_path("fat.log"))) << "the extension is replaced";
    // Read while the database is open, because the clean close below deletes the log.
    std::string log = file_bytes(temp_path("fat.log"));
    EXPECT_STREQ(log.c_str() + 72, "fat.vdb");
    EXPECT_STREQ(log.c_str() + 200, "fat.log");
    db->close();
    EXPECT_FALSE(file_exists(temp_path("fat.log")));
    // The setting belongs to the whole process, and later tests in it expect the usual log names.
    unsetenv("VL_FATFS");
}

// ---- commits interrupted in another process ----

// Opens ENGINE_TEST_DB, changes it and commits, stopped as the settings say.
TEST_F(Transactions, DISABLED_ChildCommits)
{
    // The DISABLED_ prefix keeps an ordinary run from executing this body; the tests below start
    // it by name in a child process and pass the settings through the environment.
    const char* path = std::getenv("ENGINE_TEST_DB");
    ASSERT_TRUE(path);
    VLDB* db = VLDB::open(path, 0, 0, 0);
    if (std::getenv("ENGINE_DROP"))
        storage_test_drop_unsynced(true);
    vl_transaction::begin(vl_transaction::update);
    change(db);
    // Armed after the changes and just before the commit, so that sync 1 is the commit's first.
    // Exit code 42 tells a planned stop from a normal end.
    if (const char* stop = std::getenv("ENGINE_STOP"))
        storage_test_stop_at_flush(std::atoi(stop), 42);
    if (std::getenv("ENGINE_DIE"))
        db->kill_flags = 1;
    // With the kill flag set the commit throws. The abort makes the close possible, and the child
    // ends with status 0, leaving a dirty database and its log behind.
    try {
        vl_transaction::commit();
    } catch (const vl_err&) {
        vl_transaction::abort();
    }
    db->close();
}

// Each sync of the commit in turn is the last thing the child does. Without dropping,
// what was written before the stop still reaches the file; dropping the writes that were
// not synced is what a power cut does, and proves the order of the syncs.
TEST_F(Transactions, CommitInterruptedAtEverySync)
{
    make_old(path_);
    const std::string old = file_bytes(path_);
    struct Case {
        bool drop;
        int stop;
        std::string state;
    };
    // The two halves differ at stop 4, when the clean header is written but not yet synced. If
    // that write survives, the database counts as clean and shows 'B'; if it is dropped, the
    // header is still dirty and recovery brings back 'A'.
    const std::vector<Case> cases = {
        {false, 1, "AAA- 4"}, {false, 2, "AAA- 4"}, {false, 3, "AAA- 4"}, {false, 4, "BBBB 5"},
        {false, 5, "BBBB 5"}, {false, 6, "BBBB 5"}, {true, 1, "AAA- 4"},  {true, 2, "AAA- 4"},
        {true, 3, "AAA- 4"},  {true, 4, "AAA- 4"},  {true, 5, "BBBB 5"},  {true, 6, "BBBB 5"},
    };
    for (const Case& c : cases) {
        std::string path = temp_path("crash" + std::to_string(c.drop) + std::to_string(c.stop) + ".db");
        write_file(path, old);
        std::vector<std::string> settings = {"ENGINE_TEST_DB=" + path, "ENGINE_STOP=" + std::to_string(c.stop)};
        if (c.drop)
            settings.push_back("ENGINE_DROP=1");
        int status = run_child_test("Transactions.DISABLED_ChildCommits", settings);
        // A commit makes five syncs, so a stop at the sixth is never reached and the child ends
        // normally with 0.
        EXPECT_EQ(status, c.stop <= 5 ? 42 : 0) << "drop " << c.drop << " stop " << c.stop;
        EXPECT_EQ(state_of(path), c.state) << "drop " << c.drop << " stop " << c.stop;
    }
    std::string path = temp_path("killed.db");
    write_file(path, old);
    EXPECT_EQ(run_child_test("Transactions.DISABLED_ChildCommits", {"ENGINE_TEST_DB=" + path, "ENGINE_DIE=1"}), 0);
    EXPECT_EQ(VLDB::needs_recovery(path.c_str()), 1);
    EXPECT_TRUE(file_exists(path + ".log"));
    EXPECT_EQ(state_of(path), "AAA- 4");
}

// Every write of a commit in turn fails: the commit reports the file error and the file
// is the old state or the new one, recovered where needed.
TEST_F(Transactions, EveryWriteOfACommitFailingInTurn)
{
    make_old(path_);
    bool committed = false;
    // Each round lets a later write fail, until n exceeds the number of writes and the commit
    // succeeds. The bound of 40 ends the loop if that never happens, and the check after it then
    // fails.
    for (int n = 1; n < 40 && !committed; ++n) {
        VLDB* db = VLDB::open(path_.c_str(), 0, 0, 0);
        vl_transaction::begin(vl_transaction::update);
        change(db);
        // Set after the changes, so that counting starts with the commit's own writes.
        storage_test_fail_write(n, EIO);
        std::string report = report_of([] { vl_transaction::commit(); });
        // Switched off before the abort, the close and the recovery, whose writes have to succeed.
        storage_test_fail_write(0, 0);
        committed = report == "<nothing thrown>";
        if (!committed) {
            EXPECT_EQ(report.rfind("vl_err_cant_write_to_file - ", 0), 0u) << n << ": " << report;
            vl_transaction::abort();
        }
        db->close();
        std::string state = state_of(path_);
        EXPECT_TRUE(state == "AAA- 4" || state == "BBBB 5") << n << ": " << state;
        // A failure late in the commit can leave the new state in place. The next round needs a
        // database without "b3", so the old state is built again from nothing.
        if (state == "BBBB 5" && !committed) {
            std::remove(log_.c_str());
            std::remove(path_.c_str());
            make_old(path_);
        }
    }
    EXPECT_TRUE(committed);
    EXPECT_EQ(state_of(path_), "BBBB 5");
}

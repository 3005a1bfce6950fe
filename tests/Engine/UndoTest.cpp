// Undo and redo: steps, new pages taken out and brought back, the maximum depth, what ends the history, a reader thread meanwhile.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "Engine/DbRoot.h"
#include "Engine/vaultine.h"
#include "Engine/vltxn.h"
#include "tests/Engine/EngineSession.h"
#include "tests/Engine/report_of.h"

using namespace vl_vlt;
using namespace vl_vlt::test;

namespace {

constexpr int kBlock = 3000;  // one block per page

char* new_block(VLDB* db, const char* root, char fill)
{
    auto* block = static_cast<char*>(db->db_alloc->alloc(kBlock, vl_typespec::get_char(), kBlock, true));
    std::memset(block, fill, kBlock);
    db->db_alloc->create_root(root)->set_raw_value(block, vl2u(db->db_alloc->tag_of(vl_typespec::get_char())));
    return block;
}

char* block(VLDB* db, const char* root)
{
    _DB_root* r = db->db_alloc->find_root(root);
    return r ? static_cast<char*>(r->value()) : nullptr;
}

// The letter a block is filled with, '?' when it is torn, '-' when the root is missing.
char letter(VLDB* db, const char* root)
{
    const char* b = block(db, root);
    if (!b)
        return '-';
    return std::all_of(b, b + kBlock, [&](char c) { return c == b[0]; }) ? b[0] : '?';
}

class Undo : public EngineSession {
protected:
    void SetUp() override
    {
        vl_transaction::initialize();
        std::remove(path_.c_str());
        db_ = VLDB::create(path_.c_str(), 0600, 1, 0);
        vl_transaction::begin(vl_transaction::update);
        new_block(db_, "a", 'A');
        new_block(db_, "b", 'B');
        vl_transaction::commit();
        vl_transaction::begin(vl_transaction::update);
    }
    void TearDown() override
    {
        vaultine::set_maximum_undo_operations(0);
        if (vl_transaction::get_current())
            vl_transaction::abort();
        if (VLDB::is_live(db_))
            db_->close();
    }

    std::string letters() { return std::string{letter(db_, "a"), letter(db_, "b")}; }

    std::string path_ = temp_path("undo.db");
    VLDB* db_ = nullptr;
};

} // namespace

TEST_F(Undo, StepsBackAndForth)
{
    EXPECT_FALSE(db_->is_undoable());
    db_->undo(1);
    EXPECT_EQ(letters(), "AB") << "without a marker undo does nothing";

    db_->set_undo_marker();
    std::memset(block(db_, "a"), 'x', kBlock);
    db_->set_undo_marker();
    std::memset(block(db_, "b"), 'y', kBlock);
    std::memset(block(db_, "a"), 'z', kBlock);
    EXPECT_TRUE(db_->is_undoable());
    EXPECT_FALSE(db_->is_redoable());

    db_->undo(1);
    EXPECT_EQ(letters(), "xB");
    EXPECT_TRUE(db_->is_redoable());
    db_->undo(1);
    EXPECT_EQ(letters(), "AB");
    EXPECT_FALSE(db_->is_undoable());
    db_->undo(1);
    EXPECT_EQ(letters(), "AB");
    db_->redo(2);
    EXPECT_EQ(letters(), "zy");
    EXPECT_FALSE(db_->is_redoable());
    db_->self_check();
    vl_transaction::commit();
    db_->close();
    db_ = VLDB::open(path_.c_str(), 1, 0, 0);
    vl_transaction::begin(vl_transaction::read_only);
    EXPECT_EQ(letters(), "zy") << "redone changes are committed";
}

// An undone change must not reach the file, a redone one must: the page's lock goes
// back and forth with its contents.
TEST_F(Undo, CommitKeepsWhatUndoAndRedoLeft)
{
    db_->set_undo_marker();
    std::memset(block(db_, "a"), 'x', kBlock);
    db_->undo(1);
    db_->set_undo_marker();
    std::memset(block(db_, "b"), 'y', kBlock);
    db_->undo(1);
    db_->redo(1);
    vl_transaction::commit();
    unsigned none = 0, read = 0, write = 0;
    db_->get_page_stats(none, read, write);
    EXPECT_EQ(write, 0u);
    db_->close();
    db_ = VLDB::open(path_.c_str(), 1, 0, 0);
    vl_transaction::begin(vl_transaction::read_only);
    EXPECT_EQ(letters(), "Ay");
}

TEST_F(Undo, NewPagesTakenOutAndBroughtBack)
{
    const unsigned size = db_->size();
    db_->set_undo_marker();
    new_block(db_, "c", 'C');
    EXPECT_EQ(db_->size(), size + DB_PAGE_SIZE);
    db_->undo(1);
    EXPECT_EQ(db_->size(), size);
    EXPECT_EQ(block(db_, "c"), nullptr);
    EXPECT_FALSE(db_->page_lock(db_->as_start + size, new int)) << "the new page left the database";
    db_->self_check();

    db_->redo(1);
    EXPECT_EQ(db_->size(), size + DB_PAGE_SIZE);
    EXPECT_EQ(letter(db_, "c"), 'C');
    db_->self_check();
    new_block(db_, "d", 'D');  // the allocator goes on from the state redo left
    vl_transaction::commit();
    db_->close();
    db_ = VLDB::open(path_.c_str(), 1, 0, 0);
    vl_transaction::begin(vl_transaction::read_only);
    EXPECT_EQ(letter(db_, "c"), 'C');
    EXPECT_EQ(letter(db_, "d"), 'D');
    db_->self_check();
}

// A large object's run of pages comes and goes whole; the allocator goes on from there.
TEST_F(Undo, RunOfPagesTakenOutAndBroughtBack)
{
    const unsigned size = db_->size();
    db_->set_undo_marker();
    const unsigned n = 3 * DB_PAGE_SIZE;
    auto* big = static_cast<char*>(db_->db_alloc->alloc(n, vl_typespec::get_char(), n, true));
    std::memset(big, 'L', n);
    db_->db_alloc->create_root("big")->set_raw_value(big, vl2u(db_->tag_of(vl_typespec::get_char())));
    ASSERT_GE(db_->size(), size + n);
    db_->undo(1);
    EXPECT_EQ(db_->size(), size);
    EXPECT_EQ(db_->db_alloc->find_root("big"), nullptr);
    db_->self_check();
    db_->redo(1);
    ASSERT_NE(db_->db_alloc->find_root("big"), nullptr);
    EXPECT_EQ(std::count(big, big + n, 'L'), long(n));
    db_->db_alloc->free(big);
    db_->db_alloc->find_root("big")->set_raw_value(nullptr, 0);
    new_block(db_, "c", 'C');
    db_->self_check();
    vl_transaction::commit();
    db_->close();
    db_ = VLDB::open(path_.c_str(), 1, 0, 0);
    vl_transaction::begin(vl_transaction::read_only);
    EXPECT_EQ(letter(db_, "c"), 'C');
    db_->self_check();
}

TEST_F(Undo, MaximumDepthAndChangesAfterUndo)
{
    vaultine::set_maximum_undo_operations(2);
    for (char c : {'1', '2', '3'}) {
        db_->set_undo_marker();
        std::memset(block(db_, "a"), c, kBlock);
    }
    db_->undo(5);
    EXPECT_EQ(letter(db_, "a"), '1') << "only two steps kept";
    EXPECT_FALSE(db_->is_undoable());

    db_->redo(1);
    EXPECT_EQ(letter(db_, "a"), '2');
    EXPECT_TRUE(db_->is_redoable());
    std::memset(block(db_, "b"), 'w', kBlock);
    EXPECT_FALSE(db_->is_redoable()) << "a change after undo empties the redo list";
    db_->undo(1);
    EXPECT_EQ(letters(), "1B");

    // A lower maximum takes effect at the next marker, however many steps it cuts.
    vaultine::set_maximum_undo_operations(0);
    for (char c : {'4', '5', '6'}) {
        db_->set_undo_marker();
        std::memset(block(db_, "a"), c, kBlock);
    }
    vaultine::set_maximum_undo_operations(1);
    db_->set_undo_marker();
    std::memset(block(db_, "a"), '7', kBlock);
    db_->undo(5);
    EXPECT_EQ(letter(db_, "a"), '6');
    EXPECT_FALSE(db_->is_undoable());
}

TEST_F(Undo, HistoryEndsAtCommitAbortAndClose)
{
    struct Case {
        const char* what;
        char write;
        std::function<void()> end;
        char after;  // the block once the history ended and undo was tried
    };
    const std::vector<Case> cases = {
        {"commit", 'x', [] { vl_transaction::commit(); }, 'x'},
        {"abort", 'y', [] { vl_transaction::abort(); }, 'x'},
    };
    for (const Case& c : cases) {
        db_->set_undo_marker();
        std::memset(block(db_, "a"), c.write, kBlock);
        c.end();
        EXPECT_FALSE(db_->is_undoable()) << c.what;
        vl_transaction::begin(vl_transaction::update);
        db_->undo(1);
        EXPECT_EQ(letter(db_, "a"), c.after) << c.what;
    }
    // Close with a step holding a page taken out: the record's page goes with it.
    db_->set_undo_marker();
    new_block(db_, "c", 'C');
    db_->undo(1);
    vl_transaction::abort();
    db_->close();
    db_ = nullptr;
}

TEST_F(Undo, ReadOnlyRefusesMarkers)
{
    vl_transaction::commit();
    db_->close();
    db_ = VLDB::open(path_.c_str(), 1, 0, 0);
    EXPECT_EQ(report_of([&] { db_->set_undo_marker(); }),
              "vl_err_write_permission_denied - Attempt to set an undo_marker for a readonly database (" + path_ +
                  ").\n");
}

// Undo and redo exchange a page that another thread keeps reading. A reader that meets
// the page during an exchange waits for it: every byte it reads is the old or the new
// one (never a byte of a page being filled, nor a fault it cannot get past).
TEST_F(Undo, ReaderThreadMeanwhile)
{
    db_->set_undo_marker();
    std::memset(block(db_, "a"), 'x', kBlock);
    const char* a = block(db_, "a");
    std::atomic<bool> stop{false};
    std::atomic<int> strange{0};
    std::atomic<int> failures{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        _VKR_fault_handler scope;
        try {
            while (!stop) {
                for (int i = 0; i < kBlock; ++i)
                    if (a[i] != 'A' && a[i] != 'x')
                        ++strange;
                ++reads;
            }
        } catch (const vl_err&) {
            ++failures;
        }
    });
    for (int i = 0; i < 300; ++i) {
        db_->undo(1);
        db_->redo(1);
        // Now and then the reader gets through a whole pass before the next exchange.
        for (int seen = reads; i % 30 == 0 && reads == seen && !failures;)
            std::this_thread::yield();
    }
    stop = true;
    reader.join();
    EXPECT_EQ(strange, 0);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(letter(db_, "a"), 'x');
}

// Undo and redo of one database: steps of page images between two saves, exchanged with the pages in memory.
#pragma once

#include "Engine/DbRelativeOffset.h"

namespace vl_vlt {

class VLDB;
class vl_page;
struct _Undo_record;
struct _Undo_step;

// The undo manager of one database, made by its first undo marker and deleted with the
// database. Every call runs under the engine lock.
class vl_undo {
public:
    explicit vl_undo(VLDB* db) : db_(db) {}
    ~vl_undo();
    vl_undo(const vl_undo&) = delete;
    vl_undo& operator=(const vl_undo&) = delete;

    // A new step at the head of the undo list; the oldest goes beyond the maximum, and
    // the redo list is emptied.
    void push_step();
    // The page's contents and lock (before_lock: the lock it had until this write) before
    // the write about to happen, once per step; a change after an undo empties the redo list.
    void record(vl_page* page, int before_lock);
    // Up to count steps taken back (or brought back); the number moved.
    unsigned undo(unsigned count);
    unsigned redo(unsigned count);
    // Both lists emptied (save, commit, abort, save as).
    void discard();
    // Whether a step of either list keeps page (which must then stay mapped).
    bool holds(const vl_page* page) const;

    bool is_undoable() const { return undo_head_ != nullptr; }
    bool is_redoable() const { return redo_head_ != nullptr; }
    unsigned steps() const { return count_; }

private:
    unsigned move(_Undo_step*& from_head, _Undo_step*& from_tail, _Undo_step*& to_head, _Undo_step*& to_tail,
                  unsigned count);
    void empty_redo();

    _Undo_step* undo_head_ = nullptr;  // newest
    _Undo_step* undo_tail_ = nullptr;  // oldest
    _Undo_step* redo_head_ = nullptr;
    _Undo_step* redo_tail_ = nullptr;
    VLDB* db_;
    unsigned count_ = 0;
};

// The most undo steps a database keeps; 0 (the default) means no limit.
void vl_set_maximum_undo_operations(unsigned n);
unsigned vl_maximum_undo_operations();

// Every page written since the last save made read-only and marked re-armed, so that
// its next write faults and is recorded for undo (but not logged again).
void vl_rearm_pages(VLDB* db);

} // namespace vl_vlt

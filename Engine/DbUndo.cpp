// Undo and redo: steps of page records, their exchange with the pages through the second view, the re-arming of written pages.
/*
** UNDO HISTORY
**
** STATES
**
**   no manager --first marker--> manager (undo list, redo list)
**   marker: new undo step; a page's first write after it adds one record to that step
**   undo: steps move from the undo list to the redo list, redo the other way
**   save, commit, abort, save as, close: both lists emptied
**
** INVARIANTS
**
**   1. A step holds at most one record per page (its index by page address).
**   2. Restoring a record exchanges everything it keeps with the page: contents, lock
**      and re-armed flag. Restoring it twice gives back the first state, so one
**      record serves undo and redo.
**   3. A record of a page new since its marker (never on disk, not re-armed) keeps no
**      image: its undo takes the page out of the database, and the record then owns
**      the unmapped page object with its contents (dropped) until redo or deletion.
**   4. Contents move through the always-writable second view while the page's own
**      view has no access: a thread reading the page meanwhile faults and waits for
**      the engine lock, and never sees half a page. No thread is suspended.
**   5. After an undo or redo every written page is re-armed (read-only), so its next
**      write is recorded again.
*/
#include "Engine/DbUndo.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Engine/Chash.h"
#include "Engine/DbAlloc.h"
#include "Engine/DbHeader.h"
#include "Engine/DbPage.h"
#include "Engine/VLDB.h"
#include "Engine/process_support.h"
#include "Engine/virtual_memory.h"
#include "Engine/vl_err.h"

namespace vl_vlt {

namespace {

unsigned gMaximumSteps = 0;

// The exchange buffer: one page, used under the engine lock only.
unsigned char gScratch[DB_PAGE_SIZE];

char* view_of(vl_page* page) { return vl_alias_memory(page->get_buffer()); }

} // namespace

struct _Undo_record {
    enum { is_new = 1, is_dropped = 2 };

    int lock;
    int page_flags;
    char* image;  // owned, one page, or null
    vl4u offset;
    vl_page* page;
    int record_flags;
    _Undo_record* next;

    ~_Undo_record()
    {
        std::free(image);
        if (!(record_flags & is_dropped))
            return;
        if (page->is_mapped())
            _VKR_assertion_violation("the_page->is_mapped() == 0", __FILE__, __LINE__);
        delete page;
    }

    void restore(VLDB* db);

private:
    void bring_back(VLDB* db);
    void take_out();
    void exchange();
};

struct _Undo_step {
    _Undo_step* next = nullptr;      // older
    _Undo_step* previous = nullptr;  // newer
    vl_undo* manager;
    _Undo_record* records = nullptr;  // newest first
    _Chash_transient<vl_int_key, _Undo_record> index{10};

    explicit _Undo_step(vl_undo* m) : manager(m) {}
    ~_Undo_step()
    {
        if (!manager)
            _VKR_assertion_violation("log != 0", __FILE__, __LINE__);
        while (_Undo_record* r = records) {
            records = r->next;
            delete r;
        }
    }
    _Undo_step(const _Undo_step&) = delete;
    _Undo_step& operator=(const _Undo_step&) = delete;

    void restore(VLDB* db)
    {
        for (_Undo_record* r = records; r; r = r->next)
            r->restore(db);
    }
};

// ---- records ----

void _Undo_record::restore(VLDB* db)
{
    if (record_flags & is_dropped)
        bring_back(db);
    else if (record_flags & is_new)
        take_out();
    else
        exchange();
}

void _Undo_record::bring_back(VLDB* db)
{
    page->map(vl_no_access);
    std::memcpy(view_of(page), image, DB_PAGE_SIZE);
    page->insert(db->root_page);
    page->restore_state(lock, page_flags);
    std::free(image);
    image = nullptr;
    record_flags &= ~is_dropped;
}

void _Undo_record::take_out()
{
    image = static_cast<char*>(checked_malloc(DB_PAGE_SIZE));
    std::memcpy(image, view_of(page), DB_PAGE_SIZE);
    lock = page->get_lock();
    page_flags = page->state_flags();
    page->remove();
    page->unmap(true);
    record_flags |= is_dropped;
}

void _Undo_record::exchange()
{
    page->protect(vl_no_access);
    char* view = view_of(page);
    std::memcpy(gScratch, view, DB_PAGE_SIZE);
    std::memcpy(view, image, DB_PAGE_SIZE);
    std::memcpy(image, gScratch, DB_PAGE_SIZE);
    int old_lock = page->get_lock();
    int old_flags = page->state_flags();
    page->restore_state(lock, page_flags);
    lock = old_lock;
    page_flags = old_flags;
}

// ---- the manager ----

vl_undo::~vl_undo() { discard(); }

void vl_undo::push_step()
{
    auto* step = new _Undo_step(this);
    step->next = undo_head_;
    if (undo_head_)
        undo_head_->previous = step;
    undo_head_ = step;
    if (!undo_tail_)
        undo_tail_ = step;
    ++count_;
    // Steps by steps: a maximum lowered since the last marker may be exceeded by several.
    while (gMaximumSteps && count_ > gMaximumSteps) {
        _Undo_step* oldest = undo_tail_;
        undo_tail_ = oldest->previous;
        undo_tail_->next = nullptr;
        delete oldest;
        --count_;
    }
    empty_redo();
}

void vl_undo::empty_redo()
{
    while (_Undo_step* s = redo_head_) {
        redo_head_ = s->next;
        delete s;
    }
    redo_tail_ = nullptr;
}

void vl_undo::record(vl_page* page, int before_lock)
{
    _Undo_step* step = undo_head_;
    if (step && !step->index.find(uintptr_t(page->get_buffer()))) {
        auto* r = new _Undo_record{};
        r->lock = before_lock;
        r->page_flags = page->state_flags();
        r->offset = page->get_offset();
        r->page = page;
        if (!page->is_on_disk() && !page->is_rearmed()) {
            r->record_flags = _Undo_record::is_new;
        } else {
            try {
                r->image = static_cast<char*>(checked_malloc(DB_PAGE_SIZE));
            } catch (...) {
                delete r;
                throw;
            }
            std::memcpy(r->image, view_of(page), DB_PAGE_SIZE);
        }
        r->next = step->records;
        step->records = r;
        step->index.insert(uintptr_t(page->get_buffer()), r);
    }
    if (!redo_head_)
        return;
    empty_redo();
    // The step's other pages are being changed again: no need to fault on each. Only
    // written pages: an unwritten one made writable would escape the next save.
    for (_Undo_record* r = step ? step->records : nullptr; r; r = r->next)
        if (r->page != page && r->page->get_lock() == LW && r->page->is_mapped())
            r->page->protect(vl_read_write);
}

unsigned vl_undo::move(_Undo_step*& from_head, _Undo_step*& from_tail, _Undo_step*& to_head, _Undo_step*& to_tail,
                       unsigned count)
{
    unsigned moved = 0;
    for (; moved < count && from_head; ++moved) {
        _Undo_step* step = from_head;
        from_head = step->next;
        if (from_head)
            from_head->previous = nullptr;
        else
            from_tail = nullptr;
        step->restore(db_);
        step->previous = nullptr;
        step->next = to_head;
        if (to_head)
            to_head->previous = step;
        to_head = step;
        if (!to_tail)
            to_tail = step;
    }
    if (moved) {
        vl_rearm_pages(db_);
        db_->db_alloc->reset_after_undo();
    }
    return moved;
}

unsigned vl_undo::undo(unsigned count)
{
    unsigned moved = move(undo_head_, undo_tail_, redo_head_, redo_tail_, count);
    count_ -= moved;
    return moved;
}

unsigned vl_undo::redo(unsigned count)
{
    unsigned moved = move(redo_head_, redo_tail_, undo_head_, undo_tail_, count);
    count_ += moved;
    return moved;
}

void vl_undo::discard()
{
    while (_Undo_step* s = undo_head_) {
        undo_head_ = s->next;
        delete s;
    }
    undo_tail_ = nullptr;
    empty_redo();
    count_ = 0;
}

bool vl_undo::holds(const vl_page* page) const
{
    for (const _Undo_step* list : {undo_head_, redo_head_})
        for (const _Undo_step* s = list; s; s = s->next)
            if (s->index.find(uintptr_t(page->get_buffer())))
                return true;
    return false;
}

// ---- engine state ----

void vl_set_maximum_undo_operations(unsigned n)
{
    engine_lock_guard hold;
    gMaximumSteps = n;
}

unsigned vl_maximum_undo_operations() { return gMaximumSteps; }

void vl_rearm_pages(VLDB* db)
{
    for (vl_page* p = db->root_page; p; p = p->next_page())
        p->rearm();
}

} // namespace vl_vlt

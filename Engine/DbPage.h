// File elements and database pages: what moves between a database and its file, and the lock each page carries.
#pragma once

#include <cstddef>

#include "Engine/DbRelativeOffset.h"

namespace vl_vlt {

class VLDB;
class storage_file;

// Lock states of a page; the page's protection always follows its lock.
enum vl_page_lock { LNONE = 0, LR = 1, LW = 2, _LBAD = 3 };

// A buffer, a length and a place in a file. Positioned elements seek to their offset
// before every transfer and are kept in lists of strictly ascending offsets;
// sequential ones transfer at the file's position and go to the end of their list.
class _File_element {
public:
    enum {
        allow_reads = 1,
        allow_writes = 2,
        insert_in_offset_order = 4,
        insert_append = 8,
        on_disk = 0x10,
    };

    _File_element(storage_file* fd, vl4u offset, vl4u size, char* buffer, int flags);
    virtual ~_File_element();
    _File_element(const _File_element&) = delete;
    _File_element& operator=(const _File_element&) = delete;

    void read_from_file();
    void write_to_file();
    // Into the list that any belongs to, at its place; the walk starts at any, so a near
    // neighbour makes it short.
    virtual void insert(_File_element* any);
    virtual void remove();
    void rewind();

    int get_flags() const { return flags_; }
    vl4u get_offset() const { return offset_; }
    vl4u get_size() const { return size_; }
    char* get_buffer() const { return buffer_; }
    bool is_buffer_valid() const { return buffer_valid_; }
    bool is_on_disk() const { return flags_ & on_disk; }
    _File_element* next_element() const { return next_; }
    _File_element* prev_element() const { return prev_; }

protected:
    storage_file* file() const { return fd_; }
    void set_on_disk() { flags_ |= on_disk; }
    // Where a transfer reads into or writes from: the buffer, unless a subclass keeps a
    // second view of it.
    virtual char* transfer_buffer() { return buffer_; }
    void set_buffer_valid(bool valid) { buffer_valid_ = valid; }

private:
    int flags_;
    storage_file* fd_;
    vl4u offset_;
    vl4u size_;
    char* buffer_;
    bool buffer_valid_ = false;
    _File_element* next_ = nullptr;
    _File_element* prev_ = nullptr;
};

// One database page at its fixed place in the database's sub-range. Its contents move
// through the always-writable second view of the persistent range, so that the page's
// own view stays protected until the page is complete: another thread touching it
// faults and waits for the engine lock instead of seeing half a page.
class vl_page : public _File_element {
public:
    // mapped: the page counts as mapped without committing memory (page images kept in
    // ordinary memory).
    vl_page(VLDB* db, vl4u offset, char* address, bool keep_out_of_list, bool mapped);
    ~vl_page() override;

    // Besides the list, the database's index of its pages follows the page in and out.
    void insert(_File_element* any) override;
    void remove() override;

    void map(int protection);
    void unmap(bool tell_allocator);
    // The page's record of its mapping dropped, the memory left for the caller to give back.
    void forget_mapping();
    void protect(int protection);
    void set_lock(int lock);
    void set_lnone();
    // A page new at the end of the database, mapped read/write: LW at once, nothing to log.
    void set_lw_new();
    void zero();
    // Reads the page and prepares its objects (relocation, virtual tables); without
    // large objects it is only read (system pages).
    void fetch(int lock, bool without_large_objects);
    // The same fetch, with up to n_ahead following pages (preceding ones, backwards) read
    // along in one transfer and prepared alike, each LR; it stops before a page already
    // there or of a large object, and before the root page. The number of pages read along.
    vl4u fetch_ahead(int lock, vl4u n_ahead, bool backwards);
    void upgrade(int lock);
    void read_page();
    void write_page();
    // The n pages from this one on, adjacent in the list and in the file, written with one
    // transfer from their second view (page by page where that view is not contiguous).
    void write_run(vl4u n);
    // The n pages from this one on, adjacent and all LW, made LR with one protection change;
    // their re-armed flags cleared.
    void lower_run_to_lr(vl4u n);
    // The number of pages from this one on (at most max) that are adjacent in the list and
    // the file and whose lock is lock; with changed_only, none the commit found unchanged.
    vl4u run_length(int lock, vl4u max, bool changed_only = false) const;

    int get_lock() const { return lock_; }
    VLDB* get_db() const { return db_; }
    bool is_mapped() const { return page_flags_ & mapped_flag; }
    bool is_rearmed() const { return page_flags_ & rearmed_flag; }
    // Re-armed: written in this transaction and made read-only again by an undo marker,
    // so its next write is not logged a second time. Commit and abort clear it.
    void set_rearmed() { page_flags_ |= rearmed_flag; }
    void clear_rearmed() { page_flags_ &= ~rearmed_flag; }
    // What an undo record keeps of a page besides its contents: the lock and the re-armed
    // flag. restore_state sets both, the protection following the lock.
    int state_flags() const { return page_flags_ & rearmed_flag; }
    void restore_state(int lock, int flags);
    // Unchanged: written to in this transaction but holding its before-image again, found so
    // by the commit, which then leaves it out of the file. Lowering to LR clears it.
    bool is_unchanged() const { return page_flags_ & unchanged_flag; }
    void set_unchanged(bool unchanged)
    {
        page_flags_ = unchanged ? page_flags_ | unchanged_flag : page_flags_ & ~unchanged_flag;
    }
    // Where the log of generation holds this page's before-image (0: nowhere); the first
    // image a generation logs is the one kept.
    vl4u logged_image(vl4u generation) const { return image_generation_ == generation ? image_at_ : 0; }
    void set_logged_image(vl4u generation, vl4u at)
    {
        if (image_generation_ == generation && image_at_)
            return;
        image_generation_ = generation;
        image_at_ = at;
    }
    // A written page made read-only and re-armed, its lock unchanged.
    void rearm();
    vl_page* next_page() const { return static_cast<vl_page*>(next_element()); }
    vl_page* prev_page() const { return static_cast<vl_page*>(prev_element()); }

    void self_check() const;
    void dump() const;
    // The page counted as mapped: its memory was committed with others.
    void mark_mapped();

private:
    enum { mapped_flag = 1, rearmed_flag = 2, unchanged_flag = 4 };
    char* transfer_buffer() override;
    void check_fetch(int lock) const;
    // The page's objects made ready once it was read: bookkeeping, relocation, large objects.
    void prepare(int lock, bool without_large_objects);
    // A page fetched along that is not kept: unmapped, out of the list, deleted.
    void drop_unprepared();
    void prepare_large_object(void* object, int lock);
    void relocate_run(vl_page* first, vl4u n_pages);

    VLDB* db_;
    int lock_ = LNONE;
    int page_flags_ = 0;
    vl4u image_generation_ = 0;
    vl4u image_at_ = 0;
};

// The most pages one fault reads along after its own.
constexpr vl4u k_max_read_ahead = 127;

// Pages read from database files by this process (tests bound reads with it).
unsigned long vl_pages_read();

// The persistent address of a place in the view a page is being relocated through;
// any other address is returned as it is.
const void* vl_persistent_of_view(const void* address);

} // namespace vl_vlt

// The object cursor: every user object of one database, page by page, newest first within a page.
#pragma once

#include <memory>

#include "Engine/DbRelativeOffset.h"

namespace vl_vlt {

class VLDB;
class _DB_page_header;
class _DB_page_object_iterator;
class vl_typespec;

// A plain value owned by its caller, used under the engine lock inside a transaction.
// States: unbound (no database) -> bound -> positioned (first or set) -> positioned on
// each following object (next) -> cleared after the last one. It only reads.
class _DB_object_cursor {
public:
    // With a database, the database must be valid (one needing recovery is refused).
    explicit _DB_object_cursor(VLDB* db = nullptr);
    ~_DB_object_cursor();
    _DB_object_cursor(const _DB_object_cursor&) = delete;
    _DB_object_cursor& operator=(const _DB_object_cursor&) = delete;

    void first();
    void next();
    // 1 with the current object, its typespec and element count; else 0, outputs cleared.
    int current(void** object, vl_typespec** ts, vl4u* count) const;
    int more() const;
    // On the object whose extent holds address; a refusal leaves the cursor as it was.
    void set(const void* address);

    VLDB* database() const { return db_; }

private:
    void clear();
    void check_database() const;
    void check_current() const;
    void position_on(_DB_page_header* page);
    void take(void* object);
    // From the current page on, the first page holding an object; cleared position when none.
    void skip_empty_pages();
    bool holds(const void* address) const;

    VLDB* db_ = nullptr;
    _DB_page_header* page_ = nullptr;
    vl4u pages_walked_ = 0;
    std::unique_ptr<_DB_page_object_iterator> walker_;
    void* object_ = nullptr;
    vl_typespec* ts_ = nullptr;
    vl4u count_ = 0;
    // The generation of the engine's live databases at which the database was last found
    // open and valid (0: never).
    mutable unsigned long checked_generation_ = 0;
};

} // namespace vl_vlt

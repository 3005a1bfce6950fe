// A test database in miniature: low memory laid out as page 0 with a header, blocks handed out in order.
#pragma once

#include <sys/mman.h>

#include <cstring>
#include <stdexcept>

#include "Engine/DbHeader.h"
#include "Engine/ObjectHeader.h"
#include "Engine/ObjectStore.h"
#include "Engine/TypeManager.h"
#include "Engine/VLDB.h"
#include "Engine/vl_int.h"

namespace vl_vlt::test {

// Memory below 2 GiB (so that the header can record its address), registered as a
// database's sub-range, a header at its start and real block headers before every
// allocation. Blocks never come back:
// release only checks that the block is one of the arena's.
class ArenaStore final : public _DB_object_store {
public:
    explicit ArenaStore(size_t bytes = 1 << 20, void* at = nullptr) : size_(bytes)
    {
        int flags = MAP_PRIVATE | MAP_ANONYMOUS | (at ? MAP_FIXED_NOREPLACE : MAP_32BIT);
        void* p = mmap(at, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
        if (p == MAP_FAILED)
            throw std::runtime_error("arena mmap failed");
        base_ = static_cast<char*>(p);
        used_ = DB_PAGE_SIZE;  // page 0 is the header's
        header()->super().set_as_start(reinterpret_cast<uintptr_t>(base_));
        header()->construct();
        types_ = new _DB_type_mgr(header());
        types_->initialize();
        register_arena(this);
        vldb_.as_start = base_;
        vldb_.as_size = unsigned(bytes);
        opened_before_ = _vl_int.databases_opened;
        register_VLDB(&vldb_);
    }
    ~ArenaStore()
    {
        deregister_VLDB(&vldb_);
        // The registration counts as a first database for the engine; tests after this one
        // may still turn transactions on.
        _vl_int.databases_opened = opened_before_;
        unregister_arena(this);
        delete types_;
        munmap(base_, size_);
    }
    ArenaStore(const ArenaStore&) = delete;

    _DB_header* header() { return reinterpret_cast<_DB_header*>(base_); }
    char* base() { return base_; }
    size_t used() const { return used_; }
    bool holds(const void* p) const { return p >= base_ && p < base_ + size_; }
    int releases() const { return releases_; }

    // Takes over another arena's bytes (a database mapped again at another address).
    void copy_from(ArenaStore& other)
    {
        std::memcpy(base_, other.base_, other.used_);
        used_ = other.used_;
        header()->super().set_as_start(reinterpret_cast<uintptr_t>(base_));
        sync_size();
    }
    // The header's size follows the blocks handed out, as a database's grows by pages.
    void sync_size() { header()->super().set_size(vl4u((used_ + DB_PAGE_SIZE - 1) / DB_PAGE_SIZE * DB_PAGE_SIZE)); }

    void* allocate(size_t bytes, vl_typespec* ts, unsigned count, bool) override
    {
        vl4u body = _DB_object_header::round_body(bytes);
        if (used_ + OBJECT_HEADER_SIZE + body + 16 > size_)
            throw std::runtime_error("arena full");
        char* at = base_ + used_;
        // Taken first: a new type's tag allocates its name while the block is built.
        used_ += OBJECT_HEADER_SIZE + body;
        _DB_object_header::construct_free(at, OBJECT_HEADER_SIZE + body, false, false, nullptr, nullptr);
        bool cookie = count && bytes == size_t(count) * ts->get_size() + VL_ARRAY_COOKIE_SIZE;
        auto* h = _DB_object_header::construct_allocated(at, body, count, ts, cookie, false, false, this, nullptr,
                                                         nullptr);
        sync_size();
        return h->body();
    }
    void release(void* body) override
    {
        if (!holds(body))
            throw std::runtime_error("release of a foreign block");
        ++releases_;
    }
    _DB_type_mgr* type_mgr() override { return types_; }

private:
    static ArenaStore*& slot(int i)
    {
        static ArenaStore* arenas[4] = {};
        return arenas[i];
    }
    static _DB_object_store* resolve(const void* p)
    {
        for (int i = 0; i < 4; ++i)
            if (slot(i) && slot(i)->holds(p))
                return slot(i);
        return nullptr;
    }
    static void register_arena(ArenaStore* a)
    {
        for (int i = 0; i < 4; ++i)
            if (!slot(i)) {
                slot(i) = a;
                break;
            }
        _VKR_set_store_resolver(&resolve);
    }
    static void unregister_arena(ArenaStore* a)
    {
        for (int i = 0; i < 4; ++i)
            if (slot(i) == a)
                slot(i) = nullptr;
    }

    char* base_;
    size_t size_;
    int opened_before_ = 0;
    size_t used_;
    int releases_ = 0;
    _DB_type_mgr* types_ = nullptr;
    VLDB vldb_;
};

} // namespace vl_vlt::test

// The engine's hash dictionary: open addressing over relative pointers, in database pages or in memory.
#pragma once

#include <cstring>

#include "Engine/DbRelativeOffset.h"
#include "Engine/ObjectStore.h"
#include "Engine/vl_err.h"

namespace vl_vlt {

class vl_typespec;

// The listed capacities (1141 ascending primes from 2 to 9,987,001) and the smallest
// entry not below n, all ones when n is beyond the last.
const vl4u* _Chash_primes(vl4u* count);
vl4u _Chash_next_prime(vl4u n);

// Hash of a text: signed bytes folded in from 97169 by xor then times 17.
vl4u _Chash_text_hash(const char* text);
// Hash of an address: its offset inside its database's range (so that it survives a
// remap), or the address itself outside every database, times 9987001.
vl4u _Chash_ptr_hash(const void* addr);

// Typespecs of the slot arrays of the database's own tables.
vl_typespec* _Chash_address_slot_typespec();
vl_typespec* _Chash_text_slot_typespec();

// A slot: the element (0 empty, -1 deleted, else relative to the slot), the key
// (relative to its field, or an integer's value) and the key's full hash.
template <class Off>
struct _Chash_slot {
    Off elem;
    Off key;
    vl4u hash;
};
static_assert(sizeof(_Chash_slot<vl_int32>) == 12);

// Key kinds. Each says how a key is hashed, stored, compared and retired.

// An address inside the database.
struct vl_address_key {
    using key_type = const void*;
    static vl4u hash(key_type k) { return _Chash_ptr_hash(k); }
    template <class Off>
    static Off store(const Off* field, key_type k)
    {
        return _DB_relative_offset<const void, Off>::encode(field, k);
    }
    template <class Off>
    static key_type load(const Off* field)
    {
        return _DB_relative_offset<const void, Off>::decode(field, *field);
    }
    template <class Off>
    static bool equal(const _Chash_slot<Off>& s, key_type k, vl4u h)
    {
        return s.hash == h && load(&s.key) == k;
    }
    template <class Off>
    static void retire(_Chash_slot<Off>& s) { s.hash = 0; }
    static vl_typespec* slot_typespec() { return _Chash_address_slot_typespec(); }
};

// A zero-terminated text owned by the element; the slot points at it, never copies it.
struct vl_char_star_nocopy {
    using key_type = const char*;
    static vl4u hash(key_type k) { return _Chash_text_hash(k); }
    template <class Off>
    static Off store(const Off* field, key_type k)
    {
        return _DB_relative_offset<const char, Off>::encode(field, k);
    }
    template <class Off>
    static key_type load(const Off* field)
    {
        return _DB_relative_offset<const char, Off>::decode(field, *field);
    }
    template <class Off>
    static bool equal(const _Chash_slot<Off>& s, key_type k, vl4u h)
    {
        if (s.hash != h)
            return false;
        const char* mine = load(&s.key);
        return mine && std::strcmp(mine, k) == 0;
    }
    template <class Off>
    static void retire(_Chash_slot<Off>& s) { s.key = 0; }
    static vl_typespec* slot_typespec() { return _Chash_text_slot_typespec(); }
};

// An integer (in the engine's maps, an address taken as a number).
struct vl_int_key {
    using key_type = uintptr_t;
    static vl4u hash(key_type k) { return vl4u(k) * 9987001u; }
    template <class Off>
    static Off store(const Off*, key_type k) { return Off(k); }
    template <class Off>
    static key_type load(const Off* field) { return key_type(*field); }
    template <class Off>
    static bool equal(const _Chash_slot<Off>& s, key_type k, vl4u) { return key_type(s.key) == k; }
    template <class Off>
    static void retire(_Chash_slot<Off>&) {}
    static vl_typespec* slot_typespec() { return nullptr; }
};

// The table record. With 32-bit offsets it is the 24-byte record of the database file
// and takes its slot array from the store of its own address; with pointer-wide
// offsets (transient tables, whose slots may lie anywhere in the heap) from the heap.
// The slot array is preceded by an 8-byte cookie whose low word is the capacity.
template <class Kind, class Elem, class Off = vl_int32>
class _Chash {
public:
    using key_type = typename Kind::key_type;
    using slot = _Chash_slot<Off>;
    static constexpr size_t cookie_size = 8;

    // Constructs the table empty with capacity next_prime(initial_size).
    void init(vl4u initial_size)
    {
        slots_.set(nullptr);
        live_ = deleted_ = capacity_ = threshold_ = flags_ = 0;
        vl4u cap = _Chash_next_prime(initial_size);
        slots_.set(new_slots(cap));
        capacity_ = cap;
        threshold_ = cap * 7 / 10;
    }

    // Frees the slot array; the record itself belongs to its owner.
    void destroy()
    {
        if (slot* s = slots_.get()) {
            slots_.set(nullptr);
            store()->release(reinterpret_cast<char*>(s) - cookie_size);
        }
    }

    // Adds an entry; an entry already under key gets the new element.
    void insert(key_type key, Elem* elem)
    {
        vl4u h = Kind::hash(key);
        slot* use = nullptr;
        bool replacing = false;
        probe(h, [&](slot& c) {
            if (c.elem == 0) {
                if (!use)
                    use = &c;
                return true;
            }
            if (c.elem == -1) {
                if (!use)
                    use = &c;
                return false;
            }
            if (Kind::equal(c, key, h)) {
                use = &c;
                replacing = true;
                return true;
            }
            return false;
        });
        if (!use)
            _VKR_assertion_violation("free slot", "dict_pt", __LINE__);
        use->elem = _DB_relative_offset<Elem, Off>::encode(&use->elem, elem);
        use->key = Kind::store(&use->key, key);
        use->hash = h;
        // Counting a replaced entry again would leave live above the real count.
        if (replacing)
            return;
        live_ += 1;
        if (live_ + deleted_ < threshold_)
            return;
        reorganize(deleted_ < threshold_ / 4 ? _Chash_next_prime(capacity_ + capacity_ / 2) : capacity_);
    }

    Elem* find(key_type key) const
    {
        const slot* s = locate(key);
        return s ? _DB_relative_offset<Elem, Off>::decode(&s->elem, s->elem) : nullptr;
    }

    void remove(key_type key)
    {
        slot* s = const_cast<slot*>(locate(key));
        if (!s)
            return;
        s->elem = -1;
        Kind::retire(*s);
        live_ -= 1;
        deleted_ += 1;
        if (capacity_ > 11 && capacity_ / 4 >= live_)
            reorganize(_Chash_next_prime(capacity_ / 2));
    }

    // Live elements in slot order; the cursor is the slot index, -1 once the walk ended.
    Elem* first(int& cursor) const { return scan(0, cursor); }
    Elem* next(int& cursor) const { return cursor < 0 ? nullptr : scan(vl4u(cursor) + 1, cursor); }

    // Rebuilds into a new slot array of new_capacity (at least 11); ignored while a
    // rebuild is already under way. On an allocation failure the old array stays.
    void reorganize(vl4u new_capacity)
    {
        if (in_reorg())
            return;
        if (new_capacity <= 10)
            new_capacity = 11;
        if (in_reorg())
            _VKR_assertion_violation("!in_reorg()", "dict_pt", 96);
        struct Flag {
            vl4u& f;
            ~Flag() { f &= ~vl4u(1); }
        } flag{flags_};
        flags_ |= 1;
        slot* old = checked_slots();
        slot* fresh = new_slots(new_capacity);
        vl4u old_cap = capacity_;
        slots_.set(fresh);
        capacity_ = new_capacity;
        threshold_ = new_capacity * 7 / 10;
        for (vl4u i = 0; i < old_cap; ++i) {
            const slot& o = old[i];
            if (o.elem == 0 || o.elem == -1)
                continue;
            slot* to = nullptr;
            probe(o.hash, [&](slot& c) {
                if (c.elem == 0 || c.elem == -1) {
                    to = &c;
                    return true;
                }
                return false;
            });
            if (!to)
                _VKR_assertion_violation("free slot", "dict_pt", __LINE__);
            to->elem = _DB_relative_offset<Elem, Off>::encode(
                &to->elem, _DB_relative_offset<Elem, Off>::decode(&o.elem, o.elem));
            to->key = Kind::store(&to->key, Kind::template load<Off>(&o.key));
            to->hash = o.hash;
        }
        deleted_ = 0;
        if (old) {
            std::memset(old, 0, size_t(old_cap) * sizeof(slot));
            store()->release(reinterpret_cast<char*>(old) - cookie_size);
        }
        if (!in_reorg())
            _VKR_assertion_violation("in_reorg()", "dict_pt", 102);
    }

    vl4u live() const { return live_; }
    vl4u deleted() const { return deleted_; }
    vl4u capacity() const { return capacity_; }
    vl4u threshold() const { return threshold_; }
    bool in_reorg() const { return flags_ & 1; }
    const slot* slots() const { return slots_.get(); }

private:
    _DB_object_store* store() const
    {
        if constexpr (sizeof(Off) == 4)
            return _VKR_store_of(this);
        else
            return _VKR_heap_store();
    }

    slot* new_slots(vl4u cap)
    {
        size_t bytes = size_t(cap) * sizeof(slot) + cookie_size;
        auto* mem = static_cast<char*>(store()->allocate(bytes, Kind::slot_typespec(), cap, true));
        std::memset(mem, 0, bytes);
        uint64_t cookie = cap;
        std::memcpy(mem, &cookie, cookie_size);
        return reinterpret_cast<slot*>(mem + cookie_size);
    }

    // Visits the probe sequence of hash h until visit answers true or every slot was
    // seen: from the home slot down by capacity - home (1 from home 0), wrapping.
    // The slot array: with the file's offsets, the whole capacity must lie in the
    // database, since the capacity is read from the file as well.
    slot* checked_slots() const
    {
        slot* s = slots_.get();
        if constexpr (sizeof(Off) == 4) {
            if (s && !_VKR_target_fits(&slots_, s, size_t(capacity_) * sizeof(slot)))
                _VKR_damaged_link(&slots_, s);
        }
        return s;
    }

    template <class Visit>
    void probe(vl4u h, Visit visit) const
    {
        slot* s = checked_slots();
        vl4u cap = capacity_;
        if (!s || cap == 0)
            return;
        vl4u i = h % cap;
        vl4u step = i == 0 ? 1 : cap - i;
        for (vl4u n = 0; n < cap; ++n) {
            if (visit(s[i]))
                return;
            i = i >= step ? i - step : i + cap - step;
        }
    }

    const slot* locate(key_type key) const
    {
        vl4u h = Kind::hash(key);
        const slot* hit = nullptr;
        probe(h, [&](slot& c) {
            if (c.elem == 0)
                return true;
            if (c.elem != -1 && Kind::equal(c, key, h)) {
                hit = &c;
                return true;
            }
            return false;
        });
        return hit;
    }

    Elem* scan(vl4u from, int& cursor) const
    {
        const slot* s = checked_slots();
        for (vl4u i = from; s && i < capacity_; ++i)
            if (s[i].elem != 0 && s[i].elem != -1) {
                cursor = int(i);
                return _DB_relative_offset<Elem, Off>::decode(&s[i].elem, s[i].elem);
            }
        cursor = -1;
        return nullptr;
    }

    _DB_relative_offset<slot, Off> slots_;
    vl4u live_;
    vl4u deleted_;
    vl4u capacity_;
    vl4u threshold_;
    vl4u flags_;
};

// A table in ordinary memory, built and freed with its owner; it stays where it was
// made (its slot pointer is relative to itself).
template <class Kind, class Elem>
class _Chash_transient : public _Chash<Kind, Elem, intptr_t> {
public:
    explicit _Chash_transient(vl4u initial_size = 10) { this->init(initial_size); }
    ~_Chash_transient() { this->destroy(); }
    _Chash_transient(const _Chash_transient&) = delete;
    _Chash_transient& operator=(const _Chash_transient&) = delete;
};

// Old address to new address, for moving objects; a new address of -1 means null.
using _VKR_relocation_map = _Chash_transient<vl_int_key, char>;

} // namespace vl_vlt

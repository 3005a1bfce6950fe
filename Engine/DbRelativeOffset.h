// Relative pointers of the database file and the engine's fixed-width integer names.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

using vl1u = uint8_t;
using vl2u = uint16_t;
using vl4u = uint32_t;
using vl_int16 = int16_t;
using vl_int32 = int32_t;

namespace vl_vlt {
// Reports a failed internal check of a relative pointer; never returns.
[[noreturn]] void _VKR_relative_offset_violation(const char* expr, int line);

// The used part of one open database: its start and the header's size field. The one
// most recently found by a check is kept, so that the next check of a field of the same
// database compares two numbers; the slow path finds every other case.
struct _VKR_db_bounds {
    uintptr_t start;
    const vl4u* used;
};
extern std::atomic<const _VKR_db_bounds*> _VKR_recent_database;

// Whether size bytes from target lie inside the database whose range holds field (seen
// through the view a page is prepared in, if that is where field is). A field outside
// every database is transient memory, whose targets the engine made itself: true.
bool _VKR_target_in_database(const void* field, const void* target, size_t size);
// Refuses a relative pointer of a database file whose target lies outside the database
// or off the structure it must point at (vl_err_illegal_pointer); never returns.
[[noreturn]] void _VKR_damaged_link(const void* field, const void* target);

inline bool _VKR_target_fits(const void* field, const void* target, size_t size)
{
    if (const _VKR_db_bounds* b = _VKR_recent_database.load(std::memory_order_acquire)) {
        uintptr_t used = *b->used;
        uintptr_t f = reinterpret_cast<uintptr_t>(field) - b->start;
        if (f < used) {
            uintptr_t t = reinterpret_cast<uintptr_t>(target) - b->start;
            return t < used && size <= used - t;
        }
    }
    return _VKR_target_in_database(field, target, size);
}

// The bytes a decoded target must have inside the database: at least one.
template <class T>
constexpr size_t _VKR_target_size()
{
    if constexpr (std::is_void_v<T>)
        return 1;
    else
        return sizeof(T);
}
}

// A pointer stored as the signed distance from the field to its target, so that the
// structures holding it stay valid wherever their pages are mapped. 0 is null and -1
// is the field itself (so a pointer to the field cannot be mistaken for null). The
// width is that of the file (32 or 16 bits); transient tables use a pointer-wide one.
template <class T, class I = vl_int32>
class _DB_relative_offset {
public:
    T* get() const { return decode(this, off_); }

    void set(const void* target) { off_ = encode(this, target); }

    // The encoding of target as seen from a field at address field.
    static I encode(const void* field, const void* target)
    {
        if (!target)
            return 0;
        intptr_t d = reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(field);
        if (d == 0)
            return -1;
        // -1 already means the field itself, and the distance must fit the field.
        if (d == -1 || d < static_cast<intptr_t>(std::numeric_limits<I>::min()) ||
            d > static_cast<intptr_t>(std::numeric_limits<I>::max()))
            vl_vlt::_VKR_relative_offset_violation("representable relative offset", __LINE__);
        return static_cast<I>(d);
    }

    // The target of an encoded value seen from a field at address field. The widths of
    // the file are checked here, where every value read from a file becomes an address:
    // a 32-bit link must land inside the field's database with room for its target; a
    // 16-bit one links blocks of one page, so it must land on a block boundary of the
    // field's own page, past the page header, with room for a block header.
    static T* decode(const void* field, I value)
    {
        if (value == 0)
            return nullptr;
        uintptr_t self = reinterpret_cast<uintptr_t>(field);
        uintptr_t target = value == -1 ? self : self + uintptr_t(intptr_t(value));
        if constexpr (sizeof(I) == 2) {
            uintptr_t in_page = target & (k_page - 1);
            if ((target ^ self) >= k_page || in_page % 8 || in_page < 24 || in_page > k_page - 8)
                vl_vlt::_VKR_damaged_link(field, reinterpret_cast<const void*>(target));
        } else if constexpr (sizeof(I) == 4) {
            if (!vl_vlt::_VKR_target_fits(field, reinterpret_cast<const void*>(target), vl_vlt::_VKR_target_size<T>()))
                vl_vlt::_VKR_damaged_link(field, reinterpret_cast<const void*>(target));
        }
        return reinterpret_cast<T*>(target);
    }

    I raw() const { return off_; }
    void set_raw(I v) { off_ = v; }
    bool is_null() const { return off_ == 0; }

private:
    static constexpr uintptr_t k_page = 4096;
    I off_;
};

static_assert(sizeof(_DB_relative_offset<char>) == 4);
static_assert(sizeof(_DB_relative_offset<char, vl_int16>) == 2);

// The hash dictionary's prime table and key hashes.
#include "Engine/Chash.h"

#include <algorithm>
#include <vector>

#include "Engine/InternalTypes.h"
#include "Engine/vl_int.h"

namespace vl_vlt {

namespace {

bool is_prime(vl4u n)
{
    if (n < 2)
        return false;
    for (vl4u d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}

// From 2, each entry is the largest prime not above 101% of the previous one when that
// is larger than the previous one, else the next prime above it.
std::vector<vl4u> build_primes()
{
    std::vector<vl4u> p{2};
    while (p.size() < 1141) {
        vl4u prev = p.back();
        vl4u c = prev * 101 / 100;
        while (c > prev && !is_prime(c))
            --c;
        if (c <= prev) {
            c = prev + 1;
            while (!is_prime(c))
                ++c;
        }
        p.push_back(c);
    }
    return p;
}

const std::vector<vl4u>& primes()
{
    static const std::vector<vl4u> table = build_primes();
    return table;
}

} // namespace

const vl4u* _Chash_primes(vl4u* count)
{
    *count = vl4u(primes().size());
    return primes().data();
}

vl4u _Chash_next_prime(vl4u n)
{
    const std::vector<vl4u>& p = primes();
    auto it = std::lower_bound(p.begin(), p.end(), n);
    return it == p.end() ? ~vl4u(0) : *it;
}

vl4u _Chash_text_hash(const char* text)
{
    vl4u h = 97169;
    for (const char* c = text; *c; ++c) {
        h ^= vl4u(vl_int32(static_cast<signed char>(*c)));
        h *= 17;
    }
    return h;
}

vl4u _Chash_ptr_hash(const void* addr) { return vl_compute_ptr_hash(addr); }

vl_typespec* _Chash_address_slot_typespec() { return _VKR_internal_types::large_object_slot(); }
vl_typespec* _Chash_text_slot_typespec() { return _VKR_internal_types::text_slot(); }

} // namespace vl_vlt

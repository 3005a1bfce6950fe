// The report of the engine exception a call throws, for comparing with the expected text.
#pragma once

#include <functional>
#include <string>

#include "Engine/vl_err.h"

namespace vl_vlt::test {

inline std::string report_of(const std::function<void()>& call)
{
    try {
        call();
    } catch (const vl_err& e) {
        return e.get_report() ? e.get_report() : "<null>";
    }
    return "<nothing thrown>";
}

} // namespace vl_vlt::test

// RFC 3339 date-times ("2026-12-01T09:30:00Z", "2026-12-01T10:30:00.5+01:00").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orva::update {

struct DateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;  // 60 for a leap second
    uint32_t nanosecond = 0;
    int offset_minutes = 0;  // east of UTC

    // Seconds since the Unix epoch (a leap second counts as the next second's start).
    int64_t unix_seconds() const;
    bool operator==(const DateTime&) const = default;
};

// Parses a full RFC 3339 date-time ("T" or a space between date and time, "Z" or a numeric
// offset, at most 9 fraction digits). The error says what is wrong: "premature end of input",
// "input contains invalid characters", "input is out of range", "trailing input".
[[nodiscard]] base::Result<DateTime, std::string> parse_rfc3339(std::string_view text);

}  // namespace orva::update

/*
 * Parses an RFC 3339 timestamp with a fixed sequence of field reads on a Reader whose first error
 * is kept and ends all later reads. The sequence is date, separator, time, optional fraction, then
 * zone. Syntax is checked first and ranges afterwards, so a malformed text reports its syntax
 * error. DateTime::unix_seconds turns the parts into seconds since 1970 in UTC.
 */
#include "update/rfc3339.h"

#include "update/messages.h"

namespace orva::update {
namespace {

bool is_leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : DAYS[month - 1];
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, so February is the last month and a leap day adds no shift to
    // later days. For 1970-01-01: y becomes 1969, era 4, year_of_era 369, day_of_year 306,
    // day_of_era 135080, and 4·146097 + 135080 − 719468 = 0.
    y -= m <= 2 ? 1 : 0;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t year_of_era = y - era * 400;
    int64_t day_of_year = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

// Reads fixed-width fields; the first problem sticks and later reads return nothing.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    int digits(std::size_t count) {
        int value = 0;
        // After a failure the loop stops and the partial value is returned. The caller ignores it
        // once `failed()` holds.
        for (std::size_t i = 0; i < count && !failed(); ++i) {
            if (pos_ >= text_.size()) {
                fail(DATE_PREMATURE_END);
            } else if (char c = text_[pos_++]; c < '0' || c > '9') {
                fail(DATE_INVALID_CHARACTERS);
            } else {
                value = value * 10 + (c - '0');
            }
        }
        return value;
    }

    char one_of(std::string_view choices) {
        if (failed()) {
            return '\0';
        }
        if (pos_ >= text_.size()) {
            fail(DATE_PREMATURE_END);
            return '\0';
        }
        char c = text_[pos_++];
        if (choices.find(c) == std::string_view::npos) {
            fail(DATE_INVALID_CHARACTERS);
            return '\0';
        }
        return c;
    }

    bool at(char c) const { return !failed() && pos_ < text_.size() && text_[pos_] == c; }
    bool at_digit() const {
        return !failed() && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9';
    }
    void skip() { ++pos_; }
    bool done() const { return pos_ == text_.size(); }
    void fail(std::string_view error) {
        if (error_.empty()) {
            error_ = error;
        }
    }
    bool failed() const { return !error_.empty(); }
    std::string_view error() const { return error_; }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::string_view error_;
};

}  // namespace

int64_t DateTime::unix_seconds() const {
    // The offset is subtracted to reach UTC: "+02:00" gives 120 minutes, so 7200 seconds fewer. A
    // second of 60 gives the same value as second 0 of the next minute.
    return days_from_civil(year, month, day) * 86400 + int64_t{hour} * 3600 + int64_t{minute} * 60 +
           second - int64_t{offset_minutes} * 60;
}

base::Result<DateTime, std::string> parse_rfc3339(std::string_view text) {
    Reader in(text);
    DateTime dt;
    dt.year = in.digits(4);
    in.one_of("-");
    dt.month = in.digits(2);
    in.one_of("-");
    dt.day = in.digits(2);
    // Besides "T", a lowercase "t" and a space are accepted between date and time.
    in.one_of("Tt ");
    dt.hour = in.digits(2);
    in.one_of(":");
    dt.minute = in.digits(2);
    in.one_of(":");
    dt.second = in.digits(2);
    if (in.at('.')) {
        in.skip();
        if (!in.at_digit()) {
            // A dot must be followed by a digit. The message tells a text ending at the dot from
            // one followed by something else.
            in.fail(in.done() ? DATE_PREMATURE_END : DATE_INVALID_CHARACTERS);
        }
        // The first fractional digit is worth 10^8 nanoseconds, so ".5" gives 500000000 and ".123"
        // gives 123000000. A tenth digit is out of range.
        uint32_t scale = 100000000;
        for (int count = 0; in.at_digit(); ++count) {
            if (count == 9) {
                in.fail(DATE_OUT_OF_RANGE);
                break;
            }
            dt.nanosecond += static_cast<uint32_t>(in.digits(1)) * scale;
            scale /= 10;
        }
    }
    char zone = in.one_of("Zz+-");
    if (zone == '+' || zone == '-') {
        int offset_hour = in.digits(2);
        in.one_of(":");
        int offset_minute = in.digits(2);
        if (!in.failed() && (offset_hour > 23 || offset_minute > 59)) {
            in.fail(DATE_OUT_OF_RANGE);
        }
        dt.offset_minutes = (offset_hour * 60 + offset_minute) * (zone == '-' ? -1 : 1);
    }
    if (!in.failed() && !in.done()) {
        in.fail(DATE_TRAILING_INPUT);
    }
    if (in.failed()) {
        return base::unexpected(std::string(in.error()));
    }
    // The month is checked before days_in_month, which indexes its table with month − 1.
    // 2024-02-29 passes, while 2023-02-29 and 1900-02-29 fail.
    if (dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > days_in_month(dt.year, dt.month) ||
        dt.hour > 23 || dt.minute > 59 || dt.second > 60) {
        return base::unexpected(std::string(DATE_OUT_OF_RANGE));
    }
    return dt;
}

}  // namespace orva::update

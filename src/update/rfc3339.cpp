#include "update/rfc3339.h"

namespace orva::update {
namespace {

constexpr const char* PREMATURE_END = "premature end of input";
constexpr const char* INVALID_CHARACTERS = "input contains invalid characters";
constexpr const char* OUT_OF_RANGE = "input is out of range";

bool is_leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : DAYS[month - 1];
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2 ? 1 : 0;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t year_of_era = y - era * 400;
    int64_t day_of_year = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Reads exactly `count` digits.
    core::Result<int, std::string> digits(std::size_t count) {
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (pos_ >= text_.size()) {
                return core::unexpected(std::string(PREMATURE_END));
            }
            char c = text_[pos_++];
            if (c < '0' || c > '9') {
                return core::unexpected(std::string(INVALID_CHARACTERS));
            }
            value = value * 10 + (c - '0');
        }
        return value;
    }

    core::Result<char, std::string> one_of(std::string_view choices) {
        if (pos_ >= text_.size()) {
            return core::unexpected(std::string(PREMATURE_END));
        }
        char c = text_[pos_++];
        if (choices.find(c) == std::string_view::npos) {
            return core::unexpected(std::string(INVALID_CHARACTERS));
        }
        return c;
    }

    bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    bool at_digit() const {
        return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9';
    }
    void skip() { ++pos_; }
    bool done() const { return pos_ == text_.size(); }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

#define ORVA_READ(var, expr)                           \
    auto var##_result = (expr);                        \
    if (!var##_result) {                               \
        return core::unexpected(var##_result.error()); \
    }                                                  \
    auto var = *var##_result

}  // namespace

int64_t DateTime::unix_seconds() const {
    return days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second -
           static_cast<int64_t>(offset_minutes) * 60;
}

core::Result<DateTime, std::string> parse_rfc3339(std::string_view text) {
    Reader in(text);
    DateTime dt;
    ORVA_READ(year, in.digits(4));
    ORVA_READ(dash1, in.one_of("-"));
    ORVA_READ(month, in.digits(2));
    ORVA_READ(dash2, in.one_of("-"));
    ORVA_READ(day, in.digits(2));
    ORVA_READ(separator, in.one_of("Tt "));
    ORVA_READ(hour, in.digits(2));
    ORVA_READ(colon1, in.one_of(":"));
    ORVA_READ(minute, in.digits(2));
    ORVA_READ(colon2, in.one_of(":"));
    ORVA_READ(second, in.digits(2));
    (void)dash1, (void)dash2, (void)separator, (void)colon1, (void)colon2;
    uint32_t nanosecond = 0;
    if (in.peek('.')) {
        in.skip();
        if (!in.at_digit()) {
            return core::unexpected(std::string(in.done() ? PREMATURE_END : INVALID_CHARACTERS));
        }
        uint32_t scale = 100000000;
        for (int count = 0; in.at_digit(); ++count) {
            if (count == 9) {
                return core::unexpected(std::string(OUT_OF_RANGE));
            }
            ORVA_READ(digit, in.digits(1));
            nanosecond += static_cast<uint32_t>(digit) * scale;
            scale /= 10;
        }
    }
    int offset = 0;
    ORVA_READ(zone, in.one_of("Zz+-"));
    if (zone == '+' || zone == '-') {
        ORVA_READ(offset_hour, in.digits(2));
        ORVA_READ(colon3, in.one_of(":"));
        ORVA_READ(offset_minute, in.digits(2));
        (void)colon3;
        if (offset_hour > 23 || offset_minute > 59) {
            return core::unexpected(std::string(OUT_OF_RANGE));
        }
        offset = (offset_hour * 60 + offset_minute) * (zone == '-' ? -1 : 1);
    }
    if (!in.done()) {
        return core::unexpected(std::string("trailing input"));
    }
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
        minute > 59 || second > 60) {
        return core::unexpected(std::string(OUT_OF_RANGE));
    }
    dt.year = year;
    dt.month = month;
    dt.day = day;
    dt.hour = hour;
    dt.minute = minute;
    dt.second = second;
    dt.nanosecond = nanosecond;
    dt.offset_minutes = offset;
    return dt;
}

}  // namespace orva::update

// Host parsing: IPv6 and IPv4 addresses, opaque hosts and domains (UTS #46 through libidn2).
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "url/url.h"
#include "url/url_internal.h"

namespace orva::url {
namespace detail {
namespace {

using Ipv6 = std::array<uint16_t, 8>;

// Code points refused in every host, opaque ones included; '%' is left out so percent escapes
// survive in opaque hosts and are refused only for domains.
bool is_forbidden_host_code_point(char c) {
    switch (c) {
        case '\0':
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

bool is_forbidden_domain_code_point(char c) {
    const auto b = static_cast<unsigned char>(c);
    // Domains also refuse every C0 control, '%' and DEL; the check runs on the ASCII result of
    // IDNA, so it catches bytes that appear only after percent-decoding.
    return is_forbidden_host_code_point(c) || b <= 0x1F || c == '%' || b == 0x7F;
}

// The dotted IPv4 tail of an IPv6 address ("::ffff:192.168.0.1"), from `pointer` to the end,
// written into the next two pieces.
bool parse_embedded_ipv4(std::string_view input, std::size_t pointer, Ipv6& address,
                         std::size_t piece_index) {
    // Each dotted number must be 0 to 255 with no leading zero, and exactly four are required;
    // each pair of numbers fills one 16-bit piece.
    const std::size_t n = input.size();
    int numbers_seen = 0;
    while (pointer < n) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
            // After the first number a '.' must come before the next, so a fifth number or any
            // other character fails.
            if (input[pointer] == '.' && numbers_seen < 4) {
                ++pointer;
            } else {
                return false;
            }
        }
        if (pointer >= n || !is_ascii_digit(input[pointer])) {
            return false;
        }
        while (pointer < n && is_ascii_digit(input[pointer])) {
            const auto number = static_cast<unsigned>(input[pointer] - '0');
            if (!ipv4_piece) {
                ipv4_piece = number;
            } else if (*ipv4_piece == 0) {
                return false;
            } else {
                ipv4_piece = *ipv4_piece * 10 + number;
            }
            if (*ipv4_piece > 255) {
                return false;
            }
            ++pointer;
        }
        // Shifts the earlier octet up: "192.168" gives 0xC0, then 0xC0*0x100+0xA8 = 0xC0A8; the
        // piece is still zero because parse_ipv6 has not written it.
        address[piece_index] = static_cast<uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) {
            ++piece_index;
        }
    }
    return numbers_seen == 4;
}

// Parses the IPv6 address inside the brackets. Returns nothing on failure.
std::optional<Ipv6> parse_ipv6(std::string_view input) {
    Ipv6 address{};
    std::size_t piece_index = 0;
    std::optional<std::size_t> compress;
    std::size_t pointer = 0;
    const std::size_t n = input.size();
    // Returns -1 past the end as an end-of-input marker, so look-ahead never reads out of range.
    auto at = [&](std::size_t i) -> int {
        return i < n ? static_cast<unsigned char>(input[i]) : -1;
    };

    // A leading ':' is accepted only as "::"; compress records the index where the zero run goes,
    // and piece 0 is left as zero.
    if (at(pointer) == ':') {
        if (at(pointer + 1) != ':') {
            return std::nullopt;
        }
        pointer += 2;
        compress = ++piece_index;
    }
    while (at(pointer) != -1) {
        if (piece_index == 8) {
            return std::nullopt;
        }
        // A ':' at the start of a piece means "::", since the previous piece consumed its own ':';
        // a second "::" fails.
        if (at(pointer) == ':') {
            if (compress) {
                return std::nullopt;
            }
            ++pointer;
            compress = ++piece_index;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // At most four hex digits are read; a fifth is then neither ':' nor '.' and fails below.
        while (length < 4 && pointer < n && is_ascii_hex_digit(input[pointer])) {
            value = value * 0x10 + static_cast<unsigned>(hex_value(input[pointer]));
            ++pointer;
            ++length;
        }
        // A '.' means the digits just read begin an embedded IPv4 tail: the pointer rewinds over
        // them, and the tail needs two pieces, so piece_index must be at most 6.
        if (at(pointer) == '.') {
            if (length == 0) {
                return std::nullopt;
            }
            pointer -= length;
            if (piece_index > 6) {
                return std::nullopt;
            }
            if (!parse_embedded_ipv4(input, pointer, address, piece_index)) {
                return std::nullopt;
            }
            piece_index += 2;
            break;
        }
        // A ':' must be followed by more input, so "1:" fails.
        if (at(pointer) == ':') {
            ++pointer;
            if (at(pointer) == -1) {
                return std::nullopt;
            }
        } else if (at(pointer) != -1) {
            return std::nullopt;
        }
        address[piece_index] = static_cast<uint16_t>(value);
        ++piece_index;
    }
    // Moves the pieces written after compress to the end of the array, leaving zeros between. For
    // "1::2": [1,2,0,…], compress 1, piece_index 2, one swap puts 2 at index 7. Without "::", all
    // eight pieces must be present.
    if (compress) {
        std::size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv6(const Ipv6& address) {
    // The first longest run of two or more zero pieces is compressed to "::".
    std::size_t best_start = 8, best_len = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && address[j] == 0) {
            ++j;
        }
        if (j - i > best_len) {
            best_start = i;
            best_len = j - i;
        }
        i = j;
    }
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out = "[";
    for (std::size_t i = 0; i < 8; ++i) {
        // At the run start it writes "::" at index 0, otherwise one ':' because the previous piece
        // already wrote its own; the run is skipped, so [1,0,…,0] gives "[1::]".
        if (i == best_start) {
            out += i == 0 ? "::" : ":";
            i += best_len - 1;
            continue;
        }
        bool started = false;
        // Lower-case hex without leading zeros; the shift==0 case writes "0" for a zero piece
        // outside the compressed run.
        for (int shift = 12; shift >= 0; shift -= 4) {
            const int digit = (address[i] >> shift) & 0xF;
            if (digit != 0 || started || shift == 0) {
                out += HEX[digit];
                started = true;
            }
        }
        if (i != 7) {
            out += ':';
        }
    }
    out += ']';
    return out;
}

// Parses one IPv4 part: decimal, octal (leading 0) or hexadecimal (0x). Values above 2^32
// saturate, as no such value can be valid anyway.
std::optional<uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty()) {
        return std::nullopt;
    }
    unsigned radix = 10;
    // "0x"/"0X" selects hex and a leading "0" with more digits selects octal; "0x" alone leaves an
    // empty string and gives 0, and "0" alone stays decimal.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    // Saturating at 2^40 keeps value*radix from overflowing and stays above every limit parse_ipv4
    // checks (at most 2^32), so a huge part still fails there.
    constexpr uint64_t CAP = uint64_t{1} << 40;
    uint64_t value = 0;
    for (char c : input) {
        // Digits outside the radix fail, e.g. "08" in octal.
        if (!is_ascii_hex_digit(c)) {
            return std::nullopt;
        }
        const auto digit = static_cast<unsigned>(hex_value(c));
        if (digit >= radix) {
            return std::nullopt;
        }
        value = value * radix + digit;
        if (value > CAP) {
            value = CAP;
        }
    }
    return value;
}

// Returns at least one part: "" gives [""], "a." gives ["a",""], and "1..2" keeps its empty middle
// part.
std::vector<std::string_view> split_dots(std::string_view input) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = input.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(input.substr(start));
            return parts;
        }
        parts.push_back(input.substr(start, dot - start));
        start = dot + 1;
    }
}

// One trailing dot is ignored ("1.2.3.4." ends in "4"); an empty last part after that, as in
// "a..", gives false. An all-digit last part counts; otherwise it must parse as an IPv4 number
// ("0x1f" yes, "0x1g" no).
bool ends_in_a_number(std::string_view input) {
    std::vector<std::string_view> parts = split_dots(input);
    if (parts.back().empty()) {
        if (parts.size() == 1) {
            return false;
        }
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty()) {
        bool digits = true;
        for (char c : last) {
            digits = digits && is_ascii_digit(c);
        }
        if (digits) {
            return true;
        }
    }
    return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view input) {
    std::vector<std::string_view> parts = split_dots(input);
    // One trailing dot is dropped; more than four parts fail, and any empty part left fails in
    // parse_ipv4_number.
    if (parts.back().empty() && parts.size() > 1) {
        parts.pop_back();
    }
    if (parts.size() > 4) {
        return std::nullopt;
    }
    std::vector<uint64_t> numbers;
    for (std::string_view part : parts) {
        const auto number = parse_ipv4_number(part);
        if (!number) {
            return std::nullopt;
        }
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) {
            return std::nullopt;
        }
    }
    const std::size_t count = numbers.size();
    if (numbers.back() >= (uint64_t{1} << (8 * (5 - count)))) {
        return std::nullopt;
    }
    uint64_t ipv4 = numbers.back();
    for (std::size_t i = 0; i + 1 < count; ++i) {
        ipv4 += numbers[i] << (8 * (3 - i));
    }
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((ipv4 >> shift) & 0xFF);
        if (shift != 0) {
            out += '.';
        }
    }
    return out;
}

}  // namespace
}  // namespace detail

base::Result<std::string, UrlError> parse_host(std::string_view input, bool is_opaque) {
    using namespace detail;
    // Brackets mean IPv6 for opaque and special hosts alike; "[" alone or a missing final ']'
    // fails.
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') {
            return base::unexpected(UrlError{"IPv6 address without closing bracket"});
        }
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) {
            return base::unexpected(UrlError{"invalid IPv6 address"});
        }
        return serialize_ipv6(*address);
    }
    // Opaque hosts are not decoded: a forbidden code point fails, each byte goes through the C0
    // control percent-encode set, and empty input gives "".
    if (is_opaque) {
        std::string out;
        out.reserve(input.size());
        for (char c : input) {
            if (is_forbidden_host_code_point(c)) {
                return base::unexpected(UrlError{"forbidden host code point"});
            }
            append_percent_encoded(out, static_cast<unsigned char>(c), PercentEncodeSet::C0Control);
        }
        return out;
    }
    if (input.empty()) {
        return base::unexpected(UrlError{"empty host"});
    }
    // Percent-decoding comes before IDNA, so "%2F" becomes '/', which the forbidden check after
    // IDNA then refuses.
    const std::string domain = base::to_valid_utf8(percent_decode(input));
    std::string ascii;
    std::string why;
    if (!domain_to_ascii(domain, ascii, why)) {
        return base::unexpected(UrlError{why});
    }
    for (char c : ascii) {
        if (is_forbidden_domain_code_point(c)) {
            return base::unexpected(UrlError{"forbidden domain code point"});
        }
    }
    if (ends_in_a_number(ascii)) {
        auto ipv4 = parse_ipv4(ascii);
        if (!ipv4) {
            return base::unexpected(UrlError{"invalid IPv4 address"});
        }
        return std::move(*ipv4);
    }
    return ascii;
}

}  // namespace orva::url

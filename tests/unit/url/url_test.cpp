// URL parser: the web-platform-tests URL data (read at test time) and our own tables for
// origins, percent-encode sets and application/x-www-form-urlencoded.
#include "url/url.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "unit/url/url_known_failures.h"

namespace orva::url {
namespace {

namespace fs = std::filesystem;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Directory holding the WPT JSON files, one per suite, built once at static initialisation from
// ORVA_SHARED_TESTDATA. When a file is missing or unreadable, the test that needs it skips instead
// of failing, so a build without the shared data still passes.
const fs::path WPT_DIR = fs::path(ORVA_SHARED_TESTDATA) / "wpt-url";

// JSON escapes of lone surrogates (which a JavaScript string may hold) become U+FFFD, as a
// browser's conversion of the input to a USVString does; the JSON reader refuses them as such.
std::string replace_lone_surrogates(const std::string& text) {
    auto surrogate_at = [&text](std::size_t i, char low, char high) {
        if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u' ||
            (text[i + 2] != 'd' && text[i + 2] != 'D')) {
            return false;
        }
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 3])));
        return c >= low && c <= high;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != 'u') {
            out += text.substr(i, 2);
            ++i;
            continue;
        }
        // A high surrogate counts as paired only when a low one starts exactly six characters
        // later. The pair is a valid escape and is kept whole, all 12 characters, and i moves 11
        // so that the loop's ++i lands just past it.
        if (surrogate_at(i, '8', 'b')) {
            if (surrogate_at(i + 6, 'c', 'f')) {
                out += text.substr(i, 12);
                i += 11;
            } else {
                // A high surrogate without a low one right after it becomes the
                // replacement-character escape; i += 5 plus the loop's ++i skips its six
                // characters.
                out += "\\ufffd";
                i += 5;
            }
        } else if (surrogate_at(i, 'c', 'f')) {
            out += "\\ufffd";
            i += 5;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Returns nullopt only when the file cannot be opened. A file that opens but is not valid JSON
// comes back as a discarded value, because parse runs with exceptions off, so callers must check
// both. Binary mode keeps the bytes exactly as written before the surrogate rewrite.
std::optional<nlohmann::json> load_wpt(const char* name) {
    std::ifstream in(WPT_DIR / name, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return nlohmann::json::parse(replace_lone_surrogates(text), nullptr, false);
}

// An absent port becomes "", the text the expected port field holds when there is no port.
std::string port_text(const Url& url) {
    return url.port() ? std::to_string(*url.port()) : std::string();
}

// Compares one parsed URL with the expected fields of a urltestdata case; returns the first
// difference, or "" when all fields match.
std::string first_difference(const Url& url, const nlohmann::json& expected) {
    // Fields are compared in this fixed order, so when several differ, href is the one reported. A
    // field missing from the expected object is skipped, so a case that lists only some fields is
    // checked on those alone. A field that is present but not a string makes get throw, which
    // fails the test.
    const std::vector<std::pair<const char*, std::string>> actual = {
        {"href", url.href()},
        {"protocol", url.protocol()},
        {"username", std::string(url.username())},
        {"password", std::string(url.password())},
        {"host", url.host()},
        {"hostname", url.hostname()},
        {"port", port_text(url)},
        {"pathname", url.pathname()},
        {"search", url.search()},
        {"hash", url.hash()},
    };
    for (const auto& [field, value] : actual) {
        if (expected.contains(field) && expected[field].get<std::string>() != value) {
            return std::string(field) + ": got \"" + value + "\", want \"" +
                   expected[field].get<std::string>() + "\"";
        }
    }
    // The origin is compared only when the case gives one; the message carries just the value
    // obtained.
    if (expected.contains("origin")) {
        const std::string origin = url.origin().serialize();
        if (origin != expected["origin"].get<std::string>()) {
            return "origin: got \"" + origin + "\"";
        }
    }
    // An empty string means every compared field matched; callers record a problem only when the
    // result is non-empty.
    return "";
}

// Checks the outcome of every case against the known-failures table: a case that fails must be
// listed, and a listed case must still fail, so that the table stays exact.
// A failing case: its key and what went wrong.
using Failures = std::vector<std::pair<std::string, std::string>>;

// Keeps only this suite's keys from the shared list, so entries of other suites are neither
// required nor reported here. The summary counts passes as total minus failures: with 100 cases
// and 3 failing it prints 97/100. A failing key that occurs twice is checked twice but adds one
// entry to seen.
void check_against_known(const std::string& suite, const Failures& failing, std::size_t total,
                         const std::vector<KnownFailure>& known) {
    std::set<std::string> listed;
    for (const KnownFailure& k : known) {
        if (k.suite == suite) {
            listed.insert(k.key);
        }
    }
    std::cout << "[ summary ] WPT " << suite << ": " << (total - failing.size()) << "/" << total
              << " passed\n";
    std::set<std::string> seen;
    for (const auto& [key, problem] : failing) {
        seen.insert(key);
        EXPECT_TRUE(listed.count(key))
            << suite << " case fails and is not listed: " << key << " -> " << problem;
    }
    for (const std::string& key : listed) {
        EXPECT_TRUE(seen.count(key)) << suite << " case is listed as failing but passes: " << key;
    }
}

// Each object in urltestdata.json is one parse, with or without a base; bare strings in the array
// are comments and are neither run nor counted.
TEST(UrlWpt, UrlTestData) {
    const auto data = load_wpt("urltestdata.json");
    if (!data || data->is_discarded()) {
        GTEST_SKIP() << "shared test data absent: " << (WPT_DIR / "urltestdata.json");
    }
    Failures failing;
    std::size_t total = 0;
    for (const auto& entry : *data) {
        if (entry.is_string()) {
            continue;
        }
        ++total;
        const std::string input = entry["input"].get<std::string>();
        std::optional<Url> base;
        std::string key = input;
        // A null base means none. When the base itself fails to parse, the input is still parsed,
        // with no base, but the key keeps its " @ base" suffix, so a listing must use that full
        // key.
        if (entry.contains("base") && !entry["base"].is_null()) {
            key += " @ " + entry["base"].get<std::string>();
            auto parsed_base = parse_url(entry["base"].get<std::string>());
            if (parsed_base) {
                base = *parsed_base;
            }
        }
        // The pointer refers into the optional base, which outlives the call because it lives for
        // the whole loop iteration.
        const auto url = parse_url(input, base ? &*base : nullptr);
        std::string problem;
        // A missing "failure" field reads as false, so only cases marked true expect the parser to
        // refuse the input.
        if (entry.value("failure", false)) {
            if (url) {
                problem = "parsed as " + url->href() + ", want failure";
            }
        } else if (!url) {
            problem = "failed: " + url.error().what;
        } else {
            problem = first_difference(*url, entry);
        }
        if (!problem.empty()) {
            failing.emplace_back(key, problem);
        }
    }
    // The problem text is only printed; matching against the table uses the key alone.
    check_against_known("urltestdata", failing, total, known_failures());
}

// toascii.json and IdnaTestV2.json share one format: the host of "https://<input>/x".
void run_idna_file(const char* file, const std::string& suite) {
    const auto data = load_wpt(file);
    if (!data || data->is_discarded()) {
        GTEST_SKIP() << "shared test data absent: " << (WPT_DIR / file);
    }
    Failures failing;
    std::size_t total = 0;
    for (const auto& entry : *data) {
        // Comment strings and objects without an input are skipped and left out of the total.
        if (entry.is_string() || !entry.contains("input")) {
            continue;
        }
        const std::string input = entry["input"].get<std::string>();
        if (input.empty()) {
            continue;
        }
        ++total;
        // Placing the input as the host of an https URL sends it through the special-scheme host
        // path, domain-to-ASCII conversion included.
        const auto url = parse_url("https://" + input + "/x");
        std::string problem;
        // A present, null output means the input must be refused. An absent output means the host
        // should come back equal to the input.
        const bool must_fail = entry.contains("output") && entry["output"].is_null();
        if (must_fail) {
            if (url) {
                problem = "parsed with host " + url->hostname() + ", want failure";
            }
        } else {
            const std::string output =
                entry.contains("output") ? entry["output"].get<std::string>() : input;
            if (!url) {
                problem = "failed: " + url.error().what;
            } else if (url->hostname() != output || url->host() != output ||
                       url->href() != "https://" + output + "/x") {
                problem = "host " + url->hostname() + ", want " + output;
            }
        }
        if (!problem.empty()) {
            // Keyed by the raw input, the form the known-failures table uses for these two suites.
            failing.emplace_back(input, problem);
        }
    }
    check_against_known(suite, failing, total, known_failures());
}

// The suite string must match the suite field of the table entries exactly.
TEST(UrlWpt, ToAscii) {
    run_idna_file("toascii.json", "toascii");
}

// Same format as toascii, with its own suite name for matching.
TEST(UrlWpt, IdnaTestV2) {
    run_idna_file("IdnaTestV2.json", "IdnaTestV2");
}

// --- Origins -------------------------------------------------------------------------------

struct OriginCase {
    // Used as the gtest parameter name, so it must be unique in the suite and made of letters,
    // digits and underscores.
    const char* name;
    const char* a;
    const char* b;
    // Expected result of comparing the two origins with ==.
    bool same;
};

class OriginEquality : public testing::TestWithParam<OriginCase> {};

// Parses both inputs separately; both must succeed before their origins are compared.
TEST_P(OriginEquality, ComparesTuplesAndOpaqueOrigins) {
    const OriginCase& c = GetParam();
    const auto a = parse_url(c.a);
    const auto b = parse_url(c.b);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->origin() == b->origin(), c.same);
}

// blob_inner expects a blob URL to take the origin of the URL inside it, while opaque_vs_tuple
// expects an opaque origin for a blob over ftp. data and file URLs parsed twice from the same text
// give unequal origins, because each opaque origin equals only itself.
INSTANTIATE_TEST_SUITE_P(
    Url, OriginEquality,
    testing::Values(
        OriginCase{"same_tuple", "https://a.example/x", "https://A.example:443/y?q", true},
        OriginCase{"default_port", "http://a.example:80/", "http://a.example/", true},
        OriginCase{"other_port", "https://a.example:8443/", "https://a.example/", false},
        OriginCase{"other_scheme", "http://a.example/", "https://a.example/", false},
        OriginCase{"other_host", "https://a.example/", "https://b.example/", false},
        OriginCase{"blob_inner", "blob:https://a.example/uuid", "https://a.example/", true},
        OriginCase{"opaque_vs_opaque", "data:text/plain,x", "data:text/plain,x", false},
        OriginCase{"file_is_opaque", "file:///tmp/a", "file:///tmp/a", false},
        OriginCase{"opaque_vs_tuple", "blob:ftp://a.example/", "ftp://a.example/", false}),
    [](const testing::TestParamInfo<OriginCase>& row) { return row.param.name; });

// Copying an opaque origin keeps its identity, while calling origin() again yields a new one that
// the first does not equal. The hand-built tuple shares opaque_id yet still differs, so equality
// also looks at the opaque flag.
TEST(UrlOrigin, OpaqueOriginEqualsOnlyItself) {
    const auto url = parse_url("about:blank");
    ASSERT_TRUE(url);
    const Origin first = url->origin();
    const Origin copy = first;
    EXPECT_TRUE(first.opaque);
    EXPECT_EQ(first, copy);
    EXPECT_NE(first, url->origin());
    EXPECT_EQ(first.serialize(), "null");
    Origin tuple;
    tuple.opaque = false;
    tuple.opaque_id = first.opaque_id;
    EXPECT_NE(first, tuple);
    // An IPv6 host keeps its brackets in the origin, and the port stays because 8443 is not
    // https's default.
    EXPECT_EQ(parse_url("https://[::1]:8443/")->origin().serialize(), "https://[::1]:8443");
}

// --- Host parser ---------------------------------------------------------------------------

struct HostCase {
    const char* name;
    std::string input;
    // Chooses opaque-host parsing, where non-ASCII is percent-encoded rather than mapped through
    // IDNA.
    bool opaque;
    std::optional<std::string> expected;  // nothing: the host parser fails
};

class HostParsing : public testing::TestWithParam<HostCase> {};

TEST_P(HostParsing, SerialisesOrRefuses) {
    const HostCase& c = GetParam();
    const auto host = parse_host(c.input, c.opaque);
    if (c.expected) {
        // The parser's error text is shown only if a case meant to succeed fails.
        ASSERT_TRUE(host) << host.error().what;
        EXPECT_EQ(*host, *c.expected);
    } else {
        // gtest evaluates the streamed *host only when the expectation fails, that is, when a host
        // was returned, so the dereference never meets an error.
        EXPECT_FALSE(host) << *host;
    }
}

// In 0x7f.1 the last part fills the remaining three bytes, giving 127.0.0.1. 0300 and 0250 are
// octal for 192 and 168. 4294967295 is 2^32 - 1, and one more no longer fits. example.0x1g ends in
// a non-number and stays a domain, while example.0x ends in a bare hex prefix, is taken for IPv4
// and fails. In [1:0:0:2:0:0:0:3] the run of three zeros is compressed, not the earlier run of
// two.
INSTANTIATE_TEST_SUITE_P(
    Url, HostParsing,
    testing::Values(
        HostCase{"domain_lowercased", "Agenda.EXAMPLE.org", false, "agenda.example.org"},
        HostCase{"idna", "Fa\xc3\x9f.Example", false, "xn--fa-hia.example"},
        HostCase{"idna_percent_encoded", "%C3%A9t%C3%A9", false, "xn--t-9fab"},
        HostCase{"ideographic_stop", "a\xe3\x80\x82\xc3\xa9", false, "a.xn--9ca"},
        HostCase{"ipv4_short_hex", "0x7f.1", false, "127.0.0.1"},
        HostCase{"ipv4_octal_decimal", "0300.0250.1", false, "192.168.0.1"},
        HostCase{"ipv4_single_number", "4294967295", false, "255.255.255.255"},
        HostCase{"ipv4_too_big", "4294967296", false, std::nullopt},
        HostCase{"ipv4_five_parts", "1.2.3.4.5", false, std::nullopt},
        HostCase{"ends_in_bad_number", "example.0x1g", false, "example.0x1g"},
        HostCase{"ends_in_hex_prefix", "example.0x", false, std::nullopt},
        HostCase{"ipv6_compressed", "[0:0:0:0:0:0:0:1]", false, "[::1]"},
        HostCase{"ipv6_first_longest_run", "[1:0:0:2:0:0:0:3]", false, "[1:0:0:2::3]"},
        HostCase{"ipv6_embedded_ipv4", "[::ffff:192.168.0.1]", false, "[::ffff:c0a8:1]"},
        HostCase{"ipv6_bad", "[1::2::3]", false, std::nullopt},
        HostCase{"forbidden_domain_code_point", "a%25b", false, std::nullopt},
        HostCase{"invalid_utf8_domain", "a%FFb", false, std::nullopt},
        HostCase{"opaque_kept_encoded", "H%C3%A9\xc3\xa9", true, "H%C3%A9%C3%A9"},
        HostCase{"opaque_forbidden", "a b", true, std::nullopt},
        HostCase{"opaque_ipv6", "[::1]", true, "[::1]"}),
    [](const testing::TestParamInfo<HostCase>& row) { return row.param.name; });

// --- Components ----------------------------------------------------------------------------

TEST(UrlComponents, PasswordAbsentEmptyAndPresent) {
    // An empty password counts as present yet is left out of href; query() tells an absent query
    // apart from an empty one.
    EXPECT_FALSE(parse_url("https://u@x/")->has_password());
    EXPECT_TRUE(parse_url("https://u:@x/")->has_password());
    EXPECT_EQ(parse_url("https://u:@x/")->href(), "https://u@x/");
    EXPECT_EQ(parse_url("https://u:p@x/")->password(), "p");
    EXPECT_FALSE(parse_url("https://x/")->query().has_value());
    EXPECT_EQ(parse_url("https://x/?")->query(), std::optional<std::string>(""));
}

// Each invalid UTF-8 sequence in the path, query or fragment becomes U+FFFD, which is then
// percent-encoded as %EF%BF%BD.
TEST(UrlComponents, InvalidUtf8BecomesReplacementCharacter) {
    const auto url = parse_url(
        "https://x/a\xff"
        "b?\xc3#\xe2\x82");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), "https://x/a%EF%BF%BDb?%EF%BF%BD#%EF%BF%BD");
    // The same kind of byte inside the host makes the whole parse fail rather than being replaced.
    EXPECT_FALSE(
        parse_url("https://a\xff"
                  "b/"));
    // The input is decoded before tabs and newlines are removed.
    EXPECT_EQ(parse_url("https://x/\xc3\t\xa9")->pathname(), "/%EF%BF%BD%EF%BF%BD");
}

// Joins count copies of piece; a count of zero or less gives "".
std::string repeat(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

// Ten inputs, each repeating one construct many times: runs of @, dot segments, a long label,
// spaces, colons inside brackets, non-ASCII labels, numeric labels and a long xn-- label. Only the
// total time over all of them is bounded.
TEST(UrlComponents, LongHostileInputsStayLinear) {
    const std::vector<std::string> inputs = {
        "https://" + std::string(200000, '@') + "x/",
        "https://x/" +
            [] {
                std::string s;
                for (int i = 0; i < 100000; ++i) {
                    s += "a/../";
                }
                return s;
            }(),
        "https://" + std::string(100000, 'a') + "/",
        "sc:" + std::string(300000, ' ') + "#",
        "https://[" + std::string(100000, ':') + "]/",
        "https://" + repeat("\xc3\xa4", 100000) + "/",
        "https://" + repeat("a.\xc3\xa4.", 30000) + "/",
        "https://" + repeat("a-\xc3\xa4", 100000) + "/",
        "https://" + repeat("1.", 100000) + "/",
        "https://xn--" + repeat("a", 100000) + ".\xc3\xa4/",
    };
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& input : inputs) {
        (void)parse_url(input);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // duration_cast truncates to whole seconds, so any total below 10 s passes; 9.9 s, for
    // example, counts as 9.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), 10);
}

// --- Percent-encoding ----------------------------------------------------------------------

struct EncodeCase {
    const char* name;
    // The encode set under test, applied to every byte of input.
    PercentEncodeSet set;
    std::string input;
    std::string expected;
};

class PercentEncoding : public testing::TestWithParam<EncodeCase> {};

TEST_P(PercentEncoding, EncodesTheBytesOfItsSet) {
    EXPECT_EQ(percent_encode(GetParam().input, GetParam().set), GetParam().expected);
}

// Space, the ASCII punctuation, DEL and U+0001: the characters on which the sets differ. Letters
// and digits are left out because no row expects them encoded.
const std::string ALL_ASCII_PUNCT = " \"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~\x7f\x01";

INSTANTIATE_TEST_SUITE_P(
    Url, PercentEncoding,
    testing::Values(
        EncodeCase{"c0", PercentEncodeSet::C0Control, ALL_ASCII_PUNCT + "\xc3\xa9",
                   " \"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~%7F%01%C3%A9"},
        EncodeCase{"fragment", PercentEncodeSet::Fragment, ALL_ASCII_PUNCT,
                   "%20%22#$%&'()*+,-./:;%3C=%3E?@[\\]^_%60{|}~%7F%01"},
        EncodeCase{"query", PercentEncodeSet::Query, ALL_ASCII_PUNCT,
                   "%20%22%23$%&'()*+,-./:;%3C=%3E?@[\\]^_`{|}~%7F%01"},
        EncodeCase{"special_query", PercentEncodeSet::SpecialQuery, ALL_ASCII_PUNCT,
                   "%20%22%23$%&%27()*+,-./:;%3C=%3E?@[\\]^_`{|}~%7F%01"},
        EncodeCase{"path", PercentEncodeSet::Path, ALL_ASCII_PUNCT,
                   "%20%22%23$%&'()*+,-./:;%3C=%3E%3F@[\\]%5E_%60%7B|%7D~%7F%01"},
        EncodeCase{"userinfo", PercentEncodeSet::Userinfo, ALL_ASCII_PUNCT,
                   "%20%22%23$%&'()*+,-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%7D~%7F%01"},
        EncodeCase{
            "component", PercentEncodeSet::Component, ALL_ASCII_PUNCT,
            "%20%22%23%24%25%26'()*%2B%2C-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%7D~%"
            "7F%01"},
        EncodeCase{
            "form", PercentEncodeSet::FormUrlencoded, ALL_ASCII_PUNCT,
            "%20%22%23%24%25%26%27%28%29*%2B%2C-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%"
            "7C%7D%7E%7F%01"}),
    [](const testing::TestParamInfo<EncodeCase>& row) { return row.param.name; });

// Only a % followed by two hex digits, in either case, is decoded. %zz, a %4 without a second
// digit, and a trailing % are all kept as they are.
TEST(PercentDecoding, KeepsInvalidEscapes) {
    EXPECT_EQ(percent_decode("%41%zz%4%%c3%A9%"), "A%zz%4%\xc3\xa9%");
}

// --- application/x-www-form-urlencoded -----------------------------------------------------

struct FormCase {
    const char* name;
    std::string input;
    // Pairs expected in input order; duplicates and empty names are allowed.
    Pairs expected;
};

class FormParsing : public testing::TestWithParam<FormCase> {};

TEST_P(FormParsing, SplitsAndDecodes) {
    EXPECT_EQ(parse_urlencoded(GetParam().input), GetParam().expected);
}

// In a=b&&c the empty piece yields nothing, and c, having no =, gets an empty value. + becomes a
// space before percent-decoding, so %2B survives as +. Only the first = splits name from value.
// Each invalid UTF-8 sequence, raw or decoded, becomes U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Url, FormParsing,
    testing::Values(FormCase{"empty_pieces", "a=b&&c", {{"a", "b"}, {"c", ""}}},
                    FormCase{"plus_is_space", "+=a+b", {{" ", "a b"}}},
                    FormCase{"bad_escape", "%zz=%4", {{"%zz", "%4"}}},
                    FormCase{"first_equals", "a==b=c", {{"a", "=b=c"}}},
                    FormCase{"encoded_plus", "k=%2B%20", {{"k", "+ "}}},
                    FormCase{"invalid_utf8", "k=%FF%C3", {{"k", "\xef\xbf\xbd\xef\xbf\xbd"}}},
                    FormCase{"raw_invalid_utf8", "\xff=1", {{"\xef\xbf\xbd", "1"}}},
                    FormCase{"path_key",
                             "path=%2Fagenda%2Fnotes%2F&x",
                             {{"path", "/agenda/notes/"}, {"x", ""}}},
                    FormCase{"nothing", "&&", {}}),
    [](const testing::TestParamInfo<FormCase>& row) { return row.param.name; });

// A space is written as + and + itself as %2B, so the two stay distinct. ~ and ! are encoded while
// * - . _ are not, and an invalid byte comes out as an encoded U+FFFD.
TEST(FormSerializing, EncodesNamesAndValues) {
    EXPECT_EQ(serialize_urlencoded({{"a b", "c+d"}, {"é", "~*-._!"}, {"\xff", ""}}),
              "a+b=c%2Bd&%C3%A9=%7E*-._%21&%EF%BF%BD=");
    // Round trip with &, = and a space inside a value and an empty name: parsing the serialised
    // form must return the same pairs in the same order.
    const Pairs round = {{"path", "/agenda/a b&c=d"}, {"", "x"}};
    EXPECT_EQ(parse_urlencoded(serialize_urlencoded(round)), round);
}

}  // namespace
}  // namespace orva::url

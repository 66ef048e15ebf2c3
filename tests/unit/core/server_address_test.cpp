/*
 * Checks normalize_server_address against a table of inputs. Each input maps either to its
 * canonical https text or to one of the refusal sentences. Every accepted result is also checked
 * twice: the parsed URL must serialise to the same text, and is_canonical_address must accept it.
 * Separate tests pin down is_canonical_address on near-miss strings and show that
 * active_server_url gives an empty setting its own sentence. A last test walks the
 * web-platform-tests toascii host list when that data is present, skipping hosts that address
 * syntax would cut short and hosts recorded as known URL-parser failures, and prints a pass count.
 */
#include "core/server_address.h"

#include "base/utf8.h"
#include "unit/url/url_known_failures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

namespace orva::core {
namespace {

// One table row. The name becomes the gtest parameter suffix, so it must be unique and a valid
// test-name identifier.
struct AddressCase {
    std::string name;
    std::string input;
    std::string expected;  // canonical text, or the refusal sentence
};

// Parameterised fixture with no state of its own; every row of the Table instantiation runs
// GivesCanonicalUrlOrSentence.
class NormalizeServerAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(NormalizeServerAddress, GivesCanonicalUrlOrSentence) {
    const AddressCase& c = GetParam();
    const auto result = normalize_server_address(c.input);
    // Folds success and refusal into one string, so a single comparison covers both outcomes: the
    // canonical text on success, the refusal sentence otherwise.
    const std::string got = result ? result->text : result.error();
    EXPECT_EQ(got, c.expected) << "input: " << c.input;
    if (result) {
        // An accepted address must round-trip: the stored URL's href equals the stored text, so
        // callers may use either one interchangeably.
        EXPECT_EQ(result->url.href(), result->text);
        EXPECT_TRUE(is_canonical_address(result->text));
    }
}

// The refusal sentences held as std::string, so rows can put them in the expected field beside
// canonical URLs.
const std::string EMPTY(MSG_ADDRESS_EMPTY);
const std::string INVALID(MSG_ADDRESS_INVALID);
const std::string NOT_HTTPS(MSG_ADDRESS_NOT_HTTPS);

INSTANTIATE_TEST_SUITE_P(
    Table, NormalizeServerAddress,
    testing::Values(
        AddressCase{"spaces_and_upper_case", "  Agenda.Example.org  ",
                    "https://agenda.example.org/"},
        AddressCase{"port_and_path", "agenda.example.org:8443/platform/",
                    "https://agenda.example.org:8443/"},
        AddressCase{"upper_scheme_default_port", "HTTPS://agenda.example.org:443",
                    "https://agenda.example.org/"},
        AddressCase{"path_dropped", "https://agenda.example.org/dashboard/",
                    "https://agenda.example.org/"},
        AddressCase{"path_without_slash_dropped", "https://agenda.example.org/a/b",
                    "https://agenda.example.org/"},
        AddressCase{"tabs_line_breaks_nbsp",
                    "\t\r\n\xC2\xA0"
                    "agenda.example.org\xE3\x80\x80\n",
                    "https://agenda.example.org/"},
        AddressCase{"idn_to_ascii",
                    "https://b\xC3\xBC"
                    "cher.example/",
                    "https://xn--bcher-kva.example/"},
        AddressCase{"ipv4_numeric_forms", "0x7f.1:8443", "https://127.0.0.1:8443/"},
        AddressCase{"ipv6_compressed", "[2001:db8:0:0:0:0:0:1]", "https://[2001:db8::1]/"},
        AddressCase{"localhost_gets_https", "localhost:8000", "https://localhost:8000/"},
        AddressCase{"http_refused", "http://agenda.example.org", NOT_HTTPS},
        AddressCase{"ftp_refused", "ftp://agenda.example.org", NOT_HTTPS},
        AddressCase{"file_refused", "file:///etc/passwd", NOT_HTTPS},
        AddressCase{"query_refused", "agenda.example.org/?next=1", NOT_HTTPS},
        AddressCase{"bare_question_mark_refused", "agenda.example.org?", NOT_HTTPS},
        AddressCase{"bare_hash_refused", "agenda.example.org#", NOT_HTTPS},
        AddressCase{"user_name_refused", "user@agenda.example.org", NOT_HTTPS},
        AddressCase{"password_refused", "https://:secret@agenda.example.org/", NOT_HTTPS},
        // An empty user name and password serialise to nothing: no credential remains.
        AddressCase{"empty_userinfo_vanishes", "https://:@agenda.example.org/",
                    "https://agenda.example.org/"},
        AddressCase{"empty", "", EMPTY}, AddressCase{"only_spaces", "   ", EMPTY},
        AddressCase{"only_unicode_spaces", "\xE2\x80\x83\xE2\x80\xA8\xC2\x85", EMPTY},
        AddressCase{"scheme_alone", "https://", INVALID},
        AddressCase{"separator_inside_path", "agenda.example.org/x://y", INVALID},
        AddressCase{"bad_port", "agenda.example.org:99999", INVALID},
        AddressCase{"forbidden_host_code_point", "agenda<example.org", INVALID},
        AddressCase{"inner_space", "agenda example.org", INVALID}),
    [](const testing::TestParamInfo<AddressCase>& row) { return row.param.name; });

// Canonical means byte-equal to what normalisation produces. A missing trailing slash, an
// upper-case host, an explicit port 443, a leading space, a missing scheme and the empty string
// all fail.
TEST(IsCanonicalAddress, OnlyTheExactCanonicalTextPasses) {
    EXPECT_TRUE(is_canonical_address("https://agenda.example.org/"));
    EXPECT_TRUE(is_canonical_address("https://agenda.example.org:8443/"));
    EXPECT_FALSE(is_canonical_address("https://agenda.example.org"));
    EXPECT_FALSE(is_canonical_address("https://Agenda.example.org/"));
    EXPECT_FALSE(is_canonical_address("https://agenda.example.org:443/"));
    EXPECT_FALSE(is_canonical_address(" https://agenda.example.org/"));
    EXPECT_FALSE(is_canonical_address("agenda.example.org"));
    EXPECT_FALSE(is_canonical_address(""));
}

TEST(ActiveServerUrl, EmptySettingHasItsOwnSentence) {
    // An empty setting means no server is chosen (MSG_NO_SERVER). A setting of only spaces is
    // instead an address that trims to nothing (MSG_ADDRESS_EMPTY).
    EXPECT_EQ(active_server_url("").error(), MSG_NO_SERVER);
    EXPECT_EQ(active_server_url("   ").error(), MSG_ADDRESS_EMPTY);
    EXPECT_EQ(active_server_url("https://agenda.example.org/")->text,
              "https://agenda.example.org/");
}

// Host names of web-platform-tests' toascii cases: an address made of such a host gives
// "https://<ascii>/", or is refused as invalid when the host must fail. Hosts that the URL
// parser itself is known to get wrong (listed with the URL tests) are left out here.
TEST(NormalizeServerAddress, AgreesWithWptToAsciiCases) {
    // ORVA_SHARED_TESTDATA is a build-time path; the test skips rather than fails when the data
    // set is not there.
    const std::filesystem::path file =
        std::filesystem::path(ORVA_SHARED_TESTDATA) / "wpt-url" / "toascii.json";
    std::ifstream in(file);
    if (!in) {
        GTEST_SKIP() << "web-platform-tests data absent at " << file;
    }
    const auto cases = nlohmann::json::parse(in);
    int checked = 0;
    int passed = 0;
    for (const auto& c : cases) {
        // Entries that are not objects carry no case and are passed over.
        if (!c.is_object()) {
            continue;
        }
        const std::string input = c["input"].get<std::string>();
        // Hosts with characters that end the host in an address ("/", "?", "#", ":") or
        // white space at the ends say nothing about the host parser here.
        if (input.empty() || input.find_first_of("/?#:\\ \t\n\r") != std::string::npos ||
            base::trim_unicode_white_space(input) != input) {
            continue;
        }
        // Hosts already recorded under the toascii suite as URL-parser failures are skipped, so
        // those failures are not counted a second time here.
        const auto& known = url::known_failures();
        if (std::any_of(known.begin(), known.end(), [&](const url::KnownFailure& failure) {
                return failure.suite == "toascii" && failure.key == input;
            })) {
            continue;
        }
        // checked counts only hosts that reach normalisation, so the summary ratio leaves skipped
        // entries out.
        ++checked;
        const auto result = normalize_server_address(input);
        std::string expected;
        if (c.contains("output") && c["output"].is_null()) {
            expected = INVALID;
        } else {
            expected = "https://" + c.value("output", input) + "/";
        }
        const std::string got = result ? result->text : result.error();
        EXPECT_EQ(got, expected) << "input: " << input;
        // Mismatches are still reported by EXPECT_EQ; this counter only feeds the summary line.
        passed += got == expected ? 1 : 0;
    }
    std::cout << "[ summary ] server addresses over WPT toascii hosts: " << passed << "/" << checked
              << " passed\n";
}

}  // namespace
}  // namespace orva::core

// Base64 decoding and minisign verification against keys and signatures made by the real
// minisign tool at test time.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "support/update_fixtures.h"
#include "update/base64.h"
#include "update/messages.h"
#include "update/minisign.h"

namespace orva::update {
namespace {

using namespace orva::test::update;

struct Base64Case {
    std::string name;
    std::string input;
    std::string expected;  // decoded bytes, or the error when `valid` is false
    bool valid;
};

class Base64Decode : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64Decode, DecodesOnlyCanonicalText) {
    const auto& c = GetParam();
    // An exact-size copy, so that a read past the end is caught by the sanitizer.
    auto copy = std::make_unique<char[]>(c.input.size());
    std::copy(c.input.begin(), c.input.end(), copy.get());
    // The view covers exactly the copied bytes and has no terminator after them, so the decoder
    // cannot rely on a trailing zero.
    auto decoded = base64_decode(std::string_view(copy.get(), c.input.size()));
    if (c.valid) {
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(*decoded, c.expected);
        // Re-encoding the decoded bytes must give back the input unchanged. Together with the
        // rejected rows, this allows only one accepted text for each byte sequence.
        EXPECT_EQ(base64_encode(c.expected), c.input);
    } else {
        ASSERT_FALSE(decoded);
        // Error strings are compared exactly, so any change to their wording breaks these rows.
        EXPECT_EQ(decoded.error(), c.expected);
    }
}

// Symbol errors give the byte value in decimal and a zero-based offset. "QU!D" fails at '!', which
// is 33 at offset 2. "QQ==QUJD" fails at the first '=' (61, offset 2) because padding may only end
// the text. Length errors count symbols without padding, so "Q===" reports 1. "QR==" is refused
// because, for one output byte, the second symbol may carry no leftover bits, and 'R' (82) sets
// one.
INSTANTIATE_TEST_SUITE_P(
    Table, Base64Decode,
    ::testing::Values(
        Base64Case{"empty", "", "", true}, Base64Case{"one_byte", "QQ==", "A", true},
        Base64Case{"two_bytes", "QUI=", "AB", true}, Base64Case{"three_bytes", "QUJD", "ABC", true},
        Base64Case{"all_alphabet", "+/8A", std::string("\xfb\xff\x00", 3), true},
        Base64Case{"bad_symbol", "QU!D", "Invalid symbol 33, offset 2.", false},
        Base64Case{"url_alphabet", "-_8A", "Invalid symbol 45, offset 0.", false},
        Base64Case{"newline", "QUJD\n", "Invalid symbol 10, offset 4.", false},
        Base64Case{"data_after_padding", "QQ==QUJD", "Invalid symbol 61, offset 2.", false},
        Base64Case{"length", "QUJDR", "Invalid input length: 5", false},
        Base64Case{"length_with_padding", "Q===", "Invalid input length: 1", false},
        Base64Case{"missing_padding", "QQ", "Invalid padding", false},
        Base64Case{"short_padding", "QQ=", "Invalid padding", false},
        Base64Case{"padding_after_full_group", "QUJD====", "Invalid padding", false},
        Base64Case{"only_padding", "====", "Invalid padding", false},
        Base64Case{"last_symbol_bits", "QR==", "Invalid last symbol 82, offset 1.", false},
        Base64Case{"last_symbol_bits_two_bytes", "QUJ=", "Invalid last symbol 74, offset 2.",
                   false}),
    [](const auto& row) { return row.param.name; });

// Key pairs and signatures made once for the whole suite.
class Minisign : public ::testing::Test {
  protected:
    // Runs once before the suite, and every test shares the keys and files it makes, so no test
    // may change them. When minisign is missing it returns with scratch_ still null, which SetUp
    // turns into a skip for each test.
    static void SetUpTestSuite() {
        if (!have_tool("minisign")) {
            return;
        }
        scratch_ = new TempDir();
        const fs::path& dir = scratch_->path();
        key_ = KeyPair::generate(dir, "release");
        // A second, independent key pair, so a signature made with other_key_ can be checked
        // against key_.
        other_key_ = KeyPair::generate(dir, "other");
        // The explicit length of 30 keeps the embedded zero byte and everything after it. Built
        // from the literal alone, the string would stop at the zero.
        archive_ = std::string("\x1f\x8b archive bytes \0 with a zero", 30);
        // minisign signs the file on disk while verify_update_signature is handed archive_, so
        // both must hold the same bytes.
        write_file(dir / "archive.tar.gz", archive_);
        write_file(dir / "other.tar.gz", "another archive");
    }
    static void TearDownTestSuite() {
        // Deleting a null pointer does nothing, so this also holds when setup returned early.
        delete scratch_;
        scratch_ = nullptr;
    }
    void SetUp() override {
        // Skipping here keeps every test body from dereferencing the null scratch_.
        if (scratch_ == nullptr) {
            GTEST_SKIP() << "minisign is not installed";
        }
    }

  public:
    // Public, unlike the other helpers, because the RejectCase lambdas are defined at namespace
    // scope and cannot reach protected members.
    static const KeyPair& key_for_tests() { return key_; }
    static std::string sign_for_tests(const std::string& comment, bool legacy = false,
                                      const std::string& file = "archive.tar.gz",
                                      bool other_key = false) {
        // Signs the named file in the scratch directory with either key and returns the signature
        // text. legacy selects the form whose parsed prehashed flag is false. It dereferences
        // scratch_, so it may only run inside a test body after SetUp has passed.
        return (other_key ? other_key_ : key_).sign(scratch_->path() / file, comment, legacy);
    }

  protected:
    static std::string sign(const std::string& comment, bool legacy = false) {
        return sign_for_tests(comment, legacy);
    }
    // The verifier takes the whole public key file, comment line included, as Base64 text rather
    // than the bare key line.
    static std::string public_key() { return base64_encode(read_file(key_.public_file)); }

    static TempDir* scratch_;
    static KeyPair key_;
    static KeyPair other_key_;
    static std::string archive_;
};
TempDir* Minisign::scratch_ = nullptr;
KeyPair Minisign::key_;
KeyPair Minisign::other_key_;
std::string Minisign::archive_;

// Splits on '\n', rewrites one line and joins again with '\n' after every line, so the result
// always ends with a newline. In a minisign signature, index 1 is the signature line, 2 the
// trusted comment and 3 the global signature. lines.at throws on an index past the end.
std::string replace_line(const std::string& text, std::size_t index,
                         const std::function<std::string(std::string)>& change) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    lines.at(index) = change(lines.at(index));
    std::string out;
    for (const auto& line : lines) {
        out += line + "\n";
    }
    return out;
}

// Decodes one Base64 line, lets the callback change the raw bytes and encodes them again, so the
// damage reaches the verifier as well-formed Base64. Because value() is used, the line must
// already decode.
std::string reencode_line(const std::string& base64_line,
                          const std::function<void(std::string&)>& change) {
    std::string bytes = base64_decode(base64_line).value();
    change(bytes);
    return base64_encode(bytes);
}

TEST_F(Minisign, VerifiesLegacyAndPrehashedSignaturesAndReturnsTheTrustedComment) {
    // Both signature forms must verify, and each must hand back the trusted comment text
    // unchanged.
    for (bool legacy : {true, false}) {
        std::string comment = "timestamp:1796117400\tfile:orva-agenda.tar.gz\tversion:1.2.0";
        std::string signature = sign(comment, legacy);
        auto parsed = parse_signature(base64_encode(signature));
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(parsed->prehashed, !legacy);
        // The announced version equals the comment's version field, and true makes that field
        // mandatory.
        auto result = verify_update_signature(archive_, base64_encode(signature), public_key(),
                                              "1.2.0", true);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(*result, comment);
    }
}

TEST_F(Minisign, CrlfLineEndsVerifyAsMinisignDoes) {
    std::string signature = sign("version:1.2.0");
    std::string crlf;
    // Every '\n' becomes "\r\n" in both the signature and the key, so neither input keeps a bare
    // line feed.
    for (char c : signature) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    std::string key_crlf;
    for (char c : read_file(key_.public_file)) {
        key_crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    write_file(scratch_->path() / "crlf.minisig", crlf);
    // The real tool must accept the converted signature first, and the verifier below is held to
    // the same answer.
    EXPECT_EQ(run({"minisign", "-V", "-p", key_.public_file.string(), "-x",
                   (scratch_->path() / "crlf.minisig").string(), "-m",
                   (scratch_->path() / "archive.tar.gz").string()}),
              0);
    auto result = verify_update_signature(archive_, base64_encode(crlf), base64_encode(key_crlf),
                                          "1.2.0", true);
    EXPECT_TRUE(result) << result.error();
}

struct RejectCase {
    std::string name;
    // Builds the key text and the signature text handed to the verifier.
    std::function<std::pair<std::string, std::string>()> make;
    // Passed to the verifier as the announced version and compared with the version field of the
    // trusted comment.
    std::string announced;
    bool require_signed_version;
    std::string expected_error;
};

class MinisignRejects : public Minisign, public ::testing::WithParamInterface<RejectCase> {};

TEST_P(MinisignRejects, WithTheExactMessage) {
    const auto& c = GetParam();
    // make runs here, inside the test, after SetUp has already skipped when minisign is absent, so
    // the lambdas can sign without touching a null scratch_.
    auto [key, signature] = c.make();
    auto result =
        verify_update_signature(archive_, signature, key, c.announced, c.require_signed_version);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.expected_error);
}

// Pairs the unchanged public key with the given signature text, both Base64-encoded as the
// verifier expects.
std::pair<std::string, std::string> with_signature(const std::string& raw_signature) {
    return {base64_encode(read_file(Minisign::key_for_tests().public_file)),
            base64_encode(raw_signature)};
}

// Rows cover the wrong key, signed bytes that no longer match, version checks, broken structure,
// and the Base64 and UTF-8 layers beneath it. When a version field is present it is compared even
// if not required, only the first such field counts, and build metadata must match.
INSTANTIATE_TEST_SUITE_P(
    Table, MinisignRejects,
    ::testing::Values(
        RejectCase{"other_key",
                   [] {
                       // Signed by the second key pair but checked against the first, which must
                       // give the different-key message rather than a plain failed verification.
                       return with_signature(Minisign::sign_for_tests("version:1.2.0", false,
                                                                      "archive.tar.gz", true));
                   },
                   "1.2.0", true, std::string(MSG_DIFFERENT_KEY)},
        RejectCase{"other_archive",
                   [] {
                       // The signature is valid, but it covers other.tar.gz while the verifier is
                       // given archive_.
                       return with_signature(
                           Minisign::sign_for_tests("version:1.2.0", true, "other.tar.gz"));
                   },
                   "1.2.0", true, std::string(MSG_VERIFICATION_FAILED)},
        RejectCase{"trusted_comment_changed",
                   [] {
                       // Appending a field leaves the signature over the file intact but breaks
                       // the global signature, which covers the trusted comment.
                       return with_signature(
                           replace_line(Minisign::sign_for_tests("version:1.2.0"), 2,
                                        [](std::string line) { return line + "\tversion:9.9.9"; }));
                   },
                   "1.2.0", true, std::string(MSG_VERIFICATION_FAILED)},
        RejectCase{"signature_bit_flipped",
                   [] {
                       return with_signature(replace_line(
                           Minisign::sign_for_tests("version:1.2.0"), 1, [](std::string line) {
                               // In the decoded signature line, two algorithm bytes and an
                               // eight-byte key id come first, so byte 40 lies inside the 64-byte
                               // signature itself.
                               return reencode_line(line, [](std::string& b) { b[40] ^= 1; });
                           }));
                   },
                   "1.2.0", true, std::string(MSG_VERIFICATION_FAILED)},
        RejectCase{"signed_for_another_version",
                   [] { return with_signature(Minisign::sign_for_tests("version:1.2.1")); },
                   "1.2.0", true, signed_version_mismatch("1.2.1", "1.2.0")},
        RejectCase{
            "only_first_version_field_counts",
            [] { return with_signature(Minisign::sign_for_tests("version:1.2.1\tversion:1.2.0")); },
            "1.2.0", true, signed_version_mismatch("1.2.1", "1.2.0")},
        RejectCase{"build_metadata_differs",
                   [] { return with_signature(Minisign::sign_for_tests("version:1.2.0+2")); },
                   "1.2.0+1", false, signed_version_mismatch("1.2.0+2", "1.2.0+1")},
        RejectCase{"no_version_when_required",
                   [] { return with_signature(Minisign::sign_for_tests("timestamp:1")); }, "1.2.0",
                   true, std::string(MSG_SIGNED_VERSION_REQUIRED)},
        RejectCase{"signature_line_too_short",
                   [] {
                       return with_signature(replace_line(
                           Minisign::sign_for_tests("version:1.2.0"), 1, [](std::string line) {
                               // Dropping the last byte keeps the line valid Base64 but leaves it
                               // one byte short of the fixed signature-line size.
                               return reencode_line(line, [](std::string& b) { b.pop_back(); });
                           }));
                   },
                   "1.2.0", true, std::string(MSG_INVALID_ENCODING)},
        RejectCase{"signature_line_not_base64",
                   [] {
                       // '!' is outside the Base64 alphabet, so the signature line itself fails to
                       // decode.
                       return with_signature(
                           replace_line(Minisign::sign_for_tests("version:1.2.0"), 1,
                                        [](std::string line) { return "!" + line; }));
                   },
                   "1.2.0", true, std::string(MSG_INVALID_ENCODING)},
        RejectCase{"trusted_comment_prefix_missing",
                   [] {
                       // Removing the first eight characters cuts into the "trusted comment: "
                       // prefix, so the line no longer starts with it.
                       return with_signature(
                           replace_line(Minisign::sign_for_tests("version:1.2.0"), 2,
                                        [](std::string line) { return line.substr(8); }));
                   },
                   "1.2.0", true, std::string(MSG_INVALID_ENCODING)},
        RejectCase{"global_signature_too_long",
                   [] {
                       return with_signature(replace_line(
                           Minisign::sign_for_tests("version:1.2.0"), 3, [](std::string line) {
                               // One extra byte makes the global signature longer than its fixed
                               // size.
                               return reencode_line(line, [](std::string& b) { b += 'x'; });
                           }));
                   },
                   "1.2.0", true, std::string(MSG_INVALID_ENCODING)},
        RejectCase{"two_lines_only",
                   [] {
                       std::string text = Minisign::sign_for_tests("version:1.2.0");
                       // Finds the end of the second line, so the text keeps the comment and
                       // signature lines with their newline and loses the trusted comment and
                       // global signature.
                       std::size_t second_end = text.find('\n', text.find('\n') + 1);
                       return with_signature(text.substr(0, second_end + 1));
                   },
                   "1.2.0", true, std::string(MSG_INVALID_ENCODING)},
        RejectCase{"signature_algorithm_unknown",
                   [] {
                       return with_signature(replace_line(
                           Minisign::sign_for_tests("version:1.2.0"), 1, [](std::string line) {
                               // Changes the second of the two algorithm bytes, giving a pair the
                               // verifier does not know.
                               return reencode_line(line, [](std::string& b) { b[1] = 'X'; });
                           }));
                   },
                   "1.2.0", true, std::string(MSG_UNSUPPORTED_ALGORITHM)},
        RejectCase{"key_algorithm_unknown",
                   [] {
                       // Only the key's algorithm bytes change and the signature is untouched, so
                       // the rejection has to come from the key.
                       std::string key = replace_line(
                           read_file(Minisign::key_for_tests().public_file), 1,
                           [](std::string line) {
                               return reencode_line(line, [](std::string& b) { b[0] = 'X'; });
                           });
                       return std::pair{base64_encode(key),
                                        base64_encode(Minisign::sign_for_tests("version:1.2.0"))};
                   },
                   "1.2.0", true, std::string(MSG_UNSUPPORTED_ALGORITHM)},
        RejectCase{"key_line_too_long",
                   [] {
                       std::string key = replace_line(
                           read_file(Minisign::key_for_tests().public_file), 1,
                           [](std::string line) {
                               // Three extra bytes push the key line past its fixed size.
                               return reencode_line(line, [](std::string& b) { b += "xyz"; });
                           });
                       return std::pair{base64_encode(key),
                                        base64_encode(Minisign::sign_for_tests("version:1.2.0"))};
                   },
                   "1.2.0", true, std::string(MSG_INVALID_ENCODING)},
        RejectCase{"signature_not_text",
                   [] {
                       // The bytes 0xff and 0xfe cannot occur in UTF-8, so the decoded signature
                       // is not text.
                       return std::pair{
                           base64_encode(read_file(Minisign::key_for_tests().public_file)),
                           base64_encode("\xff\xfe not UTF-8")};
                   },
                   "1.2.0", true, std::string(MSG_SIGNATURE_NOT_TEXT)},
        RejectCase{"key_not_base64",
                   [] {
                       // The space at offset 3 is byte 32. For the key, the Base64 decoder's own
                       // message reaches the caller unchanged.
                       return std::pair{std::string("RWQ not base64"),
                                        base64_encode(Minisign::sign_for_tests("version:1.2.0"))};
                   },
                   "1.2.0", true, std::string("Invalid symbol 32, offset 3.")},
        RejectCase{"signature_bad_padding",
                   [] {
                       // The text encodes to complete groups, so the appended '=' follows a full
                       // group, just like "QUJD====" in the Base64 table.
                       return std::pair{
                           base64_encode(read_file(Minisign::key_for_tests().public_file)),
                           base64_encode("untrusted comment: x\n") + "="};
                   },
                   "1.2.0", true, std::string("Invalid padding")}),
    [](const auto& row) { return row.param.name; });

// One row for check_signed_version, where accepted says whether a value rather than an error is
// expected.
struct SignedVersionCase {
    std::string name;
    std::string comment;
    std::string announced;
    bool require;
    bool accepted;
};

class SignedVersion : public ::testing::TestWithParam<SignedVersionCase> {};

TEST_P(SignedVersion, MatchesTheAnnouncedVersion) {
    const auto& c = GetParam();
    // Only success or failure is checked here; the exact messages are covered by the
    // MinisignRejects rows.
    EXPECT_EQ(check_signed_version(c.comment, c.announced, c.require).has_value(), c.accepted);
}

// A leading 'v' in the signed value is dropped, and the field may sit anywhere among tab-separated
// fields, but only a field starting with "version:" counts. Values that are not semantic versions
// are compared as plain text, so "1.2" does not match "1.2.0". Pre-release parts must match too.
// An absent field passes only when it is not required.
INSTANTIATE_TEST_SUITE_P(Table, SignedVersion,
                         ::testing::Values(SignedVersionCase{.name = "same",
                                                             .comment = "version:1.2.0",
                                                             .announced = "1.2.0",
                                                             .require = true,
                                                             .accepted = true},
                                           SignedVersionCase{.name = "leading_v",
                                                             .comment = "version:v1.2.0",
                                                             .announced = "1.2.0",
                                                             .require = true,
                                                             .accepted = true},
                                           SignedVersionCase{
                                               .name = "among_fields",
                                               .comment = "file:a.tgz\tversion:1.2.0\tx:y",
                                               .announced = "1.2.0",
                                               .require = true,
                                               .accepted = true},
                                           SignedVersionCase{.name = "build_metadata_kept",
                                                             .comment = "version:1.2.0+7",
                                                             .announced = "1.2.0+7",
                                                             .require = true,
                                                             .accepted = true},
                                           SignedVersionCase{.name = "pre_release_differs",
                                                             .comment = "version:1.2.0-rc.1",
                                                             .announced = "1.2.0",
                                                             .require = true,
                                                             .accepted = false},
                                           SignedVersionCase{.name = "not_semver_identical",
                                                             .comment = "version:nightly",
                                                             .announced = "nightly",
                                                             .require = true,
                                                             .accepted = true},
                                           SignedVersionCase{.name = "not_semver_differs",
                                                             .comment = "version:1.2",
                                                             .announced = "1.2.0",
                                                             .require = true,
                                                             .accepted = false},
                                           SignedVersionCase{.name = "field_must_start_with_prefix",
                                                             .comment = "myversion:1.2.0",
                                                             .announced = "1.2.0",
                                                             .require = false,
                                                             .accepted = true},
                                           SignedVersionCase{.name = "absent_not_required",
                                                             .comment = "timestamp:1",
                                                             .announced = "1.2.0",
                                                             .require = false,
                                                             .accepted = true},
                                           SignedVersionCase{.name = "absent_required",
                                                             .comment = "",
                                                             .announced = "1.2.0",
                                                             .require = true,
                                                             .accepted = false}),
                         [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace orva::update

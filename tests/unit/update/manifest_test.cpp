// Update manifests, platform entries, the version decision and endpoint expansion.
#include <gtest/gtest.h>

#include <memory>

#include "update/endpoint.h"
#include "update/manifest.h"
#include "update/messages.h"

namespace orva::update {
namespace {

const BuildIdentity IDENTITY{"linux", "x86_64", "app", "1.1.0"};

struct ParseCase {
    std::string name;
    std::string body;
    std::string error;  // empty: valid
};

class ManifestParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ManifestParse, ReportsTheFirstProblem) {
    const auto& c = GetParam();
    // Copies the body into a heap buffer of exactly its length, with no terminating NUL byte after
    // it. The parser therefore gets only the view's bytes and nothing beyond them. The view also
    // keeps embedded NUL bytes, which the nul_then_more row needs, and a zero-length body still
    // gives a valid buffer for the empty_body row.
    auto copy = std::make_unique<char[]>(c.body.size());
    std::copy(c.body.begin(), c.body.end(), copy.get());
    auto manifest = parse_manifest(std::string_view(copy.get(), c.body.size()));
    if (c.error.empty()) {
        EXPECT_TRUE(manifest) << manifest.error();
    } else {
        ASSERT_FALSE(manifest);
        // Only a prefix of the error is compared: its first c.error.size() characters. A row can
        // therefore pin the start of a message, such as the JSON library's parse_error tag,
        // without fixing the position details that follow it.
        EXPECT_EQ(manifest.error().substr(0, c.error.size()), c.error);
    }
}

// Each row gives the error text that a body must start with. "name" fills the version field, so
// giving both keys is a duplicate. A key repeated at the top level or inside a platform entry is
// refused instead of one copy winning. A null member counts as absent. A flat manifest must have
// url and signature, and a platform entry without a signature is reported as a missing field. The
// too_large row is one byte over MAX_MANIFEST_BYTES, and the message prints that limit as 1048576.
INSTANTIATE_TEST_SUITE_P(
    Table, ManifestParse,
    ::testing::Values(
        ParseCase{"flat", R"({"version":"1.2.0","url":"https://x/a.tgz","signature":"c2ln"})", ""},
        ParseCase{"name_alias", R"({"name":"1.2.0","url":"https://x/a","signature":"s"})", ""},
        ParseCase{"nulls_are_absent",
                  R"({"version":"1.2.0","notes":null,"pub_date":null,"platforms":null,
                      "url":"https://x/a","signature":"s"})",
                  ""},
        ParseCase{"empty_body", "", "[json.exception.parse_error.101]"},
        ParseCase{"invalid_json", "{\"version\":", "[json.exception.parse_error.101]"},
        ParseCase{"not_an_object", "[]", "invalid type: expected the update manifest object"},
        ParseCase{"missing_version", R"({"url":"https://x/a","signature":"s"})",
                  "missing field `version`"},
        ParseCase{"version_and_name", R"({"version":"1.2.0","name":"1.2.0"})",
                  "duplicate field `version`"},
        ParseCase{"version_number", R"({"version":1})", "invalid type for `version`"},
        ParseCase{"two_part_version", R"({"version":"1.2","url":"https://x/a","signature":"s"})",
                  "invalid semantic version `1.2`"},
        ParseCase{"bad_pub_date",
                  R"({"version":"1.2.0","pub_date":"yesterday","url":"u","signature":"s"})",
                  "invalid value for `pub_date`: input contains invalid characters"},
        ParseCase{"notes_not_string", R"({"version":"1.2.0","notes":[],"url":"u","signature":"s"})",
                  "invalid type for `notes`"},
        ParseCase{"flat_without_url", R"({"version":"1.2.0","signature":"s"})",
                  std::string(MSG_URL_NOT_SET)},
        ParseCase{"flat_without_signature", R"({"version":"1.2.0","url":"https://x/a"})",
                  std::string(MSG_SIGNATURE_NOT_SET)},
        ParseCase{"platform_without_signature",
                  R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":"https://x/a"}}})",
                  "missing field `signature`"},
        ParseCase{"platforms_not_object", R"({"version":"1.2.0","platforms":[]})",
                  "invalid type for `platforms`"},
        ParseCase{"repeated_version",
                  R"({"version":"1.2.0","version":"9.9.9","url":"https://x/a","signature":"s"})",
                  "duplicate field `version`"},
        ParseCase{"repeated_key_in_platform_entry",
                  R"({"version":"1.2.0","platforms":{"linux-x86_64":)"
                  R"({"url":"https://x/a","url":"https://evil/b","signature":"s"}}})",
                  "duplicate field `url`"},
        ParseCase{"nul_then_more",
                  std::string(R"({"version":"1.2.0","url":"https://x/a","signature":"s"})") +
                      std::string(1, '\0') + "{}",
                  "the document contains a NUL byte"},
        ParseCase{"byte_order_mark",
                  "\xEF\xBB\xBF"
                  R"({"version":"1.2.0","url":"https://x/a","signature":"s"})",
                  "the document begins with a byte-order mark"},
        ParseCase{"too_large", std::string(MAX_MANIFEST_BYTES + 1, ' '),
                  "the update manifest is larger than 1048576 bytes"}),
    [](const auto& row) { return row.param.name; });

// One manifest that uses every member. It checks that each member is read into its typed field,
// and that members with no field still survive in raw.
TEST(Manifest, ReadsEveryMemberAndKeepsTheRawValue) {
    auto manifest = parse_manifest(R"({"version":"vv1.2.0-rc.1+7","notes":"Corrections",
        "pub_date":"2026-12-01T09:30:00Z","extra":true,
        "platforms":{"linux-x86_64":{"url":"https://x/a.tgz","signature":"c2ln","size":3}}})");
    ASSERT_TRUE(manifest) << manifest.error();
    // The announced "vv1.2.0-rc.1+7" comes back as "1.2.0-rc.1+7". The leading v characters are
    // dropped, while the pre-release and build parts are kept unchanged.
    EXPECT_EQ(manifest->version.to_string(), "1.2.0-rc.1+7");
    EXPECT_EQ(manifest->notes, "Corrections");
    ASSERT_TRUE(manifest->pub_date);
    // The expected number is the count of Unix-epoch seconds for the UTC timestamp given in
    // pub_date.
    EXPECT_EQ(manifest->pub_date->unix_seconds(), 1796117400);
    ASSERT_TRUE(manifest->platforms);
    // The entry is equal to one built from url and signature alone, so the size member has no
    // effect on this comparison.
    EXPECT_EQ(manifest->platforms->at("linux-x86_64"), (PlatformEntry{"https://x/a.tgz", "c2ln"}));
    // raw holds the whole parsed object, including members such as "extra" that the manifest type
    // does not model.
    EXPECT_EQ(manifest->raw.at("extra"), true);
}

struct PlatformCase {
    std::string name;
    std::string platforms;  // JSON object, or empty for a flat manifest
    // When set, this key is the only one tried in place of the keys from platform_keys. The
    // override_missing row fails even though "linux-x86_64" is present.
    std::optional<std::string> target_override;
    std::string expected_url;  // or the error
    // found chooses what expected_url is checked against: the selected entry's url when true, the
    // error text when false.
    bool found;
};

class PlatformSelection : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(PlatformSelection, TriesTheKeysInOrder) {
    const auto& c = GetParam();
    // An empty platforms string gives a flat manifest whose top-level url stands for every
    // platform. Otherwise the row's JSON is spliced in as the platforms member.
    std::string body = c.platforms.empty()
                           ? R"({"version":"1.0.0","url":"https://x/flat","signature":"s"})"
                           : R"({"version":"1.0.0","platforms":)" + c.platforms + "}";
    auto manifest = parse_manifest(body);
    ASSERT_TRUE(manifest) << manifest.error();
    // Candidate keys from platform_keys(IDENTITY) are tried in order: "linux-x86_64-app", then
    // "linux-x86_64". The first key present in platforms supplies the entry.
    auto entry = select_platform(*manifest, platform_keys(IDENTITY), c.target_override);
    ASSERT_EQ(entry.has_value(), c.found);
    EXPECT_EQ(entry ? entry->url : entry.error(), c.expected_url);
}

// In kind_key_first the JSON lists "linux-x86_64" first, yet url "a" is chosen. The order of the
// key list decides, not the order of the document. When no key matches, the error quotes the whole
// list that was tried.
INSTANTIATE_TEST_SUITE_P(
    Table, PlatformSelection,
    ::testing::Values(
        PlatformCase{"flat", "", std::nullopt, "https://x/flat", true},
        PlatformCase{"kind_key_first",
                     R"({"linux-x86_64":{"url":"b","signature":"s"},
                         "linux-x86_64-app":{"url":"a","signature":"s"}})",
                     std::nullopt, "a", true},
        PlatformCase{"os_arch_only", R"({"linux-x86_64":{"url":"b","signature":"s"}})",
                     std::nullopt, "b", true},
        PlatformCase{"wrong_platform_only", R"({"darwin-aarch64":{"url":"c","signature":"s"}})",
                     std::nullopt,
                     "None of the fallback platforms `[\"linux-x86_64-app\", \"linux-x86_64\"]` "
                     "were found in the response `platforms` object",
                     false},
        PlatformCase{"override_found", R"({"custom":{"url":"d","signature":"s"}})", "custom", "d",
                     true},
        PlatformCase{
            "override_missing", R"({"linux-x86_64":{"url":"b","signature":"s"}})", "custom",
            "the platform `custom` was not found in the response `platforms` object", false}),
    [](const auto& row) { return row.param.name; });

struct OfferCase {
    std::string name;
    std::string announced;
    bool offered;
};

class VersionDecision : public ::testing::TestWithParam<OfferCase> {};

TEST_P(VersionDecision, OffersOnlyNewerVersionsThan110) {
    const auto& c = GetParam();
    auto offered = parse_semver(c.announced);
    auto current = parse_semver("1.1.0");
    ASSERT_TRUE(offered && current);
    // false means a downgrade is not allowed, so only an announced version that ranks above 1.1.0
    // may be offered.
    EXPECT_EQ(should_offer(*offered, *current, false), c.offered);
}

// A pre-release ranks below its release. So 1.1.0-rc.1 is not offered, while 1.1.1-beta.1 is above
// 1.1.0 and is offered. same_with_build is offered even though semantic-versioning precedence
// ignores build metadata. A version that differs from the current one only in its build part
// therefore still counts as new here.
INSTANTIATE_TEST_SUITE_P(Table, VersionDecision,
                         ::testing::Values(OfferCase{"same", "1.1.0", false},
                                           OfferCase{"older", "1.0.9", false},
                                           OfferCase{"newer_patch_pre", "1.1.1-beta.1", true},
                                           OfferCase{"same_pre", "1.1.0-rc.1", false},
                                           OfferCase{"same_with_build", "1.1.0+1", true},
                                           OfferCase{"newer_minor", "1.2.0", true}),
                         [](const auto& row) { return row.param.name; });

// The third argument allows downgrades. With it, the older 1.0.0 is offered, but the current
// version itself is still not offered.
TEST(VersionDecision, DowngradesOnlyWhenAllowed) {
    auto older = parse_semver("1.0.0").value();
    auto current = parse_semver("1.1.0").value();
    EXPECT_FALSE(should_offer(older, current, false));
    EXPECT_TRUE(should_offer(older, current, true));
    EXPECT_FALSE(should_offer(current, current, true));
}

struct EndpointCase {
    std::string name;
    std::string href;
    std::string version;
    std::optional<std::string> target;
    std::string expected;
};

class EndpointExpansion : public ::testing::TestWithParam<EndpointCase> {};

// Placeholders are replaced whether they appear literally, as in a query, or percent-encoded as
// %7B%7B...%7D%7D, the form braces take inside a normalised path. Every occurrence is replaced.
TEST_P(EndpointExpansion, FillsEncodedAndPlainPlaceholders) {
    const auto& c = GetParam();
    BuildIdentity identity = IDENTITY;
    // Only current_version changes per row; target, arch and bundle kind stay as in IDENTITY.
    identity.current_version = c.version;
    EXPECT_EQ(expand_endpoint_text(c.href, identity, c.target), c.expected);
}

// Substituted values are percent-encoded byte by byte in upper-case hex. "+" becomes %2B, the
// control bytes 0x01 and 0x7f become %01 and %7F, and each byte of a multi-byte sequence is
// encoded on its own. A target override replaces {{target}} but leaves {{arch}} from the identity.
INSTANTIATE_TEST_SUITE_P(
    Table, EndpointExpansion,
    ::testing::Values(
        EndpointCase{
            .name = "path_encoded",
            .href = "https://h/api/v1/apps/updates/agenda/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/"
                    "%7B%7Bcurrent_version%7D%7D/",
            .version = "1.0.0",
            .target = std::nullopt,
            .expected = "https://h/api/v1/apps/updates/agenda/linux/x86_64/1.0.0/"},
        EndpointCase{.name = "query_plain",
                     .href = "https://h/u?t={{target}}&k={{bundle_type}}&v={{current_version}}",
                     .version = "1.0.0",
                     .target = std::nullopt,
                     .expected = "https://h/u?t=linux&k=app&v=1.0.0"},
        EndpointCase{.name = "build_metadata",
                     .href = "https://h/%7B%7Bcurrent_version%7D%7D/",
                     .version = "1.0.0+build.5",
                     .target = std::nullopt,
                     .expected = "https://h/1.0.0%2Bbuild.5/"},
        EndpointCase{.name = "control_and_non_ascii",
                     .href = "https://h/{{current_version}}",
                     .version = "1.0.0-\x01\x7f\xc3\xa9",
                     .target = std::nullopt,
                     .expected = "https://h/1.0.0-%01%7F%C3%A9"},
        EndpointCase{.name = "target_override",
                     .href = "https://h/{{target}}/{{arch}}",
                     .version = "1.0.0",
                     .target = "custom",
                     .expected = "https://h/custom/x86_64"},
        EndpointCase{.name = "repeated",
                     .href = "https://h/{{arch}}/{{arch}}",
                     .version = "1.0.0",
                     .target = std::nullopt,
                     .expected = "https://h/x86_64/x86_64"}),
    [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace orva::update

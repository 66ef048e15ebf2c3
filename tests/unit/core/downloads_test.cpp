/*
 * Tests the download rules through their pure functions and through the file system steps they
 * drive. decide_response and is_page_export_url choose between showing, saving and refusing a
 * response, and download_complete judges whether a body arrived whole. The naming functions reduce
 * a suggested name to a plain one, number it when taken and derive one from the URL.
 * choose_download_folder picks the folder. The file steps run in a fixed order:
 * claim_download_file creates an empty file under a free name, the engine writes into a folder
 * from make_private_download_folder under that claimed name, and place_download or
 * discard_download ends the download. AppState paces downloads and keeps a registry of them by
 * URL.
 */
#include "core/downloads.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/utf8.h"
#include "core/app_state.h"
#include "support/temp_dir.h"

namespace orva::core {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Builds long names by repetition; lengths are counted in bytes, so repeat("é", 120) is 240 bytes
// because é takes two bytes in UTF-8.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// Reads in binary mode, so the bytes compare exactly with what was written, with no newline
// translation.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Gives each parameterised row its name field as the test's name; GoogleTest accepts only letters,
// digits and underscores in these names, which every row here uses.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// ---- What becomes a download ----

struct ResponseCase {
    std::string name;
    // The defaults describe an ordinary https resource with no Content-Disposition and a type that
    // can be shown, so each row states only what differs.
    std::string url = "https://a.example.org/media/x";
    std::optional<std::string> disposition = std::nullopt;
    bool can_show = true;
    ResponseVerdict verdict;
};

class ResponseTest : public ::testing::TestWithParam<ResponseCase> {};

// The optional string is turned into an optional string_view that points into the row, which
// outlives the call.
TEST_P(ResponseTest, SavesAttachmentsAndWhatCannotBeShown) {
    const auto& param = GetParam();
    const std::optional<std::string_view> disposition =
        param.disposition ? std::optional<std::string_view>(*param.disposition) : std::nullopt;
    EXPECT_EQ(decide_response(param.url, disposition, param.can_show), param.verdict);
}

// Short aliases keep each table row on one or two lines.
constexpr auto SHOW = ResponseVerdict::Show;
constexpr auto SAVE = ResponseVerdict::Download;
constexpr auto REFUSE = ResponseVerdict::Refuse;

// A Content-Disposition whose first token, with case and leading whitespace ignored, is exactly
// "attachment" saves the response. A longer token such as "attachments", or the word appearing
// only as a parameter value, does not. A type that cannot be shown is always saved. blob: and
// data: documents that can be shown are refused rather than shown, while the local launcher page
// is shown.
INSTANTIATE_TEST_SUITE_P(
    Responses, ResponseTest,
    ::testing::Values(
        ResponseCase{.name = "ShownType", .verdict = SHOW},
        ResponseCase{.name = "UnshowableType", .can_show = false, .verdict = SAVE},
        ResponseCase{.name = "AttachmentOfAShownType",
                     .disposition = "attachment; filename=\"rapport.txt\"",
                     .verdict = SAVE},
        ResponseCase{.name = "AttachmentAnyCaseAndSpaces",
                     .disposition = " \tAttachMent ;x=1",
                     .verdict = SAVE},
        ResponseCase{.name = "BareAttachment", .disposition = "attachment", .verdict = SAVE},
        ResponseCase{
            .name = "Inline", .disposition = "inline; filename=\"a.pdf\"", .verdict = SHOW},
        ResponseCase{.name = "InlineUnshowable",
                     .disposition = "inline",
                     .can_show = false,
                     .verdict = SAVE},
        ResponseCase{.name = "AttachmentOnlyAsParameter",
                     .disposition = "inline; filename=\"attachment\"",
                     .verdict = SHOW},
        ResponseCase{.name = "LongerToken", .disposition = "attachments", .verdict = SHOW},
        ResponseCase{.name = "EmptyHeader", .disposition = "", .verdict = SHOW},
        ResponseCase{
            .name = "LocalPage", .url = "orva-local://launcher/index.html", .verdict = SHOW},
        // A page's own blob: and data: documents are never shown; saved when unshowable.
        ResponseCase{
            .name = "BlobShowable", .url = "blob:https://a.example.org/5e1f", .verdict = REFUSE},
        ResponseCase{.name = "DataShowable", .url = "data:text/html,<b>x</b>", .verdict = REFUSE},
        ResponseCase{.name = "BlobUnshowable",
                     .url = "blob:https://a.example.org/5e1f",
                     .can_show = false,
                     .verdict = SAVE},
        ResponseCase{.name = "DataUnshowable",
                     .url = "data:application/zip;base64,UEsFBg==",
                     .can_show = false,
                     .verdict = SAVE}),
    case_name<ResponseCase>);

struct ExportUrlCase {
    std::string name;
    std::string url;
    bool page_export;
};

class PageExportUrlTest : public ::testing::TestWithParam<ExportUrlCase> {};

// Only the platform's origin is taken from this URL; its /agenda/ path does not stop a blob at the
// root from matching.
TEST_P(PageExportUrlTest, OnlyBlobsOfThePlatformAndDataUrls) {
    const url::Origin platform = url::parse_url("https://a.example.org/agenda/")->origin();
    EXPECT_EQ(is_page_export_url(GetParam().url, platform), GetParam().page_export);
}

// A blob counts only when its inner origin equals the platform's in scheme, host and port, so port
// 8443 and the opaque blob:null fail. data: counts in any case, and an ordinary page of the
// platform, about:blank and an empty string do not.
INSTANTIATE_TEST_SUITE_P(
    Urls, PageExportUrlTest,
    ::testing::Values(ExportUrlCase{"PlatformBlob", "blob:https://a.example.org/5e1f", true},
                      ExportUrlCase{"BlobOfAnotherHost", "blob:https://b.example.org/5e1f", false},
                      ExportUrlCase{"BlobOfAnotherPort", "blob:https://a.example.org:8443/5e",
                                    false},
                      ExportUrlCase{"OpaqueBlob", "blob:null/5e1f", false},
                      ExportUrlCase{"Data", "data:text/csv,a%3Bb", true},
                      ExportUrlCase{"DataAnyCase", "DATA:text/csv,a", true},
                      ExportUrlCase{"PlatformPage", "https://a.example.org/agenda/", false},
                      ExportUrlCase{"AboutBlank", "about:blank", false},
                      ExportUrlCase{"NotAUrl", "", false}),
    case_name<ExportUrlCase>);

// declared is the announced length, with 0 meaning unknown; encoding is the Content-Encoding
// header, if any; received is the count of bytes received.
struct CompletenessCase {
    std::string name;
    uint64_t declared;
    std::optional<std::string> encoding;
    uint64_t received;
    bool complete;
};

class CompletenessTest : public ::testing::TestWithParam<CompletenessCase> {};

TEST_P(CompletenessTest, ACutBodyIsAFailure) {
    const auto& param = GetParam();
    const std::optional<std::string_view> encoding =
        param.encoding ? std::optional<std::string_view>(*param.encoding) : std::nullopt;
    EXPECT_EQ(download_complete(param.declared, encoding, param.received), param.complete);
}

// Without a real encoding (absent, empty, or "identity" in any case with spaces around it), a body
// is complete only when it has as many bytes as announced. 190006 of 380013 and 99 of 100 fail,
// while an unknown length accepts any count. Under gzip the announced and received counts measure
// different bytes, so 90 of 100 passes.
INSTANTIATE_TEST_SUITE_P(
    Bodies, CompletenessTest,
    ::testing::Values(CompletenessCase{.name = "Whole",
                                       .declared = 380013,
                                       .encoding = {},
                                       .received = 380013,
                                       .complete = true},
                      CompletenessCase{.name = "CutHalfway",
                                       .declared = 380013,
                                       .encoding = {},
                                       .received = 190006,
                                       .complete = false},
                      CompletenessCase{.name = "NothingReceived",
                                       .declared = 10,
                                       .encoding = {},
                                       .received = 0,
                                       .complete = false},
                      CompletenessCase{.name = "LengthUnknown",
                                       .declared = 0,
                                       .encoding = {},
                                       .received = 5,
                                       .complete = true},
                      CompletenessCase{.name = "IdentityEncoding",
                                       .declared = 100,
                                       .encoding = " Identity ",
                                       .received = 99,
                                       .complete = false},
                      CompletenessCase{.name = "EmptyEncoding",
                                       .declared = 100,
                                       .encoding = "",
                                       .received = 99,
                                       .complete = false},
                      // The declared length counts encoded bytes, the received count decoded ones.
                      CompletenessCase{.name = "GzipDecodedShorter",
                                       .declared = 100,
                                       .encoding = "gzip",
                                       .received = 90,
                                       .complete = true}),
    case_name<CompletenessCase>);

// ---- The proposal rule ----

struct ProposalCase {
    std::string name;
    std::string suggested;
    std::set<std::string> existing;
    std::string expected;
};

class ProposalTest : public ::testing::TestWithParam<ProposalCase> {};

// The predicate records each candidate it is asked about and returns true when the name is free,
// so the order of attempts can be checked afterwards.
TEST_P(ProposalTest, TakesTheFirstFreeVariant) {
    const auto& param = GetParam();
    std::vector<std::string> tried;
    // The suggestion is made plain first, as in the proposal step itself, so ".env.local" is
    // searched as "env.local", which is taken and so gives "env (1).local".
    const auto chosen =
        first_free_file_name(plain_file_name(param.suggested), [&](const std::string& candidate) {
            tried.push_back(candidate);
            return !param.existing.contains(candidate);
        });
    // Asserted first because tried.back() below needs at least one attempt, which a chosen name
    // implies.
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, param.expected);
    // Every name tried before the chosen one was taken.
    EXPECT_EQ(tried.back(), param.expected);
    // i + 1 < tried.size() skips the last, chosen candidate; only the earlier ones must be in the
    // existing set.
    for (std::size_t i = 0; i + 1 < tried.size(); ++i) {
        EXPECT_TRUE(param.existing.contains(tried[i])) << tried[i];
    }
}

// " (n)" goes before the first dot, or at the end when there is none, and counts up from 1 to the
// first free number. With report.pdf and report (2).pdf taken, the gap at (1) wins. Names are
// compared exactly, so Report.pdf is free next to report.pdf.
INSTANTIATE_TEST_SUITE_P(
    Names, ProposalTest,
    ::testing::Values(ProposalCase{.name = "Free",
                                   .suggested = "report.pdf",
                                   .existing = {"other.pdf"},
                                   .expected = "report.pdf"},
                      ProposalCase{.name = "OneClash",
                                   .suggested = "report.pdf",
                                   .existing = {"report.pdf"},
                                   .expected = "report (1).pdf"},
                      ProposalCase{.name = "TwoClashes",
                                   .suggested = "report.pdf",
                                   .existing = {"report.pdf", "report (1).pdf"},
                                   .expected = "report (2).pdf"},
                      ProposalCase{.name = "FirstGapIsTaken",
                                   .suggested = "report.pdf",
                                   .existing = {"report.pdf", "report (2).pdf"},
                                   .expected = "report (1).pdf"},
                      ProposalCase{.name = "SplitAtTheFirstDot",
                                   .suggested = "notes.final.txt",
                                   .existing = {"notes.final.txt"},
                                   .expected = "notes (1).final.txt"},
                      ProposalCase{.name = "NoDot",
                                   .suggested = "README",
                                   .existing = {"README", "README (1)"},
                                   .expected = "README (2)"},
                      ProposalCase{.name = "LeadingDotRemovedFirst",
                                   .suggested = ".env.local",
                                   .existing = {"env.local"},
                                   .expected = "env (1).local"},
                      ProposalCase{.name = "ComparedExactly",
                                   .suggested = "Report.pdf",
                                   .existing = {"report.pdf"},
                                   .expected = "Report.pdf"}),
    case_name<ProposalCase>);

// The predicate never accepts, so with a limit of 50 the search must end with nullopt instead of
// going on.
TEST(ProposalRule, GivesUpAfterTheLimit) {
    EXPECT_EQ(first_free_file_name(
                  "a.txt", [](const std::string&) { return false; }, 50),
              std::nullopt);
}

TEST(ProposalRule, NumberedNamesStayWithinTheLimit) {
    // 120 two-byte letters and ".pdf": 244 bytes, numbered up to 244 by shortening the stem.
    const std::string long_name = repeat("é", 120) + ".pdf";
    // The 244-byte name already fits, so plain_file_name leaves it unchanged and any shortening
    // below comes from the numbering alone.
    ASSERT_EQ(plain_file_name(long_name), long_name);
    // The suffixes " (1)", " (12)" and " (123456)" add 4, 5 and 9 bytes, so the stem of é letters
    // must drop whole two-byte letters to stay within the limit as valid UTF-8.
    for (const uint64_t n : {1u, 12u, 123456u}) {
        const std::string numbered = numbered_file_name(long_name, n);
        EXPECT_LE(numbered.size(), MAX_DOWNLOAD_NAME_BYTES);
        EXPECT_TRUE(base::is_valid_utf8(numbered));
        EXPECT_TRUE(numbered.ends_with(" (" + std::to_string(n) + ").pdf")) << numbered;
        EXPECT_TRUE(numbered.starts_with("éé"));
    }
    // A first part of one letter and a long rest: the rest gives way.
    const std::string long_rest = "a." + repeat("x", 242);
    // "a (7)." takes 6 bytes, so the result keeps 238 of the 242 x's: the rest is cut, while the
    // one-letter first part stays whole.
    const std::string numbered = numbered_file_name(long_rest, 7);
    EXPECT_EQ(numbered.size(), MAX_DOWNLOAD_NAME_BYTES);
    EXPECT_TRUE(numbered.starts_with("a (7).xxx"));
}

// ---- Plain file names ----

struct PlainNameCase {
    std::string name;
    std::string suggested;
    std::string expected;
};

class PlainNameTest : public ::testing::TestWithParam<PlainNameCase> {};

// Three properties hold for every row: the result is valid UTF-8, it still fits once the engine's
// partial-file suffix is added, and it is a fixed point of plain_file_name.
TEST_P(PlainNameTest, StaysInItsFolderAndShowsItself) {
    const std::string plain = plain_file_name(GetParam().suggested);
    EXPECT_EQ(plain, GetParam().expected);
    EXPECT_TRUE(base::is_valid_utf8(plain));
    // The engine's partial file of that name fits too.
    EXPECT_LE(plain.size() + PARTIAL_FILE_SUFFIX.size(), MAX_FILE_NAME_BYTES);
    // Reducing a reduced name changes nothing.
    EXPECT_EQ(plain_file_name(plain), plain);
}

const std::string FALLBACK(FALLBACK_FILE_NAME);

// Names are cut to 244 bytes on a character boundary, keeping the extension when it is short. 148
// é + ".pdf" (300 bytes) becomes 120 é + ".pdf" (244). 100 € (300 bytes) becomes 81 €, since 82
// would be 246. "a." + 149 é keeps 121 é. 246 b + ".odt" becomes 240 b. "x" + 70 four-byte emoji +
// ".txt" keeps 59, giving 241 bytes, since 60 would give 245. An invalid byte becomes U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Names, PlainNameTest,
    ::testing::Values(
        PlainNameCase{"Ordinary", "Rapport d’audience « final ».pdf",
                      "Rapport d’audience « final ».pdf"},
        PlainNameCase{"ParentSegments", "../../.bashrc", "bashrc"},
        PlainNameCase{"Slash", "a/b", "b"}, PlainNameCase{"AbsolutePath", "/etc/passwd", "passwd"},
        PlainNameCase{"Backslash", "C:\\Users\\x\\note.txt", "note.txt"},
        PlainNameCase{"TrailingSlash", "dossier/", FALLBACK},
        PlainNameCase{"ControlCharacters", "rap\x01port\x1b\x7f.pdf", "rapport.pdf"},
        PlainNameCase{"C1Control",
                      "a\xc2\x85"
                      "b.txt",
                      "ab.txt"},
        PlainNameCase{"NulInside", std::string("ab\0c.txt", 8), "abc.txt"},
        PlainNameCase{"NewlineBeforeDot", "\n.hidden", "hidden"},
        PlainNameCase{"Dot", ".", FALLBACK}, PlainNameCase{"DotDot", "..", FALLBACK},
        PlainNameCase{"Empty", "", FALLBACK}, PlainNameCase{"Blank", " \t ", FALLBACK},
        PlainNameCase{"LeadingDashes", "--rf.txt", "rf.txt"},
        PlainNameCase{"DashesAndDots", "-.-.x", "x"},
        PlainNameCase{"InnerDotsKept", "a..b-c.txt", "a..b-c.txt"},
        PlainNameCase{"InvalidUtf8Replaced", "caf\xe9.txt", "caf\xef\xbf\xbd.txt"},
        PlainNameCase{"LongNameKeepsItsExtension", repeat("é", 148) + ".pdf",
                      repeat("é", 120) + ".pdf"},
        PlainNameCase{"LongNameWithoutExtension", repeat("€", 100), repeat("€", 81)},
        PlainNameCase{"LongExtensionCut", "a." + repeat("é", 149), "a." + repeat("é", 121)},
        PlainNameCase{"LongestKeptWhole", repeat("a", 240) + ".pdf", repeat("a", 240) + ".pdf"},
        PlainNameCase{"OneByteOverTheLongest", repeat("a", 241) + ".pdf",
                      repeat("a", 240) + ".pdf"},
        PlainNameCase{"NameThatFitsOnlyWithoutThePartialSuffix", repeat("b", 246) + ".odt",
                      repeat("b", 240) + ".odt"},
        PlainNameCase{"CutBeforeAFourByteSequence", "x" + repeat("😀", 70) + ".txt",
                      "x" + repeat("😀", 59) + ".txt"}),
    case_name<PlainNameCase>);

// ---- Names taken from the URL ----

struct FallbackCase {
    std::string name;
    std::string url;
    std::string expected;
};

class FallbackNameTest : public ::testing::TestWithParam<FallbackCase> {};

// The name is the last path segment of the URL in its serialised form: escapes are not decoded, a
// space becomes %20, the query and fragment are ignored, and the result then goes through the
// plain-name rules.
TEST_P(FallbackNameTest, UsesTheLastSegmentAsWritten) {
    EXPECT_EQ(fallback_file_name(GetParam().url), GetParam().expected);
}

// %2e%2e is a parent segment to the URL parser, so it leaves an empty last segment. An empty last
// segment, a data: or blob: URL, and a string that does not parse as a URL all fall back to
// FALLBACK.
INSTANTIATE_TEST_SUITE_P(
    Urls, FallbackNameTest,
    ::testing::Values(FallbackCase{"EscapesKept",
                                   "https://a.example.org/exports/rapport%20final.pdf",
                                   "rapport%20final.pdf"},
                      FallbackCase{"SerialisedForm",
                                   "https://a.example.org/exports/rapport final.pdf",
                                   "rapport%20final.pdf"},
                      FallbackCase{"QueryAndFragmentIgnored",
                                   "https://a.example.org/a/b.csv?name=c.txt#d", "b.csv"},
                      FallbackCase{"EndsWithSlash", "https://a.example.org/exports/", FALLBACK},
                      FallbackCase{"RootOnly", "https://a.example.org", FALLBACK},
                      FallbackCase{"HiddenSegment", "https://a.example.org/x/.bashrc", "bashrc"},
                      FallbackCase{"EncodedDotSegment", "https://a.example.org/x/%2e%2e", FALLBACK},
                      FallbackCase{"DataUrl", "data:text/plain,bonjour", FALLBACK},
                      FallbackCase{"BlobUrl", "blob:https://a.example.org/1f2e", FALLBACK},
                      FallbackCase{"NotAUrl", "rapport.pdf", FALLBACK}),
    case_name<FallbackCase>);

// ---- Displayed names and folders ----

TEST(DisplayedName, IsTheLastComponentAsText) {
    // Only the last path component is shown, escapes stay as written, an invalid byte is replaced
    // by U+FFFD, and a trailing slash or an empty path gives an empty name.
    EXPECT_EQ(displayed_file_name("/home/u/Téléchargements/rapport (1).pdf"), "rapport (1).pdf");
    EXPECT_EQ(displayed_file_name("/tmp/rapport%20final.pdf"), "rapport%20final.pdf");
    EXPECT_EQ(displayed_file_name("/tmp/caf\xe9"), "caf\xef\xbf\xbd");
    EXPECT_EQ(displayed_file_name("/tmp/dossier/"), "");
    EXPECT_EQ(displayed_file_name(""), "");
}

struct FolderCase {
    std::string name;
    std::optional<fs::path> configured;
    std::optional<fs::path> home;
    std::optional<fs::path> expected;
};

class DownloadFolderTest : public ::testing::TestWithParam<FolderCase> {};

// A configured folder that equals home after lexical normalisation (trailing slash, "." and
// "x/..") becomes home/Downloads. So does a relative or missing configuration. Without an absolute
// home and without an absolute configured folder, nullopt is returned.
TEST_P(DownloadFolderTest, NeverTheHomeFolderItself) {
    EXPECT_EQ(choose_download_folder(GetParam().configured, GetParam().home), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, DownloadFolderTest,
    ::testing::Values(
        FolderCase{"Configured", "/home/u/Téléchargements", "/home/u", "/home/u/Téléchargements"},
        FolderCase{"ConfiguredWithoutHome", "/srv/dl", std::nullopt, "/srv/dl"},
        FolderCase{"ConfiguredAsHome", "/home/u", "/home/u", "/home/u/Downloads"},
        FolderCase{"ConfiguredAsHomeWithSlash", "/home/u/", "/home/u", "/home/u/Downloads"},
        FolderCase{"ConfiguredAsHomeByDots", "/home/./u/x/..", "/home/u/", "/home/u/Downloads"},
        FolderCase{"Relative", "Downloads", "/home/u", "/home/u/Downloads"},
        FolderCase{"NotConfigured", std::nullopt, "/home/u", "/home/u/Downloads"},
        FolderCase{"NothingKnown", std::nullopt, std::nullopt, std::nullopt},
        FolderCase{"RelativeHome", std::nullopt, "u", std::nullopt}),
    case_name<FolderCase>);

// ---- Creating the destination ----

TEST(ClaimDownloadFile, CreatesEachFileOnceAndKeepsTheUsersFiles) {
    TempDir dir;
    // The folder does not exist yet; the first claim has to create it.
    const fs::path folder = dir.path() / "Téléchargements";  // made when missing
    // A claim creates an empty regular file under the plain name, so that name is reserved before
    // any data is written.
    auto first = claim_download_file(folder, "rapport.pdf");
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, folder / "rapport.pdf");
    EXPECT_TRUE(fs::is_regular_file(*first));
    EXPECT_EQ(fs::file_size(*first), 0u);

    // A file the user already has makes the claim take "notes (1).txt", and its contents stay
    // untouched.
    std::ofstream(folder / "notes.txt") << "à garder";
    auto second = claim_download_file(folder, "notes.txt");
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, folder / "notes (1).txt");
    EXPECT_EQ(read_file(folder / "notes.txt"), "à garder");

    // The name is made plain before it is used.
    auto hostile = claim_download_file(folder, "../../.bashrc");
    ASSERT_TRUE(hostile);
    EXPECT_EQ(*hostile, folder / "bashrc");
}

// A symbolic link already named a.txt counts as taken even though its target is a regular file;
// the claim moves on to "a (1).txt" and the target's contents stay as they were.
TEST(ClaimDownloadFile, NeverFollowsALinkInItsWay) {
    TempDir dir;
    std::ofstream(dir.path() / "target") << "x";
    fs::create_symlink(dir.path() / "target", dir.path() / "a.txt");
    auto claimed = claim_download_file(dir.path(), "a.txt");
    ASSERT_TRUE(claimed);
    EXPECT_EQ(*claimed, dir.path() / "a (1).txt");
    EXPECT_EQ(read_file(dir.path() / "target"), "x");
}

// Eight threads claim the same name at once. Eight distinct paths mean no two claims got one file,
// and under the first-free rule they must be export.csv through export (7).csv.
TEST(ClaimDownloadFile, SimultaneousDownloadsOfOneNameGetFilesOfTheirOwn) {
    TempDir dir;
    constexpr int COUNT = 8;
    std::mutex mutex;
    std::set<fs::path> claimed;
    std::vector<std::thread> threads;
    for (int i = 0; i < COUNT; ++i) {
        threads.emplace_back([&] {
            auto path = claim_download_file(dir.path(), "export.csv");
            // Only the shared set is locked; the claims themselves run outside the lock, so they
            // really compete on the file system.
            std::lock_guard lock(mutex);
            if (path) {
                claimed.insert(*path);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // A failed claim is left out of the set, so a failure shows up here as a smaller count.
    EXPECT_EQ(claimed.size(), static_cast<std::size_t>(COUNT));
    EXPECT_TRUE(claimed.contains(dir.path() / "export.csv"));
    EXPECT_TRUE(claimed.contains(dir.path() / "export (7).csv"));
}

TEST(ClaimDownloadFile, FailsWhenTheFolderCannotHoldIt) {
    TempDir dir;
    std::ofstream(dir.path() / "plain-file") << "x";
    // The folder path names a regular file, so no folder and no file can be made inside it.
    auto claimed = claim_download_file(dir.path() / "plain-file", "a.txt");
    ASSERT_FALSE(claimed);
    EXPECT_EQ(claimed.error(), MSG_DOWNLOAD_NOT_CREATED);
}

// ---- Writing and placing ----

class PlaceDownloadTest : public ::testing::Test {
  protected:
    // A download of `name` claimed in the folder, written by the engine in its private folder.
    fs::path write(const std::string& name, const std::string& content) {
        // Claiming comes first and gives the final name; the engine's file then uses that claimed
        // file name inside the private folder.
        const auto claimed = claim_download_file(folder(), name);
        EXPECT_TRUE(claimed);
        const auto private_folder = make_private_download_folder(folder());
        EXPECT_TRUE(private_folder);
        // The private folder must be a direct child of the download folder, so names() lists it
        // until place_download or discard_download removes it.
        EXPECT_EQ(private_folder->parent_path(), folder());
        const fs::path written = *private_folder / claimed->filename();
        std::ofstream(written) << content;
        return written;
    }
    // The fixture does not create this folder; the first claim in each test does.
    fs::path folder() const { return dir_.path() / "Téléchargements"; }
    // Lists direct entries only, so a leftover private folder or partial file would show up by its
    // name.
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder())) {
            out.insert(entry.path().filename().string());
        }
        return out;
    }

    TempDir dir_;
};

TEST_F(PlaceDownloadTest, ThePrivateFolderIsTheUsersAlone) {
    const auto private_folder = make_private_download_folder(folder());
    ASSERT_TRUE(private_folder);
    // Permissions are exactly owner read, write and execute, with nothing for group or others.
    EXPECT_EQ(fs::status(*private_folder).permissions(), fs::perms::owner_all);
    // A second call gives a new folder, so two downloads never share one.
    EXPECT_NE(*make_private_download_folder(folder()), *private_folder);
}

TEST_F(PlaceDownloadTest, TheWholeFileTakesTheClaimedName) {
    const fs::path written = write("rapport.pdf", "contenu");
    // place_download moves the written file into the claimed name beside its private folder and
    // returns the final path.
    const auto placed = place_download(written);
    ASSERT_TRUE(placed);
    EXPECT_EQ(*placed, folder() / "rapport.pdf");
    EXPECT_EQ(read_file(*placed), "contenu");
    EXPECT_EQ(names(), std::set<std::string>{"rapport.pdf"});  // the private folder is gone
}

// Something put in place of the claimed file meanwhile (here a link to a file outside the
// folder) is neither followed nor replaced: the download takes the next free name.
TEST_F(PlaceDownloadTest, NeverReplacesNorFollowsWhatTookTheName) {
    const fs::path written = write("facture.pdf", "facture");
    std::ofstream(dir_.path() / "cible") << "à garder";
    // The claimed empty file is removed and a link to a file outside the folder is put in its
    // place, so the name is now held by something else.
    fs::remove(folder() / "facture.pdf");
    fs::create_symlink(dir_.path() / "cible", folder() / "facture.pdf");
    const auto placed = place_download(written);
    ASSERT_TRUE(placed);
    // The download takes the next free name instead, and the file placed there is a real file, not
    // a link.
    EXPECT_EQ(*placed, folder() / "facture (1).pdf");
    EXPECT_EQ(read_file(*placed), "facture");
    EXPECT_FALSE(fs::is_symlink(*placed));
    EXPECT_TRUE(fs::is_symlink(folder() / "facture.pdf"));
    EXPECT_EQ(read_file(dir_.path() / "cible"), "à garder");
    EXPECT_EQ(names(), (std::set<std::string>{"facture (1).pdf", "facture.pdf"}));
}

TEST_F(PlaceDownloadTest, ADiscardedDownloadLeavesNothingButTheUsersFiles) {
    // Simulates a cut download: the written file, plus the engine's partial file of the same name
    // with PARTIAL_FILE_SUFFIX added.
    const fs::path cut = write("coupe.csv", "la moitié");
    std::ofstream(cut.string() + std::string(PARTIAL_FILE_SUFFIX)) << "la moitié";
    // discard_download must remove the written file, its partial file, the private folder and the
    // empty claimed file, leaving the folder empty.
    discard_download(cut);
    EXPECT_TRUE(names().empty());

    // A file of the user's that took the name meanwhile stays.
    const fs::path other = write("notes.txt", "x");
    // The claimed empty file is swapped for a user file of the same name before the discard.
    fs::remove(folder() / "notes.txt");
    std::ofstream(folder() / "notes.txt") << "à garder";
    discard_download(other);
    EXPECT_EQ(names(), std::set<std::string>{"notes.txt"});
    EXPECT_EQ(read_file(folder() / "notes.txt"), "à garder");
}

// ---- Pace and registry ----

TEST(UnpromptedDownloads, OnePerGap) {
    // The first argument is the start of the last unprompted download, if any. Nothing before
    // means allowed; a start less than the gap ago means refused; exactly the gap later means
    // allowed again. A time before the last start is allowed, so a clock set back cannot block
    // downloads.
    EXPECT_TRUE(unprompted_download_allowed(std::nullopt, 1000));
    EXPECT_FALSE(unprompted_download_allowed(1000, 1000));
    EXPECT_FALSE(unprompted_download_allowed(1000, 1000 + UNPROMPTED_DOWNLOAD_GAP_SECONDS - 1));
    EXPECT_TRUE(unprompted_download_allowed(1000, 1000 + UNPROMPTED_DOWNLOAD_GAP_SECONDS));
    EXPECT_TRUE(unprompted_download_allowed(1000, 900));  // the clock went back

    // The path is not read by these calls; only in-memory pacing and the registry are exercised.
    AppState state("/nonexistent", Settings{});
    EXPECT_TRUE(state.admit_unprompted_download(1000));
    // The gap is longer than 2 seconds, so this refusal follows from the first admission.
    EXPECT_FALSE(state.admit_unprompted_download(1002));
    // A refused download does not move the start of the gap.
    EXPECT_TRUE(state.admit_unprompted_download(1000 + UNPROMPTED_DOWNLOAD_GAP_SECONDS));
}

struct UserPaceCase {
    std::string name;
    // Start times of the recent user downloads, oldest first.
    std::deque<int64_t> starts;
    int64_t now;
    bool allowed;
};

class UserPaceTest : public ::testing::TestWithParam<UserPaceCase> {};

TEST_P(UserPaceTest, AFewPerSpan) {
    EXPECT_EQ(user_download_allowed(GetParam().starts, GetParam().now), GetParam().allowed);
}

// Three starts within the span refuse a fourth at 1004. At 1005 the start at 1000 no longer
// counts, so one more is allowed. A time before all the starts is allowed.
INSTANTIATE_TEST_SUITE_P(
    Starts, UserPaceTest,
    ::testing::Values(UserPaceCase{"First", {}, 1000, true},
                      UserPaceCase{"ThirdWithinTheSpan", {1000, 1000}, 1000, true},
                      UserPaceCase{"FourthWithinTheSpan", {1000, 1001, 1002}, 1004, false},
                      UserPaceCase{"OldestLeftTheSpan", {1000, 1001, 1002}, 1005, true},
                      UserPaceCase{"ClockWentBack", {1000, 1001, 1002}, 990, true}),
    case_name<UserPaceCase>);

TEST(UserDownloads, OneActionSavesTheFirstFewOfASeries) {
    AppState state("/nonexistent", Settings{});
    // One user action at the same second admits the first three downloads and refuses the other
    // seventeen.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(state.admit_user_download(1000)) << "download " << i;
    }
    for (int i = 3; i < 20; ++i) {
        EXPECT_FALSE(state.admit_user_download(1000)) << "download " << i;
    }
    // Refused ones do not count: once the first three leave the span, three more may begin.
    EXPECT_TRUE(state.admit_user_download(1000 + USER_DOWNLOAD_SPAN_SECONDS));
    // The pace of downloads no user action started is apart.
    EXPECT_TRUE(state.admit_unprompted_download(1000));
}

// The registry maps a URL to a file name. Adding the same URL again replaces the name;
// find_download leaves the entry in place, while take_download returns it and removes it, so a
// second take gives nullopt.
TEST(DownloadRegistry, SecondRequestOfAUrlReplacesTheFirst) {
    AppState state("/nonexistent", Settings{});
    const std::string url = "https://a.example.org/media/rapport.pdf";
    state.add_download(url, "rapport.pdf");
    state.add_download(url, "rapport (1).pdf");
    EXPECT_EQ(state.find_download(url), "rapport (1).pdf");
    EXPECT_EQ(state.take_download(url), "rapport (1).pdf");
    EXPECT_EQ(state.take_download(url), std::nullopt);
    EXPECT_EQ(state.find_download(url), std::nullopt);
}

}  // namespace
}  // namespace orva::core

/*
 * Tests the desktop's handling of downloads through on_download_requested and
 * on_download_finished, on a memory shell with two platform windows on the agenda page. A request
 * returns a verdict, a destination reserved in the downloads folder and a path in a private folder
 * beside it, which the engine writes. Finishing reports success and that written path. Afterwards
 * the file sits at the destination, or nothing remains at all. Notices are compared as the exact
 * alert scripts the helpers build, and the fixture's now_ drives the pacing limits.
 */
#include "desktop/downloads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/downloads.h"
#include "desktop/page_scripts.h"
#include "desktop_fixture.h"
#include "support/temp_dir.h"

namespace orva::test {
namespace {

namespace fs = std::filesystem;
using desktop::AlertLevel;
using shell::DownloadVerdict;

// Every window and every download URL in these tests uses this origin.
constexpr std::string_view SERVER = "https://a.example.org";

// Builds the same script the desktop injects: the notice template filled with the name, wrapped as
// an alert of the given level. Because both sides go through these functions, a change to the
// wording changes both sides.
std::string alert(AlertLevel level, std::string_view text_template, std::string_view name) {
    return desktop::page_alert_script(level, desktop::download_notice(text_template, name));
}

std::string started(std::string_view name) {
    return alert(AlertLevel::Info, desktop::MSG_DOWNLOAD_STARTED, name);
}
std::string succeeded(std::string_view name) {
    return alert(AlertLevel::Success, desktop::MSG_DOWNLOAD_SUCCEEDED, name);
}
std::string failed(std::string_view name) {
    return alert(AlertLevel::Error, desktop::MSG_DOWNLOAD_FAILED, name);
}

// Reads the file's bytes whole. A file that does not exist yields an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class DownloadsTest : public DesktopFixture {
  protected:
    // The downloads folder has a non-ASCII name and is not created here. Tests show the first
    // allowed request creating it, and one test puts a plain file in its place.
    DownloadsTest() {
        shell_.downloads = downloads_.path() / "Téléchargements";
        open("main");
        open("popup-1");
    }

    void open(const std::string& label, shell::ViewKind kind = shell::ViewKind::Platform) {
        shell::WindowSpec spec;
        spec.label = label;
        spec.url = std::string(SERVER) + "/agenda/";
        spec.kind = kind;
        ASSERT_TRUE(shell_.create_window(spec));
    }

    // Requests default to a user action from the main platform window, so only the tested
    // difference needs spelling out.
    shell::DownloadAnswer request(const std::string& path, const std::string& suggested,
                                  const std::string& label = "main", bool user_action = true,
                                  shell::ViewKind kind = shell::ViewKind::Platform) {
        return events_.on_download_requested(
            {label, kind, std::string(SERVER) + path, suggested, user_action});
    }

    // Downloads are matched by label and URL alone. The written path defaults to empty for ends
    // that have no file.
    void finish(const std::string& path, bool success, const std::string& label = "main",
                const fs::path& written = {}) {
        events_.on_download_finished({label, std::string(SERVER) + path, success, written});
    }

    // What the engine does with an allowed download: the whole body written where it was told.
    static void write(const shell::DownloadAnswer& answer, const std::string& content) {
        // Plays the engine's part: the body goes to the written path, not to the destination.
        std::ofstream(answer.written) << content;
    }

    // Sorted names in the downloads folder. A leftover private folder would show here, so these
    // checks also prove the cleanup.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder())) {
            out.push_back(entry.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Scripts injected into that window, in injection order.
    const std::vector<std::string>& alerts(std::string_view label) {
        return shell_.window(label).scripts;
    }

    fs::path folder() const { return *shell_.downloads; }

    TempDir downloads_;
};

TEST_F(DownloadsTest, SavesInTheDownloadsFolderAndTellsTheStartAndTheEnd) {
    const auto answer = request("/media/export?id=4", "rapport d’audience.pdf");
    EXPECT_EQ(answer.verdict, DownloadVerdict::Allow);
    EXPECT_EQ(answer.destination, folder() / "rapport d’audience.pdf");
    // The file exists before the engine writes it, so that no other download can take it.
    EXPECT_TRUE(fs::is_regular_file(answer.destination));
    // The engine writes in a private folder beside it, under the same name.
    EXPECT_EQ(answer.written.filename(), answer.destination.filename());
    // The private folder sits directly in the downloads folder and has exactly owner read, write
    // and execute permissions.
    EXPECT_EQ(answer.written.parent_path().parent_path(), folder());
    EXPECT_EQ(fs::status(answer.written.parent_path()).permissions(), fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(answer.written));
    EXPECT_EQ(alerts("main"), std::vector<std::string>{started("rapport d’audience.pdf")});

    write(answer, "audience");
    finish("/media/export?id=4", true, "main", answer.written);
    EXPECT_EQ(read_file(answer.destination), "audience");
    EXPECT_EQ(names(), std::vector<std::string>{"rapport d’audience.pdf"});
    EXPECT_EQ(alerts("main"), (std::vector<std::string>{started("rapport d’audience.pdf"),
                                                        succeeded("rapport d’audience.pdf")}));
    // The other window receives none of these notices.
    EXPECT_TRUE(alerts("popup-1").empty());
}

TEST_F(DownloadsTest, AFailedDownloadLeavesNothing) {
    const auto answer = request("/media/coupe.csv", "coupe.csv");
    write(answer, "la moi");
    finish("/media/coupe.csv", false, "main", answer.written);
    // After a failure neither the reserved destination, nor the partial file, nor the private
    // folder remains.
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(alerts("main"),
              (std::vector<std::string>{started("coupe.csv"), failed("coupe.csv")}));
}

// One click whose handler saves twenty files: the first three, and the failure notice for each
// of the others, which leave no file.
TEST_F(DownloadsTest, OneUserActionSavesAFewFilesOfASeries) {
    // The first three are allowed. From the fourth on, each is refused with a failure notice
    // rather than silently, and no file is reserved for it. Once USER_DOWNLOAD_SPAN_SECONDS have
    // passed, a user download is allowed again.
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) {
        const std::string name = std::to_string(i) + ".txt";
        const auto answer = request("/media/" + name, name);
        EXPECT_EQ(answer.verdict, i < 3 ? DownloadVerdict::Allow : DownloadVerdict::Refuse) << name;
        expected.push_back(i < 3 ? started(name) : failed(name));
        EXPECT_EQ(fs::exists(folder() / name), i < 3) << name;
    }
    EXPECT_EQ(alerts("main"), expected);
    now_ += core::USER_DOWNLOAD_SPAN_SECONDS;
    EXPECT_EQ(request("/media/again.txt", "again.txt").verdict, DownloadVerdict::Allow);
}

TEST_F(DownloadsTest, ANameInUseGetsTheNextNumberAndTheUsersFileStays) {
    fs::create_directories(folder());
    std::ofstream(folder() / "rapport.pdf") << "déjà là";
    // The user's file is kept. The counter goes before the extension: the first request gets
    // "rapport (1).pdf". The second gets "(2)", because the first reservation already exists as a
    // file.
    const auto first = request("/media/rapport.pdf", "rapport.pdf");
    const auto second = request("/media/rapport.pdf?v=2", "rapport.pdf");
    EXPECT_EQ(first.destination, folder() / "rapport (1).pdf");
    EXPECT_EQ(second.destination, folder() / "rapport (2).pdf");
    EXPECT_EQ(read_file(folder() / "rapport.pdf"), "déjà là");
    // The start notice names the file as chosen, not the suggestion.
    EXPECT_EQ(alerts("main"),
              (std::vector<std::string>{started("rapport (1).pdf"), started("rapport (2).pdf")}));
}

TEST_F(DownloadsTest, HostileSuggestionsStayInTheFolder) {
    // Path components are dropped and leading dots and dashes are stripped. A suggestion that
    // leaves nothing falls back to the name "telechargement-orva".
    EXPECT_EQ(request("/media/a", "../../.bashrc").destination, folder() / "bashrc");
    EXPECT_EQ(request("/media/b", "-rf").destination, folder() / "rf");
    EXPECT_EQ(request("/media/c", "..").destination, folder() / "telechargement-orva");
    std::vector<fs::path> beside;
    for (const auto& entry : fs::directory_iterator(downloads_.path())) {
        beside.push_back(entry.path());
    }
    // The only entry in the parent is the downloads folder itself.
    EXPECT_EQ(beside, std::vector<fs::path>{folder()});  // nothing landed beside the folder
}

TEST_F(DownloadsTest, WithoutSuggestionTheNameComesFromTheUrl) {
    // With an empty suggestion, the last URL segment is used still escaped. A blank suggestion
    // with a URL ending in a slash gets the fallback name.
    EXPECT_EQ(request("/exports/rapport%20final.pdf", "").destination,
              folder() / "rapport%20final.pdf");
    EXPECT_EQ(request("/exports/", " ").destination, folder() / "telechargement-orva");
}

// Without a Downloads folder the file goes to the temporary folder, named from the URL as it is
// written, and the counter rule applies there too.
TEST_F(DownloadsTest, WithoutDownloadsFolderTheTemporaryFolderIsUsed) {
    // Pointing TMPDIR at a fresh folder redirects the temporary directory. The variable is
    // restored before any expectation is checked, so later tests see the environment unchanged.
    TempDir temporary;
    const char* saved = std::getenv("TMPDIR");
    const std::string saved_value = saved != nullptr ? saved : "";
    ::setenv("TMPDIR", temporary.path().c_str(), 1);
    shell_.downloads.reset();
    const auto escaped = request("/exports/rapport%20final.pdf", "rapport final.pdf");
    const auto again = request("/exports/rapport%20final.pdf?2", "rapport final.pdf");
    const auto folder_url = request("/exports/", "exports.html");
    if (saved != nullptr) {
        ::setenv("TMPDIR", saved_value.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    // Without a downloads folder, the suggestion is ignored and the name comes from the URL as
    // written. The repeat gets "(1)", and a URL ending in a slash gets the fallback name even
    // though a suggestion was given.
    EXPECT_EQ(escaped.destination, temporary.path() / "rapport%20final.pdf");
    EXPECT_EQ(again.destination, temporary.path() / "rapport%20final (1).pdf");
    EXPECT_EQ(folder_url.destination, temporary.path() / "telechargement-orva");
    EXPECT_EQ(alerts("main").front(), started("rapport%20final.pdf"));
}

TEST_F(DownloadsTest, NoticesGoToTheWindowWhereTheDownloadStarted) {
    request("/media/pv.pdf", "pv.pdf", "popup-1");
    // A finish without a written path, as when the engine gave up before writing.
    finish("/media/pv.pdf", false, "popup-1");
    EXPECT_EQ(alerts("popup-1"), (std::vector<std::string>{started("pv.pdf"), failed("pv.pdf")}));
    EXPECT_TRUE(alerts("main").empty());
}

// The second request gets "x (1).csv". The expected notices show the first finish reporting that
// later name. The second finish then finds no entry and falls back to "le fichier".
TEST_F(DownloadsTest, TwoDownloadsOfOneUrlShareOneEntry) {
    request("/media/x.csv", "x.csv");
    request("/media/x.csv", "x.csv");
    finish("/media/x.csv", true);
    finish("/media/x.csv", true);
    EXPECT_EQ(alerts("main"),
              (std::vector<std::string>{started("x.csv"), started("x (1).csv"),
                                        succeeded("x (1).csv"), succeeded("le fichier")}));
}

// A finish with no earlier request still gets a failure notice, using the generic name.
TEST_F(DownloadsTest, AnUnknownEndNamesLeFichier) {
    finish("/media/never-asked.pdf", false);
    EXPECT_EQ(alerts("main"), std::vector<std::string>{failed("le fichier")});
}

// A local view is refused without any notice and without reserving a file.
TEST_F(DownloadsTest, TheLocalWindowNeverDownloads) {
    open("settings", shell::ViewKind::Local);
    const auto answer = request("/media/a.pdf", "a.pdf", "settings", true, shell::ViewKind::Local);
    EXPECT_EQ(answer.verdict, DownloadVerdict::Refuse);
    EXPECT_FALSE(fs::exists(folder() / "a.pdf"));
    EXPECT_TRUE(alerts("settings").empty());
}

// Unprompted downloads share one gap across windows. A second one within
// UNPROMPTED_DOWNLOAD_GAP_SECONDS is refused without a notice. The user download of 4.bin does not
// restart the gap, so 5.bin is allowed exactly one full gap after 1.bin.
TEST_F(DownloadsTest, APageCannotStartDownloadsOnItsOwnInARow) {
    EXPECT_EQ(request("/media/1.bin", "1.bin", "main", false).verdict, DownloadVerdict::Allow);
    now_ += core::UNPROMPTED_DOWNLOAD_GAP_SECONDS - 1;
    // Refused silently, whichever window asks, and no file is made for it.
    EXPECT_EQ(request("/media/2.bin", "2.bin", "main", false).verdict, DownloadVerdict::Refuse);
    EXPECT_EQ(request("/media/3.bin", "3.bin", "popup-1", false).verdict, DownloadVerdict::Refuse);
    EXPECT_FALSE(fs::exists(folder() / "2.bin"));
    // What the user starts is not held back by the page's own pace.
    EXPECT_EQ(request("/media/4.bin", "4.bin", "main", true).verdict, DownloadVerdict::Allow);
    now_ += 1;
    EXPECT_EQ(request("/media/5.bin", "5.bin", "main", false).verdict, DownloadVerdict::Allow);
    EXPECT_EQ(alerts("main"),
              (std::vector<std::string>{started("1.bin"), started("4.bin"), started("5.bin")}));
    EXPECT_TRUE(alerts("popup-1").empty());
}

TEST_F(DownloadsTest, AFolderThatCannotHoldTheFileRefusesWithTheFailureNotice) {
    // A regular file occupies the folder's path, so the folder cannot be created.
    std::ofstream(folder()) << "a file where the folder should be";
    const auto answer = request("/media/a.pdf", "a.pdf");
    EXPECT_EQ(answer.verdict, DownloadVerdict::Refuse);
    EXPECT_EQ(alerts("main"), std::vector<std::string>{failed("a.pdf")});
}

// A page's own blob: and data: links may go on: the engine saves those with the download
// attribute, and the response policy shows none of them.
TEST_F(DownloadsTest, ClientSideExportsGoOnInPlatformViewsOnly) {
    // Navigations from the main window on the platform origin. A blob of that origin is allowed
    // and one of another origin is refused. A data URL is allowed only in a platform view, and
    // nothing is handed to the shell's external opener.
    const url::Origin platform = url::parse_url(std::string(SERVER) + "/agenda/")->origin();
    const auto navigate = [&](std::string url, shell::ViewKind kind) {
        return events_.on_navigation({"main", kind, std::move(url), true, platform});
    };
    constexpr auto PLATFORM = shell::ViewKind::Platform;
    EXPECT_EQ(navigate("blob:https://a.example.org/5e1f", PLATFORM),
              shell::NavigationVerdict::Allow);
    EXPECT_EQ(navigate("data:text/csv,a%3Bb", PLATFORM), shell::NavigationVerdict::Allow);
    EXPECT_EQ(navigate("blob:https://b.example.org/5e1f", PLATFORM),
              shell::NavigationVerdict::Refuse);
    EXPECT_EQ(navigate("data:text/csv,a%3Bb", shell::ViewKind::Local),
              shell::NavigationVerdict::Refuse);
    EXPECT_TRUE(shell_.opened_urls.empty());
}

}  // namespace
}  // namespace orva::test

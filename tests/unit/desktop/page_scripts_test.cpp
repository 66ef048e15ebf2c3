/*
 * Checks the strings the desktop hands to a page's JavaScript and how one of them reaches a
 * window. platform_init_script is expected to put a frozen ORVADesktopShell object before the
 * given script. page_alert_script builds a guarded call to the ORVAAlerts method named after the
 * level, with the message as a JSON string. show_page_alert evaluates that call in a window
 * through the shell.
 */
#include <gtest/gtest.h>

#include <string>

#include "desktop/page_scripts.h"
#include "support/memory_shell.h"

namespace orva::test {
namespace {

using desktop::AlertLevel;

// The exact expected text: one statement publishing the frozen object, a newline, then the given
// script unchanged, so the object already exists when that script runs.
TEST(PlatformInitScript, PublishesTheFrozenObjectThenTheToolbar) {
    EXPECT_EQ(desktop::platform_init_script("(function(){})();\n"),
              "window.ORVADesktopShell=Object.freeze({version:\"1.0.0\",os:\"linux\","
              "settingsRoute:\"/__orva_desktop_server_settings__\"});\n(function(){})();\n");
}

// One alert row: the level picks the ORVAAlerts method, and script is the exact text expected for
// message.
struct AlertCase {
    std::string name;
    AlertLevel level;
    std::string message;
    std::string script;
};

class PageAlertTest : public ::testing::TestWithParam<AlertCase> {};

// The whole script is compared, so both the guard (the method must exist and be a function) and
// the escaping of the message are checked.
TEST_P(PageAlertTest, EncodesTheMessageAsAJsonString) {
    EXPECT_EQ(desktop::page_alert_script(GetParam().level, GetParam().message), GetParam().script);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, PageAlertTest,
    ::testing::Values(
        AlertCase{
            "Plain", AlertLevel::Info, "Zoom 120 %",
            R"(window.ORVAAlerts&&typeof ORVAAlerts.info==='function'&&ORVAAlerts.info("Zoom 120 %");)"},
        AlertCase{
            "QuoteBackslashLineBreak", AlertLevel::Success, "Fichier \"a\\b\".pdf\nenregistré",
            R"(window.ORVAAlerts&&typeof ORVAAlerts.success==='function'&&ORVAAlerts.success("Fichier \"a\\b\".pdf\nenregistré");)"},
        AlertCase{
            "BreakOutAttempt", AlertLevel::Error, "\");alert(1);//",
            R"(window.ORVAAlerts&&typeof ORVAAlerts.error==='function'&&ORVAAlerts.error("\");alert(1);//");)"},
        AlertCase{
            "ControlCharacters", AlertLevel::Error, std::string("a\tb\rc\x01", 7),
            R"(window.ORVAAlerts&&typeof ORVAAlerts.error==='function'&&ORVAAlerts.error("a\tb\rc\u0001\u0000");)"},
        AlertCase{
            "TypographicTextKept", AlertLevel::Info, "L’échéance « demain »",
            R"(window.ORVAAlerts&&typeof ORVAAlerts.info==='function'&&ORVAAlerts.info("L’échéance « demain »");)"},
        AlertCase{
            "InvalidUtf8BecomesEmpty", AlertLevel::Info, "a\xff",
            R"(window.ORVAAlerts&&typeof ORVAAlerts.info==='function'&&ORVAAlerts.info("");)"}),
    [](const auto& row) { return row.param.name; });

// The first call adds exactly one script to "main". The second names a window the shell does not
// have: the test only needs it to return, with nothing reported.
TEST(PageAlert, IsEvaluatedInTheWindowAndFailuresIgnored) {
    MemoryShell shell;
    shell::WindowSpec spec;
    spec.label = "main";
    spec.url = "https://a.example.org/";
    ASSERT_TRUE(shell.create_window(spec));
    desktop::show_page_alert(shell, "main", AlertLevel::Info, "x");
    EXPECT_EQ(shell.window("main").scripts.size(), 1u);
    desktop::show_page_alert(shell, "popup-9", AlertLevel::Info, "x");  // no such window
}

}  // namespace
}  // namespace orva::test

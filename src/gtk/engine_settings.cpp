#include "gtk/engine_settings.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/engine_languages.h"

namespace orva::gtk {
namespace {

constexpr const char* SANDBOX_SWITCH = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";
constexpr const char* BWRAP = "/usr/bin/bwrap";  // the one Debian's WebKitGTK runs
constexpr guint SANDBOX_CHECK_DELAY_SECONDS = 3;
constexpr const char* DICTIONARY_DIRS[] = {"/usr/share/hunspell", "/usr/share/myspell",
                                           "/usr/share/myspell/dicts"};

std::vector<std::string> locale_names() {
    std::vector<std::string> names;
    for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name)
        names.emplace_back(*name);
    return names;
}

bool has_dictionary(std::string_view code) {
    for (const char* dir : DICTIONARY_DIRS) {
        const std::string path = std::string(dir) + "/" + std::string(code) + ".dic";
        if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
            return true;
    }
    return false;
}

// A NULL-terminated array over `items` for the engine's string-list setters.
std::vector<const gchar*> c_strings(const std::vector<std::string>& items) {
    std::vector<const gchar*> pointers;
    pointers.reserve(items.size() + 1);
    for (const auto& item : items)
        pointers.push_back(item.c_str());
    pointers.push_back(nullptr);
    return pointers;
}

void say_sandbox_cannot_start() {
    std::fprintf(stderr,
                 "ORVA Agenda : le bac à sable des processus web ne peut pas démarrer ici "
                 "(bubblewrap absent ou espaces de noms utilisateur interdits) ; les pages ne "
                 "s’afficheront pas. Pour l’utiliser sans bac à sable sur cette machine : "
                 "%s=1 orva-agenda\n",
                 SANDBOX_SWITCH);
}

void on_probe_ended(GPid pid, gint status, gpointer /*data*/) {
    g_spawn_close_pid(pid);
    if (!g_spawn_check_wait_status(status, nullptr))
        say_sandbox_cannot_start();
}

// Checks that bubblewrap, where the engine runs it from, can make the namespaces the sandbox needs
// on this machine; says so on standard error when it cannot.
void probe_sandbox() {
    const gchar* argv[] = {BWRAP,  "--unshare-all", "--die-with-parent", "--ro-bind", "/", "/",
                           "true", nullptr};
    GPid pid = 0;
    const auto flags = static_cast<GSpawnFlags>(
        G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    if (!g_file_test(BWRAP, G_FILE_TEST_IS_EXECUTABLE) ||
        !g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, flags, nullptr, nullptr, &pid,
                       nullptr)) {
        say_sandbox_cannot_start();
        return;
    }
    g_child_watch_add(pid, on_probe_ended, nullptr);
}

void set_up_sandbox(WebKitWebContext* context) {
    if (g_getenv(SANDBOX_SWITCH) != nullptr) {
        std::fprintf(stderr,
                     "ORVA Agenda : bac à sable des processus web désactivé par %s ; les pages "
                     "web ont tous les droits de l’utilisateur.\n",
                     SANDBOX_SWITCH);
        return;
    }
    // Never a silent fallback: on a machine where it cannot start, the pages do not load until
    // the user turns it off with the engine's own switch.
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    // Starting a process from this one takes some milliseconds of the thread that also starts
    // the first window's web process: the check waits until that window has had its start.
    g_timeout_add_seconds_full(
        G_PRIORITY_LOW, SANDBOX_CHECK_DELAY_SECONDS,
        [](gpointer) {
            probe_sandbox();
            return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
}

}  // namespace

void configure_web_context(WebKitWebContext* context) {
    set_up_sandbox(context);
    const auto languages = core::preferred_languages(locale_names());
    webkit_web_context_set_preferred_languages(context, c_strings(languages).data());
}

void enable_spell_checking_soon(WebKitWebContext* context) {
    static constexpr const char* SCHEDULED = "orva-spell-checking";
    if (g_object_get_data(G_OBJECT(context), SCHEDULED) != nullptr)
        return;
    g_object_set_data(G_OBJECT(context), SCHEDULED, GINT_TO_POINTER(1));
    // The page's first frame comes some tens of milliseconds after its load has finished, and it
    // is drawn on this thread: the dictionaries wait until it has been. At the lowest priority,
    // the timeout also waits until nothing else is ready to run.
    g_timeout_add_full(
        G_PRIORITY_LOW, static_cast<guint>(SPELL_CHECKING_AFTER_LOAD.count()),
        [](gpointer data) {
            auto* idle_context = static_cast<WebKitWebContext*>(data);
            const auto spelling = core::spell_checking_languages(locale_names(), has_dictionary);
            webkit_web_context_set_spell_checking_enabled(idle_context, TRUE);
            webkit_web_context_set_spell_checking_languages(idle_context,
                                                            c_strings(spelling).data());
            return G_SOURCE_REMOVE;
        },
        g_object_ref(context), g_object_unref);
}

void configure_view(WebKitWebView* view, shell::ViewKind kind) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    const bool platform = kind == shell::ViewKind::Platform;
    // Platform pages may ask for the microphone and the camera (the user answers); the launcher
    // never.
    webkit_settings_set_enable_media_stream(settings, platform ? TRUE : FALSE);
#ifdef ORVA_TEST_ENGINE
    // Test builds only: the engine's own simulated microphone and camera.
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
#endif
}

}  // namespace orva::gtk

/*
 * Answers the JSON commands sent by the launcher's page. run_command looks the name up in
 * command_table, parses the argument text, checks each declared argument, and requires the call to
 * come from the local window showing local content. It then notes the page start to the launch
 * check and runs the body. Bodies that probe a server reply later through a task posted to the UI
 * thread. Settings changes go through update_settings, and replies about them carry the state
 * built by desktop_state_json.
 */
#include "desktop/commands.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "core/catalogue.h"
#include "core/deep_link.h"
#include "core/server_address.h"
#include "core/version.h"
#include "desktop/platform_window.h"

namespace orva::desktop {

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
using shell::CommandReply;
using shell::CommandResult;

// Only the first "{}" is replaced, and a pattern without one comes back unchanged: fill("a {} b",
// "x") gives "a x b".
std::string fill(std::string_view pattern, std::string_view value) {
    std::string text(pattern);
    if (const auto at = text.find("{}"); at != std::string::npos) {
        text.replace(at, 2, value);
    }
    return text;
}

std::string to_text(const OrderedJson& value) {
    // Compact output (indent -1). Invalid UTF-8 inside strings is replaced with U+FFFD instead of
    // throwing, so building a reply does not fail on bad text.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

CommandResult failure(std::string_view message) {
    return base::unexpected(std::string(message));
}

// ---- Arguments ----

// The members of the arguments object; a missing text or null counts as no arguments.
base::Result<Json, std::string> parse_arguments(std::string_view text) {
    // An empty text means no arguments; the literal null is also mapped to an empty object below.
    if (text.empty()) {
        return Json::object();
    }
    // With exceptions off, bad JSON yields a discarded value instead of throwing.
    Json args = Json::parse(text, nullptr, false);
    // Arrays, numbers, strings and booleans are refused along with unparsable text.
    if (args.is_discarded() || !(args.is_object() || args.is_null())) {
        return base::unexpected(std::string(MSG_BAD_ARGUMENTS));
    }
    return args.is_null() ? Json::object() : args;
}

// The JSON type a command expects of one argument.
enum class ArgType { String, OptionalString, Boolean };

struct ArgSpec {
    const char* name;
    ArgType type;
};

// Checks one argument; a badly typed or missing one is refused with its name.
base::Result<void, std::string> check_argument(const Json& args, const ArgSpec& spec) {
    const auto found = args.find(spec.name);
    const bool present = found != args.end();
    bool valid = false;
    // String and Boolean must be present with that JSON type. OptionalString accepts absent, null
    // or a string.
    switch (spec.type) {
        case ArgType::String:
            valid = present && found->is_string();
            break;
        case ArgType::OptionalString:
            valid = !present || found->is_null() || found->is_string();
            break;
        case ArgType::Boolean:
            valid = present && found->is_boolean();
            break;
    }
    if (!valid) {
        // The argument's name fills the {} of MSG_BAD_ARGUMENT.
        return base::unexpected(fill(MSG_BAD_ARGUMENT, spec.name));
    }
    return {};
}

// An optional string argument that check_argument has accepted.
std::optional<std::string> optional_string(const Json& args, const char* name) {
    const auto found = args.find(name);
    // Absent and null both mean no value, as OptionalString allows. Anything else has already been
    // checked to be a string.
    if (found == args.end() || found->is_null()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// ---- Replies ----

std::string state_text(const Desktop& desktop, const core::Settings& settings) {
    return to_text(desktop_state_json(settings, desktop.shell.exists(PLATFORM_LABEL)));
}

// Runs `change` under the settings lock and replies with the desktop state of the changed
// settings, or with the sentence of the failure.
CommandResult change_settings(
    Desktop& desktop,
    const std::function<base::Result<void, std::string>(core::Settings&)>& change) {
    // A copy taken inside the update, so the reply shows the settings as this very update left
    // them, not as a later update might.
    core::Settings changed;
    auto saved = desktop.state.update_settings([&](core::Settings& settings) {
        auto done = change(settings);
        // Copied even when the change fails, but only read when the update succeeds.
        changed = settings;
        return done;
    });
    // The change's own refusal or a failed save comes back as the error sentence from
    // update_settings.
    if (!saved) {
        return base::unexpected(saved.error());
    }
    return state_text(desktop, changed);
}

// Hands `result` to `reply` on the user-interface thread.
void reply_later(Desktop& desktop, CommandReply reply, CommandResult result) {
    // The reply and result are moved into the task, so both live until it runs on the UI thread.
    desktop.shell.post_to_ui(
        [reply = std::move(reply), result = std::move(result)] { reply(result); });
}

// ---- Commands ----

CommandResult select_server(Desktop& desktop, const std::string& url) {
    return change_settings(
        desktop, [&](core::Settings& settings) -> base::Result<void, std::string> {
            // Normalized first so that the text compares equal to stored urls, which
            // record_saved_server stores in normalized form.
            auto server = core::normalize_server_address(url);
            if (!server) {
                return base::unexpected(server.error());
            }
            const bool known = std::any_of(settings.servers.begin(), settings.servers.end(),
                                           [&](const auto& p) { return p.url == server->text; });
            // Only a saved server can become the active one.
            if (!known) {
                return base::unexpected(std::string(MSG_UNKNOWN_SERVER));
            }
            settings.active = server->text;
            return {};
        });
}

CommandResult remove_server(Desktop& desktop, const std::string& url) {
    auto server = core::normalize_server_address(url);
    // When url does not normalize, it is matched exactly as given, so such an entry can still be
    // removed.
    const std::string key = server ? server->text : url;
    return change_settings(
        desktop, [&](core::Settings& settings) -> base::Result<void, std::string> {
            std::erase_if(settings.servers, [&](const auto& p) { return p.url == key; });
            if (settings.active == key) {
                // Removing the active server makes the first remaining one active, or the empty
                // text when no server is left.
                settings.active = settings.servers.empty() ? "" : settings.servers.front().url;
            }
            return {};
        });
}

CommandResult set_auto_open(Desktop& desktop, bool enabled) {
    return change_settings(desktop,
                           [&](core::Settings& settings) -> base::Result<void, std::string> {
                               settings.auto_open = enabled;
                               return {};
                           });
}

CommandResult open_page(Desktop& desktop, std::string_view path) {
    if (auto opened = open_platform_window(desktop, path); !opened) {
        return base::unexpected(opened.error());
    }
    // Success replies with the JSON text null.
    return std::string("null");
}

CommandResult open_platform(Desktop& desktop, const std::optional<std::string>& target) {
    // No target means the home page. An id that is not in the menu is refused rather than opened.
    const auto page = core::find_menu_page(target.value_or(std::string(core::HOME_PAGE_ID)));
    if (!page) {
        return failure(MSG_UNKNOWN_TARGET);
    }
    return open_page(desktop, page->path);
}

CommandResult open_signup(Desktop& desktop) {
    // Signup is offered only when desktop.open_server names a public server.
    if (!core::has_public_server(desktop.open_server)) {
        return failure(MSG_NO_SIGNUP);
    }
    return open_page(desktop, fill("/inscription/?outil={}", SIGNUP_TOOL));
}

void check_active(Desktop& desktop, CommandReply reply) {
    auto server = core::active_server_url(core::settings_snapshot(desktop.state).active);
    if (!server) {
        reply(base::unexpected(server.error()));
        return;
    }
    const std::string key = server->text;
    // done records a healthy result in the server's profile, then replies through the UI thread.
    LaunchCheck::Done done = [&desktop, key,
                              reply = std::move(reply)](core::Diagnostic diagnostic) mutable {
        if (core::is_healthy(diagnostic)) {
            const uint64_t now = now_seconds(desktop);
            record_in_profile(desktop, key, [&](core::ServerProfile& profile) {
                profile.last_ok = now;
                profile.last_latency_ms = diagnostic.latency_ms;
            });
        }
        reply_later(desktop, std::move(reply), to_text(to_json(diagnostic)));
    };
    // When the launch check can hand over its result for this same server, take receives done and
    // no second probe starts. Otherwise a new probe runs with CHECK_ACTIVE_TIME_LIMIT.
    if (!desktop.launch_check->take(key, monotonic_now(desktop), done))
        desktop.probe(*server, CHECK_ACTIVE_TIME_LIMIT, std::move(done));
}

void probe_server(Desktop& desktop, const std::string& address, CommandReply reply) {
    auto server = core::normalize_server_address(address);
    if (!server) {
        // An address that does not normalize is answered with a failure diagnostic, not an error,
        // so the page shows it like any other probe result.
        reply(to_text(to_json(core::failure_diagnostic(address, server.error()))));
        return;
    }
    desktop.probe(*server, PROBE_TIME_LIMIT,
                  [&desktop, reply = std::move(reply)](const core::Diagnostic& diagnostic) mutable {
                      reply_later(desktop, std::move(reply), to_text(to_json(diagnostic)));
                  });
}

void save_server(Desktop& desktop, const std::string& address,
                 const std::optional<std::string>& label, CommandReply reply) {
    auto server = core::normalize_server_address(address);
    if (!server) {
        reply(base::unexpected(server.error()));
        return;
    }
    const std::string key = server->text;
    // The server is saved only when the probe finds it healthy; the reply carries the diagnostic
    // in both cases.
    desktop.probe(
        *server, PROBE_TIME_LIMIT,
        [&desktop, key, label, reply = std::move(reply)](core::Diagnostic diagnostic) mutable {
            core::Settings settings;
            if (core::is_healthy(diagnostic)) {
                const uint64_t now = now_seconds(desktop);
                auto saved = desktop.state.update_settings([&](core::Settings& current) {
                    // record_saved_server moves the server to the front, keeps its last_opened and
                    // makes it active.
                    record_saved_server(current, key, label, diagnostic.latency_ms, now);
                    settings = current;
                    return base::Result<void, std::string>{};
                });
                if (!saved) {
                    // A failed save replies with its error alone, without a diagnostic.
                    reply_later(desktop, std::move(reply), base::unexpected(saved.error()));
                    return;
                }
            } else {
                // An unhealthy server leaves the settings untouched, and the reply shows the
                // current ones.
                settings = core::settings_snapshot(desktop.state);
            }
            // The state names whether the platform window exists: build it on the UI thread.
            desktop.shell.post_to_ui([&desktop, diagnostic = std::move(diagnostic),
                                      settings = std::move(settings), reply = std::move(reply)] {
                OrderedJson answer;
                answer["diagnostic"] = to_json(diagnostic);
                answer["state"] =
                    desktop_state_json(settings, desktop.shell.exists(PLATFORM_LABEL));
                reply(to_text(answer));
            });
        });
}

// A command: its name, the arguments it needs (checked before the guard runs), and its body,
// which runs once the arguments and the caller are accepted.
struct CommandSpec {
    std::string_view name;
    std::vector<ArgSpec> args;
    std::function<void(Desktop&, const Json&, CommandReply)> run;
};

const std::vector<CommandSpec>& command_table() {
    // Built on the first call and kept afterwards. run_command searches it by name from the start,
    // so the first entry with a matching name wins.
    static const std::vector<CommandSpec> table{
        {"desktop_state",
         {},
         [](Desktop& d, const Json&, const CommandReply& reply) {
             reply(state_text(d, core::settings_snapshot(d.state)));
         }},
        {"module_info",
         {},
         [](Desktop& d, const Json&, const CommandReply& reply) {
             reply(to_text(module_info_json(d.open_server)));
         }},
        {"select_server",
         {{"url", ArgType::String}},
         [](Desktop& d, const Json& args, const CommandReply& reply) {
             reply(select_server(d, args.at("url").get<std::string>()));
         }},
        {"remove_server",
         {{"url", ArgType::String}},
         [](Desktop& d, const Json& args, const CommandReply& reply) {
             reply(remove_server(d, args.at("url").get<std::string>()));
         }},
        {"set_auto_open",
         {{"enabled", ArgType::Boolean}},
         [](Desktop& d, const Json& args, const CommandReply& reply) {
             reply(set_auto_open(d, args.at("enabled").get<bool>()));
         }},
        {"open_platform",
         {{"target", ArgType::OptionalString}},
         [](Desktop& d, const Json& args, const CommandReply& reply) {
             reply(open_platform(d, optional_string(args, "target")));
         }},
        {"open_signup",
         {},
         [](Desktop& d, const Json&, const CommandReply& reply) { reply(open_signup(d)); }},
        {"check_active",
         {},
         [](Desktop& d, const Json&, CommandReply reply) { check_active(d, std::move(reply)); }},
        {"probe_server",
         {{"address", ArgType::String}},
         [](Desktop& d, const Json& args, CommandReply reply) {
             probe_server(d, args.at("address").get<std::string>(), std::move(reply));
         }},
        {"save_server",
         {{"address", ArgType::String}, {"label", ArgType::OptionalString}},
         [](Desktop& d, const Json& args, CommandReply reply) {
             save_server(d, args.at("address").get<std::string>(), optional_string(args, "label"),
                         std::move(reply));
         }},
    };
    return table;
}

}  // namespace

base::Result<void, std::string> require_local_window(std::string_view label,
                                                     const std::optional<std::string>& url) {
    // A call whose window address is unknown is refused with its own sentence.
    if (!url) {
        return base::unexpected(std::string(MSG_LOCAL_WINDOW_UNAVAILABLE));
    }
    // Both the local label and a local content url are required, so local content shown in any
    // other window is refused as well.
    if (label == LOCAL_LABEL && core::is_local_content_url(*url)) {
        return {};
    }
    return base::unexpected(std::string(MSG_LOCAL_ONLY));
}

OrderedJson desktop_state_json(const core::Settings& settings, bool platform_open) {
    OrderedJson servers = OrderedJson::array();
    // Servers keep their stored order, which puts the most recently saved first.
    for (const auto& profile : settings.servers) {
        servers.push_back(core::profile_to_json(profile));
    }
    OrderedJson state;
    // ordered_json keeps insertion order, so the text lists active, auto_open, servers, version,
    // os and platform_open in that order.
    state["active"] = settings.active;
    state["auto_open"] = settings.auto_open;
    state["servers"] = std::move(servers);
    state["version"] = core::APP_VERSION;
    state["os"] = core::LAUNCHER_OS;
    state["platform_open"] = platform_open;
    return state;
}

OrderedJson module_info_json(std::string_view open_server) {
    OrderedJson pages = OrderedJson::array();
    for (const auto& page : core::MENU_PAGES) {
        // Each page becomes a two-element array, [id, label].
        pages.push_back(OrderedJson::array({page.id, page.label}));
    }
    OrderedJson info;
    info["name"] = core::MODULE_NAME;
    info["start"] = core::MODULE_START;
    info["pages"] = std::move(pages);
    // null when desktop has no public server, so the page can hide signup.
    info["open_server"] =
        core::has_public_server(open_server) ? OrderedJson(open_server) : OrderedJson(nullptr);
    return info;
}

std::optional<std::string> clean_label(const std::optional<std::string>& label) {
    if (!label) {
        return std::nullopt;
    }
    // An absent label, or one made only of Unicode white space, gives nothing, and the caller then
    // uses the default label.
    const std::string_view trimmed = base::trim_unicode_white_space(*label);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    std::size_t end = 0;
    // Cuts after MAX_LABEL_LENGTH code points and never inside a UTF-8 sequence. A byte that does
    // not decode (length 0) counts as one point of one byte. With a limit of 3, "héllo" keeps
    // "hél", which is 4 bytes.
    for (std::size_t count = 0; end < trimmed.size() && count < MAX_LABEL_LENGTH; ++count) {
        const base::CodePoint point = base::decode_utf8_at(trimmed, end);
        end += point.length == 0 ? 1 : point.length;
    }
    return std::string(trimmed.substr(0, end));
}

void record_saved_server(core::Settings& settings, const std::string& url,
                         const std::optional<std::string>& label, uint64_t latency_ms,
                         uint64_t now) {
    core::ServerProfile profile;
    profile.url = url;
    // A cleaned label given by the user wins; otherwise core::default_label of the url is used.
    profile.label = clean_label(label).value_or(core::default_label(url));
    profile.last_ok = now;
    profile.last_latency_ms = latency_ms;
    for (const auto& existing : settings.servers) {
        if (existing.url == url) {
            // Only last_opened survives a re-save. The label, last_ok and latency are replaced.
            profile.last_opened = existing.last_opened;
            break;
        }
    }
    std::erase_if(settings.servers, [&](const auto& p) { return p.url == url; });
    // The saved server goes to the front, so saving an existing one moves it there. The list is
    // then cut to MAX_SAVED_SERVERS, dropping entries from the back.
    settings.servers.insert(settings.servers.begin(), std::move(profile));
    if (settings.servers.size() > core::MAX_SAVED_SERVERS) {
        settings.servers.resize(core::MAX_SAVED_SERVERS);
    }
    // Saving always makes that server the active one.
    settings.active = url;
}

void run_command(Desktop& desktop, const shell::CommandCall& call, shell::CommandReply reply) {
    const auto& table = command_table();
    const auto command = std::find_if(table.begin(), table.end(),
                                      [&](const CommandSpec& c) { return c.name == call.name; });
    // An unknown name is refused before its arguments are even parsed.
    if (command == table.end()) {
        reply(failure(MSG_UNKNOWN_COMMAND));
        return;
    }
    auto args = parse_arguments(call.args_json);
    if (!args) {
        reply(base::unexpected(args.error()));
        return;
    }
    // Every declared argument is checked before the body runs, so the bodies read them with at()
    // and get<> without further tests. Undeclared members are ignored.
    for (const auto& spec : command->args) {
        if (auto checked = check_argument(*args, spec); !checked) {
            reply(base::unexpected(checked.error()));
            return;
        }
    }
    // The caller check comes after the argument checks, so a call from another window still gets
    // argument errors first.
    if (auto allowed = require_local_window(call.label, call.url); !allowed) {
        reply(base::unexpected(allowed.error()));
        return;
    }
    // Reached only by a command that has passed every check, just before its body runs.
    desktop.launch_check->note_page_started();
    command->run(desktop, *args, std::move(reply));
}

}  // namespace orva::desktop

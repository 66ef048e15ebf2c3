/*
 * Carries command calls from the local window's page to the shell, and their answers back.
 * create_bridge_content_manager injects the bridge script and registers the handler with replies.
 * connect_bridge attaches a Bridge, naming the view, the window label and the event sink, to the
 * manager's detailed signal. Each message is parsed as a JSON object and handed to
 * ShellEvents::on_command with the view's current URI. It is answered through a shared
 * PendingReply that the completion callback keeps alive after the handler returns.
 */
#include "gtk/script_bridge.h"

#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "gtk/local_assets.h"

namespace orva::gtk {
namespace {

struct Bridge {
    WebKitWebView* view;
    std::string label;
    shell::ShellEvents* events;
};

// Holds the engine's reply object until the command answers, exactly once, and the message,
// whose script context the answer is created in (the value keeps its context alive).
struct PendingReply {
    // Takes its own reference to both the reply and the message and releases them in the
    // destructor; copying is deleted so they are released only once.
    PendingReply(WebKitScriptMessageReply* r, JSCValue* m)
        : reply(webkit_script_message_reply_ref(r)), message(JSC_VALUE(g_object_ref(m))) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    WebKitScriptMessageReply* reply;
    JSCValue* message;
    ~PendingReply() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(message);
    }
};

// A success becomes a JS string created in the message's own context, which resolves the page's
// promise. A failure rejects it with the error text.
void send(const std::shared_ptr<PendingReply>& pending, const shell::CommandResult& result) {
    if (result) {
        JSCValue* value =
            jsc_value_new_string(jsc_value_get_context(pending->message), result.value().c_str());
        webkit_script_message_reply_return_value(pending->reply, value);
        g_object_unref(value);
    } else {
        webkit_script_message_reply_return_error_message(pending->reply, result.error().c_str());
    }
}

struct ParsedCall {
    std::string name;
    std::string args_json;
};

// Accepts only a string holding a JSON object with a string "command". Parsing does not throw; bad
// text gives a value that fails is_object. For example, {"command":"x"} gives name x and args_json
// "null", while adding "args":[1] gives "[1]".
std::optional<ParsedCall> parse_call(JSCValue* message) {
    if (!jsc_value_is_string(message))
        return std::nullopt;
    gchar* text = jsc_value_to_string(message);
    const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    g_free(text);
    if (!json.is_object() || !json.contains("command") || !json["command"].is_string()) {
        return std::nullopt;
    }
    const auto args = json.find("args");
    return ParsedCall{json["command"].get<std::string>(),
                      args == json.end() ? std::string("null") : args->dump()};
}

gboolean on_manager_script_message_with_reply_received(WebKitUserContentManager* /*manager*/,
                                                       JSCValue* message,
                                                       WebKitScriptMessageReply* reply,
                                                       gpointer data) {
    const auto* bridge = static_cast<const Bridge*>(data);
    // Made before parsing, so a bad message is answered through the same path as a good one. The
    // lambda below copies the shared pointer, keeping the reply referenced until on_command calls
    // back, even after this handler has returned.
    auto pending = std::make_shared<PendingReply>(reply, message);
    const auto call = parse_call(message);
    if (!call) {
        send(pending, base::unexpected(std::string(MSG_BAD_BRIDGE_CALL)));
        return TRUE;
    }
    // The URI is read when the message arrives, not when the bridge is connected. It may be null
    // before any load, and then reaches on_command as nullopt.
    const char* uri = webkit_web_view_get_uri(bridge->view);
    shell::CommandCall command{bridge->label,
                               uri != nullptr ? std::optional<std::string>(uri) : std::nullopt,
                               call->name, call->args_json};
    bridge->events->on_command(
        command, [pending](const shell::CommandResult& result) { send(pending, result); });
    // TRUE tells the engine the reply will be given, here or later through the callback.
    return TRUE;
}

void free_bridge(gpointer data, GClosure* /*closure*/) {
    delete static_cast<Bridge*>(data);
}

}  // namespace

WebKitUserContentManager* create_bridge_content_manager() {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    // Injected into the top frame only, at document start, so the bridge exists before the page's
    // own scripts run; subframes get none.
    const std::string bridge_script = injected_script(BRIDGE_SCRIPT_PATH);
    WebKitUserScript* script =
        webkit_user_script_new(bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        manager, BRIDGE_HANDLER_NAME, nullptr);
    return manager;
}

void connect_bridge(WebKitUserContentManager* manager, WebKitWebView* view,
                    const std::string& label, shell::ShellEvents& events) {
    // The detail after "::" matches BRIDGE_HANDLER_NAME, so only messages for that handler arrive
    // here. The Bridge is freed with the connection.
    g_signal_connect_data(manager, "script-message-with-reply-received::orvaBridge",
                          G_CALLBACK(on_manager_script_message_with_reply_received),
                          new Bridge{view, label, &events}, free_bridge, GConnectFlags{});
}

}  // namespace orva::gtk

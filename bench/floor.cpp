// The floor of the start-up benchmark: one GtkWindow with one WebKitWebView showing the launcher
// files from a folder on a custom scheme, and nothing else (no menu, no bridge, no policy).
// With a second argument it opens a second window on that URL (TLS errors accepted: loopback
// test pages only); with --direct, only the window on that URL. Its web processes run in the
// engine's sandbox, as the application's do.
//   floor UI_DIR [URL]
//   floor --direct URL
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace {

std::string ui_dir;

const char* type_of(const std::string& path) {
    auto ends = [&](const char* suffix) { return g_str_has_suffix(path.c_str(), suffix); };
    if (ends(".html"))
        return "text/html";
    if (ends(".js"))
        return "text/javascript";
    if (ends(".css"))
        return "text/css";
    if (ends(".png"))
        return "image/png";
    return "application/octet-stream";
}

void on_floor_request(WebKitURISchemeRequest* request, gpointer) {
    const std::string path = ui_dir + webkit_uri_scheme_request_get_path(request);
    gchar* data = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(path.c_str(), &data, &size, nullptr)) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream =
        g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), g_free);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), type_of(path));
    g_object_unref(stream);
}

struct Reload {
    WebKitWebView* view;  // referenced
    std::string uri;
};

gboolean on_reload_idle(gpointer data) {
    auto* reload = static_cast<Reload*>(data);
    webkit_web_view_load_uri(reload->view, reload->uri.c_str());
    g_object_unref(reload->view);
    delete reload;
    return G_SOURCE_REMOVE;
}

// The page is loaded again once the failed load has ended: a load started from this handler may
// be cancelled by the end of the failed one.
gboolean on_view_load_failed_with_tls_errors(WebKitWebView* view, gchar* uri,
                                             GTlsCertificate* certificate, GTlsCertificateFlags,
                                             gpointer) {
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (parsed == nullptr)
        return FALSE;
    webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view),
                                                      certificate, g_uri_get_host(parsed));
    g_uri_unref(parsed);
    g_idle_add(on_reload_idle, new Reload{WEBKIT_WEB_VIEW(g_object_ref(view)), uri});
    return TRUE;
}

void open_window(const char* uri, int width, int height) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    GtkWidget* view = webkit_web_view_new();
    g_signal_connect(view, "load-failed-with-tls-errors",
                     G_CALLBACK(on_view_load_failed_with_tls_errors), nullptr);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
    gtk_widget_show_all(window);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 2)
        return 2;
    // The web processes run in the engine's sandbox, as the application's must: the floor is the
    // engine as the application runs it, without the application.
    webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
    if (std::string(argv[1]) == "--direct") {
        if (argc != 3)
            return 2;
        open_window(argv[2], 1200, 800);
        gtk_main();
        return 0;
    }
    ui_dir = argv[1];
    webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "floor",
                                           on_floor_request, nullptr, nullptr);
    open_window("floor://launcher/index.html", 980, 680);
    if (argc > 2)
        open_window(argv[2], 1200, 800);
    gtk_main();
    return 0;
}

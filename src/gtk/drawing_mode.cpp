#include "gtk/drawing_mode.h"

#include <string>

#include <epoxy/gl.h>
#include <gtk/gtk.h>

namespace orva::gtk {

std::optional<std::string> read_gl_renderer() {
    // A window that is realised for the question and never shown: GDK makes GL contexts for
    // windows only.
    GtkWidget* probe = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_realize(probe);
    std::optional<std::string> renderer;
    GdkGLContext* context = gdk_window_create_gl_context(gtk_widget_get_window(probe), nullptr);
    if (context != nullptr && gdk_gl_context_realize(context, nullptr) != FALSE) {
        gdk_gl_context_make_current(context);
        if (const GLubyte* name = glGetString(GL_RENDERER); name != nullptr)
            renderer = std::string(reinterpret_cast<const char*>(name));
        gdk_gl_context_clear_current();
    }
    if (context != nullptr)
        g_object_unref(context);
    gtk_widget_destroy(probe);
    return renderer;
}

core::DrawingMode decide_platform_drawing() {
    const std::string switch_name(core::COMPOSITING_SWITCH);
    if (const char* value = g_getenv(switch_name.c_str()); value != nullptr)
        return core::platform_drawing_mode(std::nullopt, value);
    const auto renderer = read_gl_renderer();
    return core::platform_drawing_mode(renderer, std::nullopt);
}

void apply_drawing_mode(WebKitWebView* view, core::DrawingMode mode) {
    if (mode == core::DrawingMode::Uncomposited) {
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
}

}  // namespace orva::gtk

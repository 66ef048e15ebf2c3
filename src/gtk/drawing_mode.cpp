#include "gtk/drawing_mode.h"

#include <string>
#include <string_view>

#include <epoxy/gl.h>
#include <gtk/gtk.h>

namespace orva::gtk {
namespace {

// Whether settle_compositing_switch set the switch.
bool switch_set_here = false;

std::string switch_name() {
    return std::string(core::COMPOSITING_SWITCH);
}

// The value of the compositing switch in this process's environment, when it is set.
std::optional<std::string_view> compositing_switch() {
    const gchar* value = g_getenv(switch_name().c_str());
    return value != nullptr ? std::optional<std::string_view>(value) : std::nullopt;
}

// Whether the machine has a GPU device: any DRM device (Intel, AMD, Nouveau, virtual GPUs) or
// the control device of NVIDIA's own driver.
bool has_gpu_device() {
    if (GDir* dri = g_dir_open("/dev/dri", 0, nullptr); dri != nullptr) {
        const bool any = g_dir_read_name(dri) != nullptr;
        g_dir_close(dri);
        if (any)
            return true;
    }
    return g_file_test("/dev/nvidiactl", G_FILE_TEST_EXISTS) != FALSE;
}

}  // namespace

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
    if (const auto value = compositing_switch())
        return core::platform_drawing_mode(std::nullopt, value);
    const auto renderer = read_gl_renderer();
    return core::platform_drawing_mode(renderer, std::nullopt);
}

void settle_compositing_switch() {
    if (!core::switches_compositing_off(has_gpu_device(), compositing_switch()))
        return;
    g_setenv(switch_name().c_str(), "1", TRUE);
    switch_set_here = true;
}

gchar** environment_for_programs() {
    gchar** environment = g_get_environ();
    if (switch_set_here)
        environment = g_environ_unsetenv(environment, switch_name().c_str());
    return environment;
}

void take_back_compositing_switch() {
    if (!switch_set_here)
        return;
    g_unsetenv(switch_name().c_str());
    switch_set_here = false;
}

void apply_drawing_mode(WebKitWebView* view, core::DrawingMode mode) {
    if (mode == core::DrawingMode::Uncomposited) {
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
}

}  // namespace orva::gtk

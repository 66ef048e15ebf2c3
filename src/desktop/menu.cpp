#include "desktop/menu.h"

#include <array>
#include <utility>

#include "core/catalogue.h"
#include "core/server_address.h"
#include "desktop/platform_window.h"

namespace orva::desktop {

namespace {

constexpr double ZOOM_STEP = 0.1;
constexpr std::string_view DASHBOARD_PATH = "/dashboard/";
constexpr std::string_view RELOAD_SCRIPT = "location.reload()";

constexpr std::array<std::string_view, 6> AGENDA_GROUP{"home",  "prepare", "receive",
                                                       "notes", "board",   "settings"};
constexpr std::array<std::string_view, 2> TOOLS_GROUP{"office", "files"};

MenuItem action(std::string id, std::string label, std::optional<std::string> accelerator = {}) {
    return {MenuItemKind::Action, std::move(id), std::move(label), std::move(accelerator), {}};
}

MenuItem standard(StandardItem item) {
    return {MenuItemKind::Standard, {}, {}, {}, item};
}

MenuItem separator() {
    return {MenuItemKind::Separator, {}, {}, {}, {}};
}

template <std::size_t N>
void add_page_items(std::vector<MenuItem>& items, const std::array<std::string_view, N>& group) {
    for (const auto id : group) {
        if (const auto page = core::find_menu_page(id)) {
            std::optional<std::string> accelerator;
            if (page->accelerator) {
                accelerator = std::string(*page->accelerator);
            }
            items.push_back(action(std::string(PAGE_ITEM_PREFIX) + std::string(page->id),
                                   std::string(page->label), std::move(accelerator)));
        }
    }
}

void open_full_platform(Desktop& desktop) {
    auto server = core::active_server_url(core::settings_snapshot(desktop.state).active);
    if (server) {
        if (auto dashboard = url::parse_url(DASHBOARD_PATH, &server->url)) {
            open_externally(desktop.shell, dashboard->href());
            return;
        }
    }
    show_local_window(desktop.shell, false);
}

void zoom(Desktop& desktop, std::optional<double> step) {
    if (desktop.hooks.apply_zoom) {
        desktop.hooks.apply_zoom(step);
    }
}

}  // namespace

std::vector<Submenu> build_menu_bar() {
    std::vector<Submenu> bar;
    bar.push_back({"ORVA Agenda",
                   {standard(StandardItem::About), action("update", "Rechercher une mise à jour…"),
                    separator(), action("server", "Connexion serveur…", "CmdOrCtrl+,"), separator(),
                    standard(StandardItem::Quit)}});
    bar.push_back({"Édition",
                   {standard(StandardItem::Undo), standard(StandardItem::Redo), separator(),
                    standard(StandardItem::Cut), standard(StandardItem::Copy),
                    standard(StandardItem::Paste), standard(StandardItem::SelectAll)}});
    Submenu agenda{"Agenda", {}};
    add_page_items(agenda.items, AGENDA_GROUP);
    agenda.items.push_back(separator());
    agenda.items.push_back(action("full", "Ouvrir la plateforme ORVA complète"));
    agenda.items.push_back(action("reload", "Recharger la page", "CmdOrCtrl+R"));
    bar.push_back(std::move(agenda));
    Submenu tools{"Outils", {}};
    add_page_items(tools.items, TOOLS_GROUP);
    bar.push_back(std::move(tools));
    bar.push_back({"Affichage",
                   {action("zoom-in", "Agrandir", "CmdOrCtrl+="),
                    action("zoom-out", "Réduire", "CmdOrCtrl+-"),
                    action("zoom-reset", "Taille réelle", "CmdOrCtrl+0"), separator(),
                    standard(StandardItem::ToggleFullScreen)}});
    bar.push_back({"Fenêtre",
                   {standard(StandardItem::Minimize), standard(StandardItem::Maximize), separator(),
                    standard(StandardItem::CloseWindow)}});
    return bar;
}

void handle_menu_item(Desktop& desktop, std::string_view id) {
    if (id.starts_with(PAGE_ITEM_PREFIX)) {
        if (const auto page = core::find_menu_page(id.substr(PAGE_ITEM_PREFIX.size()))) {
            if (!open_platform_window(desktop, page->path)) {
                show_local_window(desktop.shell, false);
            }
            return;
        }
    }
    if (id == "server") {
        show_local_window(desktop.shell, true);
    } else if (id == "update") {
        if (desktop.hooks.start_update_check) {
            desktop.hooks.start_update_check(true);
        }
    } else if (id == "reload") {
        if (desktop.shell.exists(PLATFORM_LABEL)) {
            (void)desktop.shell.evaluate_script(PLATFORM_LABEL, RELOAD_SCRIPT);
        }
    } else if (id == "full") {
        open_full_platform(desktop);
    } else if (id == "zoom-in") {
        zoom(desktop, ZOOM_STEP);
    } else if (id == "zoom-out") {
        zoom(desktop, -ZOOM_STEP);
    } else if (id == "zoom-reset") {
        zoom(desktop, std::nullopt);
    }
}

}  // namespace orva::desktop

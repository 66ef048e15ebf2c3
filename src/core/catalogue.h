// Fixed facts about the platform tool: its pages and the built-in public server.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace orva::core {

inline constexpr std::string_view MODULE_NAME = "ORVA Agenda";
inline constexpr std::string_view MODULE_START = "/agenda/";

struct MenuPage {
    std::string_view id;
    std::string_view label;
    std::string_view path;
    std::optional<std::string_view> accelerator;  // shell syntax, "CmdOrCtrl" = Ctrl on Linux
};

// The page the platform opens on when nothing else is asked for.
inline constexpr std::string_view HOME_PAGE_ID = "home";

inline constexpr std::array<MenuPage, 8> MENU_PAGES{{
    {"home", "Agenda", "/agenda/", "CmdOrCtrl+Shift+H"},
    {"prepare", "Préparer les audiences", "/agenda/audiences/", "CmdOrCtrl+Shift+A"},
    {"receive", "Mes audiences", "/agenda/mes-audiences/", "CmdOrCtrl+Shift+M"},
    {"notes", "Notes", "/agenda/notes/", "CmdOrCtrl+Shift+N"},
    {"board", "Tableau de bord", "/agenda/tableau/", std::nullopt},
    {"settings", "Paramétrage des audiences", "/agenda/parametrage/", std::nullopt},
    {"office", "Outils du bureau", "/bureau/app/", std::nullopt},
    {"files", "Mes fichiers (ORVA Cloud)", "/cloud/", std::nullopt},
}};

// The built-in public server address, fixed by the build setting ORVA_OPEN_SERVER.
extern const std::string_view OPEN_SERVER;

// The catalogue entry with exactly this id (case-sensitive), or nothing.
std::optional<MenuPage> find_menu_page(std::string_view id);

// True when OPEN_SERVER holds anything but Unicode white space.
bool has_public_server();
bool has_public_server(std::string_view open_server);

}  // namespace orva::core

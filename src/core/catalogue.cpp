/*
 * Looks up the fixed menu pages by id and tells whether the build set a public server address.
 */
#include "core/catalogue.h"

#include <algorithm>

#include "base/utf8.h"
#include "core/build_config.h"

namespace orva::core {

const std::string_view OPEN_SERVER = ORVA_OPEN_SERVER_VALUE;

// A linear search over the fixed array; the entry found is returned by copy.
std::optional<MenuPage> find_menu_page(std::string_view id) {
    const auto found = std::find_if(MENU_PAGES.begin(), MENU_PAGES.end(),
                                    [&](const MenuPage& page) { return page.id == id; });
    if (found == MENU_PAGES.end()) {
        return std::nullopt;
    }
    return *found;
}

bool has_public_server(std::string_view open_server) {
    // An address made only of white space counts as no public server.
    return !base::trim_unicode_white_space(open_server).empty();
}

bool has_public_server() {
    return has_public_server(OPEN_SERVER);
}

}  // namespace orva::core

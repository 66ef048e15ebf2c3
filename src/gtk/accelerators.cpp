/*
 * Turns menu accelerator text such as "CmdOrCtrl+Shift+N" into GTK's form "<Control><Shift>n" by
 * taking known modifiers off the left and naming the key that is left. It also lists further GTK
 * accelerators that trigger the same item. Both work on plain strings against fixed tables.
 */
#include "gtk/accelerators.h"

#include <array>
#include <utility>
#include <vector>

namespace orva::gtk {
namespace {

// Three spellings map to <Control>, and gtk_accelerator adds each GTK modifier at most once, so
// "Ctrl+Control+N" gives "<Control>n".
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> MODIFIERS{{
    {"CmdOrCtrl", "<Control>"},
    {"Ctrl", "<Control>"},
    {"Control", "<Control>"},
    {"Shift", "<Shift>"},
    {"Alt", "<Alt>"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> PUNCTUATION{{
    {",", "comma"},
    {"=", "equal"},
    {"-", "minus"},
    {".", "period"},
    {"/", "slash"},
    {";", "semicolon"},
}};

std::optional<std::string> key_name(std::string_view key) {
    if (key.size() == 1) {
        const char c = key[0];
        if (c >= 'A' && c <= 'Z')
            return std::string(1, static_cast<char>(c - 'A' + 'a'));
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            return std::string(1, c);
        for (const auto& [text, name] : PUNCTUATION) {
            if (key == text)
                return std::string(name);
        }
        return std::nullopt;
    }
    // Function keys F1–F24 are kept as written: "F12" gives 12 and passes, while "F25" and "F05"
    // fail. A lone "F" never reaches this branch, because the single-character branch above
    // lowercases it.
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
        int number = 0;
        for (char c : key.substr(1)) {
            if (c < '0' || c > '9')
                return std::nullopt;
            number = number * 10 + (c - '0');
        }
        if (number >= 1 && number <= 24 && key[1] != '0')
            return std::string(key);
    }
    return std::nullopt;
}

struct Alias {
    std::string_view accelerator;
    std::string_view alias;
};

// <Control>equal appears twice, so it gets two aliases, returned in table order.
constexpr std::array<Alias, 5> ALIASES{{
    {"<Control>r", "F5"},
    {"<Control>equal", "<Control>plus"},
    {"<Control>equal", "<Control>KP_Add"},
    {"<Control>minus", "<Control>KP_Subtract"},
    {"<Control>0", "<Control>KP_0"},
}};

}  // namespace

std::vector<std::string> accelerator_aliases(std::string_view gtk_accelerator) {
    std::vector<std::string> aliases;
    for (const Alias& alias : ALIASES) {
        if (alias.accelerator == gtk_accelerator)
            aliases.emplace_back(alias.alias);
    }
    return aliases;
}

std::optional<std::string> gtk_accelerator(std::string_view accelerator) {
    // The key may itself be "-" or "=", so split on "+" from the left and keep the rest as the key
    // once no modifier matches.
    std::string result;
    std::string_view rest = accelerator;
    while (true) {
        const auto plus = rest.find('+');
        // Stops when there is no "+" or the "+" is the last character, so the key itself may be
        // "-" or "+". "Ctrl+-" leaves "-" and becomes "<Control>minus", while "Ctrl++" leaves "+",
        // which key_name rejects.
        if (plus == std::string_view::npos || plus + 1 == rest.size())
            break;
        const std::string_view part = rest.substr(0, plus);
        bool matched = false;
        for (const auto& [name, gtk] : MODIFIERS) {
            if (part == name) {
                if (result.find(gtk) == std::string::npos)
                    result += gtk;
                matched = true;
            }
        }
        if (!matched)
            return std::nullopt;
        rest = rest.substr(plus + 1);
    }
    const auto key = key_name(rest);
    if (!key)
        return std::nullopt;
    return result + *key;
}

}  // namespace orva::gtk

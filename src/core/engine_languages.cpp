/*
 * Turns the system's locale names into the engine's language lists. Both public functions parse
 * each name with language_and_territory, which drops the encoding and modifier, rejects names that
 * are no language, and normalises case. add_once keeps the first occurrence and its position.
 * preferred_languages joins with "-" and falls back to French when nothing is left;
 * spell_checking_languages joins with "_" and keeps only codes the caller's has_dictionary
 * accepts, after a fixed "fr_FR".
 */
#include "core/engine_languages.h"

#include <algorithm>

namespace orva::core {

namespace {

// Only plain ASCII letters count, not the locale-dependent letters of std::isalpha; an empty text
// is rejected.
bool is_ascii_letters(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

// "fr_FR.UTF-8@euro" gives {"fr", "FR"}; a name that is no language gives {"", ""}.
std::pair<std::string, std::string> language_and_territory(std::string_view name) {
    // Cuts at the first '.' or '@': "fr_FR.UTF-8@euro" becomes "fr_FR".
    name = name.substr(0, name.find_first_of(".@"));
    const auto separator = name.find_first_of("_-");
    const std::string_view language = name.substr(0, separator);
    const std::string_view territory =
        separator == std::string_view::npos ? std::string_view() : name.substr(separator + 1);
    // "C" and "POSIX" fail the two-to-three letter length and give an empty pair. A territory with
    // digits, such as "es_419", rejects the whole name, not just the territory.
    if (language.size() < 2 || language.size() > 3 || !is_ascii_letters(language) ||
        (!territory.empty() && !is_ascii_letters(territory))) {
        return {};
    }
    std::string lower(language);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    std::string upper(territory);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    return {lower, upper};
}

void add_once(std::vector<std::string>& list, std::string item) {
    // A linear search keeps the list in first-seen order; locale lists are short.
    if (std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(std::move(item));
}

}  // namespace

std::vector<std::string> preferred_languages(const std::vector<std::string>& locale_names) {
    std::vector<std::string> tags;
    for (const auto& name : locale_names) {
        const auto [language, territory] = language_and_territory(name);
        if (language.empty())
            continue;
        std::string tag = language;
        if (!territory.empty())
            tag.append("-").append(territory);
        // Example: "fr_FR.UTF-8", "fr_FR", "fr", "C" give "fr-FR" (its second copy dropped), then
        // "fr"; "C" adds nothing.
        add_once(tags, std::move(tag));
    }
    if (tags.empty())
        return {"fr-FR", "fr"};
    return tags;
}

std::vector<std::string> spell_checking_languages(
    const std::vector<std::string>& locale_names,
    const std::function<bool(std::string_view)>& has_dictionary) {
    // "fr_FR" is placed without asking has_dictionary, so it is always first, and a locale's own
    // "fr_FR" is dropped as a duplicate.
    std::vector<std::string> languages{"fr_FR"};
    for (const auto& name : locale_names) {
        const auto [language, territory] = language_and_territory(name);
        if (language.empty())
            continue;
        std::string code = language;
        if (!territory.empty())
            code.append("_").append(territory);
        if (has_dictionary(code))
            add_once(languages, std::move(code));
    }
    return languages;
}

}  // namespace orva::core

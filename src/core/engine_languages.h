// The languages the web engine is given: those the pages are asked in (Accept-Language,
// navigator.language) and those the spell checker underlines in, both from the user's locale.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orva::core {

// The language tags ("fr-FR", "fr", "de-CH", ...) of the locale names the system gives, most
// wanted first (as GLib's g_get_language_names lists them: "fr_FR.UTF-8", "fr_FR", "fr", "C").
// Encodings and modifiers are dropped, duplicates kept once; "C" and "POSIX" name no language.
// French ("fr-FR", "fr") when the names give none.
std::vector<std::string> preferred_languages(const std::vector<std::string>& locale_names);

// The spell checker's languages: French ("fr_FR") first, then each of the locale's
// language_TERRITORY and language names that has a dictionary, once.
std::vector<std::string> spell_checking_languages(
    const std::vector<std::string>& locale_names,
    const std::function<bool(std::string_view)>& has_dictionary);

}  // namespace orva::core

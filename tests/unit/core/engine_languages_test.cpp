/*
 * Checks two derivations from a list of locale names. `preferred_languages` gives hyphenated tags
 * such as "fr-BE". `spell_checking_languages` gives underscore codes, keeping only those the
 * caller's predicate says have a dictionary. Each row supplies the locale names and both expected
 * lists, and the predicate here accepts only the four codes in the set.
 */
#include "core/engine_languages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace orva::core {
namespace {

using Names = std::vector<std::string>;

// One row: a suffix for the test name, the locale names in the order given, and the two expected
// results.
struct LanguagesCase {
    std::string name;
    Names locale_names;
    Names preferred;
    Names spelling;  // with dictionaries for fr_FR, fr, en_US, de_DE only
};

class EngineLanguagesTest : public ::testing::TestWithParam<LanguagesCase> {};

TEST_P(EngineLanguagesTest, ComeFromTheLocale) {
    const auto& param = GetParam();
    // `std::less<>` makes the set transparent, so `contains` takes the `string_view` from the
    // predicate without building a `std::string`.
    const std::set<std::string, std::less<>> dictionaries{"fr_FR", "fr", "en_US", "de_DE"};
    EXPECT_EQ(preferred_languages(param.locale_names), param.preferred);
    EXPECT_EQ(
        spell_checking_languages(
            param.locale_names, [&](std::string_view code) { return dictionaries.contains(code); }),
        param.spelling);
}

// The rows show a French fallback when no usable language is present (C, POSIX, or none). Encoding
// and "@" modifier suffixes are dropped, case is normalised ("EN_us" to en-US/en_US), and names
// not shaped like a language code are skipped. In the spelling list "fr_FR" always comes first
// without repeating, followed by locale codes that have a dictionary (so "de" and "it_IT" drop
// out).
INSTANTIATE_TEST_SUITE_P(
    Locales, EngineLanguagesTest,
    ::testing::Values(
        LanguagesCase{"PlainC", {"C"}, {"fr-FR", "fr"}, {"fr_FR"}},
        LanguagesCase{"NoNamesAtAll", {}, {"fr-FR", "fr"}, {"fr_FR"}},
        LanguagesCase{"CUtf8AndPosix", {"C.UTF-8", "C.utf8", "POSIX"}, {"fr-FR", "fr"}, {"fr_FR"}},
        LanguagesCase{"FrenchBelgium",
                      {"fr_BE.UTF-8", "fr_BE", "fr.UTF-8", "fr", "C"},
                      {"fr-BE", "fr"},
                      {"fr_FR", "fr"}},
        LanguagesCase{"GermanWithEuroModifier",
                      {"de_DE.UTF-8@euro", "de_DE@euro", "de_DE", "de", "C"},
                      {"de-DE", "de"},
                      {"fr_FR", "de_DE"}},
        LanguagesCase{"EnglishThenFrenchFromLanguageList",
                      {"en_US.UTF-8", "en_US", "en", "fr_FR", "fr", "C"},
                      {"en-US", "en", "fr-FR", "fr"},
                      {"fr_FR", "en_US", "fr"}},
        LanguagesCase{"OddCaseNormalised", {"EN_us"}, {"en-US"}, {"fr_FR", "en_US"}},
        LanguagesCase{"NamesThatAreNoLanguageSkipped",
                      {"x", "toolong_XX", "f1_FR", "es_E$", "it_IT"},
                      {"it-IT"},
                      {"fr_FR"}}),
    [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace orva::core

/*
 * Maps load failure kinds to French messages and builds the failure and stopped pages by splicing
 * escaped JSON into a template at PAGE_DATA_MARKER. It decides what to do when the engine commits
 * about:blank in place of a web page, and gives the growing delay between checks of the server.
 * Both page builders go through fill_page_data, which replaces only the first marker.
 */
#include "core/load_failure.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/diagnostic.h"
#include "core/navigation.h"

namespace orva::core {

std::optional<std::string_view> load_failure_reason(LoadFailureKind kind) {
    switch (kind) {
        case LoadFailureKind::Cancelled:
        case LoadFailureKind::Interrupted:
            // No message: the caller tells the user nothing.
            return std::nullopt;
        case LoadFailureKind::Timeout:
            return MSG_PROBE_TIMEOUT;
        case LoadFailureKind::Connect:
            return MSG_PROBE_UNREACHABLE;
        case LoadFailureKind::Tls:
            return MSG_PROBE_TRANSFER_FAILED;
        case LoadFailureKind::Other:
            return MSG_LOAD_FAILED;
    }
    // Reached only for a value outside the listed enumerators.
    return MSG_LOAD_FAILED;
}

namespace {

// `page_template` with its marker replaced by `data` written as a script literal.
std::optional<std::string> fill_page_data(std::string_view page_template,
                                          const nlohmann::ordered_json& data) {
    // Only the first occurrence is replaced; any later marker stays in the page.
    const auto at = page_template.find(PAGE_DATA_MARKER);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    // ASCII only (U+2028 and U+2029 included), and nothing that could close the script element
    // or start markup: these characters only ever occur inside JSON strings here.
    const std::string json = data.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    std::string literal;
    literal.reserve(json.size());
    for (const char c : json) {
        switch (c) {
            case '<':
                literal += "\\u003c";
                break;
            case '>':
                literal += "\\u003e";
                break;
            case '&':
                literal += "\\u0026";
                break;
            default:
                literal += c;
        }
    }
    std::string page(page_template.substr(0, at));
    page += literal;
    // Skipping the whole marker also drops its "null", so the literal takes its place.
    page += page_template.substr(at + PAGE_DATA_MARKER.size());
    return page;
}

}  // namespace

std::optional<std::string> load_failure_page(std::string_view page_template,
                                             std::string_view address, std::string_view reason) {
    nlohmann::ordered_json data;
    data["address"] = std::string(address);
    data["reason"] = std::string(reason);
    // ordered_json keeps insertion order, so the keys appear in the page as written here.
    data["settings"] = std::string(SETTINGS_ROUTE);
    return fill_page_data(page_template, data);
}

std::optional<std::string> stopped_page(std::string_view page_template, std::string_view address) {
    nlohmann::ordered_json data;
    data["view"] = "stopped";
    data["address"] = std::string(address);
    return fill_page_data(page_template, data);
}

DroppedPageAction decide_dropped_page(std::string_view asked_url, std::string_view committed_url,
                                      unsigned dropped_before) {
    const bool web_address = asked_url.starts_with("https://") || asked_url.starts_with("http://");
    // Only an asked http or https address (a case-sensitive prefix) replaced by exactly
    // "about:blank" counts.
    if (committed_url != "about:blank" || !web_address) {
        return DroppedPageAction::None;
    }
    // Example: dropped_before 0 gives LoadAgain; 1 or more gives ShowFailure.
    return dropped_before == 0 ? DroppedPageAction::LoadAgain : DroppedPageAction::ShowFailure;
}

std::chrono::seconds recheck_delay(unsigned attempt) {
    constexpr std::chrono::seconds FIRST{15};
    constexpr std::chrono::seconds LONGEST{60};
    std::chrono::seconds delay = FIRST;
    // Example: attempt 0 gives 15 s, 1 gives 30 s, 2 gives 60 s. The loop stops doubling once 60
    // is reached, so a large attempt neither loops long nor overflows.
    for (unsigned i = 0; i < attempt && delay < LONGEST; ++i) {
        delay *= 2;
    }
    return std::min(delay, LONGEST);
}

}  // namespace orva::core

/*
 * Builds request URLs from endpoint templates by literal text replacement, and percent-encodes the
 * version before putting it in.
 */
#include "update/endpoint.h"

#include <utility>

namespace orva::update {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    // pos moves past each inserted value, so text inside a value is not matched again by this
    // call.
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

}  // namespace

std::string encode_version_for_url(std::string_view version) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (char c : version) {
        auto byte = static_cast<unsigned char>(c);
        // e.g. "1.2.0+build" gives "1.2.0%2Bbuild": '+' is 0x2B, giving HEX[2] and HEX[11].
        if (byte < 0x20 || byte >= 0x7F || c == '+') {
            out += '%';
            out += HEX[byte >> 4];
            out += HEX[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::string expand_endpoint_text(std::string_view href, const BuildIdentity& identity,
                                 const std::optional<std::string>& target_override) {
    const std::string version = encode_version_for_url(identity.current_version);
    const std::string& target = target_override ? *target_override : identity.os;
    const std::pair<std::string_view, const std::string*> values[] = {
        {"current_version", &version},
        {"target", &target},
        {"arch", &identity.arch},
        {"bundle_type", &identity.installer},
    };
    std::string text(href);
    for (const auto& [name, value] : values) {
        // Placeholders in the path arrive brace-encoded from the URL serialiser, so this pass runs
        // before the plain one; e.g. os "linux" turns "/%7B%7Btarget%7D%7D" into "/linux".
        replace_all(text, "%7B%7B" + std::string(name) + "%7D%7D", *value);
    }
    for (const auto& [name, value] : values) {
        replace_all(text, "{{" + std::string(name) + "}}", *value);
    }
    return text;
}

}  // namespace orva::update

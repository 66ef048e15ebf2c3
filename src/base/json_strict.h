// Strict JSON reading: one document, nothing after it but white space, no duplicate object key.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orva::base {

// Deepest nesting accepted when building a document (a settings file needs 3 levels).
inline constexpr std::size_t MAX_JSON_DEPTH = 256;

// True when `text` is exactly one valid JSON document (RFC 8259, UTF-8), white space aside.
// Works on any nesting depth without recursion.
bool is_valid_json(std::string_view text);

// Parses one JSON document, refusing duplicate keys in any object and nesting deeper than
// MAX_JSON_DEPTH. Numbers keep their kind: negative integers, unsigned integers and numbers
// written with a fraction or exponent stay apart. Returns nothing when refused.
std::optional<nlohmann::json> parse_json_strict(std::string_view text);

}  // namespace orva::base

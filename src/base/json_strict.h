// Strict JSON reading: one document, nothing after it but white space, no duplicate object key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace orva::base {

// Deepest nesting accepted when building a document (a settings file needs 3 levels).
inline constexpr std::size_t MAX_JSON_DEPTH = 256;

// True when `text` is exactly one valid JSON document (RFC 8259, UTF-8), white space aside, with
// no raw NUL byte and no leading byte-order mark. Works on any nesting depth without recursion.
bool is_valid_json(std::string_view text);

// Parses one JSON document, refusing a raw NUL byte anywhere, a leading UTF-8 byte-order mark,
// duplicate keys in any object and nesting deeper than MAX_JSON_DEPTH. Numbers keep their kind:
// negative integers, unsigned integers and numbers written with a fraction or exponent stay
// apart. The error says why, in English: "the document contains a NUL byte", "the document
// begins with a byte-order mark", "duplicate field `NAME`", "the document is nested more than
// 256 levels deep", or the JSON reader's own text for a syntax error.
[[nodiscard]] Result<nlohmann::json, std::string> read_json_strict(std::string_view text);

// read_json_strict without the reason: nothing when refused.
std::optional<nlohmann::json> parse_json_strict(std::string_view text);

}  // namespace orva::base

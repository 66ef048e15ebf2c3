// Endpoint templates: the placeholders {{current_version}}, {{target}}, {{arch}} and
// {{bundle_type}}, in their percent-encoded form (path) and their plain form (query).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "update/settings.h"

namespace orva::update {

// `version` with control bytes (0x00-0x1F, 0x7F), "+" and non-ASCII bytes percent-encoded, so
// build metadata travels as "%2B...".
std::string encode_version_for_url(std::string_view version);

// Replaces in `href` (a serialised endpoint URL), in this order, every percent-encoded
// placeholder and then every plain one. The target is the override when given, else the
// identity's operating system. The caller parses the result as a URL.
std::string expand_endpoint_text(std::string_view href, const BuildIdentity& identity,
                                 const std::optional<std::string>& target_override = std::nullopt);

}  // namespace orva::update

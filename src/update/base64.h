// Standard Base64 (RFC 4648 alphabet, "=" padding required), strict: the decoder accepts only
// the canonical encoding, so each text has exactly one meaning.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace orva::update {

// Encodes bytes with padding.
std::string base64_encode(std::string_view bytes);

// Decodes `text` into bytes. Errors, checked while reading from the start:
//   "Invalid symbol B, offset N."      a byte outside the alphabet, or padding not at the end
//                                      (B is the byte's decimal value, N its offset);
//   "Invalid input length: L"          L symbols (padding excluded) cannot encode whole bytes;
//   "Invalid padding"                  padding missing, too long or present after a full group;
//   "Invalid last symbol B, offset N." the last symbol carries bits that no byte uses.
[[nodiscard]] base::Result<std::string, std::string> base64_decode(std::string_view text);

}  // namespace orva::update

// minisign public keys and signatures as the update service carries them (Base64 of the whole
// minisign text), and their verification with libsodium.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orva::update {

// The minisign text format: the first line of a key or signature file, the third line of a
// signature file, and the fields of a trusted comment (tab-separated): the version, the
// operating system ("linux") and the processor ("x86_64") the archive was made for.
inline constexpr std::string_view UNTRUSTED_COMMENT_PREFIX = "untrusted comment: ";
inline constexpr std::string_view TRUSTED_COMMENT_PREFIX = "trusted comment: ";
inline constexpr std::string_view VERSION_FIELD_PREFIX = "version:";
inline constexpr std::string_view PLATFORM_FIELD_PREFIX = "platform:";
inline constexpr std::string_view ARCH_FIELD_PREFIX = "arch:";
inline constexpr char TRUSTED_COMMENT_SEPARATOR = '\t';
// Decoded sizes: algorithm (2), key identifier (8) and the Ed25519 key or signature.
inline constexpr std::size_t PUBLIC_KEY_BYTES = 2 + 8 + 32;
inline constexpr std::size_t SIGNATURE_BYTES = 2 + 8 + 64;
inline constexpr std::size_t GLOBAL_SIGNATURE_BYTES = 64;

struct MinisignPublicKey {
    std::array<uint8_t, 8> key_id{};
    std::array<uint8_t, 32> key{};  // Ed25519
    bool operator==(const MinisignPublicKey&) const = default;
};

struct MinisignSignature {
    bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 digest of the data
    std::array<uint8_t, 8> key_id{};
    std::array<uint8_t, 64> signature{};
    std::string trusted_comment;                 // the text after "trusted comment: "
    std::array<uint8_t, 64> global_signature{};  // over signature + trusted comment
    bool operator==(const MinisignSignature&) const = default;
};

// Decodes Base64 of a minisign public-key file (untrusted comment line, then the Base64 key
// line). Errors: the Base64 messages of base64_decode, the not-text sentence, "Invalid encoding
// in minisign data", "This signature algorithm is not supported by this implementation".
[[nodiscard]] base::Result<MinisignPublicKey, std::string> parse_public_key(std::string_view text);

// Decodes Base64 of a minisign signature file (four lines; a carriage return ending a line is
// dropped). Same errors as parse_public_key.
[[nodiscard]] base::Result<MinisignSignature, std::string> parse_signature(std::string_view text);

// Checks the key identifier ("The signature was created with a different key than the one
// provided"), then the signature over `data` (or its digest) and the global signature ("The
// signature verification failed").
[[nodiscard]] base::Result<void, std::string> verify_signature(std::string_view data,
                                                               const MinisignSignature& signature,
                                                               const MinisignPublicKey& key);

// The value of the first field of a tab-separated trusted comment that starts with `prefix`, if
// any.
std::optional<std::string> signed_field(std::string_view trusted_comment, std::string_view prefix);

// The first "version:" field of a tab-separated trusted comment, if any.
std::optional<std::string> signed_version(std::string_view trusted_comment);

// Compares the "platform:" and "arch:" fields with this build's operating system and processor:
// a field naming another one fails (signed_for_other_platform), and so does a comment without
// both fields when `require_signed_platform` is set (MSG_SIGNED_PLATFORM_REQUIRED). Without
// them and without the requirement, passes.
[[nodiscard]] base::Result<void, std::string> check_signed_platform(
    std::string_view trusted_comment, std::string_view os, std::string_view arch,
    bool require_signed_platform);

// Compares the signed version with the announced one (equal as semantic versions, build metadata
// included, or identical texts when either does not parse). Without a signed version, fails only
// when `require_signed_version` is set.
[[nodiscard]] base::Result<void, std::string> check_signed_version(
    std::string_view trusted_comment, std::string_view announced_version,
    bool require_signed_version);

// The whole check of a downloaded archive: key, signature, verification, signed version.
// Returns the trusted comment.
[[nodiscard]] base::Result<std::string, std::string> verify_update_signature(
    std::string_view data, std::string_view signature_text, std::string_view public_key_text,
    std::string_view announced_version, bool require_signed_version);

}  // namespace orva::update

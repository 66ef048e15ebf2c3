/*
 * Checks an update archive against a minisign signature using libsodium's Ed25519. Key and
 * signature texts are Base64 of UTF-8 text split into lines. The second line holds the key or
 * signature bytes; for a signature, the third holds the trusted comment and the fourth its global
 * signature. verify_update_signature parses the key, parses the signature, verifies both
 * signatures, then matches the signed version. It returns the trusted comment, which
 * signed_version and check_signed_platform read.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "update/base64.h"
#include "update/messages.h"
#include "update/semver.h"

namespace orva::update {
namespace {

using base::unexpected;

// Strict UTF-8: lead bytes C0, C1 and F5 to FF are refused outright, so two-byte overlong forms
// cannot occur. Three- and four-byte overlongs, surrogates D800 to DFFF and values above 10FFFF
// are refused after decoding. For example, E0 80 80 decodes to 0, which is below 0x800, so it
// fails.
bool is_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07u;
        } else {
            return false;
        }
        // A sequence cut short by the end of the text is refused.
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            // Every byte after the lead must have the form 10xxxxxx.
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Base64, then UTF-8 text split into lines without their line ends.
base::Result<std::vector<std::string>, std::string> decode_text(std::string_view text) {
    auto bytes = base64_decode(text);
    if (!bytes) {
        return unexpected(bytes.error());
    }
    if (!is_utf8(*bytes)) {
        return unexpected(std::string(MSG_SIGNATURE_NOT_TEXT));
    }
    std::vector<std::string> lines;
    std::string_view rest = *bytes;
    // Splits on \n and drops one trailing \r, so CRLF and LF texts give the same lines. A final
    // newline adds no empty line, but blank lines in the middle are kept, so line indices stay
    // fixed.
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return lines;
}

// Decodes one Base64 line of a minisign text that must hold exactly `size` bytes.
base::Result<std::string, std::string> decode_line(const std::vector<std::string>& lines,
                                                   std::size_t index, std::size_t size) {
    // A missing line and a bad line get the same generic encoding sentence, and the Base64
    // decoder's own detail is dropped.
    if (index >= lines.size()) {
        return unexpected(std::string(MSG_INVALID_ENCODING));
    }
    auto bytes = base64_decode(lines[index]);
    if (!bytes || bytes->size() != size) {
        return unexpected(std::string(MSG_INVALID_ENCODING));
    }
    return std::move(*bytes);
}

// Copies N bytes from `offset` with no bounds check; callers read only lines whose exact size
// decode_line has already fixed.
template <std::size_t N>
std::array<uint8_t, N> take(std::string_view bytes, std::size_t offset) {
    std::array<uint8_t, N> out{};
    std::memcpy(out.data(), bytes.data() + offset, N);
    return out;
}

// Gives libsodium's unsigned char interface a view of the same bytes, without copying them.
const unsigned char* as_bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

base::Result<MinisignPublicKey, std::string> parse_public_key(std::string_view text) {
    auto lines = decode_text(text);
    if (!lines) {
        return unexpected(lines.error());
    }
    // The first line is skipped without any check. The second holds 2 algorithm bytes, an 8-byte
    // key id from offset 2 and a 32-byte key from offset 10.
    auto bytes = decode_line(*lines, 1, PUBLIC_KEY_BYTES);
    if (!bytes) {
        return unexpected(bytes.error());
    }
    // A key accepts either "Ed" or "ED", because both signature kinds use the same key layout.
    if ((*bytes)[0] != 'E' || ((*bytes)[1] != 'd' && (*bytes)[1] != 'D')) {
        return unexpected(std::string(MSG_UNSUPPORTED_ALGORITHM));
    }
    MinisignPublicKey key;
    key.key_id = take<8>(*bytes, 2);
    key.key = take<32>(*bytes, 10);
    return key;
}

base::Result<MinisignSignature, std::string> parse_signature(std::string_view text) {
    auto lines = decode_text(text);
    if (!lines) {
        return unexpected(lines.error());
    }
    auto signature_bytes = decode_line(*lines, 1, SIGNATURE_BYTES);
    if (!signature_bytes) {
        return unexpected(signature_bytes.error());
    }
    // Starting with the prefix also makes the line longer than 16 characters.
    if (lines->size() < 3 || !(*lines)[2].starts_with(TRUSTED_COMMENT_PREFIX)) {
        return unexpected(std::string(MSG_INVALID_ENCODING));
    }
    // The global signature sits on the fourth line, right after the trusted comment.
    auto global_bytes = decode_line(*lines, 3, GLOBAL_SIGNATURE_BYTES);
    if (!global_bytes) {
        return unexpected(global_bytes.error());
    }
    // "ED" marks a prehashed signature: the data is hashed with BLAKE2b to 64 bytes before
    // verification, as verify_signature does.
    std::string_view algorithm = std::string_view(*signature_bytes).substr(0, 2);
    if (algorithm != "Ed" && algorithm != "ED") {
        return unexpected(std::string(MSG_UNSUPPORTED_ALGORITHM));
    }
    MinisignSignature signature;
    signature.prehashed = algorithm == "ED";
    signature.key_id = take<8>(*signature_bytes, 2);
    signature.signature = take<64>(*signature_bytes, 10);
    // The prefix is removed, so the stored comment is exactly the text the global signature covers
    // and the text signed_field searches.
    signature.trusted_comment = (*lines)[2].substr(TRUSTED_COMMENT_PREFIX.size());
    signature.global_signature = take<64>(*global_bytes, 0);
    return signature;
}

base::Result<void, std::string> verify_signature(std::string_view data,
                                                 const MinisignSignature& signature,
                                                 const MinisignPublicKey& key) {
    // A key id mismatch is reported before libsodium is started or any signature is checked.
    if (signature.key_id != key.key_id) {
        return unexpected(std::string(MSG_DIFFERENT_KEY));
    }
    // sodium_init returns a negative value only on failure, and it may be called again after a
    // successful start.
    if (sodium_init() < 0) {
        return unexpected(std::string(MSG_VERIFICATION_FAILED));
    }
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    const unsigned char* message = as_bytes(data);
    unsigned long long message_size = data.size();
    // For a prehashed signature, the 64-byte digest replaces the data as the signed message.
    if (signature.prehashed) {
        crypto_generichash(digest.data(), digest.size(), as_bytes(data), data.size(), nullptr, 0);
        message = digest.data();
        message_size = digest.size();
    }
    if (crypto_sign_verify_detached(signature.signature.data(), message, message_size,
                                    key.key.data()) != 0) {
        return unexpected(std::string(MSG_VERIFICATION_FAILED));
    }
    // The global signature covers the 64 signature bytes followed by the trusted comment without
    // its prefix, so altering the comment fails here even when the data checks out.
    std::string global_message(signature.signature.begin(), signature.signature.end());
    global_message += signature.trusted_comment;
    if (crypto_sign_verify_detached(signature.global_signature.data(), as_bytes(global_message),
                                    global_message.size(), key.key.data()) != 0) {
        return unexpected(std::string(MSG_VERIFICATION_FAILED));
    }
    return {};
}

// Splits the comment on TRUSTED_COMMENT_SEPARATOR and returns the rest of the first field that
// starts with `prefix`; later fields with the same prefix are ignored. For example, with fields A,
// Bx and By and prefix B, it returns "x". If no field matches, it returns nothing.
std::optional<std::string> signed_field(std::string_view trusted_comment, std::string_view prefix) {
    std::string_view rest = trusted_comment;
    while (true) {
        std::size_t end = rest.find(TRUSTED_COMMENT_SEPARATOR);
        std::string_view field = rest.substr(0, end);
        if (field.starts_with(prefix)) {
            return std::string(field.substr(prefix.size()));
        }
        // The last field has no separator after it, so the loop ends here once that field has been
        // tested.
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        rest = rest.substr(end + 1);
    }
}

std::optional<std::string> signed_version(std::string_view trusted_comment) {
    return signed_field(trusted_comment, VERSION_FIELD_PREFIX);
}

base::Result<void, std::string> check_signed_platform(std::string_view trusted_comment,
                                                      std::string_view os, std::string_view arch,
                                                      bool require_signed_platform) {
    auto signed_os = signed_field(trusted_comment, PLATFORM_FIELD_PREFIX);
    auto signed_arch = signed_field(trusted_comment, ARCH_FIELD_PREFIX);
    // Either field on its own is enough to refuse an archive made for another machine.
    if ((signed_os && *signed_os != os) || (signed_arch && *signed_arch != arch)) {
        return unexpected(signed_for_other_platform(signed_os.value_or(std::string(os)),
                                                    signed_arch.value_or(std::string(arch)), os,
                                                    arch));
    }
    // Checked after the mismatch test, so a signed mismatch is reported before a missing field.
    if ((!signed_os || !signed_arch) && require_signed_platform) {
        return unexpected(std::string(MSG_SIGNED_PLATFORM_REQUIRED));
    }
    return {};
}

base::Result<void, std::string> check_signed_version(std::string_view trusted_comment,
                                                     std::string_view announced_version,
                                                     bool require_signed_version) {
    auto signed_text = signed_version(trusted_comment);
    // A comment with no version field passes unless a signed version is required.
    if (!signed_text) {
        if (require_signed_version) {
            return unexpected(std::string(MSG_SIGNED_VERSION_REQUIRED));
        }
        return {};
    }
    auto signed_semver = parse_semver(strip_leading_v(*signed_text));
    auto announced_semver = parse_semver(strip_leading_v(announced_version));
    // When both texts parse, they are compared as semantic versions, so "v1.2.0" matches "1.2.0".
    // Otherwise the raw texts must be equal byte for byte.
    bool same = signed_semver && announced_semver ? *signed_semver == *announced_semver
                                                  : *signed_text == announced_version;
    if (!same) {
        return unexpected(signed_version_mismatch(*signed_text, announced_version));
    }
    return {};
}

base::Result<std::string, std::string> verify_update_signature(std::string_view data,
                                                               std::string_view signature_text,
                                                               std::string_view public_key_text,
                                                               std::string_view announced_version,
                                                               bool require_signed_version) {
    auto key = parse_public_key(public_key_text);
    if (!key) {
        return unexpected(key.error());
    }
    auto signature = parse_signature(signature_text);
    if (!signature) {
        return unexpected(signature.error());
    }
    // Both signatures are verified before the version is compared, so a version mismatch is only
    // ever reported for a comment the key actually signed.
    if (auto verified = verify_signature(data, *signature, *key); !verified) {
        return unexpected(verified.error());
    }
    if (auto version_ok = check_signed_version(signature->trusted_comment, announced_version,
                                               require_signed_version);
        !version_ok) {
        return unexpected(version_ok.error());
    }
    // check_signed_platform is not run here, so a caller that needs it must run it on this
    // returned comment.
    return signature->trusted_comment;
}

}  // namespace orva::update

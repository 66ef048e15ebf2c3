// Fuzzes the decoding of minisign public keys and signatures (Base64 of the minisign text) and
// the signed-version check of trusted comments.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "update/base64.h"
#include "update/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that any read past the input is reported.
    auto copy = std::make_unique<char[]>(size);
    if (size > 0) {
        std::memcpy(copy.get(), data, size);
    }
    std::string_view text(copy.get(), size);

    auto decoded = orva::update::base64_decode(text);
    if (decoded && orva::update::base64_encode(*decoded) != text) {
        __builtin_trap();  // the decoder accepts only canonical text
    }
    (void)orva::update::parse_public_key(text);
    auto signature = orva::update::parse_signature(text);
    if (signature) {
        (void)orva::update::check_signed_version(signature->trusted_comment, "1.2.0", true);
        orva::update::MinisignPublicKey key;
        key.key_id = signature->key_id;
        (void)orva::update::verify_signature(text, *signature, key);
    }
    (void)orva::update::check_signed_version(text, "1.2.0", false);
    (void)orva::update::check_signed_platform(text, "linux", "x86_64", true);
    return 0;
}

/*
 * Encodes and strictly decodes padded Base64. A decode table built at compile time maps each byte
 * to its 6-bit value or to NOT_IN_ALPHABET. The decoder validates the whole text before producing
 * any output: the alphabet, where padding sits, the symbol count, the padding length and zero
 * unused bits. It then decodes through a bit accumulator. The encoder processes whole 3-byte
 * groups, then emits a padded tail.
 */
#include "update/base64.h"

#include <array>
#include <cstdint>

#include "update/messages.h"

namespace orva::update {
namespace {

constexpr std::string_view ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char PAD = '=';
constexpr uint8_t NOT_IN_ALPHABET = 0xFF;

// For example, 'A' maps to 0, 'a' to 26 and '/' to 63. '=' stays NOT_IN_ALPHABET, so padding is
// caught by the decoder's position checks rather than read as data.
constexpr std::array<uint8_t, 256> make_decode_table() {
    std::array<uint8_t, 256> table{};
    for (auto& entry : table) {
        entry = NOT_IN_ALPHABET;
    }
    for (std::size_t i = 0; i < ALPHABET.size(); ++i) {
        table[static_cast<unsigned char>(ALPHABET[i])] = static_cast<uint8_t>(i);
    }
    return table;
}
constexpr std::array<uint8_t, 256> DECODE = make_decode_table();

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    // Reserves four characters per started group, e.g. 5 bytes give (7/3)*4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Packs three bytes into 24 bits, which are then cut into four 6-bit indexes.
        uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                         static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                         static_cast<unsigned char>(bytes[i + 2]);
        out += ALPHABET[group >> 18];
        out += ALPHABET[(group >> 12) & 63];
        out += ALPHABET[(group >> 6) & 63];
        out += ALPHABET[group & 63];
    }
    // For one leftover byte "M" (77), the group is 77<<16, giving indexes 19 and 16, so the output
    // is "TQ==".
    std::size_t left = bytes.size() - i;
    if (left > 0) {
        uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (left == 2) {
            group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        }
        out += ALPHABET[group >> 18];
        out += ALPHABET[(group >> 12) & 63];
        out += left == 2 ? ALPHABET[(group >> 6) & 63] : PAD;
        out += PAD;
    }
    return out;
}

base::Result<std::string, std::string> base64_decode(std::string_view text) {
    // Symbols end where padding starts; padding may only be followed by padding.
    std::size_t symbols = text.find(PAD);
    if (symbols == std::string_view::npos) {
        symbols = text.size();
    }
    for (std::size_t i = 0; i < symbols; ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (DECODE[byte] == NOT_IN_ALPHABET) {
            return base::unexpected(invalid_base64_symbol(byte, i, false));
        }
    }
    // Anything after the first '=' must also be '='. The error reports the position of that first
    // '=', not the offending byte, e.g. "QQ=A" reports offset 2.
    for (std::size_t i = symbols; i < text.size(); ++i) {
        if (text[i] != PAD) {
            return base::unexpected(
                invalid_base64_symbol(static_cast<unsigned char>(PAD), symbols, false));
        }
    }
    // A single leftover symbol carries only 6 bits, which cannot make a byte, e.g. 5 symbols.
    std::size_t remainder = symbols % 4;
    if (remainder == 1) {
        return base::unexpected(invalid_base64_length(symbols));
    }
    std::size_t padding = text.size() - symbols;
    // For example, 6 symbols leave remainder 2 and need two '='. "TWFu=" fails because a full
    // group takes none.
    std::size_t expected_padding = remainder == 0 ? 0 : 4 - remainder;
    if (padding != expected_padding) {
        return base::unexpected(std::string(MSG_INVALID_PADDING));
    }
    if (remainder != 0) {
        auto last = static_cast<unsigned char>(text[symbols - 1]);
        // Remainder 2 gives 12 bits, of which one byte uses 8, so the last symbol's low 4 bits
        // must be zero. Remainder 3 gives 18 bits, of which 16 are used, leaving 2. "TR==" is
        // rejected because 'R' is 17, so only "TQ==" decodes to "M".
        uint8_t unused_bits_mask = remainder == 2 ? 0x0F : 0x03;
        if ((DECODE[last] & unused_bits_mask) != 0) {
            return base::unexpected(invalid_base64_symbol(last, symbols - 1, true));
        }
    }

    std::string out;
    out.reserve(symbols / 4 * 3 + 2);
    uint32_t accumulator = 0;
    int bits = 0;
    // Each byte is taken from the top 8 of the pending bits. Older bits shift out of the unsigned
    // accumulator harmlessly because of the 0xFF mask.
    for (std::size_t i = 0; i < symbols; ++i) {
        accumulator = (accumulator << 6) | DECODE[static_cast<unsigned char>(text[i])];
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((accumulator >> bits) & 0xFF);
        }
    }
    return out;
}

}  // namespace orva::update

/*
 * Decodes one chunk of base64 text into bytes and joins every four bytes into a float appended to
 * the caller's vector. Decoding and the length check finish before the first append, so a chunk
 * refused with FloatDataError leaves the vector as it was. Nothing carries over between calls, so
 * a float cannot straddle two chunks.
 */
#include "nn/float_data.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace velko::nn {

namespace {

constexpr int not_base64 = -1;

// '=' is no digit here, so padding anywhere but the end of the text is refused.
int digit_value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return not_base64;
}

std::vector<std::uint8_t> decode(const std::string& text) {
    if (text.size() % 4 != 0) {
        throw FloatDataError("base64 text whose length is not a multiple of 4");
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding may only close the text: "xx==" or "xxx=".
        const std::size_t padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
        // Four 6-bit digits fill 24 bits, first digit highest; padding counts as zero bits whose
        // bytes are dropped below. "Pw==" has digits 15 and 48, giving 0x3F0000, of which only the
        // byte 0x3F is kept.
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const int v = k < 4 - padding ? digit_value(text[i + k]) : 0;
            if (v == not_base64) {
                throw FloatDataError("invalid base64 text");
            }
            group = group << 6 | static_cast<std::uint32_t>(v);
        }
        const std::array<std::uint8_t, 3> three = {static_cast<std::uint8_t>(group >> 16),
                                                   static_cast<std::uint8_t>(group >> 8),
                                                   static_cast<std::uint8_t>(group)};
        bytes.insert(bytes.end(), three.begin(), three.begin() + static_cast<long>(3 - padding));
    }
    return bytes;
}

}  // namespace

void append_base64_floats(const std::string& chunk, std::vector<float>& out) {
    const std::vector<std::uint8_t> bytes = decode(chunk);
    if (bytes.size() % 4 != 0) {
        throw FloatDataError("base64 data whose length is not a whole number of 32-bit floats");
    }
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        // Little-endian whatever the machine's order.
        const std::uint32_t bits = std::uint32_t{bytes[i]} | std::uint32_t{bytes[i + 1]} << 8 |
                                   std::uint32_t{bytes[i + 2]} << 16 | std::uint32_t{bytes[i + 3]} << 24;
        float f;
        // Copies the bit pattern, where a cast would convert the integer's value: "AACAPw==" gives
        // bits 0x3F800000, which is 1.0f.
        std::memcpy(&f, &bits, sizeof f);
        out.push_back(f);
    }
}

}  // namespace velko::nn

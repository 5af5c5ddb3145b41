// Character codes of WordStar documents as UTF-8 (ASCII as is, codes above 127 from code page
// 437), and the code page 1252 bytes RTF readers fall back to.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace wsread {

// One code's UTF-8 bytes, zero-padded to four so that all four may be copied at once.
struct Utf8Code {
    char bytes[4];
    uint8_t length;  // 0 for a code that shows nothing
};

// Codes 0 to 255.
using Cp437Table = std::array<Utf8Code, 256>;

// The table, made once; control codes (0-31, 127) and codes iconv cannot convert are empty.
const Cp437Table& cp437Table();

// The UTF-8 form of a character code 0 to 255; empty for control codes and codes outside.
std::string_view cp437ToUtf8(int32_t code);

// The code page 1252 byte of a character 128 or above, or 0 when code page 1252 has none.
uint8_t cp1252Byte(char32_t cp);

}  // namespace wsread

// The upper half of code page 437, converted once through iconv.
#include "cp437.h"

#include <iconv.h>

#include <array>

namespace wsread {

namespace {

struct Utf8Char {
    char bytes[4];
    uint8_t length;
};

using HighHalf = std::array<Utf8Char, 128>;

HighHalf convertHighHalf() {
    HighHalf table{};
    iconv_t cd = iconv_open("UTF-8", "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1)) return table;
    for (int code = 128; code < 256; ++code) {
        char in = static_cast<char>(code);
        char* inPtr = &in;
        size_t inLeft = 1;
        Utf8Char& out = table[code - 128];
        char* outPtr = out.bytes;
        size_t outLeft = sizeof out.bytes;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            out.length = static_cast<uint8_t>(sizeof out.bytes - outLeft);
    }
    iconv_close(cd);
    return table;
}

constexpr std::array<char, 128> asciiTable() {
    std::array<char, 128> t{};
    for (int i = 0; i < 128; ++i) t[i] = static_cast<char>(i);
    return t;
}

constexpr std::array<char, 128> kAscii = asciiTable();

}  // namespace

std::string_view cp437ToUtf8(int32_t code) {
    if (code < 0 || code > 255) return {};
    if (code < 128) {
        if (code < 0x20 || code == 0x7F) return {};
        return std::string_view(&kAscii[code], 1);
    }
    static const HighHalf high = convertHighHalf();
    const Utf8Char& c = high[code - 128];
    return std::string_view(c.bytes, c.length);
}

}  // namespace wsread

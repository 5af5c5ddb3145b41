// The code page 437 table (printable ASCII as is, the upper half converted once through iconv)
// and code page 1252 by character, converted once the same way.
#include "cp437.h"

#include <iconv.h>

#include <map>

namespace wsread {

namespace {

constexpr int kFirstPrintable = 0x20;
constexpr int kDelete = 0x7F;
constexpr int kFirstHigh = 0x80;

void convertHighHalf(Cp437Table& table) {
    iconv_t cd = iconv_open("UTF-8", "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (int code = kFirstHigh; code < 256; ++code) {
        char in = static_cast<char>(code);
        char* inPtr = &in;
        size_t inLeft = 1;
        Utf8Code& out = table[code];
        char* outPtr = out.bytes;
        size_t outLeft = sizeof out.bytes;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            out.length = static_cast<uint8_t>(sizeof out.bytes - outLeft);
        // A failed or partial conversion shows nothing, and leaves no stray bytes behind.
        if (out.length == 0) out = Utf8Code{};
    }
    iconv_close(cd);
}

Cp437Table makeTable() {
    Cp437Table table{};
    for (int code = kFirstPrintable; code < kFirstHigh; ++code) {
        if (code == kDelete) continue;
        table[code] = Utf8Code{{static_cast<char>(code), 0, 0, 0}, 1};
    }
    convertHighHalf(table);
    return table;
}

// Code page 1252's upper half by character, through iconv from UTF-32.
std::map<char32_t, uint8_t> cp1252Table() {
    std::map<char32_t, uint8_t> table;
    iconv_t cd = iconv_open("CP1252", "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return table;
    for (char32_t cp = kFirstHigh; cp < 0x2200; ++cp) {
        const std::array<char, 4> in{static_cast<char>(cp & 0xFF), static_cast<char>(cp >> 8), 0,
                                     0};
        char* inPtr = const_cast<char*>(in.data());
        size_t inLeft = in.size();
        char out = 0;
        char* outPtr = &out;
        size_t outLeft = 1;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
            outLeft == 0 && static_cast<uint8_t>(out) >= kFirstHigh)
            table.emplace(cp, static_cast<uint8_t>(out));
    }
    iconv_close(cd);
    return table;
}

}  // namespace

uint8_t cp1252Byte(char32_t cp) {
    static const std::map<char32_t, uint8_t> table = cp1252Table();
    const auto it = table.find(cp);
    return it == table.end() ? 0 : it->second;
}

const Cp437Table& cp437Table() {
    static const Cp437Table table = makeTable();
    return table;
}

std::string_view cp437ToUtf8(int32_t code) {
    if (code < 0 || code > 255) return {};
    const Utf8Code& c = cp437Table()[static_cast<size_t>(code)];
    return std::string_view(c.bytes, c.length);
}

}  // namespace wsread

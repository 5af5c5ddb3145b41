// The code page 437 table: printable ASCII as is, the upper half converted once through iconv.
#include "cp437.h"

#include <iconv.h>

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

}  // namespace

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

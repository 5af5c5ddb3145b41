// Escaping of control characters in messages.
#include "message.h"

#include <cstdint>

namespace wsread {

namespace {

// Turns text into a form where control characters show as escapes. printable scans the bytes once
// and copies ordinary ones unchanged; appendControl picks a short escape for the four named ones,
// and appendHex writes the rest as two hex digits.
constexpr uint8_t CH_TAB = 0x09;
constexpr uint8_t CH_LF = 0x0A;
constexpr uint8_t CH_CR = 0x0D;
constexpr uint8_t CH_ESC = 0x1B;
constexpr uint8_t CH_DEL = 0x7F;
// UTF-8 of U+0080 to U+009F: the lead byte 0xC2 and a second byte up to 0x9F.
constexpr uint8_t UTF8_C1_LEAD = 0xC2;
constexpr uint8_t UTF8_C1_LAST = 0x9F;

void appendHex(std::string& out, uint8_t b) {
    constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
}

void appendControl(std::string& out, uint8_t b) {
    switch (b) {
        case CH_TAB:
            out += "\\t";
            break;
        case CH_LF:
            out += "\\n";
            break;
        case CH_CR:
            out += "\\r";
            break;
        case CH_ESC:
            out += "\\e";
            break;
        default:
            appendHex(out, b);
    }
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The cast comes first because char may be signed: a UTF-8 byte such as 0xE9 would then be
        // negative and pass the test for below 0x20.
        const auto b = static_cast<uint8_t>(text[i]);
        if (b < 0x20 || b == CH_DEL) {
            appendControl(out, b);
        } else if (b == UTF8_C1_LEAD && i + 1 < text.size() &&
                   static_cast<uint8_t>(text[i + 1]) <= UTF8_C1_LAST &&
                   static_cast<uint8_t>(text[i + 1]) >= 0x80) {
            appendHex(out, b);
            // ++i consumes the second byte too, so 0xC2 0x9B becomes \xc2\x9b.
            appendHex(out, static_cast<uint8_t>(text[++i]));
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace wsread

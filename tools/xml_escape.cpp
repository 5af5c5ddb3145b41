// Escaping of text for the XML parts of the office formats.
#include "render_escape.h"

namespace wsread {

namespace {

// Printable ASCII but the markup characters goes out as it is; the rest needs a look.
constexpr PlainBytes kXmlPlain = plainAsciiExcept("&<>\"'");

void appendSpecial(std::string& out, char32_t cp) {
    switch (cp) {
        case '&':
            out += "&amp;";
            return;
        case '<':
            out += "&lt;";
            return;
        case '>':
            out += "&gt;";
            return;
        case '"':
            out += "&quot;";
            return;
        case '\'':
            out += "&apos;";
            return;
        case '\t':
        case '\n':
        case '\r':
            out.push_back(static_cast<char>(cp));
            return;
        default:
            if (cp < 0x20 || cp == 0xFFFE || cp == 0xFFFF) return;
            appendUtf8(out, cp);
    }
}

}  // namespace

void appendXmlEscaped(std::string& out, std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        const size_t plain = plainStretch(utf8, i, kXmlPlain);
        out.append(utf8.data() + i, plain);
        i += plain;
        if (i < utf8.size()) appendSpecial(out, nextCodePoint(utf8, i));
    }
}

void appendXmlAttribute(std::string& out, const char* name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    appendXmlEscaped(out, value);
    out += '"';
}

}  // namespace wsread

// Escaping of text for the XML parts of the office formats.
#include "render_escape.h"

namespace wsread {

namespace {

// The bytes that need a look: markup characters, controls and everything past ASCII.
bool plainByte(unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
}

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
    size_t i = 0;
    while (i < utf8.size()) {
        size_t plain = i;
        while (plain < utf8.size() && plainByte(static_cast<unsigned char>(utf8[plain]))) ++plain;
        out.append(utf8.data() + i, plain - i);
        i = plain;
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

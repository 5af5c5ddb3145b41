// Escaping of document text, one function per output format (each defined beside its renderer);
// every byte of text a renderer writes passes through the function of its format.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace wsread {

inline constexpr char32_t CH_REPLACEMENT = 0xFFFD;

// The code point that starts at utf8[i]; advances i past it. A byte that starts no complete,
// shortest-form sequence of a valid code point gives CH_REPLACEMENT and advances by one.
inline char32_t nextCodePoint(std::string_view utf8, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(utf8[k]); };
    const unsigned lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    size_t length = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, least = 0x10000;
    } else {
        ++i;
        return CH_REPLACEMENT;
    }
    if (utf8.size() - i < length) {
        ++i;
        return CH_REPLACEMENT;
    }
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return CH_REPLACEMENT;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return CH_REPLACEMENT;
    }
    i += length;
    return cp;
}

// The code points of valid UTF-8: its bytes less its continuation bytes, eight at a time (the
// last few bytes as the top of the eight that end the text).
inline size_t codePointCount(std::string_view utf8) {
    constexpr uint64_t kHighBits = 0x8080808080808080ULL;
    const auto continuationsIn = [](uint64_t word) {
        return (word & kHighBits) == 0
                   ? size_t{0}
                   : static_cast<size_t>(std::popcount(word & ~(word << 1) & kHighBits));
    };
    size_t continuations = 0, i = 0;
    uint64_t word;
    for (; i + sizeof word <= utf8.size(); i += sizeof word) {
        std::memcpy(&word, utf8.data() + i, sizeof word);
        continuations += continuationsIn(word);
    }
    if (i < utf8.size() && utf8.size() >= sizeof word) {
        std::memcpy(&word, utf8.data() + utf8.size() - sizeof word, sizeof word);
        continuations += continuationsIn(word >> (8 * (sizeof word - (utf8.size() - i))));
    } else {
        for (; i < utf8.size(); ++i)
            continuations += (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80;
    }
    return utf8.size() - continuations;
}

inline void appendUtf8(std::string& out, char32_t cp) {
    const auto put = [&](unsigned v) { out.push_back(static_cast<char>(v)); };
    if (cp < 0x80) {
        put(cp);
    } else if (cp < 0x800) {
        put(0xC0 | (cp >> 6));
        put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        put(0xE0 | (cp >> 12));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    } else {
        put(0xF0 | (cp >> 18));
        put(0x80 | ((cp >> 12) & 0x3F));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    }
}

// Bytes that a format's escaping passes on as they are, by byte value.
using PlainBytes = std::array<bool, 256>;

// Printable ASCII (0x20 to 0x7E) apart from the given characters.
constexpr PlainBytes plainAsciiExcept(std::string_view special) {
    PlainBytes plain{};
    for (int b = 0x20; b < 0x7F; ++b)
        plain[static_cast<size_t>(b)] =
            special.find(static_cast<char>(b)) == std::string_view::npos;
    return plain;
}

inline constexpr PlainBytes kHtmlPlain = plainAsciiExcept("&<>\"'");
inline constexpr PlainBytes kRtfPlain = plainAsciiExcept("\\{}");

// How many bytes from utf8[i] on are plain.
inline size_t plainStretch(std::string_view utf8, size_t i, const PlainBytes& plain) {
    size_t n = i;
    while (n < utf8.size() && plain[static_cast<unsigned char>(utf8[n])]) ++n;
    return n - i;
}

// How many bytes from utf8[i] on, in whole words of eight, are printable ASCII other than the
// Special characters: the start of a plain stretch, taken a word at a time.
template <char... Special>
size_t plainWords(std::string_view utf8, size_t i) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    // Whether any byte of v is below n (n at most 128), or is zero.
    const auto hasBelow = [](uint64_t v, uint64_t n) { return (v - kOnes * n) & ~v & kHigh; };
    const auto hasByte = [&](uint64_t v, unsigned char c) { return hasBelow(v ^ (kOnes * c), 1); };
    size_t n = i;
    for (; utf8.size() - n >= sizeof(uint64_t); n += sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, utf8.data() + n, sizeof word);
        const uint64_t other = (word & kHigh) | hasBelow(word, 0x20) | hasByte(word, 0x7F) |
                               (hasByte(word, static_cast<unsigned char>(Special)) | ...);
        if (other != 0) break;
    }
    return n - i;
}

// HTML text and attribute values: & < > " ' as character references, invalid UTF-8 replaced.
void appendHtmlEscaped(std::string& out, std::string_view utf8);

// Markdown inline text: ASCII punctuation that inline parsing acts on backslash-escaped, & < >
// as character references; with atLineStart, also what would start a block at the beginning
// of a line (heading, quote, list item, rule, setext underline).
void appendMarkdownEscaped(std::string& out, std::string_view utf8, bool atLineStart);

// RTF text: \ { } escaped, other ASCII printable as is, control characters dropped, every
// other character as \uN\'xx with N the signed 16-bit UTF-16 unit (two for a surrogate pair)
// and xx its code page 1252 byte, or that of '?' where it has none.
void appendRtfEscaped(std::string& out, std::string_view utf8);

// XML text and attribute values (DOCX, ODT, PDF metadata): & < > " ' as entity references,
// characters XML 1.0 cannot hold (C0 controls but tab, line feed and carriage return; U+FFFE,
// U+FFFF) dropped, invalid UTF-8 replaced.
void appendXmlEscaped(std::string& out, std::string_view utf8);
// ' name="value"', the value escaped.
void appendXmlAttribute(std::string& out, const char* name, std::string_view value);

}  // namespace wsread

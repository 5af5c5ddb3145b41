// Font families by name and the character maps of the Symbol and Dingbats fonts.
#include "font_families.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "render_escape.h"

namespace wsread {

namespace {

// The character is taken as unsigned because std::tolower is undefined for negative values other
// than EOF, which a signed char gives for codes above 127.
std::string lowered(std::string_view name) {
    std::string s(name);
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A word may stand anywhere in the name, even inside a longer word. The words must be in lower
// case, like the name.
bool containsAny(const std::string& name, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return name.find(w) != std::string::npos; });
}

// Symbol's characters from 0x20 to 0x7E: Greek letters and mathematical signs.
constexpr std::array<char16_t, 95> kSymbolLow{
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B,
    0x002C, 0x2212, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7,
    0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B,
    0x2234, 0x005D, 0x22A5, 0x005F, 0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,
    0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3,
    0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C};

// Symbol's characters from 0xA1 to 0xFE (0 where it draws nothing).
constexpr std::array<char16_t, 94> kSymbolHigh{
    0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190,
    0x2191, 0x2192, 0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7,
    0x2260, 0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118, 0x2297,
    0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209, 0x2220,
    0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0,
    0x21D1, 0x21D2, 0x21D3, 0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D,
    0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA, 0,      0x232A, 0x222B, 0x2320, 0x23AE,
    0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD};

// Dingbats from 0x80 to 0x8D (brackets) and 0xA1 to 0xFE (hearts, suits, circled numbers,
// arrows), in runs of the Unicode dingbat block.
char32_t dingbatHigh(int32_t code) {
    // Clubs, diamonds, hearts and spades, which Unicode has in another order: 0xAA takes index 2,
    // the heart at 0x2665.
    static constexpr std::array<char16_t, 4> kSuits{0x2663, 0x2666, 0x2665, 0x2660};
    static constexpr std::array<char16_t, 4> kArrows{0x2794, 0x2192, 0x2194, 0x2195};
    // Within a range the distance from its first code is added to the first character: 0xB8 is 2
    // past 0xB6 and gives 0x2778. Codes between the ranges, such as 0xF0, give 0.
    if (code >= 0x80 && code <= 0x8D) return 0x2768 + static_cast<char32_t>(code - 0x80);
    if (code >= 0xA1 && code <= 0xA7) return 0x2761 + static_cast<char32_t>(code - 0xA1);
    if (code >= 0xA8 && code <= 0xAB) return kSuits[static_cast<size_t>(code - 0xA8)];
    if (code >= 0xAC && code <= 0xB5) return 0x2460 + static_cast<char32_t>(code - 0xAC);
    if (code >= 0xB6 && code <= 0xD3) return 0x2776 + static_cast<char32_t>(code - 0xB6);
    if (code >= 0xD4 && code <= 0xD7) return kArrows[static_cast<size_t>(code - 0xD4)];
    if (code >= 0xD8 && code <= 0xEF) return 0x2798 + static_cast<char32_t>(code - 0xD8);
    if (code >= 0xF1 && code <= 0xFE) return 0x27B1 + static_cast<char32_t>(code - 0xF1);
    return 0;
}

// Dingbats from 0x21 to 0x7E: mostly the Unicode dingbat block in the same order.
char32_t dingbat(int32_t code) {
    // Tables serve where the font leaves the order of the block: 0x25 takes index 4, the telephone
    // at 0x260E.
    static constexpr std::array<char16_t, 11> kFirst{0x2701, 0x2702, 0x2703, 0x2704, 0x260E, 0x2706,
                                                     0x2707, 0x2708, 0x2709, 0x261B, 0x261E};
    static constexpr std::array<char16_t, 19> kLast{
        0x25CF, 0x274D, 0x25A0, 0x274F, 0x2750, 0x2751, 0x2752, 0x25B2, 0x25BC, 0x25C6,
        0x2756, 0x25D7, 0x2758, 0x2759, 0x275A, 0x275B, 0x275C, 0x275D, 0x275E};
    if (code >= 0x21 && code <= 0x2B) return kFirst[static_cast<size_t>(code - 0x21)];
    if (code >= 0x2C && code <= 0x47) return 0x270C + static_cast<char32_t>(code - 0x2C);
    // The black star interrupts the sequence, so the range after it starts again from 0x2729.
    if (code == 0x48) return 0x2605;
    if (code >= 0x49 && code <= 0x6B) return 0x2729 + static_cast<char32_t>(code - 0x49);
    if (code >= 0x6C && code <= 0x7E) return kLast[static_cast<size_t>(code - 0x6C)];
    // Codes below 0x21 and 0x7F end here too and come back as 0.
    return dingbatHigh(code);
}

// For 0x61 the index is 65, which holds 0x03B1, the small alpha. Codes outside the two tables give
// 0, the same as an empty place in them, so callers need only one test.
char32_t symbol(int32_t code) {
    if (code >= 0x20 && code <= 0x7E) return kSymbolLow[static_cast<size_t>(code - 0x20)];
    if (code >= 0xA1 && code <= 0xFE) return kSymbolHigh[static_cast<size_t>(code - 0xA1)];
    return 0;
}

enum class SymbolFont { none, symbol, dingbats };

// Symbol must be the whole name, in either case, while "dingbat" may be any part of it.
SymbolFont symbolFont(std::string_view fontName) {
    const std::string n = lowered(fontName);
    if (n == "symbol") return SymbolFont::symbol;
    if (n.find("dingbat") != std::string::npos) return SymbolFont::dingbats;
    return SymbolFont::none;
}

// A result of 0 means that the font has no character of its own for this code.
char32_t drawn(SymbolFont font, int32_t code) {
    switch (font) {
        case SymbolFont::symbol:
            return symbol(code);
        case SymbolFont::dingbats:
            return dingbat(code);
        case SymbolFont::none:
            break;
    }
    return 0;
}

// Code page 437 with the characters the font draws in place of the codes it maps.
Cp437Table mappedTable(SymbolFont font) {
    Cp437Table table = cp437Table();
    for (int32_t code = 0; code < 256; ++code) {
        const char32_t cp = drawn(font, code);
        // The code keeps its code page 437 character. In the Dingbats table this is how the space
        // at 0x20 stays a space.
        if (cp == 0) continue;
        std::string utf8;
        appendUtf8(utf8, cp);
        Utf8Code& entry = table[static_cast<size_t>(code)];
        // Emptied first, so that no byte of the former character remains behind a shorter one.
        entry = Utf8Code{};
        // Copies the bytes without a closing zero; the length set next tells where they end.
        utf8.copy(entry.bytes, sizeof entry.bytes);
        entry.length = static_cast<uint8_t>(utf8.size());
    }
    return table;
}

}  // namespace

// The monospaced words are tried first and win: a name with both "sans" and "mono" is monospace. A
// name that matches nothing, the empty one included, is taken as serif.
FontFamily fontFamily(std::string_view name) {
    const std::string n = lowered(name);
    if (containsAny(
            n, {"courier", "gothic", "lineprinter", "line printer", "pica", "elite", "prestige",
                "orator", "typewriter", "letter", "mono", "draft", "utility", "apl", "data"}))
        return FontFamily::monospace;
    if (containsAny(n, {"helv", "univers", "arial", "swiss", "sans", "futura", "avant garde",
                        "optima", "triumvirate", "humanist", "lucida", "frutiger", "gill"}))
        return FontFamily::sansSerif;
    return FontFamily::serif;
}

// Both tables are built on the first call, whichever font it asks for, and last until the program
// ends, so the pointer may be kept. Initialising local statics is thread-safe in C++. Null means
// that the name is neither of the two fonts.
const Cp437Table* symbolFontTable(std::string_view fontName) {
    static const Cp437Table symbolTable = mappedTable(SymbolFont::symbol);
    static const Cp437Table dingbatTable = mappedTable(SymbolFont::dingbats);
    switch (symbolFont(fontName)) {
        case SymbolFont::symbol:
            return &symbolTable;
        case SymbolFont::dingbats:
            return &dingbatTable;
        case SymbolFont::none:
            break;
    }
    return nullptr;
}

}  // namespace wsread

// The font decisions every renderer shares: today's family for a WordStar font name, the
// face of a document that names no font, and the characters the symbol fonts draw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cp437.h"

namespace wsread {

enum class FontFamily { serif, sansSerif, monospace };

// How fonts are chosen: a document that selects no font was set on a fixed-pitch printer and
// is shown in a monospaced face (automatic); proportional keeps the document's own font.
enum class FontChoice { automatic, proportional };

// The face a document that selects no font is shown in, with its family.
inline constexpr std::string_view FONT_FIXED_PITCH = "Courier New";

// The family a font name belongs to: typewriter and line-printer faces are monospaced,
// grotesques sans-serif, everything else serif.
FontFamily fontFamily(std::string_view name);

// The characters a symbol font (Symbol, Dingbats) draws for the codes 0 to 255, as UTF-8 (code page
// 437 where it draws a code as it is); null for a font that is no symbol font. Made once.
const Cp437Table* symbolFontTable(std::string_view fontName);

}  // namespace wsread

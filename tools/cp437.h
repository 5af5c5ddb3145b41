// Character codes of WordStar documents as UTF-8: ASCII as is, codes above 127 from code page 437.
#pragma once

#include <cstdint>
#include <string_view>

namespace wsread {

// The UTF-8 form of a character code 0 to 255; empty for control codes (0-31, 127) and for
// codes iconv cannot convert.
std::string_view cp437ToUtf8(int32_t code);

}  // namespace wsread

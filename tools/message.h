// How the converter's messages show names and other text they did not write themselves.
#pragma once

#include <string>
#include <string_view>

namespace wsread {

// text with every control character (C0, DEL and the C1 controls in UTF-8) written as \n, \t,
// \r, \e or \xHH, so that a message stays one line and cannot drive the terminal.
std::string printable(std::string_view text);

}  // namespace wsread

// What every rendering must be, whatever the document: checks for the renderer fuzz target
// and its tests.
#pragma once

#include <string>
#include <string_view>

namespace wsfuzz {

enum class Rendering { text, markdown, html, rtf, pdf };

// What is wrong with out as a rendering of that kind; "" when nothing is. Every kind must be
// valid UTF-8 without control bytes other than line feeds; HTML may hold only the elements the
// renderer writes (and tabs, its preserved white space); RTF must be 7-bit with balanced groups;
// Markdown, as a CommonMark parser reads it, may hold no raw HTML but the inline elements the
// renderer writes. PDF, binary, must be one whole file: its header first, its end-of-file
// marker last.
std::string renderingProblem(Rendering kind, std::string_view out);

}  // namespace wsfuzz

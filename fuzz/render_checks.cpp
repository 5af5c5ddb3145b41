// The checks on renderings: byte classes, UTF-8, HTML elements, RTF groups and the raw HTML a
// CommonMark parser finds in Markdown.
#include "render_checks.h"

#include <cmark.h>

#include <array>
#include <cstdint>
#include <memory>

namespace wsfuzz {

namespace {

// Judges a finished rendering by its bytes alone and returns the first problem as text, or "" for
// none. renderingProblem picks the path: PDF is binary and goes straight to its header and marker
// check, while the other kinds must first pass byteProblem. The checks for Markdown, HTML and RTF
// therefore see valid UTF-8 without stray control bytes. No state is kept between calls.
constexpr uint8_t CH_TAB = 0x09;
constexpr uint8_t CH_LF = 0x0A;
constexpr uint8_t CH_DEL = 0x7F;

// Compared exactly, in lower case. An element newly written by the renderer must be added here,
// and the array size raised with it.
constexpr std::array<std::string_view, 19> kHtmlElements{
    "html", "head", "meta", "title", "style", "body",    "div", "p",  "br", "span",
    "b",    "i",    "u",    "sup",   "sub",   "section", "ol",  "li", "a"};

// Whole tags, compared with a parser node's full text, so "<u>" passes and "<u >" or a tag with an
// attribute does not.
constexpr std::array<std::string_view, 10> kMarkdownHtml{
    "<strong>", "</strong>", "<em>", "</em>", "<u>", "</u>", "<sup>", "</sup>", "<sub>", "</sub>"};

// The length of the well-formed UTF-8 character at s[i], 0 when there is none.
size_t utf8Length(std::string_view s, size_t i) {
    // Needs i < s.size(); the caller's loop condition ensures it.
    const auto b = static_cast<uint8_t>(s[i]);
    if (b < 0x80) return 1;
    size_t n = 0;
    uint32_t cp = 0;
    // C0 and C1 could only begin overlong forms, so two-byte characters start at C2 and need no
    // overlong test below.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    // A character cut off by the end of the text is invalid; this also keeps the loop inside s.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const auto c = static_cast<uint8_t>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 =
        // 0xE9.
        cp = (cp << 6) | (c & 0x3F);
    }
    // E0 9F BF decodes to 0x7FF, which fits in two bytes, so its three-byte form is refused.
    const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    return overlong || surrogate || cp > 0x10FFFF ? 0 : n;
}

std::string byteProblem(std::string_view out, bool tabs) {
    for (size_t i = 0; i < out.size();) {
        const auto b = static_cast<uint8_t>(out[i]);
        // Since i moves by whole characters, this sees only first bytes. A carriage return is
        // refused like other control bytes.
        if ((b < 0x20 && b != CH_LF && !(tabs && b == CH_TAB)) || b == CH_DEL)
            return "control byte " + std::to_string(b) + " at " + std::to_string(i);
        const size_t n = utf8Length(out, i);
        if (n == 0) return "invalid UTF-8 at " + std::to_string(i);
        i += n;
    }
    return "";
}

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Every '<' opens a tag of a known element (or the doctype): text has its '<' escaped.
std::string htmlProblem(std::string_view out) {
    for (size_t at = out.find('<'); at != std::string_view::npos; at = out.find('<', at + 1)) {
        size_t name = at + 1;
        if (name < out.size() && out[name] == '/') ++name;
        // The doctype is let through before the name is read: '!' is no name character, so it
        // would give an empty, unknown name. A comment's "<!--" is refused that way.
        if (out.substr(at, 10) == "<!DOCTYPE ") continue;
        size_t end = name;
        while (end < out.size() && isNameChar(out[end])) ++end;
        // For "</p>" the slash has been stepped over and the scan stops at '>', giving "p";
        // "<br/>" gives "br".
        const std::string_view element = out.substr(name, end - name);
        bool known = false;
        for (std::string_view e : kHtmlElements) known = known || e == element;
        if (!known)
            return "unknown element '" + std::string(element) + "' at " + std::to_string(at);
    }
    return "";
}

std::string rtfProblem(std::string_view out) {
    long depth = 0;
    bool opened = false;
    for (size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (static_cast<uint8_t>(c) >= 0x80) return "a byte above 7 bits at " + std::to_string(i);
        if (c == '\\') {
            ++i;  // an escaped brace or backslash, or the first letter of a control word
        } else if (c == '{') {
            // The depth goes up here and down in the next condition, where --depth runs only for a
            // '}'. Going below zero is caught at once, so "}{" fails although its counts match.
            ++depth;
            opened = true;
        } else if (c == '}' && --depth < 0) {
            return "a group closed that was not open at " + std::to_string(i);
        }
    }
    // Output without braces also ends at depth 0, so it needs its own test.
    if (!opened) return "no group";
    return depth == 0 ? "" : std::to_string(depth) + " groups left open";
}

std::string markdownProblem(std::string_view out) {
    std::unique_ptr<cmark_node, void (*)(cmark_node*)> root(
        cmark_parse_document(out.data(), out.size(), CMARK_OPT_DEFAULT), cmark_node_free);
    // Declared after root, so the iterator is destroyed before the tree it walks.
    std::unique_ptr<cmark_iter, void (*)(cmark_iter*)> it(cmark_iter_new(root.get()),
                                                          cmark_iter_free);
    for (cmark_event_type ev; (ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE;) {
        cmark_node* node = cmark_iter_get_node(it.get());
        // Container nodes come up twice, on entry and on exit; looking at entries alone judges
        // each node once.
        if (ev != CMARK_EVENT_ENTER) continue;
        const cmark_node_type type = cmark_node_get_type(node);
        // Tags in code or with an escaped '<' are parsed as code or text nodes, so they do not get
        // here. An HTML block is refused whatever it holds.
        if (type == CMARK_NODE_HTML_BLOCK)
            return "a raw HTML block: " + std::string(cmark_node_get_literal(node));
        if (type != CMARK_NODE_HTML_INLINE) continue;
        const std::string_view literal = cmark_node_get_literal(node);
        bool known = false;
        for (std::string_view tag : kMarkdownHtml) known = known || tag == literal;
        if (!known) return "raw HTML: " + std::string(literal);
    }
    return "";
}

// Cairo ends the file with a line end after the marker.
std::string pdfProblem(std::string_view out) {
    if (!out.starts_with("%PDF-")) return "no PDF header";
    // Trailing line ends are dropped before the marker test; end is an index, hence the end + 1
    // for the length.
    const size_t end = out.find_last_not_of("\r\n");
    if (end == std::string_view::npos || !out.substr(0, end + 1).ends_with("%%EOF"))
        return "no end-of-file marker at the end";
    return "";
}

}  // namespace

std::string renderingProblem(Rendering kind, std::string_view out) {
    // Must come before byteProblem, which would refuse PDF's binary bytes.
    if (kind == Rendering::pdf) return pdfProblem(out);
    // HTML keeps a tab between columns as white space that its paragraph preserves.
    if (std::string problem = byteProblem(out, kind == Rendering::html); !problem.empty())
        return problem;
    switch (kind) {
        case Rendering::text:
            return "";
        case Rendering::markdown:
            return markdownProblem(out);
        case Rendering::html:
            return htmlProblem(out);
        case Rendering::rtf:
            return rtfProblem(out);
        case Rendering::pdf:
            break;
    }
    return "";
}

}  // namespace wsfuzz

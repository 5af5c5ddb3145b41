// Paragraph events: what the listener makes of the module's host calls, and what renderers consume.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace wsread {

// Twips per character column of the WordStar layout (a tenth of an inch).
inline constexpr int32_t UNIT_COLUMN = 144;
// The right edge of the WordStar text area, as an offset from the left edge.
inline constexpr int32_t UNIT_TEXT_WIDTH = 65 * UNIT_COLUMN;
// Tab stops beyond the announced list fall on this grid (five columns).
inline constexpr int32_t UNIT_DEFAULT_TAB = 5 * UNIT_COLUMN;

struct RunStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool superscript = false;
    bool subscript = false;
    uint16_t fontId = 0;
    uint16_t fontSize = 0;  // half-points; 0 means no size was given
    bool operator==(const RunStyle&) const = default;
};

struct TabStop {
    int32_t pos = 0;  // twips from the left edge of the text area
    bool decimal = false;
    bool operator==(const TabStop&) const = default;
};

enum class Spacing { lines, exact };

struct ParagraphLayout {
    int32_t leftIndent = 0;   // twips
    int32_t rightIndent = 0;  // twips from the right edge of the text area
    int32_t firstIndent = 0;  // twips from the left edge: where the first line starts
    bool centred = false;
    Spacing spacing = Spacing::lines;
    int32_t spacingValue = 240;  // lines: 240 per line; exact: twips
    std::vector<TabStop> tabs;   // ascending
    bool embedded = false;       // part of embedded text
};

// The stop a tab at position x (twips from the left edge) moves to: the first announced stop
// beyond x, else the next point of the default grid.
TabStop nextTabStop(const std::vector<TabStop>& tabs, int32_t x);

// Receives a document as paragraphs. Between paragraphBegin and paragraphEnd come text, tabs,
// line breaks and soft hyphens; embedBegin/embedEnd bracket the paragraphs of embedded text.
class DocumentSink {
  public:
    virtual ~DocumentSink() = default;
    // Before the first paragraph; style is the formatting in force when the document starts.
    virtual void documentBegin(const RunStyle& style) = 0;
    virtual void paragraphBegin(const ParagraphLayout& layout) = 0;
    // UTF-8 text, without control characters.
    virtual void text(std::string_view utf8, const RunStyle& style) = 0;
    virtual void tab(const RunStyle& style) = 0;
    virtual void lineBreak() = 0;
    virtual void softHyphen() = 0;
    virtual void paragraphEnd() = 0;
    virtual void embedBegin() = 0;
    virtual void embedEnd() = 0;
    virtual void documentEnd() = 0;
};

}  // namespace wsread

// Paragraph events: what the listener makes of the module's host calls, and what renderers consume.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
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

// The style without its attributes: the font and size alone.
inline RunStyle withoutAttributes(RunStyle style) {
    style.bold = style.italic = style.underline = style.superscript = style.subscript = false;
    return style;
}

struct TabStop {
    int32_t pos = 0;  // twips from the left edge of the text area
    bool decimal = false;
    bool operator==(const TabStop&) const = default;
};

enum class Spacing { lines, exact };

// What becomes of embedded text (notes, comments, annotations): numbered notes, its text in
// brackets in the flow of the paragraph, or nothing.
enum class EmbeddedMode { notes, inlined, omit };

struct ParagraphLayout {
    int32_t leftIndent = 0;   // twips
    int32_t rightIndent = 0;  // twips from the right edge of the text area
    int32_t firstIndent = 0;  // twips from the left edge: where the first line starts
    bool centred = false;
    Spacing spacing = Spacing::lines;
    int32_t spacingValue = 240;  // lines: 240 per line; exact: twips
    std::vector<TabStop> tabs;   // ascending
    // What the listener measured of the whole paragraph; a paragraph passed on in parts
    // (too long to hold) has lineWidth -1.
    int32_t lineWidth = -1;     // twips from the left edge to the end of its longest line, unbroken
    int tabCount = 0;           // tabs after its first text (leading tabs only indent)
    bool spaceAligned = false;  // a run of three spaces or more after text: columns set by hand
    bool hyphenated = false;    // a soft hyphen: a word the editor may break when it wraps
};

// Where the paragraph's text must end: the right edge the module announced.
inline int32_t rightEdge(const ParagraphLayout& layout) {
    return UNIT_TEXT_WIDTH - layout.rightIndent;
}

// The paragraph was one line (or lines broken by hand) in the document: its text ends at its
// right edge, or one column into the margin, where a tab's text may end.
inline bool fitsItsLines(const ParagraphLayout& layout) {
    return layout.lineWidth >= 0 && layout.lineWidth <= rightEdge(layout) + UNIT_COLUMN;
}

// A paragraph shown with its own line breaks rather than rewrapped: it fits its lines, or it
// is laid out in columns (tabs or runs of spaces), at most twice the width of the text area
// and without a right edge measured short of the margin or a soft hyphen (which only wrapped
// lines give, the spaces of justified lines looking like columns), so a table set wider than
// the margin keeps its rows.
inline bool keepsItsLines(const ParagraphLayout& layout) {
    if (fitsItsLines(layout)) return true;
    const bool columns = layout.tabCount > 0 || layout.spaceAligned;
    return columns && !layout.hyphenated && layout.rightIndent <= 0 && layout.lineWidth >= 0 &&
           layout.lineWidth <= 2 * UNIT_TEXT_WIDTH;
}

// The width the paragraph takes on the page: its right edge, or its line when that is kept
// and longer.
inline int32_t paragraphExtent(const ParagraphLayout& layout) {
    const int32_t edge = rightEdge(layout);
    return keepsItsLines(layout) && layout.lineWidth > edge ? layout.lineWidth : edge;
}

// Positions in twips stop here rather than wrap around: a line of millions of characters
// reaches it, no page does, and half the range leaves room for the sums made with it.
inline constexpr int32_t UNIT_FARTHEST = INT32_MAX / 2;

// x moved on by count columns, saturating at UNIT_FARTHEST.
inline int32_t advanceColumns(int32_t x, uint64_t count) {
    constexpr uint64_t kMostColumns = UNIT_FARTHEST / UNIT_COLUMN;
    const int64_t to =
        int64_t{x} +
        static_cast<int64_t>(count < kMostColumns ? count : kMostColumns) * UNIT_COLUMN;
    return static_cast<int32_t>(to < UNIT_FARTHEST ? to : UNIT_FARTHEST);
}

// The stop a tab at position x (twips from the left edge) moves to: the first announced stop
// beyond x, else the next point of the default grid.
TabStop nextTabStop(const std::vector<TabStop>& tabs, int32_t x);

// Receives a document as paragraphs. Between paragraphBegin and paragraphEnd come text, tabs,
// line breaks, soft hyphens and notes. A note stands in a paragraph where its reference goes:
// noteBegin, the note's own paragraphs, noteEnd; the paragraph then goes on. Notes are
// numbered from 1 in document order.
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
    virtual void noteBegin(int number) = 0;
    virtual void noteEnd() = 0;
    virtual void documentEnd() = 0;
    // Why the output could not be made, "" when it was; asked after documentEnd. Formats
    // built in temporary files can fail at their end.
    virtual std::string error() const { return ""; }
};

}  // namespace wsread

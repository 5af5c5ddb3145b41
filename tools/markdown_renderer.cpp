// The Markdown renderer: CommonMark paragraphs, ** and * emphasis placed where a CommonMark
// parser reads them as meant (else <strong>/<em>), <u>/<sup>/<sub> as inline HTML; with the
// GitHub extensions, runs of rows of tabs as pipe tables and notes as footnotes ([^n]); runs
// of single lines as one block with hard line breaks.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <sstream>
#include <tuple>

#include "render_escape.h"
#include "renderer.h"

namespace wsread {

namespace {

bool isAsciiDigit(char32_t cp) {
    return cp >= '0' && cp <= '9';
}

// Characters with a meaning anywhere in inline text (emphasis, code, links, escapes, and the
// table and strikethrough marks of common extensions).
bool escapedAnywhere(char32_t cp) {
    switch (cp) {
        case '\\':
        case '`':
        case '*':
        case '_':
        case '[':
        case ']':
        case '~':
        case '|':
            return true;
        default:
            return false;
    }
}

// Characters that start a block at the beginning of a line: heading, list item, rule, setext
// underline.
bool escapedAtLineStart(char32_t cp) {
    return cp == '#' || cp == '-' || cp == '+' || cp == '=';
}

// Printable ASCII and tabs that escaping passes on as they are (past a line's start).
constexpr PlainBytes markdownPlain() {
    PlainBytes plain = plainAsciiExcept("\\`*_[]~|&<>");
    plain['\t'] = true;
    return plain;
}

constexpr PlainBytes kMarkdownPlain = markdownPlain();

}  // namespace

void appendMarkdownEscaped(std::string& out, std::string_view utf8, bool atLineStart) {
    bool first = atLineStart;
    bool digitsSoFar = atLineStart;  // only digits since the line start: an ordered list's number
    for (size_t i = 0; i < utf8.size();) {
        // Past a line's start, a stretch of bytes with no meaning is copied whole.
        if (!digitsSoFar) {
            const size_t plain = plainStretch(utf8, i, kMarkdownPlain);
            out.append(utf8.data() + i, plain);
            i += plain;
            if (i == utf8.size()) break;
        }
        const char32_t cp = nextCodePoint(utf8, i);
        if (cp == '&') {
            out += "&amp;";
        } else if (cp == '<') {
            out += "&lt;";
        } else if (cp == '>') {
            out += "&gt;";
        } else if (escapedAnywhere(cp) || (first && escapedAtLineStart(cp)) ||
                   (digitsSoFar && !first && (cp == '.' || cp == ')'))) {
            out.push_back('\\');
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x20 && cp != '\t') {
            appendUtf8(out, CH_REPLACEMENT);
        } else {
            appendUtf8(out, cp);
        }
        digitsSoFar = digitsSoFar && isAsciiDigit(cp);
        first = false;
    }
}

namespace {

// A line longer than this many characters is written out in parts, so that memory and the
// work of placing emphasis stay bounded.
constexpr size_t kLineHoldLimit = 4096;

constexpr char32_t CH_SOFT_HYPHEN = 0xAD;
// A tab that sets no table column: a wide space, which Markdown keeps.
constexpr char32_t CH_EM_SPACE = 0x2003;
// A leading space of a line kept as it stands.
constexpr std::string_view kNoBreakSpace = "&nbsp;";
// Columns of a tab that indents a line.
constexpr int kTabColumns = 5;

bool isSpace(char32_t cp) {
    return cp == ' ' || cp == '\t' || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// The inline elements of a run, outermost first when they last equally long, as bits of a
// mask. Emphasis outside the HTML elements keeps its delimiters next to text or tags, where a
// parser accepts them.
enum class Element : uint8_t { bold, italic, underline, superscript, subscript };
constexpr size_t kElements = 5;
using Mask = uint8_t;
constexpr Mask MASK_EMPHASIS =
    1u << static_cast<unsigned>(Element::bold) | 1u << static_cast<unsigned>(Element::italic);

bool has(Mask mask, size_t element) {
    return (mask >> element) & 1u;
}

Mask maskOf(const RunStyle& style) {
    return static_cast<Mask>(style.bold | style.italic << 1 | style.underline << 2 |
                             style.superscript << 3 | style.subscript << 4);
}

bool isEmphasis(Element e) {
    return e == Element::bold || e == Element::italic;
}

// Held text of one style (bytes begin to end of the held text), or the reference of a note.
struct Piece {
    uint32_t begin, end;
    Mask mask;
    int note;  // 0 for text
};

struct Token {
    enum Kind : uint8_t { piece, open, close } kind;
    Element element = Element::bold;
    size_t index = 0;  // piece: its index; open, close: the span's number
};

// How a character next to a delimiter run counts when a parser decides whether the run opens
// or closes emphasis. Non-ASCII characters other than spaces may be punctuation or not.
enum class CharClass { space, punctuation, other, unknown };

CharClass classify(char32_t cp) {
    if (isSpace(cp) || cp == '\n') return CharClass::space;
    if (cp >= 0x80) return CharClass::unknown;
    if ((cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z'))
        return CharClass::other;
    return CharClass::punctuation;
}

// The classes a character of class c may be.
struct Possible {
    std::array<CharClass, 2> classes;
    size_t count;
};

Possible possible(CharClass c) {
    if (c == CharClass::unknown) return {{CharClass::punctuation, CharClass::other}, 2};
    return {{c, c}, 1};
}

bool leftFlanking(CharClass before, CharClass after) {
    return after != CharClass::space &&
           (after != CharClass::punctuation || before == CharClass::space ||
            before == CharClass::punctuation);
}

bool rightFlanking(CharClass before, CharClass after) {
    return leftFlanking(after, before);
}

// The start of the code point that ends at byte end of s.
size_t codePointStart(std::string_view s, size_t end) {
    size_t begin = end - 1;
    while (begin > 0 && end - begin < 4 && (static_cast<unsigned char>(s[begin]) & 0xC0) == 0x80)
        --begin;
    return begin;
}

// The code point that ends at byte end of s.
char32_t codePointBefore(std::string_view s, size_t end) {
    size_t begin = codePointStart(s, end);
    return nextCodePoint(s, begin);
}

// Where the white space from byte i of s on ends, before end; spaces counts the ' ' among it.
size_t skipSpaces(std::string_view s, size_t i, size_t end, size_t& spaces) {
    while (i < end) {
        const auto byte = static_cast<unsigned char>(s[i]);
        if (byte == ' ') {
            ++spaces, ++i;
        } else if (byte == '\t') {
            ++i;
        } else if (byte < 0x80) {
            return i;
        } else {
            size_t next = i;
            if (!isSpace(nextCodePoint(s, next))) return i;
            i = next;
        }
    }
    return end;
}

// Where the white space that ends at byte end of s begins, after begin.
size_t spacesBefore(std::string_view s, size_t begin, size_t end) {
    while (end > begin) {
        const size_t start = codePointStart(s, end);
        size_t at = start;
        if (!isSpace(nextCodePoint(s, at))) return end;
        end = start;
    }
    return begin;
}

// One emphasis delimiter as written: its span, whether it opens, and its bytes.
struct Mark {
    size_t span;
    bool opens;
    size_t begin, end;
};

// Adjacent delimiters: marks firstMark to endMark, length characters, and the classes of the
// characters around them.
struct DelimiterRun {
    size_t firstMark, endMark;
    size_t length;
    CharClass before = CharClass::space, after = CharClass::space;
    bool canOpen = false, canClose = false;
};

// Strong (kind 0) or emphasis (kind 1) between two delimiter runs: +1 for each meant, -1 for
// each a parser finds.
struct PairCount {
    size_t opener, closer, kind;
    int count;
    bool operator<(const PairCount& o) const {
        return std::tie(opener, closer, kind) < std::tie(o.opener, o.closer, o.kind);
    }
};

class MarkdownRenderer : public DocumentSink {
  public:
    explicit MarkdownRenderer(std::ostream& out) : out_(out), sink_(&out) {}

    void documentBegin(const RunStyle&) override {}

    // A row of a table: the paragraph's cells are held until the next paragraph shows
    // whether the row has a neighbour with as many columns.
    void paragraphBegin(const ParagraphLayout& layout) override {
        if (note_) return note_->paragraphBegin(layout);
        paragraphStarted_ = false;
        lineOpen_ = false;
        pendingBreaks_ = 0;
        leadSpaces_ = 0;
        hasText_ = false;
        lineLike_ = keepsItsLines(layout);
        keepSpaces_ = lineLike_ && !layout.centred;
        indent_ = std::max(0, layout.firstIndent / UNIT_COLUMN);
        row_ = layout.tabCount > 0 && keepsItsLines(layout);
        if (row_) {
            columns_ = layout.tabCount + 1;
            sink_ = &cellOut_;
        } else {
            endTable();
        }
    }

    void text(std::string_view utf8, const RunStyle& style) override {
        if (note_) return note_->text(utf8, style);
        holdText(utf8, maskOf(style));
        writeIfLong();
    }

    // In a row a tab after text ends a cell; elsewhere it is a wide space, or indents a line.
    void tab(const RunStyle& style) override {
        if (note_) return note_->tab(style);
        if (row_ && hasText_) return endCell();
        if (!hasText_ && keepSpaces_) {
            holdCharacters("     ", kTabColumns, 0);
        } else {
            holdCodePoint(CH_EM_SPACE, maskOf(style));
        }
        writeIfLong();
    }

    // A soft hyphen stays inside the formatting of the text before it.
    void softHyphen() override {
        if (note_) return note_->softHyphen();
        holdCodePoint(CH_SOFT_HYPHEN, pieces_.empty() ? 0 : pieces_.back().mask);
        writeIfLong();
    }

    void lineBreak() override {
        if (note_) return note_->lineBreak();
        if (row_) return holdCharacters(" ", 1, 0);
        writeHeld(true);
        if (paragraphStarted_) ++pendingBreaks_;
        lineOpen_ = false;
        leadSpaces_ = 0;
    }

    void paragraphEnd() override {
        if (note_) return note_->paragraphEnd();
        if (row_) return endRow();
        writeHeld(true);
        if (!paragraphStarted_) sawEmpty_ = true;
        lineOpen_ = false;
    }

    // A footnote: the reference in the text, the note's paragraphs after the document.
    void noteBegin(int number) override {
        const auto at = static_cast<uint32_t>(heldText_.size());
        pieces_.push_back(Piece{at, at, 0, number});
        ++heldAtoms_;
        noteNumber_ = number;
        noteOut_.str("");
        note_ = std::make_unique<MarkdownRenderer>(noteOut_);
    }

    // The note's first line follows its label, its other lines are indented to belong to it.
    void noteEnd() override {
        note_.reset();
        std::istringstream lines(noteOut_.str());
        notes_ += "\n[^" + std::to_string(noteNumber_) + "]: ";
        bool first = true;
        for (std::string line; std::getline(lines, line); first = false)
            notes_ += (first || line.empty() ? "" : "    ") + line + "\n";
        if (first) notes_ += "\n";
    }

    void documentEnd() override {
        endTable();
        if (blocksWritten_ > 0) out_ << "\n";
        out_ << notes_;
    }

  private:
    // Holds text, its ill-formed bytes as replacement characters, so that the held text
    // counts and splits by code point.
    void holdText(std::string_view utf8, Mask mask) {
        const size_t start = heldText_.size();
        size_t atoms = 0;
        for (size_t i = 0; i < utf8.size();) {
            size_t ascii = i;
            while (ascii < utf8.size() && static_cast<unsigned char>(utf8[ascii]) < 0x80) ++ascii;
            const std::string_view stretch = utf8.substr(i, ascii - i);
            heldText_ += stretch;
            hasText_ = hasText_ || stretch.find_first_not_of(" \t") != std::string_view::npos;
            atoms += stretch.size();
            i = ascii;
            if (i == utf8.size()) break;
            const char32_t cp = nextCodePoint(utf8, i);
            appendUtf8(heldText_, cp);
            hasText_ = hasText_ || !isSpace(cp);
            ++atoms;
        }
        addPiece(start, atoms, mask);
    }

    void holdCharacters(std::string_view ascii, size_t count, Mask mask) {
        const size_t start = heldText_.size();
        heldText_ += ascii;
        addPiece(start, count, mask);
    }

    void holdCodePoint(char32_t cp, Mask mask) {
        const size_t start = heldText_.size();
        appendUtf8(heldText_, cp);
        addPiece(start, 1, mask);
    }

    // The held text from start on, atoms characters, joins the piece before when it has the
    // same style.
    void addPiece(size_t start, size_t atoms, Mask mask) {
        heldAtoms_ += atoms;
        const auto end = static_cast<uint32_t>(heldText_.size());
        if (start == end) return;
        if (!pieces_.empty() && pieces_.back().note == 0 && pieces_.back().mask == mask) {
            pieces_.back().end = end;
            return;
        }
        pieces_.push_back(Piece{static_cast<uint32_t>(start), end, mask, 0});
    }

    void clearHeld() {
        heldText_.clear();
        pieces_.clear();
        heldAtoms_ = 0;
    }

    void writeIfLong() {
        if (heldAtoms_ > kLineHoldLimit) writeHeld(false);
    }

    // Ends the block before: a hard break between two single lines with no empty paragraph
    // between them, else a blank line.
    void beginBlock(bool lineLike) {
        if (blocksWritten_ > 0) out_ << (lastWasLine_ && lineLike && !sawEmpty_ ? "\\\n" : "\n\n");
        ++blocksWritten_;
        lastWasLine_ = lineLike;
        sawEmpty_ = false;
    }

    // Writes what comes before the first text of a paragraph or of a line after breaks: the
    // end of the block before, the hard breaks (a backslash at the end of a line), the leading
    // white space a single line keeps.
    void startLine() {
        if (!paragraphStarted_) {
            beginBlock(lineLike_);
            paragraphStarted_ = true;
        }
        if (pendingBreaks_ > 0) out_ << "\\\n";
        for (int k = 1; k < pendingBreaks_; ++k) out_ << "\\\n";
        pendingBreaks_ = 0;
        if (!keepSpaces_) return;
        for (size_t k = 0; k < leadSpaces_ + static_cast<size_t>(indent_); ++k)
            out_ << kNoBreakSpace;
        indent_ = 0;
        leadSpaces_ = 0;
    }

    void endCell() {
        writeHeld(true);
        cells_.push_back(cellOut_.str());
        cellOut_.str("");
        lineOpen_ = false;
    }

    // A row joins the table open with as many columns, opens one with the row held before it,
    // or waits for the next paragraph.
    void endRow() {
        endCell();
        sink_ = &out_;
        std::vector<std::string> row = std::move(cells_);
        cells_.clear();
        if (tableColumns_ == columns_ && row.size() == columns_) return writeRow(row);
        if (heldRow_.size() == columns_ && row.size() == columns_) {
            beginBlock(false);
            tableColumns_ = columns_;
            writeRow(heldRow_, true);
            out_ << "\n|";
            for (size_t c = 0; c < columns_; ++c) out_ << " --- |";
            heldRow_.clear();
            return writeRow(row);
        }
        endTable();
        heldRow_ = std::move(row);
        heldLineLike_ = lineLike_;
    }

    void writeRow(const std::vector<std::string>& cells, bool header = false) {
        out_ << (header ? "|" : "\n|");
        for (const std::string& cell : cells) out_ << " " << cell << " |";
    }

    // A row held alone is a paragraph of its own, its cells apart by wide spaces.
    void endTable() {
        tableColumns_ = 0;
        if (heldRow_.empty()) return;
        beginBlock(heldLineLike_);
        for (size_t c = 0; c < heldRow_.size(); ++c) {
            if (c > 0) appendUtf8Stream(CH_EM_SPACE);
            out_ << heldRow_[c];
        }
        heldRow_.clear();
    }

    void appendUtf8Stream(char32_t cp) {
        std::string s;
        appendUtf8(s, cp);
        out_ << s;
    }

    // Drops the held white space that Markdown would drop or read as indentation at the
    // start of a line, and at its end when lineEnds. A single line keeps its leading spaces:
    // leadSpaces_ counts them for startLine.
    void trim(bool lineEnds) {
        if (!lineOpen_) {
            size_t spaces = 0, first = 0;
            for (; first < pieces_.size() && pieces_[first].note == 0; ++first) {
                Piece& p = pieces_[first];
                p.begin = static_cast<uint32_t>(skipSpaces(heldText_, p.begin, p.end, spaces));
                if (p.begin < p.end) break;
            }
            pieces_.erase(pieces_.begin(), pieces_.begin() + static_cast<std::ptrdiff_t>(first));
            if (keepSpaces_ && sink_ == &out_) leadSpaces_ += spaces;
        }
        if (lineEnds) {
            while (!pieces_.empty() && pieces_.back().note == 0) {
                Piece& p = pieces_.back();
                p.end = static_cast<uint32_t>(spacesBefore(heldText_, p.begin, p.end));
                if (p.begin < p.end) break;
                pieces_.pop_back();
            }
        }
    }

    // Moves the white space at the end of the held pieces, when something else comes before
    // it, to waiting_; returns the byte where it starts (the end of the held text if none).
    size_t splitWaiting() {
        for (size_t k = pieces_.size(); k-- > 0;) {
            Piece& p = pieces_[k];
            const size_t end = p.note != 0 ? p.end : spacesBefore(heldText_, p.begin, p.end);
            if (end == p.begin && p.note == 0) continue;
            // Piece k holds the last of the rest: what follows it waits.
            if (end < p.end)
                waiting_.push_back(Piece{static_cast<uint32_t>(end), p.end, p.mask, 0});
            waiting_.insert(waiting_.end(), pieces_.begin() + static_cast<std::ptrdiff_t>(k + 1),
                            pieces_.end());
            p.end = static_cast<uint32_t>(end);
            pieces_.resize(k + 1);
            return end;
        }
        return heldText_.size();
    }

    // parts_: the pieces with white space bold or italic only between two bold or italic
    // characters, so that no delimiter sits next to white space inside its span.
    void pushSpaceOutOfEmphasis() {
        parts_.clear();
        spaceParts_.clear();
        for (const Piece& p : pieces_) {
            if (p.note != 0) {
                addPart(p, false);
                continue;
            }
            size_t spaces = 0;
            const size_t first = skipSpaces(heldText_, p.begin, p.end, spaces);
            const size_t last = spacesBefore(heldText_, first, p.end);
            addPart(Piece{p.begin, static_cast<uint32_t>(first), p.mask, 0}, true);
            addPart(Piece{static_cast<uint32_t>(first), static_cast<uint32_t>(last), p.mask, 0},
                    false);
            addPart(Piece{static_cast<uint32_t>(last), p.end, p.mask, 0}, true);
        }
        // The emphasis of the characters before and after each stretch of white space.
        emphasisBefore_.resize(parts_.size());
        int before = -1;
        for (size_t k = 0; k < parts_.size(); ++k) {
            if (!spaceParts_[k]) before = parts_[k].mask;
            emphasisBefore_[k] = before;
        }
        int after = -1;
        for (size_t k = parts_.size(); k-- > 0;) {
            if (!spaceParts_[k]) {
                after = parts_[k].mask;
                continue;
            }
            const int around = emphasisBefore_[k] >= 0 && after >= 0
                                   ? emphasisBefore_[k] & after & MASK_EMPHASIS
                                   : 0;
            parts_[k].mask = static_cast<Mask>((parts_[k].mask & ~MASK_EMPHASIS) | around);
        }
        mergeParts();
    }

    void addPart(const Piece& p, bool space) {
        if (p.note == 0 && p.begin == p.end) return;
        parts_.push_back(p);
        spaceParts_.push_back(space);
    }

    // Joins neighbouring parts of text with the same style.
    void mergeParts() {
        size_t kept = 0;
        for (size_t k = 0; k < parts_.size(); ++k) {
            if (kept > 0 && parts_[k].note == 0 && parts_[kept - 1].note == 0 &&
                parts_[kept - 1].mask == parts_[k].mask) {
                parts_[kept - 1].end = parts_[k].end;
                continue;
            }
            parts_[kept++] = parts_[k];
        }
        parts_.resize(kept);
    }

    // tokens_: the parts with the elements opened and closed around them so that they nest.
    // At each part the open elements it does not want are closed, with all opened inside
    // them; the wanted ones not open are opened, the longest lasting outermost, so that few
    // are closed and reopened. Returns the number of spans opened.
    size_t nest() {
        const size_t count = parts_.size();
        // until_[k][e]: the first part after k that no longer wants element e.
        until_.resize(count);
        for (size_t k = count; k-- > 0;)
            for (size_t e = 0; e < kElements; ++e)
                if (has(parts_[k].mask, e))
                    until_[k][e] =
                        k + 1 < count && has(parts_[k + 1].mask, e) ? until_[k + 1][e] : k + 1;
        tokens_.clear();
        std::array<size_t, kElements> open{}, spanOf{};
        size_t opened = 0, spans = 0;
        for (size_t k = 0; k <= count; ++k) {
            const Mask now = k < count ? parts_[k].mask : 0;
            size_t keep = 0;
            while (keep < opened && has(now, open[keep])) ++keep;
            Mask isOpen = 0;
            for (size_t o = 0; o < keep; ++o) isOpen |= static_cast<Mask>(1u << open[o]);
            while (opened > keep) {
                const size_t e = open[--opened];
                tokens_.push_back(Token{Token::close, static_cast<Element>(e), spanOf[e]});
            }
            if (k == count) break;
            std::array<size_t, kElements> add{};
            size_t adding = 0;
            for (size_t e = 0; e < kElements; ++e) {
                if (!has(now, e) || has(isOpen, e)) continue;
                // Insertion keeps the order of elements that last equally long.
                size_t at = adding++;
                while (at > 0 && until_[k][add[at - 1]] < until_[k][e]) {
                    add[at] = add[at - 1];
                    --at;
                }
                add[at] = e;
            }
            for (size_t a = 0; a < adding; ++a) {
                const size_t e = add[a];
                spanOf[e] = spans++;
                open[opened++] = e;
                tokens_.push_back(Token{Token::open, static_cast<Element>(e), spanOf[e]});
            }
            tokens_.push_back(Token{Token::piece, Element::bold, k});
        }
        return spans;
    }

    static std::string_view tag(Element element, bool opens, bool asHtml) {
        if (!asHtml && element == Element::bold) return "**";
        if (!asHtml && element == Element::italic) return "*";
        static constexpr std::array<std::string_view, kElements> opening{"<strong>", "<em>", "<u>",
                                                                         "<sup>", "<sub>"};
        static constexpr std::array<std::string_view, kElements> closing{
            "</strong>", "</em>", "</u>", "</sup>", "</sub>"};
        return (opens ? opening : closing)[static_cast<size_t>(element)];
    }

    // md_: the tokens as Markdown, with the emphasis spans marked in asHtml_ written as tags;
    // marks_ receives where each emphasis delimiter went.
    void render() {
        md_.clear();
        marks_.clear();
        const bool lineStart = !lineOpen_ && (sink_ == &out_ || cells_.empty());
        size_t textBegin = 0, textEnd = 0;
        const auto flushText = [&] {
            if (textBegin == textEnd) return;
            appendMarkdownEscaped(
                md_, std::string_view(heldText_).substr(textBegin, textEnd - textBegin),
                lineStart && md_.empty());
            textBegin = textEnd = 0;
        };
        for (const Token& token : tokens_) {
            if (token.kind == Token::piece) {
                const Piece& p = parts_[token.index];
                if (p.note != 0) {
                    flushText();
                    appendNoteReference(p.note);
                } else {
                    if (textBegin == textEnd) textBegin = p.begin;
                    textEnd = p.end;
                }
                continue;
            }
            flushText();
            const bool opens = token.kind == Token::open;
            const bool html = !isEmphasis(token.element) || asHtml_[token.index];
            const size_t begin = md_.size();
            md_ += tag(token.element, opens, html);
            if (!html) marks_.push_back(Mark{token.index, opens, begin, md_.size()});
        }
        flushText();
    }

    void appendNoteReference(int number) {
        std::array<char, 16> digits{};
        const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), number);
        md_ += "[^";
        md_.append(digits.data(), end);
        md_ += "]";
    }

    // runs_: the delimiter runs as written; adjacent delimiters form one run, as for a parser.
    void delimiterRuns(bool lineEnds) {
        runs_.clear();
        for (size_t first = 0; first < marks_.size();) {
            size_t last = first;
            while (last + 1 < marks_.size() && marks_[last + 1].begin == marks_[last].end) ++last;
            DelimiterRun run{first, last + 1, marks_[last].end - marks_[first].begin};
            const size_t begin = marks_[first].begin, end = marks_[last].end;
            run.before = begin > 0   ? classify(codePointBefore(md_, begin))
                         : lineOpen_ ? tailClass_
                                     : CharClass::space;
            size_t at = end;
            run.after = end < md_.size() ? classify(nextCodePoint(md_, at))
                        : lineEnds       ? CharClass::space
                                         : CharClass::unknown;
            runs_.push_back(run);
            first = last + 1;
        }
    }

    // Pairs the runs as a CommonMark parser does and compares the result with the spans meant:
    // between each pair of runs as many bold and italic spans as the parser gives strong and
    // emphasis, every delimiter used. The spans of runs that do not come out so, or whose
    // neighbours leave open how they are read, are to be written as tags; false when there
    // are none.
    bool misread(bool lineEnds) {
        if (marks_.empty()) return false;
        delimiterRuns(lineEnds);
        wrong_.assign(runs_.size(), false);
        bool flanks = true;
        for (size_t r = 0; r < runs_.size(); ++r) {
            if (!flanking(runs_[r])) wrong_[r] = true, flanks = false;
        }
        if (flanks) pairRuns();
        bool any = false;
        for (size_t r = 0; r < runs_.size(); ++r) {
            if (!wrong_[r]) continue;
            for (size_t m = runs_[r].firstMark; m < runs_[r].endMark; ++m)
                asHtml_[marks_[m].span] = true;
            any = true;
        }
        return any;
    }

    // Sets canOpen and canClose from the neighbours; false when unknown neighbours leave them
    // open.
    static bool flanking(DelimiterRun& run) {
        bool first = true;
        const Possible before = possible(run.before), after = possible(run.after);
        for (size_t i = 0; i < before.count; ++i)
            for (size_t j = 0; j < after.count; ++j) {
                const CharClass b = before.classes[i], a = after.classes[j];
                const bool left = leftFlanking(b, a), right = rightFlanking(b, a);
                if (!first && (left != run.canOpen || right != run.canClose)) return false;
                run.canOpen = left;
                run.canClose = right;
                first = false;
            }
        return true;
    }

    // The parser's pairing of * runs: each closer takes the nearest opener it may pair with,
    // two delimiters (strong) when both have two left, else one (emphasis).
    void pairRuns() {
        const size_t n = runs_.size();
        left_.resize(n);
        active_.assign(n, true);
        for (size_t r = 0; r < n; ++r) left_[r] = runs_[r].length;
        runOfMark_.resize(marks_.size());
        for (size_t r = 0; r < n; ++r)
            for (size_t m = runs_[r].firstMark; m < runs_[r].endMark; ++m) runOfMark_[m] = r;
        openerOfSpan_.resize(asHtml_.size());
        pairs_.clear();
        for (size_t m = 0; m < marks_.size(); ++m) {
            if (marks_[m].opens) {
                openerOfSpan_[marks_[m].span] = m;
                continue;
            }
            const size_t opener = openerOfSpan_[marks_[m].span];
            const bool strong = marks_[m].end - marks_[m].begin == 2;
            pairs_.push_back(PairCount{runOfMark_[opener], runOfMark_[m], strong ? 0u : 1u, 1});
        }
        for (size_t c = 0; c < n; ++c) {
            if (!runs_[c].canClose) continue;
            while (left_[c] > 0) {
                size_t o = c;
                while (o-- > 0) {
                    if (!active_[o] || left_[o] == 0 || !runs_[o].canOpen) continue;
                    const size_t sum = runs_[o].length + runs_[c].length;
                    const bool oddMatch = (runs_[o].canClose || runs_[c].canOpen) && sum % 3 == 0 &&
                                          !(runs_[o].length % 3 == 0 && runs_[c].length % 3 == 0);
                    if (!oddMatch) break;
                }
                if (o > c) {  // no opener
                    if (!runs_[c].canOpen) active_[c] = false;
                    break;
                }
                const size_t use = left_[c] >= 2 && left_[o] >= 2 ? 2 : 1;
                pairs_.push_back(PairCount{o, c, use == 2 ? 0u : 1u, -1});
                left_[o] -= use;
                left_[c] -= use;
                for (size_t between = o + 1; between < c; ++between) active_[between] = false;
            }
        }
        for (size_t r = 0; r < n; ++r)
            if (left_[r] > 0) wrong_[r] = true;
        // A pair of runs with other spans between them than meant is wrong at both ends.
        std::sort(pairs_.begin(), pairs_.end());
        for (size_t p = 0; p < pairs_.size();) {
            size_t q = p;
            int sum = 0;
            for (; q < pairs_.size() && !(pairs_[p] < pairs_[q]); ++q) sum += pairs_[q].count;
            if (sum != 0) wrong_[pairs_[p].opener] = wrong_[pairs_[p].closer] = true;
            p = q;
        }
    }

    // Writes the held text: all of a line when lineEnds, else the part held so far.
    void writeHeld(bool lineEnds) {
        trim(lineEnds);
        if (pieces_.empty()) return clearHeld();
        // White space at the end of a part may end the line: it waits for what follows.
        waiting_.clear();
        const size_t waitFrom = lineEnds ? heldText_.size() : splitWaiting();
        pushSpaceOutOfEmphasis();
        asHtml_.assign(nest(), false);
        render();
        // Each round turns at least one more span into tags, so this ends.
        while (misread(lineEnds)) render();
        if (!lineOpen_ && sink_ == &out_) startLine();
        *sink_ << md_;
        tailClass_ = classify(codePointBefore(md_, md_.size()));
        lineOpen_ = !lineEnds;
        keepWaiting(waitFrom);
    }

    // The waiting white space, from byte from of the held text on, is all that stays held.
    void keepWaiting(size_t from) {
        pieces_.swap(waiting_);
        heldText_.erase(0, from);
        heldAtoms_ = 0;
        for (Piece& p : pieces_) {
            p.begin -= static_cast<uint32_t>(from);
            p.end -= static_cast<uint32_t>(from);
            heldAtoms_ += codePointCount(std::string_view(heldText_).substr(p.begin, p.end - p.begin));
        }
        if (pieces_.empty()) heldText_.clear();
    }

    std::ostream& out_;
    std::ostream* sink_;  // out_, or the cell being written
    // The current line since the last write: its text, in pieces of one style, and its count
    // of characters.
    std::string heldText_;
    std::vector<Piece> pieces_;
    size_t heldAtoms_ = 0;
    // Reused while a line is written: the white space that waits, the parts to render and
    // which are white space, the elements around them, the Markdown, and the emphasis checks.
    std::vector<Piece> waiting_, parts_;
    std::vector<bool> spaceParts_;
    std::vector<int> emphasisBefore_;
    std::vector<std::array<size_t, kElements>> until_;
    std::vector<Token> tokens_;
    std::string md_;
    std::vector<Mark> marks_;
    std::vector<bool> asHtml_, wrong_, active_;
    std::vector<DelimiterRun> runs_;
    std::vector<size_t> left_, runOfMark_, openerOfSpan_;
    std::vector<PairCount> pairs_;
    // The paragraph: whether it was one line (or lines) of the document, keeps its leading
    // spaces, is a row of cells; its first-line indent in columns.
    bool lineLike_ = false, keepSpaces_ = false, row_ = false, hasText_ = false;
    int indent_ = 0;
    size_t leadSpaces_ = 0;     // leading spaces of the line about to be written
    bool lastWasLine_ = false;  // the block before was a single line
    bool sawEmpty_ = false;     // an empty paragraph came since the block before
    // Tables: the cells of the row being read, the row held for a neighbour, the columns of
    // the table open (0 for none).
    std::ostringstream cellOut_;
    std::vector<std::string> cells_, heldRow_;
    bool heldLineLike_ = false;
    size_t columns_ = 0, tableColumns_ = 0;
    // The note being read goes to a renderer of its own; notes_ holds the finished ones.
    std::unique_ptr<MarkdownRenderer> note_;
    std::ostringstream noteOut_;
    int noteNumber_ = 0;
    std::string notes_;
    bool paragraphStarted_ = false;           // the paragraph has written text
    bool lineOpen_ = false;                   // part of the current line is written
    CharClass tailClass_ = CharClass::space;  // the last character written on the line
    int pendingBreaks_ = 0;                   // line breaks not yet written
    size_t blocksWritten_ = 0;
};

}  // namespace

std::unique_ptr<DocumentSink> makeMarkdownRenderer(std::ostream& out, const RenderOptions&) {
    return std::make_unique<MarkdownRenderer>(out);
}

}  // namespace wsread

// The Markdown renderer: CommonMark paragraphs, ** and * emphasis placed where a CommonMark
// parser reads them as meant (else <strong>/<em>), <u>/<sup>/<sub> as inline HTML; with the
// GitHub extensions, runs of rows of tabs as pipe tables and notes as footnotes ([^n]); runs
// of single lines as one block with hard line breaks.
#include <algorithm>
#include <array>
#include <map>
#include <sstream>

#include "inline_nesting.h"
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

}  // namespace

void appendMarkdownEscaped(std::string& out, std::string_view utf8, bool atLineStart) {
    bool first = atLineStart;
    bool digitsSoFar = atLineStart;  // only digits since the line start: an ordered list's number
    for (size_t i = 0; i < utf8.size();) {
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
// Atoms from here up are no characters but the references of notes, by number.
constexpr char32_t CH_NOTE_REFERENCE = 0x110000;

bool isSpace(char32_t cp) {
    return cp == ' ' || cp == '\t' || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

struct Atom {
    char32_t cp;  // CH_SOFT_HYPHEN for a soft hyphen
    RunStyle style;
};

// The inline elements of a run, outermost first. Emphasis outside the HTML elements keeps its
// delimiters next to text or tags, where a parser accepts them.
enum class Element { bold, italic, underline, superscript, subscript };

bool isEmphasis(Element e) {
    return e == Element::bold || e == Element::italic;
}

struct Token {
    enum Kind { atom, open, close } kind;
    Element element = Element::bold;
    size_t index = 0;  // atom: its index; open, close: the span's number
};

// How a character next to a delimiter run counts when a parser decides whether the run opens
// or closes emphasis. Non-ASCII characters other than spaces may be punctuation or not.
enum class CharClass { space, punctuation, other, unknown };

CharClass classify(char32_t cp) {
    if (isSpace(cp) || cp == '\n') return CharClass::space;
    if (cp >= CH_NOTE_REFERENCE) return CharClass::punctuation;  // it starts with '['

    if (cp >= 0x80) return CharClass::unknown;
    if ((cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z'))
        return CharClass::other;
    return CharClass::punctuation;
}

std::vector<CharClass> possible(CharClass c) {
    if (c == CharClass::unknown) return {CharClass::punctuation, CharClass::other};
    return {c};
}

bool leftFlanking(CharClass before, CharClass after) {
    return after != CharClass::space &&
           (after != CharClass::punctuation || before == CharClass::space ||
            before == CharClass::punctuation);
}

bool rightFlanking(CharClass before, CharClass after) {
    return leftFlanking(after, before);
}

// The code point that ends at byte end of s.
char32_t codePointBefore(std::string_view s, size_t end) {
    size_t begin = end - 1;
    while (begin > 0 && end - begin < 4 && (static_cast<unsigned char>(s[begin]) & 0xC0) == 0x80)
        --begin;
    return nextCodePoint(s, begin);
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
        for (size_t i = 0; i < utf8.size();) {
            const char32_t cp = nextCodePoint(utf8, i);
            hasText_ = hasText_ || !isSpace(cp);
            held_.push_back(Atom{cp, style});
        }
        writeIfLong();
    }

    // In a row a tab after text ends a cell; elsewhere it is a wide space, or indents a line.
    void tab(const RunStyle& style) override {
        if (note_) return note_->tab(style);
        if (row_ && hasText_) return endCell();
        if (!hasText_ && keepSpaces_) {
            for (int k = 0; k < kTabColumns; ++k) held_.push_back(Atom{' ', RunStyle{}});
        } else {
            held_.push_back(Atom{CH_EM_SPACE, style});
        }
        writeIfLong();
    }

    // A soft hyphen stays inside the formatting of the text before it.
    void softHyphen() override {
        if (note_) return note_->softHyphen();
        held_.push_back(Atom{CH_SOFT_HYPHEN, held_.empty() ? RunStyle{} : held_.back().style});
        writeIfLong();
    }

    void lineBreak() override {
        if (note_) return note_->lineBreak();
        if (row_) {
            held_.push_back(Atom{' ', RunStyle{}});
            return;
        }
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
        held_.push_back(Atom{CH_NOTE_REFERENCE + static_cast<char32_t>(number), RunStyle{}});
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
    void writeIfLong() {
        if (held_.size() > kLineHoldLimit) writeHeld(false);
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

    // The held atoms without the white space that Markdown would drop or read as indentation
    // at the ends of a line.
    // A single line keeps its leading spaces: leadSpaces_ counts them for startLine.
    void trim(bool lineEnds) {
        size_t begin = 0, end = held_.size();
        if (!lineOpen_)
            while (begin < end && isSpace(held_[begin].cp)) ++begin;
        if (!lineOpen_ && keepSpaces_ && sink_ == &out_)
            leadSpaces_ += static_cast<size_t>(
                std::count_if(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(begin),
                              [](const Atom& a) { return a.cp == ' '; }));
        if (lineEnds)
            while (end > begin && isSpace(held_[end - 1].cp)) --end;
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(end), held_.end());
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(begin));
    }

    // White space is bold or italic only between two bold or italic characters, so that no
    // delimiter sits next to white space inside its span.
    void pushSpaceOutOfEmphasis() {
        std::vector<const Atom*> before(held_.size(), nullptr);
        const Atom* last = nullptr;
        for (size_t k = 0; k < held_.size(); ++k) {
            before[k] = last;
            if (!isSpace(held_[k].cp)) last = &held_[k];
        }
        const Atom* next = nullptr;
        std::vector<RunStyle> styles(held_.size());
        for (size_t k = held_.size(); k-- > 0;) {
            styles[k] = held_[k].style;
            if (!isSpace(held_[k].cp)) {
                next = &held_[k];
                continue;
            }
            styles[k].bold = before[k] && next && before[k]->style.bold && next->style.bold;
            styles[k].italic = before[k] && next && before[k]->style.italic && next->style.italic;
        }
        for (size_t k = 0; k < held_.size(); ++k) held_[k].style = styles[k];
    }

    // The held atoms with the elements opened and closed around them, each opening a new
    // span; spans receives their number.
    std::vector<Token> tokens(size_t& spans) const {
        std::vector<std::vector<Element>> wanted;
        for (const Atom& atom : held_) wanted.push_back(flagElements<Element>(atom.style));
        std::array<size_t, 5> spanOf{};
        std::vector<Token> list;
        for (const NestingStep<Element>& step : nestElements(wanted)) {
            const auto e = static_cast<size_t>(step.element);
            switch (step.kind) {
                case NestingStep<Element>::item:
                    list.push_back(Token{Token::atom, Element::bold, step.index});
                    break;
                case NestingStep<Element>::open:
                    spanOf[e] = spans++;
                    list.push_back(Token{Token::open, step.element, spanOf[e]});
                    break;
                case NestingStep<Element>::close:
                    list.push_back(Token{Token::close, step.element, spanOf[e]});
                    break;
            }
        }
        return list;
    }

    static std::string tag(Element element, bool opens, bool asHtml) {
        if (!asHtml && element == Element::bold) return "**";
        if (!asHtml && element == Element::italic) return "*";
        static constexpr std::array<const char*, 5> names{"strong", "em", "u", "sup", "sub"};
        return std::string(opens ? "<" : "</") + names[static_cast<size_t>(element)] + ">";
    }

    // The tokens as Markdown, with the emphasis spans marked in asHtml written as tags; marks
    // receives where each emphasis delimiter went.
    std::string render(const std::vector<Token>& list, const std::vector<bool>& asHtml,
                       std::vector<Mark>& marks) const {
        std::string md;
        std::string text;
        const auto flushText = [&] {
            std::string escaped;
            appendMarkdownEscaped(escaped, text,
                                  !lineOpen_ && md.empty() && (sink_ == &out_ || cells_.empty()));
            md += escaped;
            text.clear();
        };
        marks.clear();
        for (const Token& token : list) {
            if (token.kind == Token::atom) {
                const char32_t cp = held_[token.index].cp;
                // A soft hyphen shows nothing where the line does not break there.
                if (cp >= CH_NOTE_REFERENCE) {
                    flushText();
                    md += "[^" + std::to_string(cp - CH_NOTE_REFERENCE) + "]";
                } else if (cp == CH_SOFT_HYPHEN) {
                    appendUtf8(text, CH_SOFT_HYPHEN);
                } else {
                    appendUtf8(text, cp);
                }
                continue;
            }
            flushText();
            const bool opens = token.kind == Token::open;
            const bool html = !isEmphasis(token.element) || asHtml[token.index];
            const size_t begin = md.size();
            md += tag(token.element, opens, html);
            if (!html) marks.push_back(Mark{token.index, opens, begin, md.size()});
        }
        flushText();
        return md;
    }

    // The delimiter runs as written: adjacent delimiters form one run, as for a parser.
    std::vector<DelimiterRun> delimiterRuns(const std::string& md, const std::vector<Mark>& marks,
                                            bool lineEnds) const {
        std::vector<DelimiterRun> runs;
        for (size_t first = 0; first < marks.size();) {
            size_t last = first;
            while (last + 1 < marks.size() && marks[last + 1].begin == marks[last].end) ++last;
            DelimiterRun run{first, last + 1, marks[last].end - marks[first].begin};
            const size_t begin = marks[first].begin, end = marks[last].end;
            run.before = begin > 0   ? classify(codePointBefore(md, begin))
                         : lineOpen_ ? tailClass_
                                     : CharClass::space;
            size_t at = end;
            run.after = end < md.size() ? classify(nextCodePoint(md, at))
                        : lineEnds      ? CharClass::space
                                        : CharClass::unknown;
            runs.push_back(run);
            first = last + 1;
        }
        return runs;
    }

    // Pairs the runs as a CommonMark parser does and compares the result with the spans meant:
    // between each pair of runs as many bold and italic spans as the parser gives strong and
    // emphasis, every delimiter used. The spans of runs that do not come out so, or whose
    // neighbours leave open how they are read, are to be written as tags; false when there
    // are none.
    bool misread(const std::string& md, const std::vector<Mark>& marks, bool lineEnds,
                 std::vector<bool>& asHtml) const {
        std::vector<DelimiterRun> runs = delimiterRuns(md, marks, lineEnds);
        std::vector<bool> wrong(runs.size(), false);
        for (size_t r = 0; r < runs.size(); ++r) {
            if (!flanking(runs[r])) wrong[r] = true;
        }
        if (std::find(wrong.begin(), wrong.end(), true) == wrong.end())
            pairRuns(runs, marks, wrong);
        bool any = false;
        for (size_t r = 0; r < runs.size(); ++r) {
            if (!wrong[r]) continue;
            for (size_t m = runs[r].firstMark; m < runs[r].endMark; ++m)
                asHtml[marks[m].span] = true;
            any = true;
        }
        return any;
    }

    // Sets canOpen and canClose from the neighbours; false when unknown neighbours leave them
    // open.
    static bool flanking(DelimiterRun& run) {
        bool first = true;
        for (CharClass b : possible(run.before))
            for (CharClass a : possible(run.after)) {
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
    static void pairRuns(const std::vector<DelimiterRun>& runs, const std::vector<Mark>& marks,
                         std::vector<bool>& wrong) {
        const size_t n = runs.size();
        std::vector<size_t> left(n);
        std::vector<bool> active(n, true);
        for (size_t r = 0; r < n; ++r) left[r] = runs[r].length;
        // Strong and emphasis between two runs, as meant and as parsed.
        std::map<std::pair<size_t, size_t>, std::array<size_t, 2>> meant, parsed;
        std::vector<size_t> runOfMark(marks.size());
        for (size_t r = 0; r < n; ++r)
            for (size_t m = runs[r].firstMark; m < runs[r].endMark; ++m) runOfMark[m] = r;
        std::map<size_t, size_t> openerOfSpan;
        for (size_t m = 0; m < marks.size(); ++m) {
            if (marks[m].opens) {
                openerOfSpan[marks[m].span] = m;
                continue;
            }
            const size_t opener = openerOfSpan[marks[m].span];
            const bool strong = marks[m].end - marks[m].begin == 2;
            ++meant[{runOfMark[opener], runOfMark[m]}][strong ? 0 : 1];
        }
        for (size_t c = 0; c < n; ++c) {
            if (!runs[c].canClose) continue;
            while (left[c] > 0) {
                size_t o = c;
                while (o-- > 0) {
                    if (!active[o] || left[o] == 0 || !runs[o].canOpen) continue;
                    const size_t sum = runs[o].length + runs[c].length;
                    const bool oddMatch = (runs[o].canClose || runs[c].canOpen) && sum % 3 == 0 &&
                                          !(runs[o].length % 3 == 0 && runs[c].length % 3 == 0);
                    if (!oddMatch) break;
                }
                if (o > c) {  // no opener
                    if (!runs[c].canOpen) active[c] = false;
                    break;
                }
                const size_t use = left[c] >= 2 && left[o] >= 2 ? 2 : 1;
                ++parsed[{o, c}][use == 2 ? 0 : 1];
                left[o] -= use;
                left[c] -= use;
                for (size_t between = o + 1; between < c; ++between) active[between] = false;
            }
        }
        for (size_t r = 0; r < n; ++r)
            if (left[r] > 0) wrong[r] = true;
        for (const auto& [pair, counts] : meant)
            if (parsed[pair] != counts) wrong[pair.first] = wrong[pair.second] = true;
        for (const auto& [pair, counts] : parsed)
            if (meant[pair] != counts) wrong[pair.first] = wrong[pair.second] = true;
    }

    // Writes the held atoms: all of a line when lineEnds, else the part held so far.
    void writeHeld(bool lineEnds) {
        trim(lineEnds);
        if (held_.empty()) return;
        // White space at the end of a part may end the line: it waits for what follows.
        std::vector<Atom> waiting;
        if (!lineEnds) {
            size_t end = held_.size();
            while (end > 0 && isSpace(held_[end - 1].cp)) --end;
            if (end > 0) {
                waiting.assign(held_.begin() + static_cast<std::ptrdiff_t>(end), held_.end());
                held_.resize(end);
            }
        }
        pushSpaceOutOfEmphasis();
        size_t spans = 0;
        const std::vector<Token> list = tokens(spans);
        std::vector<bool> asHtml(spans, false);
        std::vector<Mark> marks;
        std::string md = render(list, asHtml, marks);
        // Each round turns at least one more span into tags, so this ends.
        while (misread(md, marks, lineEnds, asHtml)) md = render(list, asHtml, marks);
        if (!lineOpen_ && sink_ == &out_) startLine();
        *sink_ << md;
        tailClass_ = classify(codePointBefore(md, md.size()));
        lineOpen_ = !lineEnds;
        held_ = std::move(waiting);
    }

    std::ostream& out_;
    std::ostream* sink_;      // out_, or the cell being written
    std::vector<Atom> held_;  // the current line since the last write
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

// The listener: attributes, layout, tab lists and embedded text tracked from the host calls.
#include "listener.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "document_survey.h"
#include "font_families.h"
#include "render_escape.h"
#include "wsread/ids.h"

namespace wsread {

namespace {

// The document's own numbers are kept to what a page can show, so that it cannot hide its
// text or cover it: type of 4 to 144 points, line heights of 4 to 144 points or of 1 to 9
// lines, indents and tab stops on the page with a column of text between the indents.
constexpr uint16_t UNIT_SMALLEST_TYPE = 8;  // half-points
constexpr uint16_t UNIT_LARGEST_TYPE = 288;
constexpr int32_t UNIT_LOWEST_LINE = 80;  // twips
constexpr int32_t UNIT_HIGHEST_LINE = 2880;
constexpr int32_t UNIT_FEWEST_LINES = 240;  // 240 a line
constexpr int32_t UNIT_MOST_LINES = 9 * 240;

void setIndents(ParagraphLayout& layout, int32_t left, int32_t right, int32_t first) {
    layout.leftIndent = std::clamp(left, 0, UNIT_WIDEST_PAGE - UNIT_COLUMN);
    const int32_t edge =
        std::clamp(UNIT_TEXT_WIDTH - std::clamp(right, -UNIT_FARTHEST, UNIT_FARTHEST),
                   layout.leftIndent + UNIT_COLUMN, UNIT_WIDEST_PAGE);
    layout.rightIndent = UNIT_TEXT_WIDTH - edge;
    layout.firstIndent = std::clamp(first, 0, edge - UNIT_COLUMN);
}

}  // namespace

TabStop nextTabStop(const std::vector<TabStop>& tabs, int32_t x) {
    for (const TabStop& stop : tabs)
        if (stop.pos > x) return stop;
    const int32_t from = std::max<int32_t>(x, 0);
    return TabStop{(from / UNIT_DEFAULT_TAB + 1) * UNIT_DEFAULT_TAB, false};
}

Listener::Listener(DocumentSink& sink, ListenerOptions options, size_t chunkLimit)
    : sink_(sink),
      options_(std::move(options)),
      chunkLimit_(chunkLimit),
      flushAt_(chunkLimit),
      text_(chunkLimit + sizeof(Utf8Code::bytes), '\0') {
    selectTable(&cp437Table());
}

void Listener::selectTable(const Cp437Table* table) {
    table_ = table;
    asciiAsIs_ = true;
    for (int code = 0x20; code < 0x7F; ++code) {
        const Utf8Code& utf8 = (*table)[static_cast<size_t>(code)];
        asciiAsIs_ = asciiAsIs_ && utf8.length == 1 && utf8.bytes[0] == static_cast<char>(code);
    }
}

// A character continues the last text item when its style is still in force.
void Listener::openRun() {
    if (items_.empty() || items_.back().kind != ItemKind::text || !(items_.back().style == style_))
        items_.push_back(Item{ItemKind::text, style_, textLen_, textLen_});
    runOpen_ = true;
}

void Listener::sealRun() {
    if (!runOpen_) return;
    items_.back().end = textLen_;
    runOpen_ = false;
}

void Listener::add(ItemKind kind) {
    if (finished_) return;
    items_.push_back(Item{kind, style_, 0, 0});
}

void Listener::specialOut(int32_t code) {
    sealRun();
    switch (code) {
        case SPECIAL_TAB:
            add(ItemKind::tab);
            break;
        case SPECIAL_CODE_3:
            add(ItemKind::softHyphen);
            break;
        case SPECIAL_CODE_4:
            add(ItemKind::lineBreak);
            break;
        default:
            break;
    }
}

void Listener::fontSizeSet(uint16_t halfPoints) {
    sealRun();
    style_.fontSize =
        halfPoints == 0 ? 0 : std::clamp(halfPoints, UNIT_SMALLEST_TYPE, UNIT_LARGEST_TYPE);
    // The opening announcements end with the size: what is in force now is the base.
    if (!baseKnown_) {
        baseStyle_ = style_;
        baseKnown_ = true;
    }
}

// Text in a symbol font is what the font draws.
void Listener::fontSelect(uint16_t fontId) {
    sealRun();
    style_.fontId = fontId;
    const Cp437Table* symbols =
        fontId < options_.fontNames.size() ? symbolFontTable(options_.fontNames[fontId]) : nullptr;
    selectTable(symbols != nullptr ? symbols : &cp437Table());
}

void Listener::tabStopAdd(const SoTabStop& stop) {
    sealRun();
    if (!inTabList_ || stop.stopPos < 0) return;
    pendingTabs_.push_back(
        TabStop{std::min(stop.stopPos, UNIT_WIDEST_PAGE), stop.stopType == STOP_DECIMAL});
}

void Listener::lineSpacingSet(int32_t mode, int32_t value, int32_t, int32_t) {
    sealRun();
    if (value <= 0) return;  // no spacing at all cannot be shown; keep the last one
    if (mode == SPACING_LINES) {
        layout_.spacing = Spacing::lines;
        layout_.spacingValue = std::clamp(value, UNIT_FEWEST_LINES, UNIT_MOST_LINES);
    } else if (mode == SPACING_TWIPS) {
        layout_.spacing = Spacing::exact;
        layout_.spacingValue = std::clamp(value, UNIT_LOWEST_LINE, UNIT_HIGHEST_LINE);
    }
}

void Listener::setAttribute(int32_t attr, bool on) {
    switch (attr) {
        case ATTR_BOLD:
            style_.bold = on;
            break;
        case ATTR_ITALIC:
            style_.italic = on;
            break;
        case ATTR_UNDERLINE:
            style_.underline = on;
            break;
        case ATTR_SUPERSCRIPT:
            style_.superscript = on;
            break;
        case ATTR_SUBSCRIPT:
            style_.subscript = on;
            break;
        default:
            break;
    }
}

void Listener::propertySet(int32_t selector, int32_t a, int32_t b, int32_t c) {
    sealRun();
    switch (selector) {
        case PROP_CHAR_ATTR:
            setAttribute(a, b != 0);
            break;
        case PROP_ALIGN:
            layout_.centred = (a == ALIGN_CENTRE);
            break;
        case PROP_INDENTS:
            setIndents(layout_, a, b, c);
            break;
        case PROP_TABS_BEGIN:
            pendingTabs_.clear();
            inTabList_ = true;
            break;
        case PROP_TABS_END:
            if (!inTabList_) break;
            std::stable_sort(pendingTabs_.begin(), pendingTabs_.end(),
                             [](const TabStop& l, const TabStop& r) { return l.pos < r.pos; });
            layout_.tabs = pendingTabs_;
            inTabList_ = false;
            break;
        default:
            break;
    }
}

void Listener::startDocument() {
    if (documentStarted_) return;
    documentStarted_ = true;
    sink_.documentBegin(baseKnown_ ? baseStyle_ : style_);
}

void Listener::replay(const std::vector<Item>& items, const char* text, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const Item& item = items[i];
        switch (item.kind) {
            case ItemKind::text:
                sink_.text(std::string_view(text + item.begin, item.end - item.begin), item.style);
                break;
            case ItemKind::note:
                replayNote(item.begin);
                break;
            case ItemKind::tab:
                sink_.tab(item.style);
                break;
            case ItemKind::lineBreak:
                sink_.lineBreak();
                break;
            case ItemKind::softHyphen:
                sink_.softHyphen();
                break;
        }
    }
}

void Listener::replayNote(size_t index) {
    sink_.noteBegin(++notesNumbered_);
    for (const Held& paragraph : notes_[index]) {
        sink_.paragraphBegin(paragraph.layout);
        replay(paragraph.items, paragraph.text.data(), paragraph.items.size());
        sink_.paragraphEnd();
    }
    sink_.noteEnd();
}

namespace {

// Spaces that line text up by hand: three in a row after text, a line indented further than
// a paragraph's first line ever is, or pairs of spaces in more than one place that no
// sentence's end explains.
constexpr int kHandIndent = 8;
// The run of spaces that sets columns: reached by this many in a row.
int columnsSetAt(bool afterText) {
    return afterText ? 3 : kHandIndent;
}

bool endsSentence(char32_t cp) {
    return cp == '.' || cp == '?' || cp == '!' || cp == ':' || cp == ';' || cp == ',' ||
           cp == '"' || cp == '\'' || cp == ')';
}

// What the text of a paragraph has shown so far, for its layout.
struct TextState {
    bool hasText = false;
    int spaces = 0, pairs = 0;
    char32_t before = 0;  // the character before the spaces
};

// x moved on by count columns, as count moves of one column each.
int32_t advanceColumnsBy(int32_t x, size_t count) {
    constexpr size_t kStep = UNIT_FARTHEST / UNIT_COLUMN;
    for (; count > kStep; count -= kStep) x = advanceColumns(x, kStep);
    return advanceColumns(x, count);
}

constexpr uint64_t kLowBits = 0x7F7F7F7F7F7F7F7FULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;
constexpr uint64_t kSpaceBytes = 0x2020202020202020ULL;

uint64_t eightBytes(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Bit 7 set in each byte of word that is zero.
uint64_t zeroBytes(uint64_t word) {
    return ~(((word & kLowBits) + kLowBits) | word) & kHighBits;
}

// Bit 7 set in each byte of the eight at p that starts two spaces in a row among them.
uint64_t spacePairs(const char* p) {
    const uint64_t spaces = zeroBytes(eightBytes(p) ^ kSpaceBytes);
    return spaces & (spaces >> 8);
}

// Where the first two spaces in a row from byte i on start, or the end. Eight bytes at a time,
// each eight overlapping the last by one so that no pair falls between them; the last bytes
// in the eight that end the text.
size_t twoSpaces(std::string_view utf8, size_t i) {
    const size_t size = utf8.size();
    if (size < 8) {
        for (; i + 1 < size; ++i)
            if (utf8[i] == ' ' && utf8[i + 1] == ' ') return i;
        return size;
    }
    for (; i + 8 <= size; i += 7) {
        const uint64_t pairs = spacePairs(utf8.data() + i);
        if (pairs != 0) return i + static_cast<size_t>(std::countr_zero(pairs)) / 8;
    }
    if (i + 1 >= size) return size;
    // Pairs that start before i were looked at already.
    const size_t last = size - 8;
    const uint64_t pairs = spacePairs(utf8.data() + last) & (~uint64_t{0} << (8 * (i - last)));
    return pairs != 0 ? last + static_cast<size_t>(std::countr_zero(pairs)) / 8 : size;
}

// Text up to its character last (a byte of it) came before the spaces that follow.
void followText(TextState& st, char last) {
    const auto byte = static_cast<unsigned char>(last);
    st.before = byte < 0x80 ? byte : CH_REPLACEMENT;  // only ASCII ends a sentence
    st.spaces = 0;
    st.hasText = true;
}

// Counts the spaces from byte at of utf8 on as they come one by one; returns where they end.
size_t countSpaces(std::string_view utf8, size_t at, TextState& st, ParagraphLayout& layout) {
    size_t end = at;
    while (end < utf8.size() && utf8[end] == ' ') ++end;
    const int before = st.spaces;
    st.spaces += static_cast<int>(end - at);
    if (st.hasText && before < 2 && st.spaces >= 2 && !endsSentence(st.before)) ++st.pairs;
    const int columnsAt = columnsSetAt(st.hasText);
    layout.spaceAligned =
        layout.spaceAligned || (before < columnsAt && st.spaces >= columnsAt) || st.pairs == 2;
    return end;
}

// A text item (valid UTF-8, as all held text is): every character takes a column; only
// spaces at its start, which continue those before it, and runs of two spaces or more can
// change what its spaces show, single spaces between words only end the text before them.
void measureText(std::string_view utf8, int32_t& x, TextState& st, ParagraphLayout& layout) {
    if (utf8.empty()) return;
    x = advanceColumnsBy(x, codePointCount(utf8));
    size_t i = utf8[0] == ' ' ? countSpaces(utf8, 0, st, layout) : 0;
    while (i < utf8.size()) {
        const size_t run = twoSpaces(utf8, i);
        if (run == utf8.size()) {
            // Text and single spaces to the end.
            const bool endsInSpace = utf8.back() == ' ';
            followText(st, utf8[utf8.size() - 1 - (endsInSpace ? 1 : 0)]);
            st.spaces = endsInSpace ? 1 : 0;
            return;
        }
        followText(st, utf8[run - 1]);
        i = countSpaces(utf8, run, st, layout);
    }
}

}  // namespace

// The layout with what the held content shows: the width of its longest line laid out
// unbroken from the indents, its tabs after text, and runs of spaces that set columns.
ParagraphLayout Listener::measured() const {
    ParagraphLayout layout = layout_;
    int32_t x = layout.firstIndent, widest = 0;
    TextState state;
    const std::string_view text(text_.data(), textLen_);
    for (const Item& item : items_) {
        switch (item.kind) {
            case ItemKind::text:
                measureText(text.substr(item.begin, item.end - item.begin), x, state, layout);
                break;
            case ItemKind::tab:
                x = std::max(x + UNIT_COLUMN / 2, nextTabStop(layout.tabs, x).pos);
                layout.tabCount += state.hasText ? 1 : 0;
                break;
            case ItemKind::lineBreak:
                widest = std::max(widest, x);
                x = layout.leftIndent;
                break;
            case ItemKind::softHyphen:
                layout.hyphenated = true;
                break;
            case ItemKind::note:
                break;
        }
    }
    layout.lineWidth = std::max(widest, x);
    return layout;
}

// A wrapped line followed by an empty hard line arrives as one paragraph: the module ends
// a paragraph at its hard return only, and measures its right edge from its wrapped lines
// (a paragraph of one hard line has the full width). So a paragraph of one line that ends
// where a line wraps (after a space or a hyphen) exactly at an edge short of the full width
// is a wrapped line with an empty line after it. A line wrapped after a word ends in the
// space sent for the wrap, a column past the edge. Its first-line indent is not its own (an
// empty last line keeps the one before), so only its text is counted.
bool Listener::endsInAnEmptyLine(const ParagraphLayout& layout) const {
    if (items_.empty() || layout.rightIndent <= 0) return false;
    const Item& last = items_.back();
    if (last.kind != ItemKind::text) return false;
    for (const Item& item : items_)
        if (item.kind == ItemKind::lineBreak || item.kind == ItemKind::tab) return false;
    const std::string_view text(text_.data() + last.begin, last.end - last.begin);
    const auto wrapsAfter = [](char c) { return c == ' ' || c == '-'; };
    const int32_t width = layout.lineWidth - layout.firstIndent, edge = rightEdge(layout);
    if (width == edge) return !text.empty() && wrapsAfter(text.back());
    return width == edge + UNIT_COLUMN && text.size() >= 2 && text.back() == ' ' &&
           !wrapsAfter(text[text.size() - 2]);
}

// A line as wide as the row set by hand wider than the margin just above it continues that
// table, whatever its spaces show.
ParagraphLayout Listener::continuingRows(ParagraphLayout layout) {
    const bool wide = layout.lineWidth > rightEdge(layout);
    if (wide && rowAbove_ > 0 && layout.lineWidth <= rowAbove_ + UNIT_COLUMN)
        layout.spaceAligned = true;
    rowAbove_ = wide && keepsItsLines(layout) ? layout.lineWidth : 0;
    return layout;
}

// Passes on the held part of an oversized paragraph; trailing line breaks stay held, since a
// line break directly before the paragraph's end shows nothing. Embedded text is held whole:
// its buffer grows instead.
void Listener::flushChunk() {
    if (inEmbed_) {
        text_.resize(text_.size() + chunkLimit_);
        flushAt_ += chunkLimit_;
        return;
    }
    sealRun();
    startDocument();
    if (!paragraphOpen_) {
        sink_.paragraphBegin(layout_);
        paragraphOpen_ = true;
        rowAbove_ = 0;
    }
    size_t count = items_.size();
    while (count > 0 && items_[count - 1].kind == ItemKind::lineBreak) --count;
    replay(items_, text_.data(), count);
    items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(count));
    textLen_ = 0;
    for (Item& item : items_) item.begin = item.end = 0;
}

// The held content, handed over; the listener holds nothing afterwards.
Listener::Held Listener::takeHeld() {
    Held held{measured(), std::move(items_), std::string(text_.data(), textLen_), paragraphOpen_};
    items_.clear();
    text_.assign(chunkLimit_ + sizeof(Utf8Code::bytes), '\0');
    textLen_ = 0;
    flushAt_ = chunkLimit_;
    paragraphOpen_ = false;
    return held;
}

void Listener::restoreHeld(Held held) {
    items_ = std::move(held.items);
    textLen_ = held.text.size();
    text_ = std::move(held.text);
    text_.resize(std::max(textLen_, chunkLimit_) + sizeof(Utf8Code::bytes), '\0');
    flushAt_ = chunkLimit_;
    paragraphOpen_ = held.open;
}

void Listener::paragraphBreak() {
    size_t count = items_.size();
    while (count > 0 && items_[count - 1].kind == ItemKind::lineBreak) --count;
    if (inEmbed_) {
        items_.resize(count);
        note_.push_back(takeHeld());
        return;
    }
    startDocument();
    bool emptyLineAfter = false;
    if (!paragraphOpen_) {
        const ParagraphLayout layout = continuingRows(measured());
        emptyLineAfter = endsInAnEmptyLine(layout);
        sink_.paragraphBegin(layout);
    }
    replay(items_, text_.data(), count);
    sink_.paragraphEnd();
    items_.clear();
    textLen_ = 0;
    flushAt_ = chunkLimit_;
    notes_.clear();
    paragraphOpen_ = false;
    if (emptyLineAfter) {
        sink_.paragraphBegin(continuingRows(measured()));
        sink_.paragraphEnd();
    }
}

// The break that follows the opening of embedded text ends the line that held the opening;
// the paragraph it stands in waits while the embedded text is read.
void Listener::closeOpeningEmbed() {
    startDocument();
    outer_ = takeHeld();
    embedOpening_ = false;
    inEmbed_ = true;
}

// Ends the embedded text: the paragraph it stands in goes on, with the note in its place.
void Listener::closeNote() {
    if (!items_.empty()) paragraphBreak();
    inEmbed_ = false;
    restoreHeld(std::move(outer_));
    outer_ = Held{};
    Note note = std::move(note_);
    note_.clear();
    // Empty paragraphs at its ends show nothing.
    while (!note.empty() && note.back().items.empty()) note.pop_back();
    while (!note.empty() && note.front().items.empty()) note.erase(note.begin());
    if (note.empty() || options_.embedded == EmbeddedMode::omit) return;
    if (options_.embedded == EmbeddedMode::inlined) return inlineNote(note);
    notes_.push_back(std::move(note));
    items_.push_back(Item{ItemKind::note, style_, notes_.size() - 1, 0});
}

void Listener::addText(std::string_view utf8, const RunStyle& style) {
    if (textLen_ + utf8.size() + sizeof(Utf8Code::bytes) > text_.size())
        text_.resize(textLen_ + utf8.size() + chunkLimit_ + sizeof(Utf8Code::bytes), '\0');
    items_.push_back(Item{ItemKind::text, style, textLen_, textLen_ + utf8.size()});
    text_.replace(textLen_, utf8.size(), utf8);
    textLen_ += utf8.size();
}

// The note's text in brackets where it stands, its paragraphs and lines joined by spaces.
void Listener::inlineNote(const Note& note) {
    const RunStyle plain = withoutAttributes(style_);
    addText("[", plain);
    for (size_t p = 0; p < note.size(); ++p) {
        if (p > 0) addText(" ", plain);
        for (const Item& item : note[p].items) {
            if (item.kind == ItemKind::text)
                addText(std::string_view(note[p].text).substr(item.begin, item.end - item.begin),
                        item.style);
            else if (item.kind == ItemKind::lineBreak)
                addText(" ", item.style);
            else if (item.kind != ItemKind::note)
                items_.push_back(Item{item.kind, item.style, 0, 0});
        }
    }
    addText("]", plain);
}

void Listener::breakOut(int32_t kind, int32_t) {
    sealRun();
    if (finished_) return;
    if (kind == BREAK_DOCUMENT) {
        finish();
    } else if (kind == BREAK_PARAGRAPH) {
        if (embedOpening_)
            closeOpeningEmbed();
        else
            paragraphBreak();
    }
}

void Listener::embedBegin(int32_t, int32_t, int32_t) {
    sealRun();
    if (finished_ || inEmbed_ || embedOpening_) return;
    embedOpening_ = true;
    // The reader reads embedded text with no attributes and left aligned, and restores both
    // afterwards without announcing either.
    savedStyle_ = style_;
    savedCentred_ = layout_.centred;
    style_ = withoutAttributes(style_);
    layout_.centred = false;
}

void Listener::embedEnd(int32_t, int32_t) {
    sealRun();
    if (finished_) return;
    if (embedOpening_) closeOpeningEmbed();
    if (!inEmbed_) return;
    closeNote();
    style_.bold = savedStyle_.bold;
    style_.italic = savedStyle_.italic;
    style_.underline = savedStyle_.underline;
    style_.superscript = savedStyle_.superscript;
    style_.subscript = savedStyle_.subscript;
    layout_.centred = savedCentred_;
}

void Listener::finish() {
    sealRun();
    if (finished_) return;
    if (embedOpening_) closeOpeningEmbed();
    if (inEmbed_) closeNote();
    bool hasContent = paragraphOpen_;
    for (const Item& item : items_) hasContent = hasContent || item.kind != ItemKind::lineBreak;
    if (hasContent) paragraphBreak();
    startDocument();
    sink_.documentEnd();
    finished_ = true;
}

}  // namespace wsread

// The HTML renderer: a <p> per paragraph with its layout as a class of the style sheet, runs
// as nested <b>/<i>/<u>/<sup>/<sub> and font spans, tabs as boxes that end at their stops,
// notes in a section at the end.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <cstdlib>
#include <span>

#include "held_body.h"
#include "inline_nesting.h"
#include "page_layout.h"
#include "render_escape.h"
#include "renderer.h"

namespace wsread {

void appendHtmlEscaped(std::string& out, std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        // Printable ASCII that needs no reference goes out as a whole stretch.
        size_t plain = plainWords<'&', '<', '>', '"', '\''>(utf8, i);
        plain += plainStretch(utf8, i + plain, kHtmlPlain);
        out.append(utf8.data() + i, plain);
        i += plain;
        if (i == utf8.size()) break;
        const char32_t cp = nextCodePoint(utf8, i);
        switch (cp) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                // Control characters have no place in HTML text.
                appendUtf8(out, cp < 0x20 || (cp >= 0x7F && cp < 0xA0) ? CH_REPLACEMENT : cp);
        }
    }
}

namespace {

// A line holding more than this many bytes of text, or items, is written out in parts, so
// that memory stays bounded.
constexpr size_t kLineHoldLimit = 64 * 1024;

// Twips of a single-spaced line.
constexpr int32_t kSingleLine = 240;

void appendNumber(std::string& out, int64_t value) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// |value| / divisor with at most `places` decimals, trailing zeros dropped.
void appendDecimal(std::string& out, int64_t value, int64_t divisor, int places) {
    int64_t scale = 1;
    for (int p = 0; p < places; ++p) scale *= 10;
    const int64_t magnitude = (std::llabs(value) * scale * 2 + divisor) / (divisor * 2);
    if (value < 0 && magnitude != 0) out += '-';
    appendNumber(out, magnitude / scale);
    int64_t fraction = magnitude % scale;
    int digits = places;
    while (digits > 0 && fraction % 10 == 0 && fraction != 0) fraction /= 10, --digits;
    if (fraction == 0) return;
    char text[24];
    const size_t length =
        static_cast<size_t>(std::to_chars(text, text + sizeof text, fraction).ptr - text);
    out += '.';
    out.append(static_cast<size_t>(digits) - length, '0');
    out.append(text, length);
}

std::string decimal(int64_t value, int64_t divisor, int places) {
    std::string s;
    appendDecimal(s, value, divisor, places);
    return s;
}

void appendPoints(std::string& out, int32_t twips) {
    appendDecimal(out, twips, 20, 2);
    out += "pt";
}

std::string points(int32_t twips) {
    std::string s;
    appendPoints(s, twips);
    return s;
}

// The characters of a stretch of text as nextCodePoint counts them (a byte that starts no
// valid character is one), ASCII eight bytes at a time.
size_t columnCount(std::string_view utf8) {
    constexpr uint64_t kHighBits = 0x8080808080808080ULL;
    size_t count = 0;
    for (size_t i = 0; i < utf8.size();) {
        uint64_t word;
        if (utf8.size() - i >= sizeof word) {
            std::memcpy(&word, utf8.data() + i, sizeof word);
            if ((word & kHighBits) == 0) {
                i += sizeof word;
                count += sizeof word;
                continue;
            }
        }
        if (static_cast<unsigned char>(utf8[i]) < 0x80)
            ++i;
        else
            nextCodePoint(utf8, i);
        ++count;
    }
    return count;
}

// A font name as a CSS string: anything but letters, digits, space, '-', '_' and '.' as a
// hexadecimal escape.
std::string cssString(std::string_view name) {
    std::string s = "'";
    for (size_t i = 0; i < name.size();) {
        const char32_t cp = nextCodePoint(name, i);
        const bool plain = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') ||
                           (cp >= '0' && cp <= '9') || cp == ' ' || cp == '-' || cp == '_' ||
                           cp == '.';
        if (plain) {
            s.push_back(static_cast<char>(cp));
        } else {
            char hex[16];
            std::snprintf(hex, sizeof hex, "\\%X ", static_cast<unsigned>(cp));
            s += hex;
        }
    }
    return s + "'";
}

const char* genericFamily(FontFamily family) {
    switch (family) {
        case FontFamily::serif:
            return "serif";
        case FontFamily::sansSerif:
            return "sans-serif";
        case FontFamily::monospace:
            return "monospace";
    }
    return "serif";
}

// A font as a CSS font stack ending in its generic family.
std::string fontStack(std::string_view name) {
    const FontFamily family = fontFamily(name);
    std::string stack = cssString(name) + ",";
    if (family == FontFamily::monospace) stack += "'Courier New','Liberation Mono',";
    return stack + genericFamily(family);
}

std::string fixedPitchStack() {
    return cssString(FONT_FIXED_PITCH) + ",'Liberation Mono',monospace";
}

std::string attribute(std::string_view name, std::string_view value) {
    std::string s = " ";
    s += name;
    s += "=\"";
    appendHtmlEscaped(s, value);
    return s + "\"";
}

enum class ItemKind { text, tab, softHyphen };

// A piece of the held line; its text is bytes begin to end of the line's held text.
struct Item {
    ItemKind kind;
    RunStyle style;
    size_t begin = 0, end = 0;
};

using Items = std::span<const Item>;

// Whether the line ends where the held items are written, or goes on (where the next tab
// stops depends on how far its text reached).
enum class LineEnd { here, later };

// The inline elements of a run, outermost first; the font span carries family and size.
enum class Element { font, bold, italic, underline, superscript, subscript };

struct OpenElement {
    Element element = Element::font;
    uint16_t fontId = 0, fontSize = 0;
    bool operator==(const OpenElement&) const = default;
};

using Elements = ElementSet<OpenElement>;

// A stretch of a line between tabs, and the stop its tab moved to.
struct Segment {
    size_t first = 0, last = 0;  // its items: those from first to before last
    TabStop stop;  // where the segment starts; unused for the first
    bool afterTab = false;
    bool fits = true;  // the tab before it lies within the text area: the stop can be shown
};

class HtmlRenderer : public DocumentSink {
  public:
    // The survey is the first pass's, or, without one, the renderer's own, which the notes'
    // renderer (given facts) shares: shapes are numbered in the order the document shows them.
    // The notes' renderer holds its body, which goes behind the document's at its end.
    HtmlRenderer(std::ostream& out, const RenderOptions& options,
                 const DocumentSurvey* facts = nullptr)
        : out_(out),
          options_(options),
          late_(options.surveyAsItWrites && facts == nullptr),
          facts_(facts != nullptr ? facts : options.surveyAsItWrites ? &own_ : &options_.survey),
          fixedPitch_(fixedPitch(*facts_, options.font)),
          surveyor_(own_),
          body_(out, late_ || facts != nullptr) {}

    void documentBegin(const RunStyle& style) override {
        base_ = style;
        if (late_) return surveyor_.documentBegin(style);
        body_.buffer() += documentHead();
    }

    void paragraphBegin(const ParagraphLayout& layout) override {
        if (late_) surveyor_.paragraphBegin(layout);
        if (inNote_) return notes_->paragraphBegin(layout);
        layout_ = layout;
        x_ = layout.firstIndent;
        empty_ = true;
        line_.begin();
        std::string& out = body_.buffer();
        if (const int number = shapeNumber(layout); number >= 0) {
            out += "<p class=\"p";
            appendNumber(out, number);
            out += "\">";
        } else {
            out += "<p" + attribute("style", paragraphCss(layout)) + ">";
        }
    }

    void text(std::string_view utf8, const RunStyle& style) override {
        if (late_) surveyor_.text(utf8, style);
        if (inNote_) return notes_->text(utf8, style);
        const size_t lead = line_.leading(utf8, style);
        if (lead > 0) addText(utf8.substr(0, lead), withoutAttributes(style));
        if (lead < utf8.size()) addText(utf8.substr(lead), style);
    }

    void tab(const RunStyle& style) override {
        if (inNote_) return notes_->tab(style);
        held_.push_back(
            Item{ItemKind::tab, line_.tabStyle(style), heldText_.size(), heldText_.size()});
        writeIfLong();
    }

    void softHyphen() override {
        if (inNote_) return notes_->softHyphen();
        held_.push_back(Item{ItemKind::softHyphen, RunStyle{}, heldText_.size(), heldText_.size()});
        writeIfLong();
    }

    void lineBreak() override {
        if (inNote_) return notes_->lineBreak();
        writeHeld(LineEnd::here);
        body_.buffer() += "<br>";
        empty_ = false;
        line_.begin();
        x_ = layout_.leftIndent;
    }

    void paragraphEnd() override {
        if (inNote_) return notes_->paragraphEnd();
        writeHeld(LineEnd::here);
        // An empty paragraph is a blank line of the document: give it a line's height.
        body_.buffer() += empty_ ? "<br></p>\n" : "</p>\n";
        body_.written();
    }

    // The reference is a superscript number linking to the note, the note's paragraphs go to
    // the notes section.
    void noteBegin(int number) override {
        writeHeld();
        empty_ = false;
        const std::string n = std::to_string(number);
        body_.buffer() += "<sup" + attribute("class", "noteref") + "><a" +
                          attribute("id", "ref-" + n) + attribute("href", "#note-" + n) + ">" + n +
                          "</a></sup>";
        if (!notes_) {
            notes_ = std::make_unique<HtmlRenderer>(out_, options_, facts_);
            notes_->base_ = base_;
        }
        notes_->body_.buffer() += "<li" + attribute("id", "note-" + n) + ">\n";
        noteNumber_ = number;
        inNote_ = true;
    }

    void noteEnd() override {
        const std::string n = std::to_string(noteNumber_);
        notes_->body_.buffer() += "<a" + attribute("class", "back") +
                                  attribute("href", "#ref-" + n) +
                                  attribute("aria-label", "back to the text") + ">\u21A9</a></li>\n";
        notes_->body_.written();
        inNote_ = false;
    }

    void documentEnd() override {
        std::string& out = body_.buffer();
        if (notes_) {
            out += "<section" + attribute("class", "notes") + ">\n<ol>\n";
            body_.append(notes_->body_);
            out += "</ol>\n</section>\n";
        }
        out += "</div>\n";
        if (!options_.fragment) out += "</body>\n</html>\n";
        if (!late_) return body_.finish("");
        surveyor_.documentEnd();
        fixedPitch_ = fixedPitch(own_, options_.font);
        body_.finish(documentHead());
    }

    std::string error() const override {
        const std::string notes = notes_ ? notes_->error() : std::string();
        return notes.empty() ? body_.error() : notes;
    }

  private:
    void addText(std::string_view utf8, const RunStyle& style) {
        const size_t begin = heldText_.size();
        heldText_ += utf8;
        // The last text item's text ends the held text: a run in the same style goes on it.
        if (!held_.empty() && held_.back().kind == ItemKind::text && held_.back().style == style)
            held_.back().end = heldText_.size();
        else
            held_.push_back(Item{ItemKind::text, style, begin, heldText_.size()});
        heldBytes_ += utf8.size();
        writeIfLong();
    }

    void writeIfLong() {
        if (heldBytes_ > kLineHoldLimit || held_.size() > kLineHoldLimit) writeHeld();
    }

    // The class of the paragraph's shape, -1 for a shape without one. A shape once numbered
    // keeps its number, and one left without stays so: the last one looked up is kept.
    int shapeNumber(const ParagraphLayout& layout) {
        const ParagraphShape shape = paragraphShape(layout);
        if (lastShapeNumber_ && lastShape_ == shape) return *lastShapeNumber_;
        const auto found = facts_->shapes.find(shape);
        lastShape_ = shape;
        lastShapeNumber_ = found != facts_->shapes.end() ? found->second : -1;
        return *lastShapeNumber_;
    }

    // What comes before the paragraphs: the head of a page, the style sheet, the document's
    // element.
    std::string documentHead() const {
        return (options_.fragment ? std::string() : head()) + styleSheet() + "<div" +
               attribute("class", "document") + ">\n";
    }

    static std::string meta(std::string_view name, std::string_view content) {
        return "<meta" + attribute("name", name) + attribute("content", content) + ">\n";
    }

    std::string head() const {
        std::string title;
        appendHtmlEscaped(title, options_.title.empty() ? "WordStar document" : options_.title);
        // Nothing but inline style may load or run: no script, no fetch, no form, no base.
        std::string html =
            "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
            "style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
        html += meta("generator", std::string("wsread ") + WSREAD_VERSION);
        if (!options_.title.empty()) html += meta("source", options_.title);
        if (!options_.generation.empty()) html += meta("wordstar-generation", options_.generation);
        return html + "<title>" + title + "</title>\n";
    }

    // The style sheet: the page, the paragraph shapes and fonts the survey found, the boxes of
    // tabs and the notes; in a fragment it opens the fragment, in a page it ends the head.
    std::string styleSheet() const {
        const int32_t width = pageWidth(*facts_);
        std::string css =
            "<style>\n.document{max-width:" + points(width) +
            ";padding:1em 2em;font-family:" + (fixedPitch_ ? fixedPitchStack() : baseFamily()) +
            fontCss(base_, nullptr) + "}\n";
        css += ".document p{margin:0;white-space:pre-wrap;line-height:1.2}\n";
        std::vector<std::string> shapes(facts_->shapes.size());
        for (const auto& [shape, number] : facts_->shapes)
            shapes[static_cast<size_t>(number)] = paragraphCss(shapeLayout(shape));
        for (size_t n = 0; n < shapes.size(); ++n)
            css += "p.p" + std::to_string(n) + "{" + shapes[n] + "}\n";  // over .document p
        css +=
            ".tab{display:inline-block;text-indent:0;text-align:left;white-space:pre}\n"
            ".dec{display:inline-flex;justify-content:space-between;text-indent:0;"
            "white-space:pre}\n"
            ".notes{margin-top:1em;border-top:1px solid #888}\n"
            ".noteref a,.back{text-decoration:none}\n"
            "@media print{@page{size:" +
            points(width + 2 * 1440) +
            " 11in;margin:1in}.document{max-width:none;padding:0}}\n"
            "</style>\n";
        return options_.fragment ? css : css + "</head>\n<body>\n";
    }

    static ParagraphLayout shapeLayout(const ParagraphShape& shape) {
        ParagraphLayout l;
        bool keeps = false;
        std::tie(l.leftIndent, l.rightIndent, l.firstIndent, l.centred, l.spacing, l.spacingValue,
                 keeps) = shape;
        // Only what paragraphCss looks at: the width kept lines reach is the survey's.
        l.lineWidth = keeps ? 0 : -1;
        return l;
    }

    std::string baseFamily() const {
        return hasFontName(base_.fontId) ? fontStack(options_.fontNames[base_.fontId]) : "serif";
    }

    bool hasFontName(uint16_t fontId) const {
        return fontId < options_.fontNames.size() && !options_.fontNames[fontId].empty();
    }

    // The family and size of style where they differ from those of outer (all without one).
    std::string fontCss(const RunStyle& style, const RunStyle* outer) const {
        std::string css;
        if (outer && style.fontId != outer->fontId && hasFontName(style.fontId) && !fixedPitch_)
            css += ";font-family:" + fontStack(options_.fontNames[style.fontId]);
        if ((!outer || style.fontSize != outer->fontSize) && style.fontSize > 0)
            css += ";font-size:" + decimal(style.fontSize, 2, 1) + "pt";
        return css;
    }

    // A paragraph reaches from its left indent to its right edge; one that keeps its lines
    // is not rewrapped and may reach past the edge.
    static std::string paragraphCss(const ParagraphLayout& layout) {
        const int32_t width = std::max(UNIT_COLUMN, rightEdge(layout) - layout.leftIndent);
        std::string css = "margin-left:" + points(layout.leftIndent);
        css += keepsItsLines(layout) ? ";white-space:pre" : ";max-width:" + points(width);
        if (layout.firstIndent != layout.leftIndent)
            css += ";text-indent:" + points(layout.firstIndent - layout.leftIndent);
        if (layout.centred)
            css += ";text-align:center" +
                   (keepsItsLines(layout) ? ";max-width:" + points(width) : std::string());
        // Spacing counts lines of 240 twips, the height of a line of the layout's 12-point type;
        // lines closer than 1.2 times the type look cramped, so single spacing gets that.
        if (layout.spacingValue > kSingleLine * 6 / 5)
            css += ";line-height:" + decimal(layout.spacingValue, kSingleLine, 3);
        return css;
    }

    // The family or size of the style differ from the document's: the run has a font span.
    bool hasFontSpan(const RunStyle& style) const {
        return (style.fontId != base_.fontId && hasFontName(style.fontId) && !fixedPitch_) ||
               (style.fontSize != base_.fontSize && style.fontSize > 0);
    }

    Elements elementsOf(const RunStyle& style) const {
        Elements elements;
        if (hasFontSpan(style)) elements.push({Element::font, style.fontId, style.fontSize});
        const std::pair<bool, Element> flags[] = {
            {style.bold, Element::bold},
            {style.italic, Element::italic},
            {style.underline, Element::underline},
            {style.superscript, Element::superscript},
            {style.subscript, Element::subscript},
        };
        for (const auto& [on, element] : flags)
            if (on) elements.push({element, 0, 0});
        return elements;
    }

    void appendOpenTag(std::string& out, const OpenElement& e) const {
        switch (e.element) {
            case Element::font: {
                RunStyle style = base_;
                style.fontId = e.fontId;
                style.fontSize = e.fontSize;
                out += "<span" + attribute("style", fontCss(style, &base_).substr(1)) + ">";
                return;
            }
            case Element::bold:
                out += "<b>";
                return;
            case Element::italic:
                out += "<i>";
                return;
            case Element::underline:
                out += "<u>";
                return;
            case Element::superscript:
                out += "<sup>";
                return;
            case Element::subscript:
                out += "<sub>";
                return;
        }
    }

    static void appendCloseTag(std::string& out, Element element) {
        switch (element) {
            case Element::font:
                out += "</span>";
                return;
            case Element::bold:
                out += "</b>";
                return;
            case Element::italic:
                out += "</i>";
                return;
            case Element::underline:
                out += "</u>";
                return;
            case Element::superscript:
                out += "</sup>";
                return;
            case Element::subscript:
                out += "</sub>";
                return;
        }
    }

    std::string_view textOf(const Item& item) const {
        return std::string_view(heldText_).substr(item.begin, item.end - item.begin);
    }

    void appendItem(std::string& out, const Item& item) const {
        if (item.kind == ItemKind::softHyphen)
            out += "&shy;";
        else
            appendHtmlEscaped(out, textOf(item));
    }

    // Runs as nested elements, all closed at the end. A soft hyphen stays inside the
    // elements around it.
    void appendRuns(std::string& out, Items items) {
        wanted_.clear();
        bool alike = true;
        for (const Item& item : items) {
            if (item.kind != ItemKind::softHyphen)
                wanted_.push_back(elementsOf(item.style));
            else
                wanted_.push_back(wanted_.empty() ? Elements{} : wanted_.back());
            alike = alike && wanted_.back() == wanted_.front();
        }
        // Items all inside the same elements: those open first, in their order, and close last.
        if (alike && !items.empty()) {
            for (const OpenElement& e : wanted_.front()) appendOpenTag(out, e);
            for (const Item& item : items) appendItem(out, item);
            for (size_t i = wanted_.front().size(); i-- > 0;)
                appendCloseTag(out, wanted_.front()[i].element);
            return;
        }
        nestElements<OpenElement>(
            wanted_, lastsUntil_, [&](NestingStep step, const OpenElement& e, size_t index) {
                switch (step) {
                    case NestingStep::open:
                        appendOpenTag(out, e);
                        break;
                    case NestingStep::close:
                        appendCloseTag(out, e.element);
                        break;
                    case NestingStep::item:
                        appendItem(out, items[index]);
                        break;
                }
            });
    }

    size_t columns(Items items) const {
        size_t count = 0;
        for (const Item& item : items) count += columnCount(textOf(item));
        return count;
    }

    // Splits items before the first '.': what a decimal stop aligns to its left, and the rest.
    std::pair<std::vector<Item>, std::vector<Item>> splitAtPoint(Items items) const {
        for (size_t k = 0; k < items.size(); ++k) {
            const size_t dot = textOf(items[k]).find('.');
            if (dot == std::string::npos) continue;
            std::vector<Item> rest(items.begin() + static_cast<std::ptrdiff_t>(k), items.end());
            rest.front().begin += dot;
            std::vector<Item> left(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(k + 1));
            left.back().end = left.back().begin + dot;
            return {std::move(left), std::move(rest)};
        }
        return {std::vector<Item>(items.begin(), items.end()), {}};
    }

    Items itemsOf(const Segment& segment) const {
        return Items(held_).subspan(segment.first, segment.last - segment.first);
    }

    // Splits the held items at their tabs, giving each tab the stop the column count reaches;
    // advances x_ to the end of the held text when the line goes on.
    void splitIntoSegments(LineEnd end) {
        segments_.assign(1, Segment{});
        for (size_t i = 0; i < held_.size(); ++i) {
            if (held_[i].kind != ItemKind::tab) continue;
            segments_.back().last = i;
            x_ = advance(segments_.back());
            const bool fits =
                segments_.back().fits && x_ <= UNIT_TEXT_WIDTH - layout_.rightIndent;
            segments_.push_back(Segment{i + 1, i + 1, nextTabStop(layout_.tabs, x_), true, fits});
            x_ = segments_.back().stop.pos;
        }
        segments_.back().last = held_.size();
        if (end == LineEnd::later) x_ = advance(segments_.back());
    }

    // The position after a segment that starts at x_: a decimal stop counts from its point.
    int32_t advance(const Segment& segment) const {
        size_t count = columns(itemsOf(segment));
        if (segment.afterTab && segment.stop.decimal)
            count = columns(splitAtPoint(itemsOf(segment)).second);
        return advanceColumns(x_, count);
    }

    // A segment followed by a tab becomes a box reaching to that tab's stop; the text that a
    // following decimal stop aligns sits at the box's right end. Past the right edge of the
    // text area the counted position no longer tells where the line is (the paragraph has
    // wrapped), so such a tab is written as a tab character in the flow of the text.
    void writeHeld(LineEnd end = LineEnd::later) {
        if (held_.empty()) return;
        empty_ = false;
        int32_t start = x_;
        splitIntoSegments(end);
        std::string& out = body_.buffer();
        for (size_t k = 0; k < segments_.size(); ++k) {
            Items own = itemsOf(segments_[k]);
            std::vector<Item> afterPoint;
            if (segments_[k].afterTab && segments_[k].fits && segments_[k].stop.decimal) {
                afterPoint = splitAtPoint(own).second;
                own = afterPoint;
            }
            if (k + 1 == segments_.size()) {
                appendRuns(out, own);
                break;
            }
            const Segment& next = segments_[k + 1];
            if (!next.fits) {
                appendRuns(out, own);
                out += '\t';
            } else if (next.stop.decimal) {
                appendDecimalBox(out, next.stop.pos - start, own,
                                 splitAtPoint(itemsOf(next)).first);
            } else {
                appendBox(out, next.stop.pos - start, own);
            }
            start = next.stop.pos;
        }
        body_.written();
        held_.clear();
        heldText_.clear();
        heldBytes_ = 0;
    }

    static void appendBoxOpening(std::string& out, const char* kind, int32_t width) {
        out += "<span class=\"";
        out += kind;
        out += "\" style=\"min-width:";
        appendPoints(out, width);
        out += "\">";
    }

    void appendBox(std::string& out, int32_t width, Items items) {
        appendBoxOpening(out, "tab", width);
        appendRuns(out, items);
        out += "</span>";
    }

    void appendDecimalBox(std::string& out, int32_t width, Items left, Items right) {
        appendBoxOpening(out, "dec", width);
        out += "<span>";
        appendRuns(out, left);
        out += "</span><span>";
        appendRuns(out, right);
        out += "</span></span>";
    }

    std::ostream& out_;
    RenderOptions options_;
    const bool late_;  // the head waits for the end of the document
    DocumentSurvey own_;  // what the document has shown so far, when there was no first pass
    const DocumentSurvey* facts_;
    // Before the end of a late head this is false, as it is for every run in a font other
    // than the default one: such a run makes the document select a font.
    bool fixedPitch_;
    Surveyor surveyor_;
    LineStart line_;
    // Notes: their paragraphs go to a second renderer, written in the notes section.
    std::unique_ptr<HtmlRenderer> notes_;
    bool inNote_ = false;
    int noteNumber_ = 0;
    RunStyle base_;
    ParagraphLayout layout_;
    std::vector<Item> held_;  // the current line since the last write
    std::string heldText_;    // the text of its items, one after the other
    size_t heldBytes_ = 0;
    // Room kept from line to line: the line's segments, the elements of its items.
    std::vector<Segment> segments_;
    std::vector<Elements> wanted_;
    std::vector<size_t> lastsUntil_;
    ParagraphShape lastShape_;
    std::optional<int> lastShapeNumber_;
    int32_t x_ = 0;  // twips from the left edge where the held items start
    bool empty_ = true;
    HeldBody body_;
};

}  // namespace

std::unique_ptr<DocumentSink> makeHtmlRenderer(std::ostream& out, const RenderOptions& options) {
    return std::make_unique<HtmlRenderer>(out, options);
}

}  // namespace wsread

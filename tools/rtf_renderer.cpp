// The RTF renderer: a font table of the fonts the document uses, a paragraph per \par with its
// indents, spacing, alignment and tab stops, a group per run of one formatting, footnotes.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <set>

#include "cp437.h"
#include "held_body.h"
#include "page_layout.h"
#include "render_escape.h"
#include "renderer.h"

namespace wsread {

void appendRtfEscaped(std::string& out, std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        // Printable ASCII other than \ { } goes out as a whole stretch.
        size_t plain = plainWords<'\\', '{', '}'>(utf8, i);
        plain += plainStretch(utf8, i + plain, kRtfPlain);
        out.append(utf8.data() + i, plain);
        i += plain;
        if (i == utf8.size()) break;
        const char32_t cp = nextCodePoint(utf8, i);
        if (cp == '\\' || cp == '{' || cp == '}') {
            out.push_back('\\');
            out.push_back(static_cast<char>(cp));
        } else if (cp >= 0x20 && cp < 0x7F) {
            out.push_back(static_cast<char>(cp));
        } else if (cp >= 0x80) {
            // The fallback a reader without Unicode shows: the code page 1252 byte, else '?';
            // written as \'xx, since some readers skip the character after a plain fallback.
            const auto unit = [&](uint32_t u) {
                // Code page 1252 holds U+00A0 to U+00FF at their own values.
                const uint8_t found =
                    u >= 0xA0 && u <= 0xFF ? static_cast<uint8_t>(u) : cp1252Byte(u);
                const uint8_t byte = found != 0 ? found : static_cast<uint8_t>('?');
                static constexpr char kHex[] = "0123456789abcdef";
                char text[16] = {'\\', 'u'};
                char* end = std::to_chars(text + 2, text + 10, static_cast<int16_t>(u)).ptr;
                *end++ = '\\';
                *end++ = '\'';
                *end++ = kHex[byte >> 4];
                *end++ = kHex[byte & 0xF];
                out.append(text, end);
            };
            if (cp < 0x10000) {
                unit(cp);
            } else {
                unit(0xD800 + ((cp - 0x10000) >> 10));
                unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
            }
        }
    }
}

namespace {

// What depends on the whole document (the page width in a right indent, whether a tab's font
// is in the table) is held as a record while the head waits: a byte RTF output never holds
// (its text has no control characters and its lines end in '\n'), a kind, and fixed fields.
constexpr char kRecordMark = '\x01';
enum : char { RECORD_PARAGRAPH = 'P', RECORD_RUN = 'R' };

void appendNumber(std::string& out, int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

template <typename T>
void appendField(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void appendSizedText(std::string& out, std::string_view text) {
    appendField(out, static_cast<uint32_t>(text.size()));
    out += text;
}

// Reads the records' fields; false when in ends first.
class RecordReader {
  public:
    explicit RecordReader(std::string_view in) : in_(in) {}
    template <typename T>
    bool field(T& value) {
        if (in_.size() - at_ < sizeof value) return false;
        std::memcpy(&value, in_.data() + at_, sizeof value);
        at_ += sizeof value;
        return true;
    }
    bool sizedText(std::string_view& text) {
        uint32_t size = 0;
        if (!field(size) || in_.size() - at_ < size) return false;
        text = in_.substr(at_, size);
        at_ += size;
        return true;
    }
    size_t at() const { return at_; }

  private:
    std::string_view in_;
    size_t at_ = 0;
};

// The paragraph format as RTF writes it: "\li", the right indent, then the rest; the right
// indent is the page's width less the paragraph's extent.
struct ParagraphFormat {
    int32_t leftIndent = 0;
    int32_t extent = 0;
    std::string rest;  // \fi, spacing, alignment, tab stops, and the space after them
};

class RtfRenderer : public DocumentSink {
  public:
    RtfRenderer(std::ostream& out, const RenderOptions& options)
        : out_(out),
          options_(options),
          late_(options.surveyAsItWrites),
          fixedPitch_(!late_ && fixedPitch(options.survey, options.font)),
          surveyor_(own_),
          body_(out, late_, [this](std::string_view in, std::string& to) {
              return resolveRecords(in, to);
          }) {}

    void documentBegin(const RunStyle& style) override {
        base_ = style;
        if (late_)
            surveyor_.documentBegin(style);
        else
            out_ << head();
    }

    void paragraphBegin(const ParagraphLayout& layout) override {
        if (late_) surveyor_.paragraphBegin(layout);
        line_.begin();
        // A \par keeps the paragraph format: it is written only when it changes, so that long
        // tab lists are not repeated for every paragraph.
        const int32_t extent = paragraphExtent(layout);
        writeParagraphFormat(layout.leftIndent, extent, restFormat(layout));
        if (!format_) format_.emplace();
        format_->leftIndent = layout.leftIndent;
        format_->extent = extent;
        format_->rest.assign(rest_);
        if (noteOpening_) body_.buffer() += "{\\super\\chftn} ";
        noteOpening_ = false;
    }

    // Attributes are not drawn under the white space that starts a line.
    void text(std::string_view utf8, const RunStyle& style) override {
        if (late_) surveyor_.text(utf8, style);
        if (const size_t lead = line_.leading(utf8, style); lead > 0) {
            enterRun(withoutAttributes(style));
            body_.buffer().append(lead, ' ');
            utf8.remove_prefix(lead);
            if (utf8.empty()) return;
        }
        enterRun(style);
        appendRtfEscaped(body_.buffer(), utf8);
        body_.written();
    }

    void tab(const RunStyle& style) override {
        enterRun(line_.tabStyle(style));
        body_.buffer() += "\\tab ";
        body_.written();
    }

    void lineBreak() override {
        line_.begin();
        body_.buffer() += "\\line ";
        body_.written();
    }

    // An optional hyphen, shown only where a line breaks.
    void softHyphen() override {
        body_.buffer() += "\\-";
        body_.written();
    }

    void paragraphEnd() override {
        leaveRun();
        body_.buffer() += "\\par\n";
        body_.written();
    }

    // A footnote stands where it is referred to; its mark numbers itself.
    void noteBegin(int) override {
        leaveRun();
        body_.buffer() += "{\\super\\chftn}{\\footnote";
        noteOpening_ = true;
        outerFormat_ = format_;
        format_.reset();
    }

    void noteEnd() override {
        leaveRun();
        body_.buffer() += "}";
        // The group's end restores the format in force before it.
        format_ = outerFormat_;
    }

    void documentEnd() override {
        body_.buffer() += "}\n";
        if (!late_) return body_.finish("");
        surveyor_.documentEnd();
        late_ = false;
        fixedPitch_ = fixedPitch(own_, options_.font);
        body_.finish(head());
    }

    std::string error() const override { return body_.error(); }

  private:
    // The survey the head and the records go by: the first pass's, or the renderer's own.
    const DocumentSurvey& survey() const {
        return options_.surveyAsItWrites ? own_ : options_.survey;
    }

    std::string head() {
        std::string head = "{\\rtf1\\ansi\\ansicpg1252\\deff" + std::to_string(defaultFont()) +
                           "\\uc1\\deftab" + std::to_string(UNIT_DEFAULT_TAB);
        head += fontTable();
        head += "\n{\\info{\\title ";
        appendRtfEscaped(head, options_.title);
        head += "}}\n\\paperw" + std::to_string(paperWidth(survey())) +
                "\\paperh" + std::to_string(UNIT_PAGE_HEIGHT);
        for (const char* side : {"\\margl", "\\margr", "\\margt", "\\margb"})
            head += side + std::to_string(UNIT_PAGE_MARGIN);
        head += "\n";
        return head;
    }

    bool hasFontName(uint16_t fontId) const {
        return fontId < options_.fontNames.size() && !options_.fontNames[fontId].empty();
    }

    uint16_t defaultFont() const { return fixedPitch_ ? 0 : base_.fontId; }

    // Whether a run's font is named by its number in the table (the default font is not);
    // nullopt while that waits for the end of the document.
    std::optional<bool> namesTableFont(uint16_t fontId) const {
        if (fontId == base_.fontId) return false;
        if (!late_) return !fixedPitch_ && tableFonts_.count(fontId) != 0;
        // Text in a font other than the default one makes the document select fonts: it is
        // not shown in the fixed-pitch face, and its font is in the table. A tab alone puts
        // no font there.
        if (own_.fonts.count(fontId) != 0) return true;
        return std::nullopt;
    }

    static std::string fontEntry(uint16_t id, std::string_view name) {
        static constexpr const char* kFamilies[] = {"\\froman", "\\fswiss", "\\fmodern"};
        std::string entry = "{\\f" + std::to_string(id) +
                            kFamilies[static_cast<size_t>(fontFamily(name))] + "\\fcharset0 ";
        appendRtfEscaped(entry, name);
        return entry + ";}";
    }

    // The fonts the document uses (every named one when no survey tells), each with its
    // family; a font without a name is shown in a serif face. A document that selects no font
    // has the fixed-pitch face alone.
    std::string fontTable() {
        std::string table = "{\\fonttbl";
        if (fixedPitch_) return table + fontEntry(0, FONT_FIXED_PITCH) + "}";
        std::set<uint16_t>& fonts = tableFonts_;
        fonts = survey().fonts;
        if (!survey().done)
            for (size_t id = 0; id < options_.fontNames.size(); ++id)
                if (hasFontName(static_cast<uint16_t>(id))) fonts.insert(static_cast<uint16_t>(id));
        fonts.insert(base_.fontId);
        for (uint16_t id : fonts)
            table += fontEntry(id, hasFontName(id) ? std::string_view(options_.fontNames[id])
                                                   : std::string_view(kNamelessFont));
        return table + "}";
    }

    // RTF counts the first-line indent from the left indent, the layout from the left edge,
    // the right indent from the page's right margin, which may lie past the layout's. The
    // text is made again only when the layout changes.
    const std::string& restFormat(const ParagraphLayout& layout) {
        const bool same = restMade_ && restLayout_.firstIndent == layout.firstIndent &&
                          restLayout_.leftIndent == layout.leftIndent &&
                          restLayout_.spacing == layout.spacing &&
                          restLayout_.spacingValue == layout.spacingValue &&
                          restLayout_.centred == layout.centred && restLayout_.tabs == layout.tabs;
        if (same) return rest_;
        restMade_ = true;
        restLayout_.firstIndent = layout.firstIndent;
        restLayout_.leftIndent = layout.leftIndent;
        restLayout_.spacing = layout.spacing;
        restLayout_.spacingValue = layout.spacingValue;
        restLayout_.centred = layout.centred;
        restLayout_.tabs = layout.tabs;
        std::string& format = rest_;
        format = "\\fi";
        appendNumber(format, layout.firstIndent - layout.leftIndent);
        format += layout.spacing == Spacing::lines ? "\\sl" : "\\sl-";
        appendNumber(format, layout.spacingValue);
        format += layout.spacing == Spacing::lines ? "\\slmult1" : "\\slmult0";
        if (layout.centred) format += "\\qc";
        for (const TabStop& stop : layout.tabs) {
            format += stop.decimal ? "\\tqdec\\tx" : "\\tx";
            appendNumber(format, stop.pos);
        }
        format += ' ';
        return format;
    }

    static void appendParagraphFormat(std::string& out, std::string_view opening, int32_t right,
                                      std::string_view rest) {
        out += opening;
        appendNumber(out, right);
        out += rest;
    }

    // Writes the format where it differs from the one in force; the right indent, and so
    // whether it differs, may wait for the page's width. rest ends in the space that ends the
    // control words.
    void writeParagraphFormat(int32_t leftIndent, int32_t extent, const std::string& rest) {
        const bool sameRest =
            format_ && format_->leftIndent == leftIndent && format_->rest == rest;
        if (sameRest && format_->extent == extent) return;
        std::string opening = "\\pard\\plain\\li";
        appendNumber(opening, leftIndent);
        opening += "\\ri";
        std::string& out = body_.buffer();
        if (!late_) {
            const int32_t width = pageWidth(survey());
            const int32_t right = pageRightIndent(extent, width);
            if (sameRest && pageRightIndent(format_->extent, width) == right) return;
            return appendParagraphFormat(out, opening, right, rest);
        }
        out += kRecordMark;
        out += RECORD_PARAGRAPH;
        appendField(out, extent);
        appendField(out, sameRest ? format_->extent : extent);
        appendField(out, static_cast<uint8_t>(sameRest ? 0 : 1));
        appendSizedText(out, opening);
        appendSizedText(out, rest);
    }

    static void appendAttributes(std::string& out, const RunStyle& style) {
        if (style.fontSize > 0) {
            out += "\\fs";
            appendNumber(out, style.fontSize);
        }
        if (style.bold) out += "\\b";
        if (style.italic) out += "\\i";
        if (style.underline) out += "\\ul";
        if (style.superscript) out += "\\super";
        if (style.subscript) out += "\\sub";
    }

    // A group's opening: "{", its formatting, and a space when there is any.
    static void appendRunOpening(std::string& out, uint16_t fontId, bool namesFont,
                                 std::string_view attributes) {
        out += '{';
        if (namesFont) {
            out += "\\f";
            appendNumber(out, fontId);
        }
        out += attributes;
        if (namesFont || !attributes.empty()) out += ' ';
    }

    void enterRun(const RunStyle& style) {
        if (run_ && *run_ == style) return;
        leaveRun();
        run_ = style;
        const std::string& attributes = attributesOf(style);
        std::string& out = body_.buffer();
        if (const std::optional<bool> named = namesTableFont(style.fontId))
            return appendRunOpening(out, style.fontId, *named, attributes);
        out += kRecordMark;
        out += RECORD_RUN;
        appendField(out, style.fontId);
        appendSizedText(out, attributes);
    }

    // The control words of a run's size and attributes, made once for each combination of
    // attributes while the size stays.
    const std::string& attributesOf(const RunStyle& style) {
        if (style.fontSize != attributesSize_) {
            attributesSize_ = style.fontSize;
            attributesMade_ = 0;
        }
        const unsigned mask = (style.bold ? 1u : 0u) | (style.italic ? 2u : 0u) |
                              (style.underline ? 4u : 0u) | (style.superscript ? 8u : 0u) |
                              (style.subscript ? 16u : 0u);
        std::string& text = attributes_[mask];
        if ((attributesMade_ & (1u << mask)) == 0) {
            text.clear();
            appendAttributes(text, style);
            attributesMade_ |= 1u << mask;
        }
        return text;
    }

    void leaveRun() {
        if (!run_) return;
        body_.buffer() += "}";
        run_.reset();
    }

    // Writes in to out with its records resolved by what the whole document showed; returns
    // how much of in it took (a record cut off at the end waits for the rest).
    size_t resolveRecords(std::string_view in, std::string& out) const {
        const int32_t width = pageWidth(survey());
        size_t at = 0;
        for (;;) {
            const size_t mark = in.find(kRecordMark, at);
            out.append(in.data() + at, std::min(mark, in.size()) - at);
            if (mark == std::string_view::npos) return in.size();
            RecordReader record(in.substr(mark + 1));
            char kind = 0;
            if (!record.field(kind)) return mark;
            if (kind == RECORD_PARAGRAPH) {
                int32_t extent = 0, previous = 0;
                uint8_t always = 0;
                std::string_view opening, rest;
                if (!record.field(extent) || !record.field(previous) || !record.field(always) ||
                    !record.sizedText(opening) || !record.sizedText(rest))
                    return mark;
                const int32_t right = pageRightIndent(extent, width);
                if (always != 0 || pageRightIndent(previous, width) != right)
                    appendParagraphFormat(out, opening, right, rest);
            } else {
                uint16_t fontId = 0;
                std::string_view attributes;
                if (!record.field(fontId) || !record.sizedText(attributes)) return mark;
                appendRunOpening(out, fontId, tableFonts_.count(fontId) != 0, attributes);
            }
            at = mark + 1 + record.at();
        }
    }

    std::ostream& out_;
    RenderOptions options_;
    bool late_;  // the head waits for the end of the document
    bool fixedPitch_;
    DocumentSurvey own_;  // what the document has shown so far, when there was no first pass
    Surveyor surveyor_;
    RunStyle base_;
    std::set<uint16_t> tableFonts_;  // the fonts of the font table
    std::optional<RunStyle> run_;    // the formatting of the open group
    // attributesOf's texts by attribute mask, those made so far and the size they are for.
    std::array<std::string, 32> attributes_;
    uint32_t attributesMade_ = 0;
    uint16_t attributesSize_ = 0;
    bool noteOpening_ = false;       // the footnote's mark goes before its first paragraph
    std::optional<ParagraphFormat> format_;       // the paragraph format in force
    std::optional<ParagraphFormat> outerFormat_;  // the one in force outside the open footnote
    LineStart line_;
    // The rest of the last paragraph format made, and the layout it was made of.
    bool restMade_ = false;
    ParagraphLayout restLayout_;
    std::string rest_;
    HeldBody body_;
};

}  // namespace

std::unique_ptr<DocumentSink> makeRtfRenderer(std::ostream& out, const RenderOptions& options) {
    return std::make_unique<RtfRenderer>(out, options);
}

}  // namespace wsread

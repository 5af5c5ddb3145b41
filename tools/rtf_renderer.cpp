// The RTF renderer: a font table of the fonts the document uses, a paragraph per \par with its
// indents, spacing, alignment and tab stops, a group per run of one formatting, footnotes.
#include <algorithm>
#include <optional>
#include <set>

#include "cp437.h"
#include "page_layout.h"
#include "render_escape.h"
#include "renderer.h"

namespace wsread {

void appendRtfEscaped(std::string& out, std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        // Printable ASCII other than \ { } goes out as a whole stretch.
        const size_t plain = plainStretch(utf8, i, kRtfPlain);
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
                out += "\\u" + std::to_string(static_cast<int16_t>(u));
                const uint8_t found = cp1252Byte(u);
                const uint8_t byte = found != 0 ? found : static_cast<uint8_t>('?');
                static constexpr char kHex[] = "0123456789abcdef";
                out += "\\'";
                out.push_back(kHex[byte >> 4]);
                out.push_back(kHex[byte & 0xF]);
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

// A paragraph is written out in parts of about this size, so that memory stays bounded.
constexpr size_t kPendingLimit = 64 * 1024;

class RtfRenderer : public DocumentSink {
  public:
    RtfRenderer(std::ostream& out, const RenderOptions& options)
        : out_(out), options_(options), fixedPitch_(fixedPitch(options.survey, options.font)) {}

    void documentBegin(const RunStyle& style) override {
        base_ = style;
        std::string head = "{\\rtf1\\ansi\\ansicpg1252\\deff" + std::to_string(defaultFont()) +
                           "\\uc1\\deftab" + std::to_string(UNIT_DEFAULT_TAB);
        head += fontTable();
        head += "\n{\\info{\\title ";
        appendRtfEscaped(head, options_.title);
        head += "}}\n\\paperw" + std::to_string(paperWidth(options_)) + "\\paperh" +
                std::to_string(UNIT_PAGE_HEIGHT);
        for (const char* side : {"\\margl", "\\margr", "\\margt", "\\margb"})
            head += side + std::to_string(UNIT_PAGE_MARGIN);
        head += "\n";
        out_ << head;
    }

    void paragraphBegin(const ParagraphLayout& layout) override {
        atLineStart_ = true;
        // A \par keeps the paragraph format: it is written only when it changes, so that long
        // tab lists are not repeated for every paragraph.
        const std::string format = paragraphFormat(layout);
        if (format != format_) pending_ += "\\pard\\plain" + format + " ";
        format_ = format;
        if (noteOpening_) pending_ += "{\\super\\chftn} ";
        noteOpening_ = false;
    }

    // Attributes are not drawn under the white space that starts a line.
    void text(std::string_view utf8, const RunStyle& style) override {
        if (atLineStart_) {
            const size_t lead = std::min(utf8.find_first_not_of(' '), utf8.size());
            if (lead > 0) {
                enterRun(withoutAttributes(style));
                pending_.append(lead, ' ');
            }
            utf8.remove_prefix(lead);
            if (utf8.empty()) return;
            atLineStart_ = false;
        }
        enterRun(style);
        appendRtfEscaped(pending_, utf8);
        writeIfLong();
    }

    void tab(const RunStyle& style) override {
        enterRun(atLineStart_ ? withoutAttributes(style) : style);
        pending_ += "\\tab ";
        writeIfLong();
    }

    void lineBreak() override {
        atLineStart_ = true;
        pending_ += "\\line ";
        writeIfLong();
    }

    // An optional hyphen, shown only where a line breaks.
    void softHyphen() override {
        pending_ += "\\-";
        writeIfLong();
    }

    void paragraphEnd() override {
        leaveRun();
        pending_ += "\\par\n";
        writePending();
    }

    // A footnote stands where it is referred to; its mark numbers itself.
    void noteBegin(int) override {
        leaveRun();
        pending_ += "{\\super\\chftn}{\\footnote";
        noteOpening_ = true;
        outerFormat_ = format_;
        format_.clear();
    }

    void noteEnd() override {
        leaveRun();
        pending_ += "}";
        // The group's end restores the format in force before it.
        format_ = outerFormat_;
    }

    void documentEnd() override { out_ << "}\n"; }

  private:
    bool hasFontName(uint16_t fontId) const {
        return fontId < options_.fontNames.size() && !options_.fontNames[fontId].empty();
    }

    uint16_t defaultFont() const { return fixedPitch_ ? 0 : base_.fontId; }

    // The number a run's font has in the table; none for the default font.
    std::optional<uint16_t> tableFont(uint16_t fontId) const {
        if (fixedPitch_ || fontId == base_.fontId || !tableFonts_.count(fontId))
            return std::nullopt;
        return fontId;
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
        fonts = options_.survey.fonts;
        if (!options_.survey.done)
            for (size_t id = 0; id < options_.fontNames.size(); ++id)
                if (hasFontName(static_cast<uint16_t>(id))) fonts.insert(static_cast<uint16_t>(id));
        fonts.insert(base_.fontId);
        for (uint16_t id : fonts)
            table += fontEntry(id, hasFontName(id) ? std::string_view(options_.fontNames[id])
                                                   : std::string_view(kNamelessFont));
        return table + "}";
    }

    // RTF counts the first-line indent from the left indent, the layout from the left edge,
    // the right indent from the page's right margin, which may lie past the layout's.
    std::string paragraphFormat(const ParagraphLayout& layout) const {
        std::string format = "\\li" + std::to_string(layout.leftIndent) + "\\ri" +
                             std::to_string(pageRightIndent(layout, options_)) + "\\fi" +
                             std::to_string(layout.firstIndent - layout.leftIndent);
        if (layout.spacing == Spacing::lines)
            format += "\\sl" + std::to_string(layout.spacingValue) + "\\slmult1";
        else
            format += "\\sl-" + std::to_string(layout.spacingValue) + "\\slmult0";
        if (layout.centred) format += "\\qc";
        for (const TabStop& stop : layout.tabs)
            format += (stop.decimal ? "\\tqdec\\tx" : "\\tx") + std::to_string(stop.pos);
        return format;
    }

    std::string runFormat(const RunStyle& style) const {
        std::string format;
        if (const auto font = tableFont(style.fontId)) format += "\\f" + std::to_string(*font);
        if (style.fontSize > 0) format += "\\fs" + std::to_string(style.fontSize);
        if (style.bold) format += "\\b";
        if (style.italic) format += "\\i";
        if (style.underline) format += "\\ul";
        if (style.superscript) format += "\\super";
        if (style.subscript) format += "\\sub";
        return format;
    }

    void writeIfLong() {
        if (pending_.size() > kPendingLimit) writePending();
    }

    void writePending() {
        out_ << pending_;
        pending_.clear();
    }

    void enterRun(const RunStyle& style) {
        if (run_ && *run_ == style) return;
        leaveRun();
        const std::string format = runFormat(style);
        pending_ += "{" + format + (format.empty() ? "" : " ");
        run_ = style;
    }

    void leaveRun() {
        if (!run_) return;
        pending_ += "}";
        run_.reset();
    }

    std::ostream& out_;
    RenderOptions options_;
    const bool fixedPitch_;
    RunStyle base_;
    std::set<uint16_t> tableFonts_;  // the fonts of the font table
    std::string pending_;            // what is not yet written out
    std::optional<RunStyle> run_;    // the formatting of the open group
    bool noteOpening_ = false;       // the footnote's mark goes before its first paragraph
    std::string format_;             // the paragraph format in force
    std::string outerFormat_;        // the one in force outside the open footnote
    bool atLineStart_ = true;        // no text on the line yet
};

}  // namespace

std::unique_ptr<DocumentSink> makeRtfRenderer(std::ostream& out, const RenderOptions& options) {
    return std::make_unique<RtfRenderer>(out, options);
}

}  // namespace wsread

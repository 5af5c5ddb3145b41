// The RTF renderer: a font table from the module's font names, a paragraph per \par with its
// indents, spacing, alignment and tab stops, and a group per run of one formatting.
#include <algorithm>
#include <optional>

#include "render_escape.h"
#include "renderer.h"

namespace wsread {

void appendRtfEscaped(std::string& out, std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        const char32_t cp = nextCodePoint(utf8, i);
        if (cp == '\\' || cp == '{' || cp == '}') {
            out.push_back('\\');
            out.push_back(static_cast<char>(cp));
        } else if (cp >= 0x20 && cp < 0x7F) {
            out.push_back(static_cast<char>(cp));
        } else if (cp >= 0x80) {
            const auto unit = [&](uint32_t u) {
                out += "\\u" + std::to_string(static_cast<int16_t>(u)) + "?";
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

// Letter-size paper with one-inch margins leaves the 6.5-inch text area of the layout.
constexpr int32_t UNIT_PAPER_WIDTH = 12240;
constexpr int32_t UNIT_PAPER_HEIGHT = 15840;
constexpr int32_t UNIT_MARGIN = 1440;
// A paragraph is written out in parts of about this size, so that memory stays bounded.
constexpr size_t kPendingLimit = 64 * 1024;

class RtfRenderer : public DocumentSink {
  public:
    RtfRenderer(std::ostream& out, const RenderOptions& options) : out_(out), options_(options) {}

    void documentBegin(const RunStyle&) override {
        std::string head = "{\\rtf1\\ansi\\deff0\\uc1\\deftab" + std::to_string(UNIT_DEFAULT_TAB);
        head += fontTable();
        head += "\n\\paperw" + std::to_string(UNIT_PAPER_WIDTH) + "\\paperh" +
                std::to_string(UNIT_PAPER_HEIGHT);
        for (const char* side : {"\\margl", "\\margr", "\\margt", "\\margb"})
            head += side + std::to_string(UNIT_MARGIN);
        head += "\n";
        out_ << head;
    }

    void paragraphBegin(const ParagraphLayout& layout) override {
        pending_ = "\\pard\\plain" + paragraphFormat(layout) + " ";
    }

    void text(std::string_view utf8, const RunStyle& style) override {
        enterRun(style);
        appendRtfEscaped(pending_, utf8);
        writeIfLong();
    }

    void tab(const RunStyle& style) override {
        enterRun(style);
        pending_ += "\\tab ";
        writeIfLong();
    }

    void lineBreak() override {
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

    void embedBegin() override { inEmbed_ = true; }
    void embedEnd() override { inEmbed_ = false; }
    void documentEnd() override { out_ << "}\n"; }

  private:
    bool hasFontName(uint16_t fontId) const {
        return fontId < options_.fontNames.size() && !options_.fontNames[fontId].empty();
    }

    // Every named font under its own number; \deff0 needs font 0 even without a name.
    std::string fontTable() const {
        std::string table = "{\\fonttbl";
        for (size_t id = 0; id < std::max<size_t>(options_.fontNames.size(), 1); ++id) {
            if (id > 0 && !hasFontName(static_cast<uint16_t>(id))) continue;
            table += "{\\f" + std::to_string(id) + "\\fnil";
            if (hasFontName(static_cast<uint16_t>(id))) {
                table += " ";
                appendRtfEscaped(table, options_.fontNames[id]);
            }
            table += ";}";
        }
        return table + "}";
    }

    // RTF counts the first-line indent from the left indent, the layout from the left edge.
    std::string paragraphFormat(const ParagraphLayout& layout) const {
        std::string format = "\\li" + std::to_string(layout.leftIndent) + "\\ri" +
                             std::to_string(layout.rightIndent) + "\\fi" +
                             std::to_string(layout.firstIndent - layout.leftIndent);
        if (layout.spacing == Spacing::lines)
            format += "\\sl" + std::to_string(layout.spacingValue) + "\\slmult1";
        else
            format += "\\sl-" + std::to_string(layout.spacingValue) + "\\slmult0";
        if (layout.centred) format += "\\qc";
        for (const TabStop& stop : layout.tabs)
            format += (stop.decimal ? "\\tqdec\\tx" : "\\tx") + std::to_string(stop.pos);
        if (inEmbed_) format += "\\box\\brdrs\\brdrw10\\brsp80";
        return format;
    }

    std::string runFormat(const RunStyle& style) const {
        std::string format;
        if (hasFontName(style.fontId)) format += "\\f" + std::to_string(style.fontId);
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
    std::string pending_;          // what is not yet written out
    std::optional<RunStyle> run_;  // the formatting of the open group
    bool inEmbed_ = false;
};

}  // namespace

std::unique_ptr<DocumentSink> makeRtfRenderer(std::ostream& out, const RenderOptions& options) {
    return std::make_unique<RtfRenderer>(out, options);
}

}  // namespace wsread

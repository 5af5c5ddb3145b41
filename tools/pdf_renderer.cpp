// The PDF renderer: paragraphs laid out with Pango and drawn with Cairo on pages of the
// document's width, one page at a time; notes numbered in place and printed at the end,
// page numbers in the footer, the text searchable.
#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstring>

#include "page_layout.h"
#include "render_escape.h"
#include "renderer.h"
#include "spool.h"

namespace wsread {

namespace {

constexpr double kPointsPerTwip = 1.0 / 20;
// A paragraph is laid out in parts of about this many bytes; the last line of a part waits
// for the next one, so that the parts flow on as one paragraph.
constexpr size_t kLayoutChunk = 16 * 1024;
constexpr double kDefaultPoints = kDefaultHalfPoints / 2.0;
constexpr double kScriptScale = 0.58;    // super- and subscript size
constexpr double kScriptRise = 0.33;     // their shift, as a share of the font size
constexpr int32_t UNIT_MIN_LINE = 1440;  // the narrowest a paragraph gets, whatever its indents
// A fixed-pitch face's advance is a hair over a tenth of an inch: a line as wide as its
// columns must still fit.
constexpr int32_t UNIT_WRAP_SLACK = UNIT_COLUMN / 2;
constexpr const char* kLineSeparator = "\xE2\x80\xA8";
constexpr const char* kSoftHyphen = "\xC2\xAD";

double points(int32_t twips) {
    return twips * kPointsPerTwip;
}

cairo_status_t writeToStream(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::ostream*>(closure);
    out->write(reinterpret_cast<const char*>(data), length);
    return *out ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// A run's formatting from the byte where it starts in the paragraph's text.
struct Span {
    size_t begin;
    RunStyle style;
};

// Note records in the spool: a kind byte, then for text its formatting and its bytes.
enum NoteRecord : char { NOTE_BEGIN = 'B', NOTE_PARAGRAPH = 'P', NOTE_TEXT = 'T' };

class PdfRenderer : public DocumentSink {
  public:
    PdfRenderer(std::ostream& out, const RenderOptions& options)
        : out_(out), options_(options), fixed_(fixedPitch(options.survey, options.font)) {}

    ~PdfRenderer() override {
        if (layout_ != nullptr) g_object_unref(layout_);
        if (cr_ != nullptr) cairo_destroy(cr_);
        if (surface_ != nullptr) cairo_surface_destroy(surface_);
    }

    void documentBegin(const RunStyle& base) override {
        base_ = base;
        surface_ = cairo_pdf_surface_create_for_stream(
            writeToStream, &out_, points(paperWidth(options_)), points(UNIT_PAGE_HEIGHT));
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, options_.title.c_str());
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR,
                                       "wsread " WSREAD_VERSION);
        cr_ = cairo_create(surface_);
        layout_ = pango_cairo_create_layout(cr_);
        // Cairo's PDF unit is the point: a point-sized font must come out at 72 dpi.
        PangoContext* context = pango_layout_get_context(layout_);
        pango_cairo_context_set_resolution(context, 72);
        // Glyphs at the font's own advances, not rounded to whole points: fixed pitch keeps
        // its columns, and the page holds no correction for every glyph.
        pango_context_set_round_glyph_positions(context, FALSE);
        cairo_font_options_t* fontOptions = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(fontOptions, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(context, fontOptions);
        cairo_font_options_destroy(fontOptions);
        pango_layout_context_changed(layout_);
        pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
        PangoFontDescription* font = pango_font_description_new();
        pango_font_description_set_family(font, familyList(base.fontId).c_str());
        pango_font_description_set_size(font, static_cast<int>(baseSize() * PANGO_SCALE));
        pango_layout_set_font_description(layout_, font);
        pango_font_description_free(font);
        y_ = points(UNIT_PAGE_MARGIN);
    }

    void paragraphBegin(const ParagraphLayout& layout) override {
        if (inNote_) {
            if (!notes_.error().empty()) return;
            notes_.buffer().push_back(NOTE_PARAGRAPH);
            return;
        }
        para_ = layout;
        text_.clear();
        spans_.clear();
        continued_ = false;
        open_ = true;
        line_.begin();
    }

    void text(std::string_view utf8, const RunStyle& style) override {
        if (inNote_) return noteText(utf8, style);
        const size_t lead = line_.leading(utf8, style);
        if (lead > 0) append(utf8.substr(0, lead), withoutAttributes(style));
        if (lead < utf8.size()) append(utf8.substr(lead), style);
    }

    void tab(const RunStyle& style) override {
        if (inNote_) return noteText("\t", style);
        append("\t", line_.tabStyle(style));
    }

    void lineBreak() override {
        if (inNote_) return noteText(kLineSeparator, current());
        append(kLineSeparator, current());
        line_.begin();
    }

    void softHyphen() override {
        if (inNote_) return noteText(kSoftHyphen, current());
        append(kSoftHyphen, current());
    }

    void paragraphEnd() override {
        if (inNote_ || !open_) return;
        layOut(true);
        open_ = false;
    }

    // The note's number stands in the paragraph; its paragraphs wait in the spool for the end.
    void noteBegin(int number) override {
        RunStyle mark = current();
        mark.superscript = true;
        mark.subscript = false;
        addSpan(mark);
        text_ += std::to_string(number);
        line_.end();
        inNote_ = true;
        ++noteCount_;
        notes_.buffer().push_back(NOTE_BEGIN);
        notes_.written();
    }

    void noteEnd() override { inNote_ = false; }

    void documentEnd() override {
        paragraphEnd();
        printNotes();
        finishPage();
        cairo_surface_finish(surface_);
        const cairo_status_t status = cairo_surface_status(surface_);
        if (status != CAIRO_STATUS_SUCCESS)
            error_ = std::string("pdf: ") + cairo_status_to_string(status);
        if (error_.empty()) error_ = notes_.error();
    }

    std::string error() const override { return error_; }

  private:
    double baseSize() const { return base_.fontSize > 0 ? base_.fontSize / 2.0 : kDefaultPoints; }

    RunStyle current() const { return spans_.empty() ? base_ : spans_.back().style; }

    void append(std::string_view utf8, const RunStyle& style) {
        addSpan(style);
        text_.append(utf8);
        if (text_.size() > kLayoutChunk) layOut(false);
    }

    void addSpan(const RunStyle& style) {
        if (!spans_.empty() && spans_.back().style == style) return;
        if (!spans_.empty() && spans_.back().begin == text_.size()) {
            spans_.back().style = style;
            return;
        }
        spans_.push_back(Span{text_.size(), style});
    }

    void noteText(std::string_view utf8, const RunStyle& style) {
        std::string& out = notes_.buffer();
        out.push_back(NOTE_TEXT);
        const uint8_t flags =
            static_cast<uint8_t>(style.bold | style.italic << 1 | style.underline << 2 |
                                 style.superscript << 3 | style.subscript << 4);
        const auto length = static_cast<uint32_t>(utf8.size());
        out.append(reinterpret_cast<const char*>(&flags), 1);
        out.append(reinterpret_cast<const char*>(&style.fontId), 2);
        out.append(reinterpret_cast<const char*>(&style.fontSize), 2);
        out.append(reinterpret_cast<const char*>(&length), 4);
        out.append(utf8);
        notes_.written();
    }

    // The family Pango is asked for, then the metric-compatible face of its family and the
    // generic family fontconfig falls back on.
    std::string familyList(uint16_t fontId) const {
        static constexpr const char* kFallbacks[] = {
            "Liberation Serif,serif", "Liberation Sans,sans-serif", "Liberation Mono,monospace"};
        const Face face = runFace(fontId, fixed_, options_);
        return face.name + "," + kFallbacks[static_cast<size_t>(face.family)];
    }

    // The attributes of the held text: one set per span, over the bytes it covers.
    PangoAttrList* attributes() const {
        PangoAttrList* list = pango_attr_list_new();
        for (size_t i = 0; i < spans_.size(); ++i) {
            const auto begin = static_cast<guint>(spans_[i].begin);
            const auto end =
                static_cast<guint>(i + 1 < spans_.size() ? spans_[i + 1].begin : text_.size());
            if (begin >= end) continue;
            const RunStyle& style = spans_[i].style;
            const double size = style.fontSize > 0 ? style.fontSize / 2.0 : baseSize();
            std::vector<PangoAttribute*> attrs;
            attrs.push_back(pango_attr_family_new(familyList(style.fontId).c_str()));
            attrs.push_back(pango_attr_size_new(static_cast<int>(size * PANGO_SCALE)));
            if (style.bold) attrs.push_back(pango_attr_weight_new(PANGO_WEIGHT_BOLD));
            if (style.italic) attrs.push_back(pango_attr_style_new(PANGO_STYLE_ITALIC));
            if (style.underline) attrs.push_back(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
            if (style.superscript || style.subscript) {
                const double rise = (style.superscript ? 1 : -1) * kScriptRise * size;
                attrs.push_back(pango_attr_rise_new(static_cast<int>(rise * PANGO_SCALE)));
                attrs.push_back(pango_attr_scale_new(kScriptScale));
            }
            for (PangoAttribute* attr : attrs) {
                attr->start_index = begin;
                attr->end_index = end;
                pango_attr_list_insert(list, attr);
            }
        }
        return list;
    }

    // Where the paragraph's lines start, from the text area's left edge, and how wide they
    // are; a part that continues a paragraph has no first line.
    void geometry(int32_t& origin, int32_t& width, int32_t& indent) const {
        const int32_t page = pageWidth(options_.survey);
        const int32_t left = std::clamp(para_.leftIndent, 0, page - UNIT_MIN_LINE);
        const int32_t first =
            continued_ ? left : std::clamp(para_.firstIndent, 0, page - UNIT_MIN_LINE);
        origin = std::min(left, first);
        const int32_t right = std::clamp(pageRightIndent(para_, options_), 0, page - UNIT_MIN_LINE);
        width = std::max(page - origin - right, UNIT_MIN_LINE);
        indent = first - left;
    }

    // The announced stops, then the default grid, as Pango counts them: from the origin.
    PangoTabArray* tabStops(int32_t origin, int32_t width) const {
        PangoTabArray* tabs = pango_tab_array_new(0, FALSE);
        int index = 0;
        int32_t last = origin;
        const auto add = [&](int32_t pos, bool decimal) {
            if (pos <= last) return;
            pango_tab_array_resize(tabs, index + 1);
            pango_tab_array_set_tab(tabs, index, decimal ? PANGO_TAB_DECIMAL : PANGO_TAB_LEFT,
                                    static_cast<int>(points(pos - origin) * PANGO_SCALE));
            if (decimal) pango_tab_array_set_decimal_point(tabs, index, '.');
            ++index;
            last = pos;
        };
        for (const TabStop& stop : para_.tabs) add(boundedLength(stop.pos), stop.decimal);
        for (int32_t pos = (last / UNIT_DEFAULT_TAB + 1) * UNIT_DEFAULT_TAB; pos < origin + width;
             pos += UNIT_DEFAULT_TAB)
            add(pos, false);
        return tabs;
    }

    // Lays out the held text and draws its lines; unless final, the last line stays held.
    void layOut(bool final) {
        if (!g_utf8_validate(text_.data(), static_cast<gssize>(text_.size()), nullptr)) repair();
        int32_t origin = 0, width = 0, indent = 0;
        geometry(origin, width, indent);
        pango_layout_set_text(layout_, text_.data(), static_cast<int>(text_.size()));
        PangoAttrList* attrs = attributes();
        pango_layout_set_attributes(layout_, attrs);
        pango_attr_list_unref(attrs);
        PangoTabArray* tabs = tabStops(origin, width);
        pango_layout_set_tabs(layout_, tabs);
        pango_tab_array_free(tabs);
        pango_layout_set_width(layout_,
                               static_cast<int>(points(width + UNIT_WRAP_SLACK) * PANGO_SCALE));
        pango_layout_set_indent(layout_, static_cast<int>(points(indent) * PANGO_SCALE));
        pango_layout_set_alignment(layout_, para_.centred ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
        const int lines = pango_layout_get_line_count(layout_);
        // A part that makes a single line (tabs past the edge do not wrap) is drawn whole, so
        // that the held text cannot grow.
        const int drawn = final ? lines : std::max(lines - 1, 1);
        PangoLayoutIter* iter = pango_layout_get_iter(layout_);
        size_t keptFrom = text_.size();
        for (int i = 0; i < lines; ++i, pango_layout_iter_next_line(iter)) {
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
            if (i == drawn) {
                keptFrom = static_cast<size_t>(line->start_index);
                break;
            }
            drawLine(iter, line, points(origin));
        }
        pango_layout_iter_free(iter);
        if (!final) keep(keptFrom);
    }

    void drawLine(PangoLayoutIter* iter, PangoLayoutLine* line, double originX) {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        const double height = static_cast<double>(logical.height) / PANGO_SCALE;
        const double advance = para_.spacing == Spacing::exact
                                   ? points(std::clamp(para_.spacingValue, 1, UNIT_MAX_LENGTH))
                                   : height * std::clamp(para_.spacingValue, 1, 2400) / 240.0;
        if (y_ + advance > points(UNIT_PAGE_HEIGHT - UNIT_PAGE_MARGIN) && pageUsed_) newPage();
        const double baseline =
            static_cast<double>(pango_layout_iter_get_baseline(iter) - logical.y) / PANGO_SCALE;
        cairo_move_to(
            cr_, points(UNIT_PAGE_MARGIN) + originX + static_cast<double>(logical.x) / PANGO_SCALE,
            y_ + baseline);
        pango_cairo_show_layout_line(cr_, line);
        y_ += advance;
        pageUsed_ = true;
    }

    // Drops the drawn text, keeping what starts at byte from.
    void keep(size_t from) {
        text_.erase(0, from);
        size_t first = 0;
        while (first + 1 < spans_.size() && spans_[first + 1].begin <= from) ++first;
        spans_.erase(spans_.begin(), spans_.begin() + static_cast<std::ptrdiff_t>(first));
        for (Span& span : spans_) span.begin = span.begin > from ? span.begin - from : 0;
        continued_ = true;
    }

    // Text that is no valid UTF-8 has its bad bytes replaced, as every format does.
    void repair() {
        std::string valid;
        for (size_t i = 0; i < text_.size();) appendUtf8(valid, nextCodePoint(text_, i));
        text_.swap(valid);
        spans_.clear();
        spans_.push_back(Span{0, base_});
    }

    void finishPage() {
        if (!pageUsed_ && pageNumber_ > 1) return;
        drawPageNumber();
        cairo_show_page(cr_);
    }

    void newPage() {
        finishPage();
        ++pageNumber_;
        y_ = points(UNIT_PAGE_MARGIN);
        pageUsed_ = false;
    }

    // The page number centred in the bottom margin, in a layout of its own.
    void drawPageNumber() {
        PangoLayout* footer = pango_layout_new(pango_layout_get_context(layout_));
        pango_layout_set_font_description(footer, pango_layout_get_font_description(layout_));
        const std::string number = std::to_string(pageNumber_);
        pango_layout_set_text(footer, number.c_str(), -1);
        int width = 0, height = 0;
        pango_layout_get_pixel_size(footer, &width, &height);
        cairo_move_to(cr_, (points(paperWidth(options_)) - width) / 2,
                      points(UNIT_PAGE_HEIGHT) - points(UNIT_PAGE_MARGIN) / 2 - height / 2.0);
        pango_cairo_show_layout(cr_, footer);
        g_object_unref(footer);
    }

    // The notes after the text: each note's paragraphs, the first one led by its number.
    void printNotes() {
        if (noteCount_ == 0) return;
        std::FILE* file = notes_.release();
        if (file == nullptr) return;
        RunStyle heading = base_;
        heading.bold = true;
        paragraphBegin(ParagraphLayout{});
        text("Notes", heading);
        paragraphEnd();
        int number = 0;
        bool first = false;
        for (int kind; (kind = std::fgetc(file)) != EOF;) {
            if (kind == NOTE_BEGIN) {
                ++number;
                first = true;
            } else if (kind == NOTE_PARAGRAPH) {
                paragraphEnd();
                paragraphBegin(ParagraphLayout{});
                if (first) text(std::to_string(number) + ". ", base_);
                first = false;
            } else if (kind == NOTE_TEXT && !readNoteText(file)) {
                break;
            }
        }
        paragraphEnd();
        std::fclose(file);
    }

    bool readNoteText(std::FILE* file) {
        uint8_t flags = 0;
        RunStyle style = base_;
        uint32_t length = 0;
        if (std::fread(&flags, 1, 1, file) != 1 || std::fread(&style.fontId, 2, 1, file) != 1 ||
            std::fread(&style.fontSize, 2, 1, file) != 1 || std::fread(&length, 4, 1, file) != 1)
            return false;
        style.bold = flags & 1, style.italic = flags & 2, style.underline = flags & 4;
        style.superscript = flags & 8, style.subscript = flags & 16;
        std::string chunk(length, '\0');
        if (std::fread(chunk.data(), 1, length, file) != length) return false;
        if (!open_) paragraphBegin(ParagraphLayout{});
        text(chunk, style);
        return true;
    }

    std::ostream& out_;
    RenderOptions options_;
    const bool fixed_;  // the document is shown in the fixed-pitch face
    RunStyle base_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    PangoLayout* layout_ = nullptr;

    ParagraphLayout para_;
    std::string text_;  // the paragraph's text not yet drawn
    std::vector<Span> spans_;
    bool continued_ = false;  // part of the paragraph is drawn already
    bool open_ = false;       // a paragraph has begun and is not drawn yet
    LineStart line_;

    double y_ = 0;  // the top of the next line, in points from the page's top
    int pageNumber_ = 1;
    bool pageUsed_ = false;

    bool inNote_ = false;
    int noteCount_ = 0;
    Spool notes_;
    std::string error_;
};

}  // namespace

std::unique_ptr<DocumentSink> makePdfRenderer(std::ostream& out, const RenderOptions& options) {
    return std::make_unique<PdfRenderer>(out, options);
}

}  // namespace wsread

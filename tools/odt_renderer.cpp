// The ODT renderer: OpenDocument paragraphs and spans with automatic styles, embedded text as
// footnotes, in a zip package whose uncompressed mimetype comes first.
#include <cstdio>
#include <map>

#include "package_writer.h"
#include "page_layout.h"
#include "render_escape.h"
#include "renderer.h"

namespace wsread {

namespace {

// Writes a document as an OpenDocument text package, driven by DocumentSink calls. Content goes to
// two spools as it arrives: styles_ collects the automatic styles when they first come up, body_
// the paragraphs that refer to them by name. documentBegin must come first, since it opens the
// body and sets the default face and size that runs are compared with. documentEnd joins both
// spools into content.xml and writes the zip; before that nothing reaches the output stream.
// afterSpace_, line_ and inNote_ carry state from one call to the next.
constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr const char* kMimeType = "application/vnd.oasis.opendocument.text";
constexpr const char* kNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" office:version=\"1.3\"";
// Distinct styles are remembered up to this many; past it a style may be written twice,
// which costs bytes but keeps memory bounded whatever the document.
constexpr size_t kStyleMemory = 4096;

// Lengths here are twips, twentieths of a point, so 1440 gives 72.00pt.
std::string points(int32_t twips) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2fpt", twips / 20.0);
    return buf;
}

// Text with its spaces kept: XML white space collapses in ODF, so every space after another
// one, or at the start of a paragraph or after a tab or break, is a <text:s/>.
void appendOdfText(std::string& out, std::string_view utf8, bool& afterSpace) {
    // afterSpace comes in from the text before and goes out for the text after, so a run of spaces
    // split over several spans is still written right.
    size_t i = 0;
    while (i < utf8.size()) {
        const size_t space = utf8.find(' ', i);
        const size_t end = space == std::string_view::npos ? utf8.size() : space;
        if (end > i) {
            appendXmlEscaped(out, utf8.substr(i, end - i));
            afterSpace = false;
        }
        if (space == std::string_view::npos) break;
        size_t run = utf8.find_first_not_of(' ', space);
        if (run == std::string_view::npos) run = utf8.size();
        size_t count = run - space;
        // Only the first space of a run may stand as itself, and only if none came before. Three
        // spaces after a letter give a plain one and a text:s with count 2; three at the start of
        // a paragraph give one text:s with count 3.
        if (!afterSpace) {
            out += ' ';
            --count;
        }
        if (count == 1) out += "<text:s/>";
        if (count > 1) out += "<text:s text:c=\"" + std::to_string(count) + "\"/>";
        afterSpace = true;
        i = run;
    }
}

std::string manifest() {
    // Each XML part that documentEnd adds beside the manifest needs an entry here; the root entry
    // carries the type of the whole document.
    const auto entry = [](const char* path, const char* type) {
        return std::string("<manifest:file-entry manifest:full-path=\"") + path +
               "\" manifest:media-type=\"" + type + "\"/>";
    };
    return std::string(kXmlHead) +
           "<manifest:manifest "
           "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
           "manifest:version=\"1.3\"><manifest:file-entry manifest:full-path=\"/\" "
           "manifest:version=\"1.3\" manifest:media-type=\"" +
           kMimeType + "\"/>" + entry("content.xml", "text/xml") + entry("styles.xml", "text/xml") +
           entry("meta.xml", "text/xml") + "</manifest:manifest>";
}

std::string meta(const std::string& title) {
    std::string xml = std::string(kXmlHead) + "<office:document-meta" + kNamespaces +
                      "><office:meta><meta:generator>wsread/" WSREAD_VERSION
                      "</meta:generator><dc:title>";
    appendXmlEscaped(xml, title);
    return xml + "</dc:title></office:meta></office:document-meta>";
}

// A face by name, with the generic family and pitch a reader without it substitutes by.
void appendFace(std::string& out, const Face& face) {
    appendXmlAttribute(out, "fo:font-family", face.name);
    appendXmlAttribute(out, "style:font-family-generic", genericFamily(face));
    appendXmlAttribute(out, "style:font-pitch", facePitch(face));
}

// A family of automatic styles: each distinct set of properties gets a name once.
class StyleSet {
  public:
    StyleSet(const char* prefix, const char* family) : prefix_(prefix), family_(family) {}

    // The name of the style with these properties; a new one is written to out.
    const std::string& name(const std::string& properties, const char* parent, Spool& out) {
        // The parent belongs to the key: the same properties under Standard and under Footnote are
        // two styles.
        const std::string key = parent != nullptr ? parent + properties : properties;
        // A repeat of the last style needs no lookup. The key must not be empty: before the first
        // style lastKey_ is empty too, and the answer would be an empty name. Both callers pass at
        // least an XML element.
        if (key == lastKey_) return lastName_;
        auto it = names_.find(key);
        if (it == names_.end()) {
            // count_ runs on when the map is emptied, so names stay unique: after 4096 styles the
            // next is number 4097. Older ones are already in the spool, where the body's
            // references find them.
            if (names_.size() >= kStyleMemory) names_.clear();
            const std::string name = prefix_ + std::to_string(++count_);
            std::string& xml = out.buffer();
            xml += "<style:style";
            appendXmlAttribute(xml, "style:name", name);
            appendXmlAttribute(xml, "style:family", family_);
            if (parent != nullptr) appendXmlAttribute(xml, "style:parent-style-name", parent);
            xml += ">" + properties + "</style:style>";
            out.written();
            it = names_.emplace(key, name).first;
        }
        lastKey_ = key;
        // The name is copied out of the map, so names_.clear() cannot take it away. The returned
        // reference holds until the next call of name on this set, which may overwrite it.
        lastName_ = it->second;
        return lastName_;
    }

  private:
    std::string prefix_;
    const char* family_;
    std::map<std::string, std::string> names_;
    size_t count_ = 0;
    std::string lastKey_;
    std::string lastName_;
};

class OdtRenderer : public DocumentSink {
  public:
    OdtRenderer(std::ostream& out, const RenderOptions& options)
        : out_(out),
          options_(options),
          fixed_(fixedPitch(options.survey, options.font)),
          paragraphs_("P", "paragraph"),
          spans_("T", "text") {}

    void documentBegin(const RunStyle& base) override {
        defaultFace_ = runFace(base.fontId, fixed_, options_);
        // Sizes are half points, so 24 means 12 pt; a size of 0 selects the default.
        defaultSize_ = base.fontSize > 0 ? base.fontSize : kDefaultHalfPoints;
        // body_ starts by closing the styles element, because documentEnd puts styles_ right
        // before it.
        body_.append("</office:automatic-styles><office:body><office:text>");
    }

    void paragraphBegin(const ParagraphLayout& layout) override {
        const std::string& style = paragraphs_.name(paragraphProperties(layout, options_),
                                                    inNote_ ? "Footnote" : "Standard", styles_);
        std::string& out = body_.buffer();
        out += "<text:p text:style-name=\"";
        out += style;
        out += "\">";
        body_.written();
        afterSpace_ = true;
        if (inNote_) noteHasParagraph_ = true;
        line_.begin();
    }

    void text(std::string_view utf8, const RunStyle& style) override {
        // lead is a count of bytes: that many at the front go out without attributes and the rest
        // with them. If it is 3 for a text of 8 bytes, two pieces of 3 and 5 follow.
        const size_t lead = line_.leading(utf8, style);
        if (lead > 0) addSpan(utf8.substr(0, lead), withoutAttributes(style));
        if (lead < utf8.size()) addSpan(utf8.substr(lead), style);
    }

    // A tab carries no attributes here: nothing is drawn under it.
    void tab(const RunStyle&) override {
        body_.append("<text:tab/>");
        afterSpace_ = true;
    }

    void lineBreak() override {
        body_.append("<text:line-break/>");
        afterSpace_ = true;
        line_.begin();
    }

    void softHyphen() override { body_.append("\xC2\xAD"); }

    void paragraphEnd() override { body_.append("</text:p>"); }

    // A note stands in its paragraph, its body inline.
    void noteBegin(int count) override {
        // The count serves as id and citation, 3 giving ftn3 and 3, so it must differ from note to
        // note.
        const std::string number = std::to_string(count);
        body_.append("<text:note text:id=\"ftn" + number +
                     "\" text:note-class=\"footnote\"><text:note-citation>" + number +
                     "</text:note-citation><text:note-body>");
        inNote_ = true;
        noteHasParagraph_ = false;
    }

    void noteEnd() override {
        if (!inNote_) return;
        // A note that got no paragraph receives an empty one, so that its body has content.
        if (!noteHasParagraph_) body_.append("<text:p text:style-name=\"Footnote\"/>");
        body_.append("</text:note-body></text:note>");
        inNote_ = false;
        // The citation counts as a character, so a space right after the note can be a plain one.
        afterSpace_ = false;
        line_.end();  // the citation stands before what follows
    }

    void documentEnd() override {
        body_.append("</office:text></office:body></office:document-content>");
        Spool content;
        content.append(std::string(kXmlHead) + "<office:document-content" + kNamespaces +
                       "><office:automatic-styles>");
        content.appendSpool(styles_);
        content.appendSpool(body_);
        PackageWriter package;
        package.add("mimetype", kMimeType, PackageWriter::Method::stored);
        package.add("META-INF/manifest.xml", manifest());
        package.add("content.xml", content);
        package.add("styles.xml", commonStyles());
        package.add("meta.xml", meta(options_.title));
        package.finish(out_, error_);
    }

    std::string error() const override { return error_; }

  private:
    void addSpan(std::string_view utf8, const RunStyle& style) {
        const std::string& span = spanStyle(style);
        std::string& out = body_.buffer();
        if (!span.empty()) out += "<text:span text:style-name=\"" + span + "\">";
        appendOdfText(out, utf8, afterSpace_);
        if (!span.empty()) out += "</text:span>";
        body_.written();
    }

    // ODF counts tab stops from the paragraph's left indent, the layout from the text edge.
    static std::string paragraphProperties(const ParagraphLayout& layout,
                                           const RenderOptions& options) {
        // This string is also the StyleSet key. Lengths are bounded before they go in, so layouts
        // that differ only past the bounds share a style.
        const int32_t left = boundedLength(layout.leftIndent);
        std::string xml = "<style:paragraph-properties";
        appendXmlAttribute(xml, "fo:margin-left", points(left));
        appendXmlAttribute(xml, "fo:margin-right", points(pageRightIndent(layout, options)));
        // The indent is relative to the left margin: a first indent of 720 with a left indent of
        // 1440 gives -36.00pt, a hanging line.
        appendXmlAttribute(xml, "fo:text-indent", points(boundedLength(layout.firstIndent) - left));
        // In lines, 240 is single spacing, so 360 gives 150%; otherwise the value is twips and 360
        // gives 18.00pt. The product is taken in 64 bits so that it cannot overflow.
        const int32_t spacing = std::clamp(layout.spacingValue, 1, UNIT_MAX_LENGTH);
        appendXmlAttribute(xml, "fo:line-height",
                           layout.spacing == Spacing::lines
                               ? std::to_string(static_cast<int64_t>(spacing) * 100 / 240) + "%"
                               : points(spacing));
        if (layout.centred) xml += " fo:text-align=\"center\"";
        xml += "><style:tab-stops>";
        for (const TabStop& stop : layout.tabs) {
            // With a left indent of 1440, a stop at 2160 goes to 36.00pt. One left of the indent
            // would be negative and is dropped; one right on it stays, at 0.
            const int32_t at = boundedLength(stop.pos) - left;
            if (at < 0) continue;
            xml += "<style:tab-stop";
            appendXmlAttribute(xml, "style:position", points(at));
            if (stop.decimal) xml += " style:type=\"char\" style:char=\".\"";
            xml += "/>";
        }
        return xml + "</style:tab-stops></style:paragraph-properties>";
    }

    // The span style of a run, "" when it looks like the paragraph's default text.
    const std::string& spanStyle(const RunStyle& style) {
        static const std::string none;
        std::string xml;
        // Only what differs from the default is written, in a fixed order, so runs that look alike
        // give the same string and share a style.
        const Face face = runFace(style.fontId, fixed_, options_);
        if (face != defaultFace_) appendFace(xml, face);
        if (style.fontSize > 0 && style.fontSize != defaultSize_)
            appendXmlAttribute(xml, "fo:font-size", points(style.fontSize * 10));
        if (style.bold) xml += " fo:font-weight=\"bold\"";
        if (style.italic) xml += " fo:font-style=\"italic\"";
        if (style.underline)
            xml +=
                " style:text-underline-style=\"solid\" style:text-underline-width=\"auto\""
                " style:text-underline-color=\"font-color\"";
        // Superscript wins when both are set, since an element can have the attribute only once.
        if (style.superscript)
            xml += " style:text-position=\"super 58%\"";
        else if (style.subscript)
            xml += " style:text-position=\"sub 58%\"";
        if (xml.empty()) return none;
        return spans_.name("<style:text-properties" + xml + "/>", nullptr, styles_);
    }

    std::string commonStyles() const {
        std::string text;
        appendFace(text, defaultFace_);
        appendXmlAttribute(text, "fo:font-size", points(defaultSize_ * 10));
        std::string page;
        appendXmlAttribute(page, "fo:page-width", points(paperWidth(options_)));
        appendXmlAttribute(page, "fo:page-height", points(UNIT_PAGE_HEIGHT));
        for (const char* side :
             {"fo:margin-top", "fo:margin-bottom", "fo:margin-left", "fo:margin-right"})
            appendXmlAttribute(page, side, points(UNIT_PAGE_MARGIN));
        // Standard and Footnote are the parent names paragraphBegin passes, and pm1 ties the
        // master page to its layout; a rename must reach both ends.
        return std::string(kXmlHead) + "<office:document-styles" + kNamespaces +
               "><office:styles><style:default-style style:family=\"paragraph\">"
               "<style:paragraph-properties style:tab-stop-distance=\"" +
               points(UNIT_DEFAULT_TAB) + "\"/><style:text-properties" + text +
               "/></style:default-style>"
               "<style:style style:name=\"Standard\" style:family=\"paragraph\" "
               "style:class=\"text\"/>"
               "<style:style style:name=\"Footnote\" style:family=\"paragraph\" "
               "style:parent-style-name=\"Standard\" style:class=\"extra\"/>"
               "</office:styles><office:automatic-styles><style:page-layout "
               "style:name=\"pm1\"><style:page-layout-properties" +
               page +
               "/></style:page-layout></office:automatic-styles><office:master-styles>"
               "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\"/>"
               "</office:master-styles></office:document-styles>";
    }

    std::ostream& out_;
    RenderOptions options_;
    const bool fixed_;  // the document is shown in the fixed-pitch face
    Face defaultFace_;
    uint16_t defaultSize_ = kDefaultHalfPoints;
    Spool styles_;  // the automatic styles, which content.xml needs before the body
    Spool body_;
    StyleSet paragraphs_;
    StyleSet spans_;
    bool afterSpace_ = true;
    LineStart line_;
    bool inNote_ = false;
    bool noteHasParagraph_ = false;
    std::string error_;
};

}  // namespace

// out is held by reference and must live until documentEnd, which writes the package to it; a
// failure then shows in error().
std::unique_ptr<DocumentSink> makeOdtRenderer(std::ostream& out, const RenderOptions& options) {
    return std::make_unique<OdtRenderer>(out, options);
}

}  // namespace wsread

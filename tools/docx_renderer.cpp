// The DOCX renderer: WordprocessingML paragraphs and runs with direct formatting, embedded
// text as footnotes, in a zip package with its styles, settings and core properties.
#include "package_writer.h"
#include "page_layout.h"
#include "render_escape.h"
#include "renderer.h"

namespace wsread {

namespace {

// Each part of the package starts with this, and it has to be the very first text there: XML
// allows the declaration nowhere else.
constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// The leading space lets this follow a tag name directly, as in "<w:document" + kWordNs.
constexpr const char* kWordNs =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
// It ends in a slash and is completed with the kind of relationship, such as "styles" or
// "footnotes".
constexpr const char* kRelationNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr size_t kMaxTabStops = 64;        // more in one paragraph and Word refuses the file
constexpr uint16_t kMaxHalfPoints = 3276;  // Word's largest font size, 1638 points
// In twips, from the edge of the paper to the header and the footer: 720 is half an inch.
constexpr int32_t UNIT_HEADER_DISTANCE = 720;

// Adds a numeric attribute to a tag that is still open. The caller writes the closing "/>" or ">"
// after the last attribute.
void addAttribute(std::string& out, const char* name, int32_t value) {
    appendXmlAttribute(out, name, std::to_string(value));
}

// The part names here must match those documentEnd() adds to the package. An XML part without an
// Override falls back to plain application/xml through the Default entry, and Word would not know
// its role.
std::string contentTypes() {
    const auto part = [](const char* name, const char* type) {
        return std::string("<Override PartName=\"") + name + "\" ContentType=\"" + type + "\"/>";
    };
    const std::string word = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
    return std::string(kXmlHead) +
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>" +
           part("/word/document.xml", (word + "document.main+xml").c_str()) +
           part("/word/styles.xml", (word + "styles+xml").c_str()) +
           part("/word/settings.xml", (word + "settings+xml").c_str()) +
           part("/word/footnotes.xml", (word + "footnotes+xml").c_str()) +
           part("/word/fontTable.xml", (word + "fontTable+xml").c_str()) +
           part("/docProps/core.xml",
                "application/vnd.openxmlformats-package.core-properties+xml") +
           part("/docProps/app.xml",
                "application/vnd.openxmlformats-officedocument.extended-properties+xml") +
           "</Types>";
}

// Each pair is a relationship type and a target. Ids follow the place in the list, rId1 for the
// first; the document's XML refers to none of them, so the order is free. Both strings go in
// unescaped and must hold no XML special characters.
std::string relationships(const std::vector<std::pair<std::string, std::string>>& list) {
    std::string xml = std::string(kXmlHead) +
                      "<Relationships "
                      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (size_t i = 0; i < list.size(); ++i) {
        xml += "<Relationship Id=\"rId" + std::to_string(i + 1) + "\" Type=\"" + list[i].first +
               "\" Target=\"" + list[i].second + "\"/>";
    }
    return xml + "</Relationships>";
}

// These targets are read from the root of the package, hence the "word/" and "docProps/" folders
// in them.
std::string packageRelationships() {
    return relationships(
        {{std::string(kRelationNs) + "officeDocument", "word/document.xml"},
         {"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
          "docProps/core.xml"},
         {std::string(kRelationNs) + "extended-properties", "docProps/app.xml"}});
}

// These targets are relative to the folder of document.xml, so "styles.xml" stands for
// word/styles.xml.
std::string documentRelationships() {
    return relationships({{std::string(kRelationNs) + "styles", "styles.xml"},
                          {std::string(kRelationNs) + "settings", "settings.xml"},
                          {std::string(kRelationNs) + "footnotes", "footnotes.xml"},
                          {std::string(kRelationNs) + "fontTable", "fontTable.xml"}});
}

// The footnote ids -1 and 0 are the two separator notes documentBegin() writes at the head of the
// footnotes part. The ids must agree in both places.
std::string settings() {
    std::string xml = std::string(kXmlHead) + "<w:settings" + kWordNs + "><w:defaultTabStop";
    addAttribute(xml, "w:val", UNIT_DEFAULT_TAB);
    return xml +
           "/><w:footnotePr><w:footnote w:id=\"-1\"/><w:footnote w:id=\"0\"/></w:footnotePr>"
           "</w:settings>";
}

// The title is free text and is escaped, or an ampersand in it would make the part malformed.
std::string coreProperties(const std::string& title) {
    std::string xml =
        std::string(kXmlHead) +
        "<cp:coreProperties "
        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>";
    appendXmlEscaped(xml, title);
    return xml + "</dc:title></cp:coreProperties>";
}

// WSREAD_VERSION must be a string literal, as it is joined to its neighbours at compile time.
std::string appProperties() {
    return std::string(kXmlHead) +
           "<Properties "
           "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
           "<Application>wsread " WSREAD_VERSION "</Application></Properties>";
}

// Keeps a size within 2 to 3276 half-points, which is 1 to 1638 points. Zero would become 2, so
// callers that take zero as "no size given" test for it first.
uint16_t boundedSize(uint16_t halfPoints) {
    return std::clamp<uint16_t>(halfPoints, 2, kMaxHalfPoints);
}

// Collects the body and the footnotes side by side in two spools, because a note's paragraphs
// arrive in the middle of the body paragraph that refers to it. documentBegin() must come first,
// since it fills faces_ and opens both parts; nothing reaches the output stream until
// documentEnd() builds the package.
class DocxRenderer : public DocumentSink {
  public:
    // The stream is held by reference and must outlive the renderer; the options are copied.
    DocxRenderer(std::ostream& out, const RenderOptions& options)
        : out_(out), options_(options), fixed_(fixedPitch(options.survey, options.font)) {}

    void documentBegin(const RunStyle& base) override {
        faces_ = documentFaces(base, fixed_, options_);
        // A base style without a size gets the default one. styles() writes this value and
        // runProperties() leaves it out of runs, so it must be settled before the first run.
        defaultSize_ = base.fontSize > 0 ? boundedSize(base.fontSize) : kDefaultHalfPoints;
        body_.append(std::string(kXmlHead) + "<w:document" + kWordNs + "><w:body>");
        // The separator line and its continuation form come first, under the ids -1 and 0 that
        // settings() names. The document's own notes follow them.
        notes_.append(std::string(kXmlHead) + "<w:footnotes" + kWordNs +
                      "><w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/>"
                      "</w:r></w:p></w:footnote><w:footnote w:type=\"continuationSeparator\" "
                      "w:id=\"0\"><w:p><w:r><w:continuationSeparator/></w:r></w:p>"
                      "</w:footnote>");
    }

    // The properties must be the first child of the paragraph, so they are written before any run,
    // including the note's mark.
    void paragraphBegin(const ParagraphLayout& layout) override {
        std::string& out = part().buffer();
        out += "<w:p>";
        appendParagraphProperties(out, layout);
        // Only the first paragraph of a note carries its number, followed by a space. Later
        // paragraphs of the same note start with their text.
        if (inNote_ && !noteHasParagraph_) {
            out +=
                "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteRef/>"
                "</w:r><w:r><w:t xml:space=\"preserve\"> </w:t></w:r>";
            noteHasParagraph_ = true;
        }
        // Text put straight into buffer() is reported with written() once the piece is complete;
        // append() is used for pieces made as one string.
        part().written();
        line_.begin();
    }

    // The first `lead` bytes of a line are written without the style's attributes and the rest
    // with them. With 5 bytes and a lead of 2 this makes two runs, of bytes 0 to 1 and 2 to 4; a
    // lead of 0 or of the whole length makes one.
    void text(std::string_view utf8, const RunStyle& style) override {
        const size_t lead = line_.leading(utf8, style);
        if (lead > 0) addRun(utf8.substr(0, lead), withoutAttributes(style));
        if (lead < utf8.size()) addRun(utf8.substr(lead), style);
    }

    // The properties come from line_.tabStyle() and not from the style as given, so that a tab
    // follows the same line state as the text around it.
    void tab(const RunStyle& style) override {
        std::string& out = part().buffer();
        out += "<w:r>";
        out += runProperties(line_.tabStyle(style));
        out += "<w:tab/></w:r>";
        part().written();
    }

    // What follows the break begins a line just as at the start of a paragraph, so the line state
    // is begun again.
    void lineBreak() override {
        part().append("<w:r><w:br/></w:r>");
        line_.begin();
    }
    void softHyphen() override { part().append("<w:r><w:softHyphen/></w:r>"); }

    void paragraphEnd() override { part().append("</w:p>"); }

    // The reference stands in the body's paragraph, the note's paragraphs in footnotes.xml.
    void noteBegin(int number) override {
        // The same number is the id of the reference here and of the note below, which is how Word
        // pairs them. It must differ from -1 and 0, the ids of the separators, and be unique in
        // the document.
        std::string& out = body_.buffer();
        out += "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteReference";
        addAttribute(out, "w:id", number);
        out += "/></w:r>";
        body_.written();
        notes_.append("<w:footnote w:id=\"" + std::to_string(number) + "\">");
        // From here until noteEnd() part() leads to the notes, so paragraphs, text and tabs go
        // there. The reference above had to be written to the body.
        inNote_ = true;
        noteHasParagraph_ = false;
    }

    void noteEnd() override {
        // An end without an open note is ignored; a stray closing tag would make the footnotes
        // part malformed.
        if (!inNote_) return;
        // A footnote holds at least one paragraph.
        if (!noteHasParagraph_) paragraphBegin(ParagraphLayout{}), paragraphEnd();
        notes_.append("</w:footnote>");
        // Cleared only now, since the empty paragraph above finds its way to the notes, and gets
        // the note style and number, through this flag.
        inNote_ = false;
        line_.end();  // the reference stands before what follows
    }

    // Closes both parts and writes the whole package to the stream. The section properties must be
    // the last child of the body. error() has nothing to tell before this has run, because only
    // package.finish() is given error_.
    void documentEnd() override {
        body_.append(sectionProperties() + "</w:body></w:document>");
        notes_.append("</w:footnotes>");
        PackageWriter package;
        package.add("[Content_Types].xml", contentTypes());
        package.add("_rels/.rels", packageRelationships());
        package.add("word/document.xml", body_);
        package.add("word/_rels/document.xml.rels", documentRelationships());
        package.add("word/styles.xml", styles());
        package.add("word/settings.xml", settings());
        package.add("word/footnotes.xml", notes_);
        package.add("word/fontTable.xml", fontTable());
        package.add("docProps/core.xml", coreProperties(options_.title));
        package.add("docProps/app.xml", appProperties());
        package.finish(out_, error_);
    }

    std::string error() const override { return error_; }

  private:
    // The spool that paragraphs and runs go to at this moment. Methods ask for it anew each time,
    // as noteBegin() and noteEnd() switch it.
    Spool& part() { return inNote_ ? notes_ : body_; }

    // Without xml:space="preserve" Word drops spaces at either end of a run, and text split into
    // several runs would lose the gaps between words.
    void addRun(std::string_view utf8, const RunStyle& style) {
        std::string& out = part().buffer();
        out += "<w:r>";
        out += runProperties(style);
        out += "<w:t xml:space=\"preserve\">";
        appendXmlEscaped(out, utf8);
        out += "</w:t></w:r>";
        part().written();
    }

    // The schema fixes the order of these elements: style, tabs, spacing, indents, alignment. A
    // new property has to go in at its own place.
    void appendParagraphProperties(std::string& out, const ParagraphLayout& layout) const {
        out += "<w:pPr>";
        if (inNote_) out += "<w:pStyle w:val=\"FootnoteText\"/>";
        // The tabs element must hold at least one stop, so it is left out for a paragraph without
        // any.
        if (!layout.tabs.empty()) {
            out += "<w:tabs>";
            for (size_t i = 0; i < layout.tabs.size() && i < kMaxTabStops; ++i) {
                out +=
                    layout.tabs[i].decimal ? "<w:tab w:val=\"decimal\"" : "<w:tab w:val=\"left\"";
                addAttribute(out, "w:pos", boundedLength(layout.tabs[i].pos));
                out += "/>";
            }
            out += "</w:tabs>";
        }
        out += "<w:spacing w:before=\"0\" w:after=\"0\"";
        // The unit depends on the rule that follows: 240ths of a line for "auto", twips for
        // "exact". So 240 is single spacing under the first and 12 points under the second. Zero
        // or less becomes 1.
        addAttribute(out, "w:line", std::clamp(layout.spacingValue, 1, UNIT_MAX_LENGTH));
        out +=
            layout.spacing == Spacing::lines ? " w:lineRule=\"auto\"/>" : " w:lineRule=\"exact\"/>";
        const int32_t left = boundedLength(layout.leftIndent);
        // The layout counts the first line's indent from the margin, Word from the left indent.
        // With left 720 and first 0 the difference is -720, written as a hanging indent of 720;
        // with first 1440 it is a firstLine of 720. Both are bounded before subtracting, so that
        // the difference fits the left indent written.
        const int32_t first = boundedLength(layout.firstIndent) - left;
        out += "<w:ind";
        addAttribute(out, "w:left", left);
        addAttribute(out, "w:right", pageRightIndent(layout, options_));
        addAttribute(out, first >= 0 ? "w:firstLine" : "w:hanging", first >= 0 ? first : -first);
        out += "/>";
        if (layout.centred) out += "<w:jc w:val=\"center\"/>";
        out += "</w:pPr>";
    }

    // Runs of one style follow each other: the properties are made once for each change.
    const std::string& runProperties(const RunStyle& style) {
        // The result refers to runXml_, which the next call with another style rewrites. Callers
        // append it at once and do not keep it.
        if (runKnown_ && style == runStyle_) return runXml_;
        runStyle_ = style;
        // Tells a remembered style from the default-constructed one: without it a first run in
        // that default style would get the empty string, even where its face differs from the
        // base.
        runKnown_ = true;
        runXml_ = "<w:rPr>";
        const Face face = runFace(style.fontId, fixed_, options_);
        // Only what differs from the defaults in styles() is written, and the base face is the
        // default. The elements below keep the order the schema asks for.
        if (face != faces_.front()) {
            runXml_ += "<w:rFonts";
            for (const char* slot : {"w:ascii", "w:hAnsi", "w:cs"})
                appendXmlAttribute(runXml_, slot, face.name);
            runXml_ += "/>";
        }
        if (style.bold) runXml_ += "<w:b/>";
        if (style.italic) runXml_ += "<w:i/>";
        // Sizes are compared after bounding, as the default was bounded too. A size of 0 means
        // none is given, and the run takes the default.
        if (style.fontSize > 0 && boundedSize(style.fontSize) != defaultSize_) {
            runXml_ += "<w:sz";
            addAttribute(runXml_, "w:val", boundedSize(style.fontSize));
            runXml_ += "/>";
        }
        if (style.underline) runXml_ += "<w:u w:val=\"single\"/>";
        if (style.superscript)
            runXml_ += "<w:vertAlign w:val=\"superscript\"/>";
        else if (style.subscript)
            runXml_ += "<w:vertAlign w:val=\"subscript\"/>";
        runXml_ += "</w:rPr>";
        // A run in the base style needs no properties at all, and most of its markup is saved.
        if (runXml_ == "<w:rPr></w:rPr>") runXml_.clear();
        return runXml_;
    }

    // The defaults here must be the same face and size that runProperties() compares with, or runs
    // without properties would show wrongly. The two footnote style ids are the ones the
    // paragraphs and references name.
    std::string styles() const {
        std::string xml = std::string(kXmlHead) + "<w:styles" + kWordNs +
                          "><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts";
        for (const char* slot : {"w:ascii", "w:hAnsi", "w:cs"})
            appendXmlAttribute(xml, slot, faces_.front().name);
        xml += "/><w:sz";
        addAttribute(xml, "w:val", defaultSize_);
        xml +=
            "/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"0\" "
            "w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
            "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
            "<w:name w:val=\"Normal\"/></w:style>"
            "<w:style w:type=\"paragraph\" w:styleId=\"FootnoteText\">"
            "<w:name w:val=\"footnote text\"/><w:basedOn w:val=\"Normal\"/></w:style>"
            "<w:style w:type=\"character\" w:styleId=\"FootnoteReference\">"
            "<w:name w:val=\"footnote reference\"/><w:rPr><w:vertAlign w:val=\"superscript\"/>"
            "</w:rPr></w:style></w:styles>";
        return xml;
    }

    // The faces with their families and pitch, for a reader that lacks one to substitute.
    std::string fontTable() const {
        std::string xml = std::string(kXmlHead) + "<w:fonts" + kWordNs + ">";
        for (const Face& face : faces_) {
            xml += "<w:font";
            appendXmlAttribute(xml, "w:name", face.name);
            xml += "><w:family";
            appendXmlAttribute(xml, "w:val", genericFamily(face));
            xml += "/><w:pitch";
            appendXmlAttribute(xml, "w:val", facePitch(face));
            xml += "/></w:font>";
        }
        return xml + "</w:fonts>";
    }

    // The schema requires all seven attributes of the margins, so the gutter is written although
    // it is 0.
    std::string sectionProperties() const {
        std::string xml = "<w:sectPr><w:pgSz";
        addAttribute(xml, "w:w", paperWidth(options_));
        addAttribute(xml, "w:h", UNIT_PAGE_HEIGHT);
        xml += "/><w:pgMar";
        for (const char* side : {"w:top", "w:right", "w:bottom", "w:left"})
            addAttribute(xml, side, UNIT_PAGE_MARGIN);
        addAttribute(xml, "w:header", UNIT_HEADER_DISTANCE);
        addAttribute(xml, "w:footer", UNIT_HEADER_DISTANCE);
        addAttribute(xml, "w:gutter", 0);
        return xml + "/></w:sectPr>";
    }

    std::ostream& out_;
    RenderOptions options_;
    const bool fixed_;  // the document is shown in the fixed-pitch face
    std::vector<Face> faces_;  // the base font's first
    uint16_t defaultSize_ = kDefaultHalfPoints;
    // Becomes word/document.xml, and the next one word/footnotes.xml.
    Spool body_;
    Spool notes_;
    bool inNote_ = false;
    // Whether the open note has begun a paragraph: decides who gets the number, and whether
    // noteEnd() must add an empty one.
    bool noteHasParagraph_ = false;
    LineStart line_;
    // The style last turned into properties; runXml_ holds its markup and the two change together.
    RunStyle runStyle_;
    bool runKnown_ = false;
    std::string runXml_;
    std::string error_;
};

}  // namespace

// The caller owns the renderer and must keep the stream alive until documentEnd() has returned.
std::unique_ptr<DocumentSink> makeDocxRenderer(std::ostream& out, const RenderOptions& options) {
    return std::make_unique<DocxRenderer>(out, options);
}

}  // namespace wsread

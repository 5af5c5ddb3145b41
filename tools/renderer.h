// The output formats of the converter, each a DocumentSink writing to a stream.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "document_events.h"
#include "document_survey.h"
#include "font_families.h"

namespace wsread {

enum class Wrap { automatic, none };

struct RenderOptions {
    int columns = 0;              // text: the wrap width in characters; 0: each paragraph's own
    Wrap wrap = Wrap::automatic;  // text: wrap paragraphs at columns, or one line each
    bool fragment = false;        // html: the body's content only
    std::string title;            // html, rtf: the document title (the input's name)
    std::string generation;       // html: the WordStar generation read, "" when unknown
    FontChoice font = FontChoice::automatic;
    EmbeddedMode embedded = EmbeddedMode::notes;
    // What a first pass found; survey.done is false when there was none.
    DocumentSurvey survey;
    // html, rtf: there was no first pass, the renderer finds what it would have found as it
    // writes, holding its body in a temporary file until the end, when it writes the head.
    bool surveyAsItWrites = false;
    // Font names by font number, from the module's exported font table; an empty name (or a
    // number past the end) means the font is unknown.
    std::vector<std::string> fontNames;
};

std::unique_ptr<DocumentSink> makeTextRenderer(std::ostream& out, const RenderOptions& options);
std::unique_ptr<DocumentSink> makeMarkdownRenderer(std::ostream& out, const RenderOptions& options);
std::unique_ptr<DocumentSink> makeHtmlRenderer(std::ostream& out, const RenderOptions& options);
std::unique_ptr<DocumentSink> makeRtfRenderer(std::ostream& out, const RenderOptions& options);
// DOCX and ODT need libzip, PDF Pango and Cairo; a build without them has no such renderer.
std::unique_ptr<DocumentSink> makeDocxRenderer(std::ostream& out, const RenderOptions& options);
std::unique_ptr<DocumentSink> makeOdtRenderer(std::ostream& out, const RenderOptions& options);
std::unique_ptr<DocumentSink> makePdfRenderer(std::ostream& out, const RenderOptions& options);

}  // namespace wsread

// What a renderer must know of a whole document before writing its head: the fonts and sizes
// used, how wide the widest paragraph is, the paragraph shapes that repeat.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "document_events.h"
#include "font_families.h"

namespace wsread {

// The parts of a paragraph's layout that its look depends on, tabs aside.
using ParagraphShape = std::tuple<int32_t, int32_t, int32_t, bool, Spacing, int32_t, bool>;
ParagraphShape paragraphShape(const ParagraphLayout& layout);

struct DocumentSurvey {
    bool done = false;  // false: nothing is known, renderers fall back to safe defaults
    RunStyle base;
    std::set<uint16_t> fonts;          // of the text
    std::set<uint16_t> sizes;          // of the text, half-points
    int32_t widest = UNIT_TEXT_WIDTH;  // twips: the widest paragraph's extent
    // Distinct paragraph shapes in order of first use, each with its number; at most
    // MAX_SHAPES, later ones are not numbered.
    std::map<ParagraphShape, int> shapes;
    static constexpr size_t MAX_SHAPES = 256;
};

// Whether the document selects any font beyond the one it starts in.
bool selectsFont(const DocumentSurvey& survey);

// Whether the document is shown in a monospaced face.
bool fixedPitch(const DocumentSurvey& survey, FontChoice choice);

// The widest text area a page gets: 20 inches, on the widest paper word processors offer.
inline constexpr int32_t UNIT_WIDEST_PAGE = 20 * 1440;

// The width of the text area of the page, in twips: the widest paragraph, never less than the
// text area of the layout nor more than UNIT_WIDEST_PAGE.
int32_t pageWidth(const DocumentSurvey& survey);

// Fills a survey from the paragraph events of a first pass over the document.
class Surveyor : public DocumentSink {
  public:
    explicit Surveyor(DocumentSurvey& survey) : survey_(survey) {}
    void documentBegin(const RunStyle& style) override { survey_.base = style; }
    void paragraphBegin(const ParagraphLayout& layout) override;
    void text(std::string_view, const RunStyle& style) override;
    void tab(const RunStyle&) override {}
    void lineBreak() override {}
    void softHyphen() override {}
    void paragraphEnd() override {}
    void noteBegin(int) override {}
    void noteEnd() override {}
    void documentEnd() override { survey_.done = true; }

  private:
    DocumentSurvey& survey_;
    // The font and size of the last text and the last paragraph's shape, noted already: runs
    // and paragraphs mostly repeat them.
    bool noted_ = false;
    uint16_t lastFont_ = 0, lastSize_ = 0;
    std::optional<ParagraphShape> lastShape_;
};

}  // namespace wsread

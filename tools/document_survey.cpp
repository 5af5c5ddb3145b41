// The survey of a document: a sink that notes fonts, sizes, widths and paragraph shapes.
#include "document_survey.h"

#include <algorithm>

namespace wsread {

// Whether the lines are kept is part of the shape, so paragraphs with equal indents and spacing
// still differ when only one is rewrapped.
ParagraphShape paragraphShape(const ParagraphLayout& l) {
    return {l.leftIndent, l.rightIndent,  l.firstIndent,   l.centred,
            l.spacing,    l.spacingValue, keepsItsLines(l)};
}

bool selectsFont(const DocumentSurvey& survey) {
    return std::any_of(survey.fonts.begin(), survey.fonts.end(),
                       [&](uint16_t id) { return id != survey.base.fontId; });
}

// Before the survey is done the answer is no, since a later paragraph could still bring another
// font.
bool fixedPitch(const DocumentSurvey& survey, FontChoice choice) {
    return choice == FontChoice::automatic && survey.done && !selectsFont(survey);
}

// A widest paragraph of 8,000 twips still gives the full text width, 9,360.
int32_t pageWidth(const DocumentSurvey& survey) {
    return std::clamp(survey.widest, UNIT_TEXT_WIDTH, UNIT_WIDEST_PAGE);
}

void Surveyor::paragraphBegin(const ParagraphLayout& layout) {
    survey_.widest = std::max(survey_.widest, paragraphExtent(layout));
    const ParagraphShape shape = paragraphShape(layout);
    if (lastShape_ == shape) return;
    lastShape_ = shape;
    // A shape's number is the count before it: the third distinct one gets 2. Known shapes keep
    // theirs, and past the limit new ones go unrecorded.
    if (survey_.shapes.size() < DocumentSurvey::MAX_SHAPES)
        survey_.shapes.emplace(shape, static_cast<int>(survey_.shapes.size()));
}

void Surveyor::text(std::string_view, const RunStyle& style) {
    // Skips the set insertions while the style repeats; noted_ lets the first text through
    // whatever its font.
    if (noted_ && style.fontId == lastFont_ && style.fontSize == lastSize_) return;
    noted_ = true;
    lastFont_ = style.fontId;
    lastSize_ = style.fontSize;
    survey_.fonts.insert(style.fontId);
    if (style.fontSize > 0) survey_.sizes.insert(style.fontSize);
}

}  // namespace wsread

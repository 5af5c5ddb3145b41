// The page of the formats that have pages (DOCX, ODT, PDF): its size and margins, where a
// paragraph's right edge falls on it, and the face a run is shown in; on the decisions all
// renderers share (document_survey.h, font_families.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "document_events.h"
#include "renderer.h"

namespace wsread {

inline constexpr int32_t UNIT_PAGE_MARGIN = 1440;
inline constexpr int32_t UNIT_PAGE_HEIGHT = 15840;
// 22 inches, the largest page word processors take: no indent or tab stop goes past it.
inline constexpr int32_t UNIT_MAX_LENGTH = 31680;
// A font without a name is shown in a serif face, as the other formats do.
inline constexpr const char* kNamelessFont = "Times New Roman";
// The size of text for a document that gives none: 12 points.
inline constexpr uint16_t kDefaultHalfPoints = 24;

inline int32_t boundedLength(int32_t twips) {
    return std::clamp(twips, -UNIT_MAX_LENGTH, UNIT_MAX_LENGTH);
}

// The page's text area is as wide as the widest paragraph; the paper adds the margins.
inline int32_t paperWidth(const DocumentSurvey& survey) {
    return pageWidth(survey) + 2 * UNIT_PAGE_MARGIN;
}
inline int32_t paperWidth(const RenderOptions& options) {
    return paperWidth(options.survey);
}

// The paragraph's right indent from the right edge of the page's text area: each paragraph
// keeps its own width, and one that keeps its lines gets room for its longest.
inline int32_t pageRightIndent(int32_t extent, int32_t pageWidth) {
    return boundedLength(pageWidth - extent);
}
inline int32_t pageRightIndent(const ParagraphLayout& layout, const RenderOptions& options) {
    return pageRightIndent(paragraphExtent(layout), pageWidth(options.survey));
}

// Attributes are not drawn under the white space that starts a line. Tracks whether a line
// has had its first text yet; leading() is the count of spaces that start utf8 on a line
// still without text, which go out in the style without attributes (none when the style has
// no attributes, so that plain text stays one run).
class LineStart {
  public:
    void begin() { blank_ = true; }
    void end() { blank_ = false; }
    size_t leading(std::string_view utf8, const RunStyle& style) {
        if (!blank_) return 0;
        const size_t lead = std::min(utf8.find_first_not_of(' '), utf8.size());
        if (lead < utf8.size()) blank_ = false;
        return style == withoutAttributes(style) ? 0 : lead;
    }
    // The style a tab is drawn in: tabs before a line's first text are white space too.
    RunStyle tabStyle(const RunStyle& style) const {
        return blank_ ? withoutAttributes(style) : style;
    }

  private:
    bool blank_ = true;
};

struct Face {
    std::string name;
    FontFamily family;
    bool operator==(const Face&) const = default;
};

// The generic family and the pitch of a face, as DOCX and ODT name them for a reader that
// lacks the face and substitutes one.
inline const char* genericFamily(const Face& face) {
    static constexpr const char* kGeneric[] = {"roman", "swiss", "modern"};
    return kGeneric[static_cast<size_t>(face.family)];
}
inline const char* facePitch(const Face& face) {
    return face.family == FontFamily::monospace ? "fixed" : "variable";
}

// The face a run is shown in: the fixed-pitch face for a document that selects no font, else
// the font it names.
inline Face runFace(uint16_t fontId, bool fixed, const RenderOptions& options) {
    if (fixed) return Face{std::string(FONT_FIXED_PITCH), FontFamily::monospace};
    const bool named = fontId < options.fontNames.size() && !options.fontNames[fontId].empty();
    const std::string name = named ? options.fontNames[fontId] : kNamelessFont;
    return Face{name, fontFamily(name)};
}

// The faces a document's text is shown in, the base font's first: from the survey, else
// every named font.
inline std::vector<Face> documentFaces(const RunStyle& base, bool fixed,
                                       const RenderOptions& options) {
    std::vector<Face> faces{runFace(base.fontId, fixed, options)};
    if (fixed) return faces;
    std::vector<uint16_t> ids(options.survey.fonts.begin(), options.survey.fonts.end());
    if (!options.survey.done)
        for (size_t id = 0; id < options.fontNames.size(); ++id)
            ids.push_back(static_cast<uint16_t>(id));
    for (uint16_t id : ids) {
        const Face face = runFace(id, fixed, options);
        if (std::find(faces.begin(), faces.end(), face) == faces.end()) faces.push_back(face);
    }
    return faces;
}

}  // namespace wsread

// The format tables, and the names of the modes options choose.
#include "formats.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

#include "wsread/ids.h"

namespace wsread {

namespace {

// Compares without regard to letter case. The size check comes first because std::equal reads as
// many characters of b as a has. Used for file extensions and input names; output format names are
// compared exactly instead.
bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, which a byte above 0x7F is where
               // char is signed, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// DOCX, ODT and PDF choose fonts and notes as the others do, and size the page from a first
// pass.
constexpr unsigned kPagedUses = USES_FONT | USES_FONT_NAMES | USES_EMBEDDED | USES_SURVEY;

// What a build without the libraries of a format lacks.
#ifdef WSREAD_WITH_ZIP
constexpr std::string_view kWithoutZip;
#else
// Goes into the missing field of the docx and odt rows. In a build with the library the constant
// is an empty view, which marks the format as writable.
constexpr std::string_view kWithoutZip = "built without libzip";
#endif
#ifdef WSREAD_WITH_PDF
constexpr std::string_view kWithoutPdf;
#else
constexpr std::string_view kWithoutPdf = "built without pango and cairo";
#endif

}  // namespace

// Built on the first call and kept until the program ends, so the pointers and references the
// lookups below hand out into it stay valid.
const std::vector<OutputFormat>& outputFormats() {
    // clang-format off
    static const std::vector<OutputFormat> formats{
        {Format::text, "text", {"txt", "plain"}, {"txt"},
         USES_COLUMNS | USES_WRAP | USES_FONT_NAMES | USES_EMBEDDED,
         "UTF-8 plain text, paragraphs wrapped (the default)"},
        {Format::markdown, "markdown", {"md", "commonmark"}, {"md", "markdown"},
         USES_FONT_NAMES | USES_EMBEDDED,
         "GitHub-flavoured Markdown (CommonMark, pipe tables, footnotes)"},
        {Format::html, "html", {"htm", "html5"}, {"html", "htm"},
         USES_FRAGMENT | USES_FONT | USES_FONT_NAMES | USES_EMBEDDED | USES_OWN_SURVEY,
         "a standalone HTML5 document"},
        {Format::rtf, "rtf", {}, {"rtf"},
         USES_FONT | USES_FONT_NAMES | USES_EMBEDDED | USES_OWN_SURVEY, "Rich Text Format"},
        {Format::docx, "docx", {}, {"docx"}, kPagedUses, "Office Open XML, notes as footnotes",
         kWithoutZip},
        {Format::odt, "odt", {}, {"odt"}, kPagedUses, "OpenDocument text, notes as footnotes",
         kWithoutZip},
        {Format::pdf, "pdf", {}, {"pdf"}, kPagedUses, "pages with numbers, notes after the text",
         kWithoutPdf},
        {Format::trace, "trace", {}, {"trace"}, 0, "one line per call the module makes"},
    };
    // clang-format on
    return formats;
}

// The match is dereferenced without a check for the end, so every value of Format must have a row
// in the table.
const OutputFormat& outputFormat(Format format) {
    const auto& all = outputFormats();
    return *std::find_if(all.begin(), all.end(),
                         [format](const OutputFormat& f) { return f.format == format; });
}

// Letter case counts here: "md" finds markdown, "MD" finds nothing.
const OutputFormat* findOutputFormat(std::string_view name) {
    for (const OutputFormat& f : outputFormats())
        if (f.name == name ||
            std::find(f.aliases.begin(), f.aliases.end(), name) != f.aliases.end())
            return &f;
    return nullptr;
}

const OutputFormat* formatForPath(std::string_view path) {
    // The directories are cut off first, so that a dot in one is not taken for an extension:
    // "out.txt/report" has none.
    const size_t slash = path.find_last_of('/');
    const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    // A dot at the start of the base name begins a hidden file's name, not an extension, so ".txt"
    // yields null. "report." passes this check, but its empty extension matches no row.
    if (dot == std::string_view::npos || dot == 0) return nullptr;
    const std::string_view ext = base.substr(dot + 1);
    for (const OutputFormat& f : outputFormats())
        for (std::string_view known : f.extensions)
            if (sameLetters(known, ext)) return &f;
    return nullptr;
}

std::string outputFormatNames() {
    return spokenList(outputFormats(), [](const OutputFormat& f) { return std::string(f.name); });
}

std::string outputExtensions() {
    std::string out;
    for (const OutputFormat& f : outputFormats())
        for (std::string_view ext : f.extensions) {
            if (!out.empty()) out += ' ';
            out += '.';
            out += ext;
        }
    return out;
}

// Takes the first extension unchecked, so each row needs at least one.
std::string_view formatExtension(Format format) {
    return outputFormat(format).extensions.front();
}

// The order matters beyond listing: inputFormatName searches from the back, so that of two rows
// sharing an id the later one gives the name.
const std::vector<InputFormat>& inputFormats() {
    static const std::vector<InputFormat> formats{
        {"ws3", FT_WS4, "WordStar 3 (read as 4)"},
        {"ws4", FT_WS4, "WordStar 4 and older"},
        {"ws5", FT_WS5, "WordStar 5"},
        {"ws6", FT_WS6, "WordStar 6"},
        {"ws7", FT_WS7, "WordStar 7"},
    };
    return formats;
}

// Tries the names first, in any letter case, then a decimal id. fileType is written only on
// success, so a caller's earlier value survives a false return.
bool findInputFormat(std::string_view nameOrId, uint32_t& fileType) {
    for (const InputFormat& f : inputFormats())
        if (sameLetters(f.name, nameOrId)) {
            fileType = f.fileType;
            return true;
        }
    uint32_t id = 0;
    const char* end = nameOrId.data() + nameOrId.size();
    auto [ptr, ec] = std::from_chars(nameOrId.data(), end, id);
    // The number must fill the whole string: "1003x" stops at the x and fails, as does a value too
    // large for 32 bits.
    if (ec != std::errc() || ptr != end || nameOrId.empty()) return false;
    // A well-formed number still has to be the id of a row; others are refused.
    for (const InputFormat& f : inputFormats())
        if (f.fileType == id) {
            fileType = id;
            return true;
        }
    return false;
}

std::string_view inputFormatName(uint32_t fileType) {
    // The newest name of a shared id: ws3 and ws4 both read as 1003, which is ws4.
    const auto& all = inputFormats();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->fileType == fileType) return it->name;
    return "";
}

namespace {

constexpr Named<wshost::StopMode> kStopModes[] = {{"never", wshost::StopMode::never},
                                                  {"every", wshost::StopMode::every},
                                                  {"resume", wshost::StopMode::resume}};
constexpr Named<Wrap> kWrapModes[] = {{"auto", Wrap::automatic}, {"none", Wrap::none}};
constexpr Named<FontChoice> kFontChoices[] = {{"auto", FontChoice::automatic},
                                              {"proportional", FontChoice::proportional}};
// "inline" is a C++ keyword and cannot name an enumerator, so the option word and the value differ
// here, as "auto" and automatic do above.
constexpr Named<EmbeddedMode> kEmbeddedModes[] = {{"notes", EmbeddedMode::notes},
                                                  {"inline", EmbeddedMode::inlined},
                                                  {"omit", EmbeddedMode::omit}};

}  // namespace

// The span points into a constant array of static storage, so callers may keep it.
std::span<const Named<wshost::StopMode>> stopModes() {
    return kStopModes;
}
std::span<const Named<Wrap>> wrapModes() {
    return kWrapModes;
}
std::span<const Named<FontChoice>> fontChoices() {
    return kFontChoices;
}
std::span<const Named<EmbeddedMode>> embeddedModes() {
    return kEmbeddedModes;
}

std::string inputFormatNames() {
    return spokenList(inputFormats(), [](const InputFormat& f) { return std::string(f.name); });
}

// Splits at the first '=', so the name may contain more of them: "5=A=B" gives font 5 the name
// "A=B". On false the map is unchanged.
bool addFontName(std::string_view value, std::map<uint16_t, std::string>& names) {
    const size_t equals = value.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view number = value.substr(0, equals), name = value.substr(equals + 1);
    uint32_t font = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), font);
    // The cast keeps the bytes of UTF-8 characters, negative where char is signed, from counting
    // as below 0x20.
    const bool control = std::any_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    // Parsing into 32 bits lets the range check see the real value: 300 is refused here, where a
    // byte would have wrapped it to 44. Signs and leading spaces fail too, since from_chars
    // accepts neither for an unsigned number.
    if (number.empty() || ec != std::errc() || end != number.data() + number.size() ||
        font > LAST_FONT_NUMBER || name.empty() || control)
        return false;
    // A number given again replaces its earlier name.
    names[static_cast<uint16_t>(font)] = std::string(name);
    return true;
}

}  // namespace wsread

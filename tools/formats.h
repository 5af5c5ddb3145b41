// The converter's formats in one table each: output formats by name, alias and extension, and
// the WordStar generations a document can be read as. A new output format is a row here, its
// value in Format and its renderer in makeRenderer (convert.h).
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver.h"
#include "renderer.h"

namespace wsread {

enum class Format { text, markdown, html, rtf, docx, odt, pdf, trace };

// The render options a format reads; one given for a format that ignores it is reported.
// USES_SURVEY: the renderer declares fonts and the page first, from a pass over the document.
// USES_OWN_SURVEY: the renderer finds them itself as it writes, holding its body until the end.
// USES_FONT_NAMES: the text goes through the listener, which maps symbol fonts by name.
enum : unsigned {
    USES_COLUMNS = 1u,
    USES_WRAP = 2u,
    USES_FRAGMENT = 4u,
    USES_FONT = 8u,
    USES_EMBEDDED = 16u,
    USES_SURVEY = 32u,
    USES_OWN_SURVEY = 64u,
    USES_FONT_NAMES = 128u,
};

struct OutputFormat {
    Format format;
    std::string_view name;                     // what --list-output-formats prints
    std::vector<std::string_view> aliases;     // other names -t accepts
    std::vector<std::string_view> extensions;  // the first is what outputs are named with
    unsigned uses;                             // USES_ flags
    std::string_view summary;                  // for --help
    // Why this build cannot write the format ("built without libzip"); empty when it can.
    std::string_view missing = {};
};

// Every output format, in the order they are listed.
const std::vector<OutputFormat>& outputFormats();
const OutputFormat& outputFormat(Format format);
// The format a name or alias stands for; null when there is none.
const OutputFormat* findOutputFormat(std::string_view name);
// The format an output file name's extension stands for (any letter case); null when the
// name has no known extension.
const OutputFormat* formatForPath(std::string_view path);
// "text, markdown, html, rtf, docx, odt, pdf or trace".
std::string outputFormatNames();
// ".txt .md .markdown .html .htm .rtf .docx .odt .pdf .trace".
std::string outputExtensions();

// The file-name extension of a format's output ("txt", "md", ...).
std::string_view formatExtension(Format format);

struct InputFormat {
    std::string_view name;  // "ws3" ... "ws7"
    uint32_t fileType;      // the id given to VwStreamOpen
    std::string_view summary;
};

// The WordStar generations, oldest first.
const std::vector<InputFormat>& inputFormats();
// The file-type id for a generation's name or a numeric id; false when it names none.
bool findInputFormat(std::string_view nameOrId, uint32_t& fileType);
// "ws3, ws4, ws5, ws6 or ws7".
std::string inputFormatNames();
// The name of the generation a file-type id reads ("ws4" for 1003); "" for an unknown id.
std::string_view inputFormatName(uint32_t fileType);

// The modes options choose, each with its name, in the order messages list them.
template <typename T>
using Named = std::pair<std::string_view, T>;
std::span<const Named<wshost::StopMode>> stopModes();
std::span<const Named<Wrap>> wrapModes();
std::span<const Named<FontChoice>> fontChoices();
std::span<const Named<EmbeddedMode>> embeddedModes();

// Font numbers are a byte in the document.
inline constexpr uint32_t LAST_FONT_NUMBER = 255;
// Takes "NUMBER=NAME" (as --font-name and the library's "font-name" option do) into names:
// the font NAME, without control characters, for the number; false when value is none.
bool addFontName(std::string_view value, std::map<uint16_t, std::string>& names);

// "a, b, c or d": name(item) of each item.
template <typename Range, typename Name>
std::string spokenList(const Range& items, Name name) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += i + 1 == items.size() ? " or " : ", ";
        out += name(items[i]);
    }
    return out;
}

// The names of a table's modes, as messages list them: "never, every or resume".
template <typename T>
std::string spokenNames(std::span<const Named<T>> table) {
    return spokenList(table, [](const Named<T>& n) { return std::string(n.first); });
}

// The mode a name stands for; false for a name that is none.
template <typename T>
bool findNamed(std::span<const Named<T>> table, std::string_view name, T& value) {
    for (const auto& [n, v] : table)
        if (n == name) {
            value = v;
            return true;
        }
    return false;
}

// The name of a mode; "" for none.
template <typename T>
std::string_view nameOf(std::span<const Named<T>> table, T value) {
    for (const auto& [n, v] : table)
        if (v == value) return n;
    return "";
}

}  // namespace wsread

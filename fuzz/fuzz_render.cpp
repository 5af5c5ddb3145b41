// Document bytes through the listener and every renderer the build has. The first bytes choose
// the file type, fragment HTML, the wrap mode and width and what becomes of embedded text; every
// output must pass the checks of its format, and no renderer may report an error.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "convert.h"
#include "formats.h"
#include "fuzz_common.h"
#include "listener.h"
#include "render_checks.h"
#include "renderer.h"
#ifdef WSFUZZ_PACKAGE_CHECKS
#include "package_checks.h"
#endif

namespace {

using namespace wsfuzz;

struct Input {
    uint32_t fileType = FT_WS4;
    wsread::RenderOptions render;
    std::vector<uint8_t> document;
};

Input parse(const uint8_t* data, size_t size) {
    InputBytes in(data, size);
    Input input;
    const uint8_t flags = in.take();
    input.fileType = fileTypeChoice(flags);
    input.render.fragment = (flags & 4) != 0;
    input.render.wrap = (flags & 8) != 0 ? wsread::Wrap::none : wsread::Wrap::automatic;
    static constexpr wsread::EmbeddedMode kModes[] = {
        wsread::EmbeddedMode::notes, wsread::EmbeddedMode::inlined, wsread::EmbeddedMode::omit};
    input.render.embedded = kModes[(flags >> 4) % 3];
    input.render.columns = in.take();
    input.document = in.rest();
    return input;
}

void drive(const Input& input, wsread::Listener& listener) {
    wshost::MemoryFile file(input.document);
    wshost::DriveOptions options;
    options.fileType = input.fileType;
    wshost::drive(fuzzModule(), file.hostFile(), listener, options);
    listener.finish();
}

// The document in one format, as the converter makes it: a survey first where the format
// needs one, or made by the renderer as it writes.
std::string rendered(const Input& input, wsread::Format format, std::string& error) {
    wsread::RenderOptions render = input.render;
    render.fontNames = wsread::moduleFontNames(fuzzModule());
    const wsread::ListenerOptions listening{render.embedded, render.fontNames};
    const wsread::OutputFormat& chosen = wsread::outputFormat(format);
    render.surveyAsItWrites = (chosen.uses & wsread::USES_OWN_SURVEY) != 0;
    if ((chosen.uses & wsread::USES_SURVEY) != 0) {
        wsread::Surveyor surveyor(render.survey);
        wsread::Listener survey(surveyor, listening);
        drive(input, survey);
    }
    std::ostringstream out;
    std::unique_ptr<wsread::DocumentSink> sink = wsread::makeRenderer(format, out, render);
    wsread::Listener listener(*sink, listening);
    drive(input, listener);
    error = sink->error();
    return out.str();
}

// A format with the check of its output; a binary output is not printed with a finding.
// shown: for a package, the characters its reader sees. largest: the longest document rendered
// in the format, for one too slow to take every input.
struct CheckedFormat {
    wsread::Format format;
    std::string (*problem)(std::string_view out);
    bool binary;
    std::string (*shown)(std::string_view out) = nullptr;
    size_t largest = SIZE_MAX;
};

// PDF goes through Pango's layout, the slowest renderer by far; small documents reach its code
// at a fraction of the time large ones take.
constexpr size_t kLargestPdfDocument = 2048;

template <Rendering kind>
std::string renderingOf(std::string_view out) {
    return renderingProblem(kind, out);
}

#ifdef WSFUZZ_PACKAGE_CHECKS
template <Package kind>
std::string packageOf(std::string_view out) {
    return packageProblem(kind, out);
}

template <Package kind>
std::string textOf(std::string_view out) {
    return packageText(kind, out);
}
#endif

constexpr CheckedFormat kFormats[] = {
    {wsread::Format::text, renderingOf<Rendering::text>, false},
    {wsread::Format::markdown, renderingOf<Rendering::markdown>, false},
    {wsread::Format::html, renderingOf<Rendering::html>, false},
    {wsread::Format::rtf, renderingOf<Rendering::rtf>, false},
#ifdef WSFUZZ_PACKAGE_CHECKS
    {wsread::Format::docx, packageOf<Package::docx>, true, textOf<Package::docx>},
    {wsread::Format::odt, packageOf<Package::odt>, true, textOf<Package::odt>},
#endif
    {wsread::Format::pdf, renderingOf<Rendering::pdf>, true, nullptr, kLargestPdfDocument},
};

std::string withoutWhiteSpace(std::string_view s) {
    std::string out;
    for (const char c : s)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out += c;
    return out;
}

// Without notes and with one line a paragraph, the text output holds the characters a package
// shows, in their order, white space aside: a difference is text one of them lost.
void requireSameText(const Input& input, const CheckedFormat& checked, const std::string& text,
                     const std::string& out) {
    if (checked.shown == nullptr || input.render.embedded != wsread::EmbeddedMode::omit ||
        input.render.wrap != wsread::Wrap::none)
        return;
    const std::string meant = withoutWhiteSpace(text),
                      shown = withoutWhiteSpace(checked.shown(out));
    if (meant == shown) return;
    size_t same = 0;
    while (same < meant.size() && same < shown.size() && meant[same] == shown[same]) ++same;
    const size_t from = same < 20 ? 0 : same - 20;
    finding(std::string(wsread::outputFormat(checked.format).name) +
                ": its text differs from the text output's at " + std::to_string(same) + ": '" +
                shown.substr(from, 40) + "', '" + meant.substr(from, 40) + "' in the text",
            text);
}

}  // namespace

std::vector<uint8_t> wsfuzzSeed(const std::vector<uint8_t>& document) {
    // WordStar 4 (the type of most seeds), notes, wrapped at each paragraph's own width.
    const uint8_t header[] = {0x00, 0};
    return withHeader(header, sizeof header, document);
}

// PDF layout loads fontconfig, whose configuration lives as long as the process: no leak.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzModule();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Input input = parse(data, size);
    std::string text;
    for (const CheckedFormat& checked : kFormats) {
        const wsread::OutputFormat& format = wsread::outputFormat(checked.format);
        if (!format.missing.empty()) continue;  // a build without its library
        if (input.document.size() > checked.largest) continue;
        std::string error;
        const std::string out = rendered(input, checked.format, error);
        const std::string problem = error.empty() ? checked.problem(out) : error;
        if (!problem.empty())
            finding(std::string(format.name) + ": " + problem, checked.binary ? "" : out);
        if (checked.format == wsread::Format::text) text = out;
        requireSameText(input, checked, text, out);
    }
    return 0;
}

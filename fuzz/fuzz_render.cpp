// Document bytes through the listener and all four renderers. The first bytes choose the file
// type, fragment HTML, the wrap mode and width and what becomes of embedded text; every output
// must pass the rendering checks.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>

#include "convert.h"
#include "formats.h"
#include "fuzz_common.h"
#include "listener.h"
#include "render_checks.h"
#include "renderer.h"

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
std::string rendered(const Input& input, wsread::Format format) {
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
    return out.str();
}

}  // namespace

std::vector<uint8_t> wsfuzzSeed(const std::vector<uint8_t>& document) {
    // WordStar 4 (the type of most seeds), notes, wrapped at each paragraph's own width.
    const uint8_t header[] = {0x00, 0};
    return withHeader(header, sizeof header, document);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzModule();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Input input = parse(data, size);
    const std::pair<wsread::Format, Rendering> formats[] = {
        {wsread::Format::text, Rendering::text},
        {wsread::Format::markdown, Rendering::markdown},
        {wsread::Format::html, Rendering::html},
        {wsread::Format::rtf, Rendering::rtf}};
    for (const auto& [format, kind] : formats) {
        const std::string out = rendered(input, format);
        const std::string problem = renderingProblem(kind, out);
        if (!problem.empty())
            finding(std::string(wsread::outputFormat(format).name) + ": " + problem, out);
    }
    return 0;
}

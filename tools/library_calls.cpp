// Command-line options as library options, and library output into a C++ stream.
#include "library_calls.h"

#include <unistd.h>

namespace wsread {

namespace {

// The context is the std::ostream that convertInto hands to wsread_convert. The result reports the
// stream's state after the write, so a stream that had already failed also gives 1.
int writeToStream(void* context, const char* data, size_t size) {
    auto* out = static_cast<std::ostream*>(context);
    out->write(data, static_cast<std::streamsize>(size));
    return *out ? 0 : 1;
}

bool setOption(wsread_document* doc, const char* name, std::string_view value) {
    // A string_view need not end in a null byte, so the value is copied; the temporary lives until
    // the call returns.
    return wsread_set_option(doc, name, std::string(value).c_str()) == 0;
}

// Nothing more is set after the first refusal, so the library's last error is still about that
// option when convertInto reads it.
bool setOptions(wsread_document* doc, const Options& o) {
    const RenderOptions& r = o.render;
    bool ok = setOption(doc, "columns", std::to_string(r.columns)) &&
              setOption(doc, "wrap", nameOf(wrapModes(), r.wrap)) &&
              setOption(doc, "fragment", r.fragment ? "1" : "0") &&
              setOption(doc, "font", nameOf(fontChoices(), r.font)) &&
              setOption(doc, "embedded", nameOf(embeddedModes(), r.embedded)) &&
              setOption(doc, "stop", nameOf(stopModes(), o.stop));
    if (ok && o.fileType) ok = setOption(doc, "from", std::to_string(*o.fileType));
    if (ok && !r.title.empty()) ok = setOption(doc, "title", r.title);
    // One call for each font: number 3 with name Symbol is sent as "3=Symbol".
    for (const auto& [number, name] : o.fontNames)
        ok = ok && setOption(doc, "font-name", std::to_string(number) + "=" + name);
    // Batch jobs are threads of their own already.
    if (ok && !o.outDir.empty()) ok = setOption(doc, "threads", "1");
    return ok;
}

}  // namespace

std::string lastReason(const std::string& name) {
    const std::string error = wsread_last_error();
    const std::string prefix = name + ": ";
    // With name "a.ws", "a.ws: bad header" becomes "bad header"; an error without that prefix is
    // returned whole.
    return error.starts_with(prefix) ? error.substr(prefix.size()) : error;
}

Document openDocument(const std::string& name, std::string& error) {
    Document doc(name == "-" ? wsread_open_fd(STDIN_FILENO, "-") : wsread_open_path(name.c_str()));
    if (!doc) error = lastReason(name);
    return doc;
}

bool convertInto(wsread_document* doc, const std::string& name, const Options& options,
                 std::ostream& out, std::string& error) {
    const std::string format(outputFormat(options.format).name);
    if (setOptions(doc, options) && wsread_convert(doc, format.c_str(), writeToStream, &out) == 0)
        return true;
    // Tested before the library's error is read, so a failed stream takes precedence even when an
    // option was refused.
    if (!out) return true;  // the output's own failure, for the caller to name
    error = lastReason(name);
    return false;
}

}  // namespace wsread

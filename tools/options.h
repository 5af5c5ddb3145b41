// The converter's command line: what to read, how to convert it and where to write it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver.h"
#include "renderer.h"

namespace wsread {

enum class Format { text, markdown, html, rtf, trace };

struct Options {
    Format format = Format::text;
    std::string output;  // -o: a file, or "" (and "-") for stdout
    std::string outDir;  // -d: batch mode, one output per input
    unsigned jobs = 0;   // -j: 0 means one per core
    wshost::StopMode stop = wshost::StopMode::never;
    std::optional<uint32_t> fileType;  // --type; otherwise detected from the content
    std::optional<uint32_t> bufferKb;  // --buffer-kb: the input buffer, host option 112
    RenderOptions render;
    bool identify = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> inputs;  // paths, "-" for stdin
};

struct ParsedCommandLine {
    Options options;
    std::string error;  // a usage error, or "" when the line was understood
};

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);

// The file-name extension of a format's output ("txt", "md", ...).
const char* formatExtension(Format format);

std::string usageText();
std::string versionText();

}  // namespace wsread

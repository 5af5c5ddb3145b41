// The converter's command line: what to read, how to convert it and where to write it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver.h"
#include "formats.h"
#include "renderer.h"

namespace wsread {

// The widest wrap --columns and the library's "columns" option accept.
inline constexpr uint32_t MAX_COLUMNS = 100000;

struct Options {
    Format format = Format::text;
    std::string output;      // -o: a file, or "" (and "-") for stdout
    std::string outDir;      // -d: batch mode, one output per input
    bool twoThreads = true;  // a conversion reads on one thread and renders on another
    bool recursive = false;  // -r: directories among the inputs are converted as trees
    unsigned jobs = 0;       // -j: 0 means one per core
    wshost::StopMode stop = wshost::StopMode::never;
    std::optional<uint32_t> fileType;  // --type; otherwise detected from the content
    std::optional<uint32_t> bufferKb;  // --buffer-kb: the input buffer, host option 112
    RenderOptions render;
    // --font-name: names for document font numbers, in place of the module's font table (which
    // follows no particular printer's numbering).
    std::map<uint16_t, std::string> fontNames;
    bool identify = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool listOutputFormats = false;
    bool listInputFormats = false;
    std::vector<std::string> inputs;  // paths, "-" for stdin
};

struct ParsedCommandLine {
    Options options;
    std::string error;                  // a usage error, or "" when the line was understood
    std::vector<std::string> warnings;  // options given that do nothing here
};

// stdinReadable: no input file means standard input (it is no terminal).
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args,
                                   bool stdinReadable = false);

std::string usageText();
std::string versionText();
// One name a line, as --list-output-formats and --list-input-formats print them.
std::string outputFormatList();
std::string inputFormatList();

}  // namespace wsread

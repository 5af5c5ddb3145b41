// Command-line parsing: long and short options, "--opt=value", "--" and "-" for stdin.
#include "options.h"

#include <charconv>
#include <functional>
#include <map>

#include "wsread/ids.h"

namespace wsread {

namespace {

constexpr uint32_t kMaxColumns = 100000;
constexpr uint32_t kMaxBufferKb = 1024 * 1024;  // a 1 GiB input buffer is plenty
constexpr uint32_t kMaxJobs = 1024;

const std::map<std::string, Format>& formatNames() {
    static const std::map<std::string, Format> names{{"text", Format::text},
                                                     {"markdown", Format::markdown},
                                                     {"html", Format::html},
                                                     {"rtf", Format::rtf},
                                                     {"trace", Format::trace}};
    return names;
}

const std::map<std::string, wshost::StopMode>& stopNames() {
    static const std::map<std::string, wshost::StopMode> names{
        {"never", wshost::StopMode::never},
        {"every", wshost::StopMode::every},
        {"resume", wshost::StopMode::resume}};
    return names;
}

bool parseNumber(const std::string& text, uint32_t low, uint32_t high, uint32_t& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty() && value >= low && value <= high;
}

bool isFileType(uint32_t id) {
    return id == FT_WS4 || id == FT_WS5 || id == FT_WS6 || id == FT_WS7;
}

// One option that takes a value: applies it to the options, or says what is wrong with it.
using ValueHandler = std::function<std::string(Options&, const std::string&)>;

std::string numberOption(const std::string& name, const std::string& value, uint32_t low,
                         uint32_t high, uint32_t& out) {
    if (parseNumber(value, low, high, out)) return "";
    return "invalid " + name + " '" + value + "' (a number from " + std::to_string(low) + " to " +
           std::to_string(high) + ")";
}

const std::map<std::string, ValueHandler>& valueOptions() {
    static const std::map<std::string, ValueHandler> handlers{
        {"--to",
         [](Options& o, const std::string& v) -> std::string {
             auto it = formatNames().find(v);
             if (it == formatNames().end())
                 return "unknown format '" + v + "' (text, markdown, html, rtf or trace)";
             o.format = it->second;
             return "";
         }},
        {"--output",
         [](Options& o, const std::string& v) -> std::string {
             if (v.empty()) return "empty output file name";
             o.output = v;
             return "";
         }},
        {"--outdir",
         [](Options& o, const std::string& v) -> std::string {
             if (v.empty()) return "empty output directory name";
             o.outDir = v;
             return "";
         }},
        {"--jobs",
         [](Options& o, const std::string& v) {
             uint32_t n = 0;
             std::string e = numberOption("job count", v, 1, kMaxJobs, n);
             o.jobs = n;
             return e;
         }},
        {"--stop",
         [](Options& o, const std::string& v) -> std::string {
             auto it = stopNames().find(v);
             if (it == stopNames().end())
                 return "unknown stop mode '" + v + "' (never, every or resume)";
             o.stop = it->second;
             return "";
         }},
        {"--type",
         [](Options& o, const std::string& v) -> std::string {
             uint32_t id = 0;
             if (!parseNumber(v, 0, UINT16_MAX, id) || !isFileType(id))
                 return "unknown file type '" + v + "' (1003, 1002, 1050 or 1067)";
             o.fileType = id;
             return "";
         }},
        {"--buffer-kb",
         [](Options& o, const std::string& v) {
             uint32_t n = 0;
             std::string e = numberOption("buffer size", v, 1, kMaxBufferKb, n);
             o.bufferKb = n;
             return e;
         }},
        {"--columns",
         [](Options& o, const std::string& v) {
             uint32_t n = 0;
             std::string e = numberOption("column count", v, 1, kMaxColumns, n);
             o.render.columns = static_cast<int>(n);
             return e;
         }},
        {"--wrap",
         [](Options& o, const std::string& v) -> std::string {
             if (v == "auto") {
                 o.render.wrap = Wrap::automatic;
             } else if (v == "none") {
                 o.render.wrap = Wrap::none;
             } else {
                 return "unknown wrap mode '" + v + "' (auto or none)";
             }
             return "";
         }},
    };
    return handlers;
}

const std::map<std::string, std::function<void(Options&)>>& flagOptions() {
    static const std::map<std::string, std::function<void(Options&)>> flags{
        {"--fragment", [](Options& o) { o.render.fragment = true; }},
        {"--identify", [](Options& o) { o.identify = true; }},
        {"--quiet", [](Options& o) { o.quiet = true; }},
        {"--help", [](Options& o) { o.help = true; }},
        {"--version", [](Options& o) { o.version = true; }},
    };
    return flags;
}

// Short spellings and synonyms, as their long option.
std::string longName(const std::string& name) {
    static const std::map<std::string, std::string> aliases{
        {"-t", "--to"},    {"-o", "--output"}, {"-d", "--outdir"},
        {"-j", "--jobs"},  {"-f", "--type"},   {"--from", "--type"},
        {"-q", "--quiet"}, {"-h", "--help"},   {"-V", "--version"}};
    auto it = aliases.find(name);
    return it == aliases.end() ? name : it->second;
}

// The combinations that make no sense, once every option is known.
std::string checkCombination(const Options& o) {
    if (o.help || o.version) return "";
    if (o.inputs.empty()) return "no input file";
    if (o.identify) return o.outDir.empty() && o.output.empty() ? "" : "--identify writes no files";
    if (!o.outDir.empty()) {
        if (!o.output.empty()) return "-o and -d exclude each other";
        for (const std::string& in : o.inputs)
            if (in == "-") return "standard input cannot be converted with -d";
        return "";
    }
    if (o.inputs.size() > 1) return "several input files need -d OUTDIR";
    return "";
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    Options& o = parsed.options;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            o.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        if (const size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        } else if (!arg.starts_with("--") && arg.size() > 2) {
            name = arg.substr(0, 2);  // -oFILE, -j4
            value = arg.substr(2);
        }
        name = longName(name);
        if (auto flag = flagOptions().find(name); flag != flagOptions().end()) {
            if (value) {
                parsed.error = "option " + name + " takes no value";
                return parsed;
            }
            flag->second(o);
            continue;
        }
        auto handler = valueOptions().find(name);
        if (handler == valueOptions().end()) {
            parsed.error = "unknown option '" + arg + "'";
            return parsed;
        }
        if (!value) {
            if (i + 1 == args.size()) {
                parsed.error = "option " + name + " needs a value";
                return parsed;
            }
            value = args[++i];
        }
        parsed.error = handler->second(o, *value);
        if (!parsed.error.empty()) return parsed;
    }
    if (o.output == "-") o.output.clear();
    parsed.error = checkCombination(o);
    return parsed;
}

const char* formatExtension(Format format) {
    switch (format) {
        case Format::text:
            return "txt";
        case Format::markdown:
            return "md";
        case Format::html:
            return "html";
        case Format::rtf:
            return "rtf";
        case Format::trace:
            return "trace";
    }
    return "out";
}

std::string usageText() {
    return "usage: wsread [OPTION]... FILE|-\n"
           "       wsread [OPTION]... -d OUTDIR FILE...\n"
           "       wsread --identify FILE...\n"
           "Convert WordStar documents to text, Markdown, HTML, RTF or a call trace.\n"
           "\n"
           "  -t, --to FORMAT      text (default), markdown, html, rtf or trace\n"
           "  -o, --output FILE    write to FILE (replaced only when the conversion succeeds)\n"
           "  -d, --outdir DIR     convert every FILE into DIR, as NAME.EXT\n"
           "  -j, --jobs N         with -d, convert N files at once (default: one per core)\n"
           "  -f, --type ID        read as file type ID: 1003 (WordStar 4 and below),\n"
           "                       1002 (5), 1050 (6), 1067 (7); default: from the content\n"
           "      --identify       print each FILE's type name and convert nothing\n"
           "      --stop MODE      trace: never, every (stop after each paragraph) or resume\n"
           "                       (stop, save the state and go on in a new block)\n"
           "      --buffer-kb N    input buffer of N kilobytes\n"
           "      --columns N      text: wrap at N columns (default 72)\n"
           "      --wrap MODE      text: auto (default) or none (one line per paragraph)\n"
           "      --fragment       html: the body's content only\n"
           "  -q, --quiet          no progress bar\n"
           "  -h, --help           show this help\n"
           "  -V, --version        show the version\n"
           "\n"
           "FILE '-' reads standard input. Exit status: 0 all converted, 1 a file failed,\n"
           "2 usage error.\n";
}

std::string versionText() {
    return std::string("wsread ") + WSREAD_VERSION + "\n";
}

}  // namespace wsread

// Command-line parsing with getopt_long: combined short options, "--opt=value", unambiguous
// long prefixes, "--" and "-" for stdin; then the checks on what the options mean together.
#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <set>

namespace wsread {

namespace {

// Turns the command line into Options, or into an error text. One table, cliOptions, describes the
// options: the getopt strings and arrays are built from it, and each entry carries the function
// that checks its value and stores it. readOptions runs the scan and notes in given which ids came
// up; parseCommandLine then settles the output format, checks modes, fills in standard input and
// checks the combination, in that order. Through all of it an empty string means success, and the
// first error ends the parse. The rest builds the help, version and format lists.
constexpr uint32_t kMaxBufferKb = 1024 * 1024;  // a 1 GiB input buffer is plenty
constexpr uint32_t kMaxJobs = 1024;

// Option ids: the short letter where there is one, numbers past any character otherwise.
enum : int {
    ARG_TO = 't',
    ARG_OUTPUT = 'o',
    ARG_OUTDIR = 'd',
    ARG_JOBS = 'j',
    ARG_TYPE = 'f',
    ARG_RECURSIVE = 'r',
    ARG_QUIET = 'q',
    ARG_HELP = 'h',
    ARG_VERSION = 'V',
    // Ids from here on have no short letter: shortOptions skips them by comparing with ARG_FROM,
    // so a new long-only option goes after it and a lettered one before.
    ARG_FROM = 256,
    ARG_IDENTIFY,
    ARG_STOP,
    ARG_BUFFER_KB,
    ARG_COLUMNS,
    ARG_WRAP,
    ARG_FONT,
    ARG_FONT_NAME,
    ARG_EMBEDDED,
    ARG_FRAGMENT,
    ARG_LIST_OUTPUT,
    ARG_LIST_INPUT,
};

// Applies an option's value (null for a flag) to the options, or says what is wrong with it.
using Apply = std::function<std::string(Options&, const std::string&)>;

struct CliOption {
    const char* name;
    bool takesValue;
    int id;
    Apply apply;
};

// from_chars takes no sign or leading space, ptr == end refuses a rest as in 12k, and ec reports
// overflow. value can be set even when the result is false: 2000 against a limit of 1024 is stored
// and then refused.
bool parseNumber(const std::string& text, uint32_t low, uint32_t high, uint32_t& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty() && value >= low && value <= high;
}

std::string numberOption(const std::string& name, const std::string& value, uint32_t low,
                         uint32_t high, uint32_t& out) {
    if (parseNumber(value, low, high, out)) return "";
    return "invalid " + name + " '" + value + "' (a number from " + std::to_string(low) + " to " +
           std::to_string(high) + ")";
}

std::string applyFormat(Options& o, const std::string& v) {
    const OutputFormat* format = findOutputFormat(v);
    if (format == nullptr) return "unknown format '" + v + "' (" + outputFormatNames() + ")";
    o.format = format->format;
    return "";
}

std::string applyFileType(Options& o, const std::string& v) {
    uint32_t id = 0;
    if (!findInputFormat(v, id))
        return "unknown file type '" + v + "' (" + inputFormatNames() + ")";
    o.fileType = id;
    return "";
}

// A flag can only be switched on, so giving it twice changes nothing. It reaches direct members of
// Options only.
Apply flag(bool Options::*member) {
    return [member](Options& o, const std::string&) {
        o.*member = true;
        return std::string();
    };
}

// An empty name is refused because the later checks read an empty output or outDir as not given.
// what is captured as a pointer and must outlive the table.
Apply text(std::string Options::*member, const char* what) {
    return [member, what](Options& o, const std::string& v) {
        if (v.empty()) return "empty " + std::string(what);
        o.*member = v;
        return std::string();
    };
}

// A render option that takes one of a few names, listed in the order the message gives them.
template <class T>
Apply choice(T RenderOptions::*member, const char* what, std::span<const Named<T>> names) {
    // The span is captured, not the names behind it, so they must live as long as the static table
    // in cliOptions. On success findNamed stores the choice right in o.render.
    return [member, what, names](Options& o, const std::string& v) {
        if (findNamed(names, v, o.render.*member)) return std::string();
        return "unknown " + std::string(what) + " '" + v + "' (" + spokenNames(names) + ")";
    };
}

const std::vector<CliOption>& cliOptions() {
    // Built on the first call and never changed, so the pointers optionById hands out and the
    // names given to getopt_long stay valid. The order shows in the matches that refusal lists.
    static const std::vector<CliOption> options{
        {"to", true, ARG_TO, applyFormat},
        {"output", true, ARG_OUTPUT, text(&Options::output, "output file name")},
        {"outdir", true, ARG_OUTDIR, text(&Options::outDir, "output directory name")},
        {"jobs", true, ARG_JOBS,
         [](Options& o, const std::string& v) {
             uint32_t n = 0;
             std::string e = numberOption("job count", v, 1, kMaxJobs, n);
             // n is stored even when refused: abc leaves 0, 2000 leaves 2000. The error ends the
             // scan, and the same holds for the two number options below.
             o.jobs = n;
             return e;
         }},
        {"type", true, ARG_TYPE, applyFileType},
        {"from", true, ARG_FROM, applyFileType},
        {"recursive", false, ARG_RECURSIVE, flag(&Options::recursive)},
        {"identify", false, ARG_IDENTIFY, flag(&Options::identify)},
        {"stop", true, ARG_STOP,
         [](Options& o, const std::string& v) -> std::string {
             if (!findNamed(stopModes(), v, o.stop))
                 return "unknown stop mode '" + v + "' (" + spokenNames(stopModes()) + ")";
             return "";
         }},
        {"buffer-kb", true, ARG_BUFFER_KB,
         [](Options& o, const std::string& v) {
             uint32_t n = 0;
             std::string e = numberOption("buffer size", v, 1, kMaxBufferKb, n);
             o.bufferKb = n;
             return e;
         }},
        {"columns", true, ARG_COLUMNS,
         [](Options& o, const std::string& v) {
             uint32_t n = 0;
             std::string e = numberOption("column count", v, 1, MAX_COLUMNS, n);
             o.render.columns = static_cast<int>(n);
             return e;
         }},
        {"wrap", true, ARG_WRAP, choice(&RenderOptions::wrap, "wrap mode", wrapModes())},
        {"font", true, ARG_FONT, choice(&RenderOptions::font, "font choice", fontChoices())},
        {"font-name", true, ARG_FONT_NAME,
         [](Options& o, const std::string& v) -> std::string {
             if (addFontName(v, o.fontNames)) return "";
             return "invalid font name '" + v + "' (NUMBER=NAME, a font number from 0 to " +
                    std::to_string(LAST_FONT_NUMBER) + " and a name without control characters)";
         }},
        {"embedded", true, ARG_EMBEDDED,
         choice(&RenderOptions::embedded, "embedded-text mode", embeddedModes())},
        {"fragment", false, ARG_FRAGMENT,
         [](Options& o, const std::string&) {
             o.render.fragment = true;
             return std::string();
         }},
        {"quiet", false, ARG_QUIET, flag(&Options::quiet)},
        {"list-output-formats", false, ARG_LIST_OUTPUT, flag(&Options::listOutputFormats)},
        {"list-input-formats", false, ARG_LIST_INPUT, flag(&Options::listInputFormats)},
        {"help", false, ARG_HELP, flag(&Options::help)},
        {"version", false, ARG_VERSION, flag(&Options::version)},
    };
    return options;
}

const CliOption* optionById(int id) {
    for (const CliOption& o : cliOptions())
        if (o.id == id) return &o;
    return nullptr;
}

std::string shortOptions() {
    std::string s = ":";  // report a missing value as ':' rather than '?'
    for (const CliOption& o : cliOptions()) {
        if (o.id >= ARG_FROM) continue;
        s += static_cast<char>(o.id);
        if (o.takesValue) s += ':';
    }
    // With the table above this gives :t:o:d:j:f:rqhV, where a colon after a letter asks for a
    // value.
    return s;
}

std::vector<option> longOptions() {
    std::vector<option> longs;
    for (const CliOption& o : cliOptions())
        longs.push_back(
            option{o.name, o.takesValue ? required_argument : no_argument, nullptr, o.id});
    // getopt_long finds the end of the array by this all-zero entry. The null flag pointer in the
    // others makes it return the id itself.
    longs.push_back(option{nullptr, 0, nullptr, 0});
    return longs;
}

// What getopt_long refused, from the word it stopped at.
std::string refusal(const std::string& word) {
    // A known long option that was given a value it does not take, such as --quiet=1: getopt_long
    // leaves its id in optopt. For an unknown or ambiguous long name optopt is 0.
    if (optopt != 0 && optionById(optopt) != nullptr && word.starts_with("--"))
        return "option --" + std::string(optionById(optopt)->name) + " takes no value";
    if (optopt != 0 && !word.starts_with("--"))
        return "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
    const std::string given = word.substr(0, word.find('='));
    std::string matches;
    for (const CliOption& o : cliOptions())
        if (std::string("--") + o.name != given && (std::string("--") + o.name).starts_with(given))
            matches += (matches.empty() ? "" : ", ") + std::string("--") + o.name;
    // A comma means two or more matches. --list gives --list-output-formats and
    // --list-input-formats; a single match would not have been refused as ambiguous.
    if (matches.find(',') != std::string::npos)
        return "ambiguous option '" + given + "' (" + matches + ")";
    return "unknown option '" + given + "'";
}

std::string optionName(int id) {
    // The id must be in the table. A letter gives the long name, so 'j' becomes --jobs.
    return std::string("--") + optionById(id)->name;
}

// Options that take effect only in some modes: the ones whose mode is missing.
std::string checkModes(const Options& o, const std::set<int>& given,
                       std::vector<std::string>& warnings) {
    if (o.outDir.empty()) {
        // given is asked rather than the value, because a default cannot be told from the same
        // number typed by the user.
        if (given.count(ARG_JOBS)) return "-j works only with -d OUTDIR";
        if (o.recursive) return "-r works only with -d OUTDIR";
    }
    // These are warnings, not errors, as the options are merely without effect. Returning here
    // keeps the format warnings below from naming the same options again.
    if (o.identify) {
        for (int id : {ARG_TO, ARG_COLUMNS, ARG_WRAP, ARG_FONT, ARG_FONT_NAME, ARG_EMBEDDED,
                       ARG_FRAGMENT, ARG_STOP})
            if (given.count(id))
                warnings.push_back(optionName(id) + " does nothing with --identify");
        return "";
    }
    // o.format must be final by now, which is why parseCommandLine runs formatFromOutput first.
    const OutputFormat& format = outputFormat(o.format);
    const std::pair<int, unsigned> renderOptions[] = {
        {ARG_COLUMNS, USES_COLUMNS},      {ARG_WRAP, USES_WRAP},
        {ARG_FRAGMENT, USES_FRAGMENT},    {ARG_FONT, USES_FONT},
        {ARG_FONT_NAME, USES_FONT_NAMES}, {ARG_EMBEDDED, USES_EMBEDDED}};
    // A format's uses has one bit for each render option it heeds; an option given without its bit
    // gets a warning, not an error.
    for (const auto& [id, use] : renderOptions)
        if (given.count(id) && (format.uses & use) == 0)
            warnings.push_back(optionName(id) + " does nothing with " + std::string(format.name) +
                               " output");
    return "";
}

// The format -o names by its extension, when -t did not choose one.
std::string formatFromOutput(Options& o) {
    if (o.output.empty()) return "";
    if (const OutputFormat* format = formatForPath(o.output)) {
        o.format = format->format;
        return "";
    }
    const size_t slash = o.output.find_last_of('/');
    const std::string base = slash == std::string::npos ? o.output : o.output.substr(slash + 1);
    // The search is in the last path part and starts at its second character, so neither
    // out.d/notes nor .notes has an extension and both keep the default; notes.xyz goes on to the
    // error if formatForPath knew no such name.
    if (base.find('.', 1) == std::string::npos) return "";  // no extension: the default format
    return "no format known for '" + o.output + "' (" + outputExtensions() +
           "); choose one with -t";
}

// The combinations that make no sense, once every option is known.
std::string checkCombination(const Options& o) {
    if (o.identify) return o.outDir.empty() && o.output.empty() ? "" : "--identify writes no files";
    if (!o.outDir.empty()) {
        if (!o.output.empty()) return "-o and -d exclude each other";
        // -d names each result after its input, and standard input has no name.
        for (const std::string& in : o.inputs)
            if (in == "-") return "standard input cannot be converted with -d";
        return "";
    }
    if (o.inputs.size() > 1) return "several input files need -d OUTDIR";
    return "";
}

// Runs getopt_long over args; the words left over are the inputs.
std::string readOptions(const std::vector<std::string>& args, Options& o, std::set<int>& given) {
    std::vector<std::string> words{"wsread"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers reach into words, which must not change from here on; getopt_long may reorder
    // argv but not the text.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string shorts = shortOptions();
    const std::vector<option> longs = longOptions();
    optind = 0;  // a fresh scan, also when called again
    // Keeps getopt_long from printing its own messages; refusal and optionName build them instead.
    opterr = 0;
    const int argc = static_cast<int>(words.size());
    for (int c;
         (c = getopt_long(argc, argv.data(), shorts.c_str(), longs.data(), nullptr)) != -1;) {
        const std::string word = argv[std::min(optind, argc) - 1];
        // The leading colon in shorts makes a missing value come back as ':', with the option's id
        // in optopt, for long options as well.
        if (c == ':') return "option " + optionName(optopt) + " needs a value";
        if (c == '?') return refusal(word);
        given.insert(c);
        std::string error = optionById(c)->apply(o, optarg != nullptr ? optarg : "");
        if (!error.empty()) return error;
    }
    // The words that are not options stand at the end, from optind on; the last element is the
    // null terminator and is left out.
    o.inputs.assign(argv.begin() + optind, argv.end() - 1);
    return "";
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args, bool stdinReadable) {
    ParsedCommandLine parsed;
    Options& o = parsed.options;
    std::set<int> given;
    parsed.error = readOptions(args, o, given);
    if (!parsed.error.empty()) return parsed;
    // These need no input file, so the checks below are skipped; a bad option before this point
    // still wins over --help.
    if (o.help || o.version || o.listOutputFormats || o.listInputFormats) return parsed;
    // Standard output is an empty output from here on, so - is neither searched for an extension
    // nor counted as a file by checkCombination.
    if (o.output == "-") o.output.clear();
    if (!given.count(ARG_TO)) parsed.error = formatFromOutput(o);
    if (parsed.error.empty()) parsed.error = checkModes(o, given, parsed.warnings);
    if (!parsed.error.empty()) return parsed;
    // With -d standard input is not implied: the user gets "no input file" instead.
    if (o.inputs.empty() && stdinReadable && o.outDir.empty()) o.inputs.push_back("-");
    if (o.inputs.empty()) {
        parsed.error = "no input file";
        return parsed;
    }
    parsed.error = checkCombination(o);
    return parsed;
}

std::string usageText() {
    std::vector<std::pair<std::string, std::string>> rows;
    size_t width = 0;
    for (const OutputFormat& f : outputFormats()) {
        std::string names(f.name);
        for (std::string_view a : f.aliases) names += ", " + std::string(a);
        // The column is as wide as the longest name list; each row is padded to width plus 2, so
        // with width 10 a name of 4 gets 8 spaces.
        width = std::max(width, names.size());
        std::string summary(f.summary);
        if (!f.missing.empty()) summary += " (not available: " + std::string(f.missing) + ")";
        rows.emplace_back(names, summary);
    }
    std::string formats;
    for (auto& [names, summary] : rows)
        formats += "    " + names + std::string(width + 2 - names.size(), ' ') +
                   std::string(summary) + "\n";
    std::string types;
    for (const InputFormat& f : inputFormats())
        types += "    " + std::string(f.name) + " (" + std::to_string(f.fileType) + ")  " +
                 std::string(f.summary) + "\n";
    // Defaults and option names here are written by hand, not drawn from cliOptions, so a change
    // in the table must be repeated in this text. Formats and types come from their tables.
    return "usage: wsread [OPTION]... [FILE|-]\n"
           "       wsread [OPTION]... -d OUTDIR [-r] FILE...\n"
           "       wsread --identify FILE...\n"
           "Convert WordStar documents to text, Markdown, HTML, RTF, DOCX, ODT, PDF or a call\n"
           "trace.\n"
           "\n"
           "  -t, --to FORMAT        the output format (default: from -o's extension, else text)\n"
           "  -o, --output FILE      write to FILE (replaced only when the conversion succeeds);\n"
           "                         '-o -' is standard output, the default\n"
           "  -d, --outdir DIR       convert every FILE into DIR (made if missing), as NAME.EXT\n"
           "  -r, --recursive        with -d, convert directories as trees under DIR\n"
           "  -j, --jobs N           with -d, convert N files at once (default: one per core)\n"
           "  -f, --from, --type T   read as file type T: a name below or its number\n"
           "                         (default: from the content)\n"
           "      --identify         print each FILE's type name and convert nothing\n"
           "      --stop MODE        never, every (stop after each paragraph) or resume\n"
           "                         (stop, save the state and go on in a new block)\n"
           "      --buffer-kb N      input buffer of N kilobytes (default 64)\n"
           "      --columns N        text: wrap at N columns (default: each paragraph's\n"
           "                         right margin)\n"
           "      --wrap MODE        text: auto (default) or none (one line per paragraph)\n"
           "      --font CHOICE      auto (default: a document that selects no font is shown\n"
           "                         in a monospaced face) or proportional\n"
           "      --font-name N=NAME the document's font number N is the font NAME (for\n"
           "                         the family and the Symbol and Dingbats characters);\n"
           "                         repeatable\n"
           "      --embedded MODE    notes (default: numbered notes at the end), inline (in\n"
           "                         brackets where they stand) or omit\n"
           "      --fragment         html: the body's content only\n"
           "  -q, --quiet            no progress line or summary with -d\n"
           "      --list-output-formats, --list-input-formats\n"
           "                         print the format names, one a line\n"
           "  -h, --help             show this help\n"
           "  -V, --version          show the version\n"
           "\n"
           "Output formats (FORMAT, with its other names):\n" +
           formats + "File types (T):\n" + types +
           "\n"
           "With no FILE, or FILE '-', standard input is read unless it is a terminal.\n"
           "WSREAD_MODULE names the reader module to load instead of the installed one.\n"
           "Exit status: 0 all converted, 1 a file failed, 2 usage error.\n"
           "Full documentation: man wsread\n";
}

std::string versionText() {
    return std::string("wsread ") + WSREAD_VERSION + "\n";
}

std::string outputFormatList() {
    std::string out;
    for (const OutputFormat& f : outputFormats()) {
        out += f.name;
        // A format that is not available stays in the list, with its reason in brackets.
        if (!f.missing.empty()) out += " (not available: " + std::string(f.missing) + ")";
        out += "\n";
    }
    return out;
}

std::string inputFormatList() {
    std::string out;
    for (const InputFormat& f : inputFormats()) out += std::string(f.name) + "\n";
    return out;
}

}  // namespace wsread

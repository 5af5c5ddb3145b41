// Helpers shared by every test: the loaded module, byte strings, whole-driver traces, corpus.
#include "test_support.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "trace_writer.h"

namespace wstest {

// The first call loads the module and later calls return the same one. It is released from its
// owner on purpose: it is never unloaded, so the reference stays good until the process ends.
const wshost::Module& module() {
    static const wshost::Module* loaded = [] {
        std::string error;
        auto m = wshost::Module::load(WSREAD_MODULE_PATH, error);
        if (!m) {
            std::fprintf(stderr, "cannot load %s: %s\n", WSREAD_MODULE_PATH, error.c_str());
            std::abort();
        }
        return m.release();
    }();
    return *loaded;
}

// Each char becomes its unsigned byte, so '\x8d' gives 0x8D even where char is signed.
std::vector<uint8_t> bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// Each call has its own memory file, so faults and positions do not carry over from one trace to
// another.
std::string trace(const std::vector<uint8_t>& doc, const wshost::DriveOptions& options,
                  const wshost::FileFaults& faults) {
    wshost::MemoryFile file(doc, faults);
    std::ostringstream out;
    wshost::TraceWriter writer(out);
    wshost::drive(module(), file.hostFile(), writer, options);
    return out.str();
}

// Tests compare whole traces, so the order of these lines counts as much as their values. The tab
// stops run from 720 to 8640 twips.
std::string openingTrace() {
    std::ostringstream out;
    for (int attr : {ATTR_BOLD, ATTR_ITALIC, ATTR_UNDERLINE, ATTR_SUPERSCRIPT, ATTR_SUBSCRIPT}) {
        out << "SOPropertySet " << PROP_CHAR_ATTR << ' ' << attr << " 0 0\n";
    }
    out << "SOPropertySet " << PROP_TABS_BEGIN << " 0 0 0\n";
    // Every five columns from column 5 to 60; a column is 144 twips.
    for (int k = 1; k <= 12; ++k) out << "SOTabStopAdd 1 0 0 " << k * 5 * 144 << '\n';
    out << "SOPropertySet " << PROP_TABS_END << " 0 0 0\n"
        << "SOPropertySet " << PROP_INDENTS << " 0 0 0\n"
        << "SOPropertySet " << PROP_ALIGN << " 1 0 0\n"
        << "SOLineSpacingSet 3 240 0 0\n"
        << "SOFontSelect 5\n"
        << "SOFontSizeSet 24\n";
    return out.str();
}

std::string documentStart() {
    return "SOSectionKindSet 0 0 0\n" + openingTrace();
}

std::string corpusDir() {
    struct stat st {};
    const std::string dir = WSREAD_CORPUS_DIR;
    // The manifest decides, not the directory: a directory without it counts as no corpus.
    if (stat((dir + "/MANIFEST.tsv").c_str(), &st) != 0) return "";
    return dir;
}

std::vector<std::string> corpusFiles() {
    std::vector<std::string> files;
    const std::string dir = corpusDir();
    if (dir.empty()) return files;
    std::ifstream manifest(dir + "/MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);  // the header row
    while (std::getline(manifest, line)) {
        // The name is the first column. A line without a tab is taken whole, because find then
        // gives npos, and an empty name is skipped.
        const std::string name = line.substr(0, line.find('\t'));
        if (!name.empty()) files.push_back(dir + "/" + name);
    }
    return files;
}

}  // namespace wstest

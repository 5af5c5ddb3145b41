// The built module as a file: its exported names, needed libraries, run path and the absence
// of writable data, read with the binutils a packager would use.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Status stays -1 when the command could not be started or did not exit by itself, so comparing it
// with 0 catches those cases as well as a tool's own error code.
struct CommandResult {
    int status = -1;
    std::string out;
};

// Runs the command through the shell and collects its standard output. Standard error is not
// captured unless the command redirects it, as the ldd call does with 2>&1. Reading goes on to the
// end of the output before pclose, so a tool with much to print can't block on a full pipe while
// this side waits for it.
CommandResult run(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.out.append(chunk, n);
    const int raw = pclose(pipe);
    // pclose returns a wait status, not an exit code: an exit code of 1 arrives as 256 on Linux,
    // so it has to be unpacked. A command killed by a signal has no exit code and gives -1.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

// Single quotes keep the shell from splitting a path at spaces or expanding a $ in it. The path
// itself must not contain a single quote, which would end the quoting early.
std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// Runs a tool on a file and fails the calling test when the tool cannot run.
std::string toolOutput(const std::string& tool, const std::string& path) {
    const CommandResult r = run(tool + " " + quoted(path) + " 2>/dev/null");
    // This is a non-fatal check: the caller goes on with whatever was printed, possibly nothing.
    // Tests that loop over parsed rows therefore need their own checks that something was found.
    EXPECT_EQ(r.status, 0) << tool << " " << path;
    return r.out;
}

// Empty lines are kept as empty strings, and a last line without a newline still counts. Empty
// text gives no lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// Splits at runs of white space, so the column padding of the tools does not matter. A blank line
// gives an empty vector, so callers check the size before they index.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> result;
    std::istringstream in(line);
    for (std::string w; in >> w;) result.push_back(w);
    return result;
}

// Accepts digits with or without a leading 0x, since readelf prints section addresses bare and
// segment addresses with the prefix: both 1a40 and 0x1a40 give 6720. Text that does not start with
// a hex number throws, so callers filter out heading rows first.
uint64_t hex(const std::string& s) {
    return std::stoull(s, nullptr, 16);
}

// A row of readelf's symbol listing: "Num: Value Size Type Bind Vis Ndx Name".
bool symbolRow(const std::vector<std::string>& w) {
    // The first word must be digits followed by one colon: "12:" passes because its first
    // non-digit is its last character, while the heading "Num:" fails at index 0. Asking for eight
    // words drops rows without a name, which makes w[7] valid for callers.
    return w.size() >= 8 && w[0].size() >= 2 && w[0].back() == ':' &&
           w[0].find_first_not_of("0123456789") == w[0].size() - 1;
}

const std::string kModule = WSREAD_MODULE_PATH;

// ---- Names --------------------------------------------------------------------------------

const std::set<std::string> kEntryPoints = {"VwGetRtns",
                                            "VwAllocProc",
                                            "VwFreeProc",
                                            "VwLocalUp",
                                            "VwLocalDown",
                                            "VwSetSoRtn",
                                            "VwSetUser",
                                            "SODummy",
                                            "VwStreamClose",
                                            "VwStreamReadRecord",
                                            "VwDoSpecial",
                                            "VwGetSectionDataFunc",
                                            "VwSetSectionDataFunc",
                                            "VwGetInfo",
                                            "VwStreamTell",
                                            "VwStreamSeek",
                                            "VwStreamOpen",
                                            "VwStreamSection",
                                            "VwGetData",
                                            "VwSetData",
                                            "VwStreamRead"};

// The size is in bytes, as the symbol table records it. The tests on the file loop over this list,
// while the test on the loaded module repeats the sizes in its own table, so a changed size must
// be updated in both.
struct DataSymbol {
    const char* name;
    uint64_t size;
};
const DataSymbol kDataSymbols[] = {{"VwWsOverlayId", 144}, {"WsInit", 3200}, {"version", 8}};

// nm -D --defined-only: name -> type letter.
std::map<std::string, char> definedDynamicSymbols(const std::string& path) {
    std::map<std::string, char> symbols;
    for (const std::string& line : lines(toolOutput("nm -D --defined-only", path))) {
        const std::vector<std::string> w = words(line);
        // A defined symbol's row has three words: address, type letter and name. Other rows are
        // skipped.
        if (w.size() != 3) continue;
        // Cuts a version suffix, so "name@@V1" is stored as "name". Without an '@', find returns
        // npos and substr keeps the whole name.
        symbols[w[2].substr(0, w[2].find('@'))] = w[1][0];
    }
    return symbols;
}

std::set<std::string> undefinedDynamicSymbols(const std::string& path) {
    std::set<std::string> symbols;
    for (const std::string& line : lines(toolOutput("nm -D --undefined-only", path))) {
        const std::vector<std::string> w = words(line);
        // Undefined symbols have no address, so their rows have two words, the type letter and the
        // name. The letter is not examined, so weak references are collected along with ordinary
        // ones.
        if (w.size() == 2) symbols.insert(w[1].substr(0, w[1].find('@')));
    }
    return symbols;
}

// Compares in both directions: the first loop reports expected names that are missing, the second
// reports exported names that nobody listed. Adding or removing an export therefore means changing
// kEntryPoints or kDataSymbols too.
TEST(ModuleExports, ExactlyTheEntryPointsAndTheThreeDataSymbols) {
    const std::map<std::string, char> exported = definedDynamicSymbols(kModule);
    std::set<std::string> expected = kEntryPoints;
    for (const DataSymbol& d : kDataSymbols) expected.insert(d.name);
    // Guards the list itself: a set silently drops duplicates, so a name entered twice in place of
    // another would leave fewer than 21.
    ASSERT_EQ(kEntryPoints.size(), 21u);
    for (const std::string& name : expected) {
        EXPECT_TRUE(exported.count(name)) << "not exported: " << name;
    }
    for (const auto& [name, type] : exported) {
        EXPECT_TRUE(expected.count(name))
            << "exported but not an entry point or table: " << name << " (" << type << ")";
    }
    for (const std::string& name : kEntryPoints) {
        // A missing name was already reported above; the check keeps at() from throwing for it.
        // The letter 'T' means a global symbol in the code section.
        if (exported.count(name)) {
            EXPECT_EQ(exported.at(name), 'T') << name;
        }
    }
}

// readelf's view of one dynamic symbol.
struct SymbolInfo {
    uint64_t value = 0;
    uint64_t size = 0;
    std::string type;
    std::string bind;
    // Kept as text because readelf prints words such as ABS in this column for symbols that belong
    // to no section.
    std::string sectionIndex;
};

std::map<std::string, SymbolInfo> dynamicSymbolTable(const std::string& path) {
    std::map<std::string, SymbolInfo> table;
    for (const std::string& line : lines(toolOutput("readelf -W --dyn-syms", path))) {
        const std::vector<std::string> w = words(line);
        if (!symbolRow(w) || w[6] == "UND") continue;
        const std::string name = w[7].substr(0, w[7].find('@'));
        // Base 0 lets stoull take the size in either form readelf uses: "144" is read as decimal
        // and "0x186a0" as hex, giving 100000.
        table[name] = SymbolInfo{hex(w[1]), std::stoull(w[2], nullptr, 0), w[3], w[4], w[6]};
    }
    return table;
}

bool instrumented(const std::string& path);

TEST(ModuleExports, EntryPointsAreGlobalFunctionsAndTablesHaveTheirSizes) {
    const std::map<std::string, SymbolInfo> table = dynamicSymbolTable(kModule);
    // The address sanitizer pads each table with a red zone.
    const bool padded = instrumented(kModule);
    for (const std::string& name : kEntryPoints) {
        SCOPED_TRACE(name);
        // Fatal, because the at() calls that follow would throw for a name that is not in the
        // table.
        ASSERT_TRUE(table.count(name));
        EXPECT_EQ(table.at(name).type, "FUNC");
        EXPECT_EQ(table.at(name).bind, "GLOBAL");
    }
    for (const DataSymbol& d : kDataSymbols) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(table.count(d.name));
        EXPECT_EQ(table.at(d.name).type, "OBJECT");
        EXPECT_EQ(table.at(d.name).bind, "GLOBAL");
        if (padded) {
            EXPECT_GE(table.at(d.name).size, d.size);
        } else {
            EXPECT_EQ(table.at(d.name).size, d.size);
        }
    }
}

// ---- Sections and segments ----------------------------------------------------------------

struct Section {
    std::string name;
    std::string type;
    uint64_t address = 0;
    uint64_t size = 0;
    std::string flags;
};

// readelf -S: index -> section. Rows read "[Nr] Name Type Address Off Size ES [Flg] Lk Inf Al".
std::map<int, Section> sections(const std::string& path) {
    std::map<int, Section> result;
    for (const std::string& line : lines(toolOutput("readelf -SW", path))) {
        // The index is cut out by its brackets rather than by words, because readelf pads it: "[
        // 5]" would split into two words. The stoi call below skips the leading space.
        const size_t open = line.find('[');
        const size_t close = line.find(']');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        const std::string number = line.substr(open + 1, close - open - 1);
        // Rejects the heading row, whose brackets hold "Nr", before stoi could throw on it.
        if (number.find_first_not_of(" 0123456789") != std::string::npos) continue;
        const std::vector<std::string> w = words(line.substr(close + 1));
        // A full row has ten words after the bracket. A section without flags leaves that column
        // blank and has nine, which is why the flags are taken from w[6] for ten words and left
        // empty otherwise. The nameless section 0 has fewer words still and is skipped.
        if (w.size() != 9 && w.size() != 10) continue;
        result[std::stoi(number)] =
            Section{w[0], w[1], hex(w[2]), hex(w[4]), w.size() == 10 ? w[6] : ""};
    }
    return result;
}

bool has(const std::string& flags, char flag) {
    return flags.find(flag) != std::string::npos;
}

bool startsWith(const std::string& s, const std::string& prefix) {
    // When s is shorter than the prefix, compare uses just the characters there are and reports a
    // difference, so no length check is needed.
    return s.compare(0, prefix.size(), prefix) == 0;
}

bool writable(const Section& s) {
    // Both flags are needed: a section without 'A' is not loaded into memory, so its 'W' makes
    // nothing writable at run time.
    return has(s.flags, 'W') && has(s.flags, 'A');
}

// Relocated pointers are read-only once RELRO is applied.
bool relroSection(const Section& s) {
    // A prefix match, so that variants such as .data.rel.ro.local count as well.
    return startsWith(s.name, ".data.rel.ro");
}

// The list holds one object path per line. If it can't be opened the result is empty, and the
// callers assert that it is not, since their loops would otherwise check nothing and pass.
std::vector<std::string> coreObjects() {
    std::vector<std::string> objects;
    std::ifstream list(WSREAD_CORE_OBJECTS_LIST);
    for (std::string line; std::getline(list, line);) {
        if (!line.empty()) objects.push_back(line);
    }
    return objects;
}

// Files built with sanitizers carry the instrumentation's own records.
bool instrumented(const std::string& path) {
    // Instrumented code calls into the sanitizer runtime, and those calls show up as undefined
    // symbols with these prefixes.
    const std::string undefined = toolOutput("nm --undefined-only", path);
    return undefined.find("__asan_") != std::string::npos ||
           undefined.find("__ubsan_") != std::string::npos;
}

// Symbols matched here are exempt from the check for writable variables, so each prefix must stay
// specific enough not to cover a variable of the module.
bool instrumentationSymbol(const std::string& name) {
    for (const char* prefix :
         {"__asan", "___asan", "__odr_asan", "__ubsan", "__sancov", "__unnamed_", ".L"}) {
        if (startsWith(name, prefix)) return true;
    }
    return false;
}

TEST(ModuleData, OwnObjectsHaveNoWritableSectionContents) {
    const std::vector<std::string> objects = coreObjects();
    ASSERT_FALSE(objects.empty()) << WSREAD_CORE_OBJECTS_LIST;
    for (const std::string& object : objects) {
        if (instrumented(object)) continue;  // the symbol check below covers these
        SCOPED_TRACE(object);
        for (const auto& [index, s] : sections(object)) {
            if (!writable(s) || relroSection(s)) continue;
            // Tests the size and not the presence, because object files normally carry empty .data
            // and .bss sections.
            EXPECT_EQ(s.size, 0u) << "writable section " << s.name << " (" << s.flags << ")";
        }
    }
}

// Works symbol by symbol where the previous test works by section totals. This lets it tell the
// instrumentation's records from real variables by name, so it also covers sanitized objects.
TEST(ModuleData, OwnObjectsDefineNoWritableVariables) {
    const std::vector<std::string> objects = coreObjects();
    ASSERT_FALSE(objects.empty()) << WSREAD_CORE_OBJECTS_LIST;
    for (const std::string& object : objects) {
        SCOPED_TRACE(object);
        const std::map<int, Section> table = sections(object);
        ASSERT_FALSE(table.empty());
        for (const std::string& line : lines(toolOutput("readelf -sW", object))) {
            const std::vector<std::string> w = words(line);
            if (!symbolRow(w)) continue;
            // Common variables are recognised by their section column, whatever type is printed
            // for them. Functions, section symbols and file names fall out here.
            if (w[3] != "OBJECT" && w[3] != "TLS" && w[6] != "COM") continue;
            if (instrumentationSymbol(w[7])) continue;
            EXPECT_NE(w[3], "TLS") << "thread-local variable " << w[7];
            EXPECT_NE(w[6], "COM") << "common variable " << w[7];
            // These columns hold words instead of a section number, so stoi on the next line would
            // throw. A common variable has already been reported above.
            if (w[6] == "COM" || w[6] == "ABS" || w[6] == "UND") continue;
            const Section& s = table.at(std::stoi(w[6]));
            if (startsWith(s.name, "__sancov")) continue;  // coverage counters of fuzz builds
            // A constant table of pointers in .data.rel.ro passes although its section is flagged
            // writable; a counter in .bss or .data fails.
            EXPECT_TRUE(!writable(s) || relroSection(s))
                << "variable " << w[7] << " in writable section " << s.name;
        }
    }
}

struct Segment {
    uint64_t address = 0;
    uint64_t memSize = 0;
};

std::vector<Segment> relroSegments(const std::string& path) {
    std::vector<Segment> result;
    for (const std::string& line : lines(toolOutput("readelf -lW", path))) {
        // The flags column can itself contain a space, as in "R E", but it comes after MemSiz, so
        // the indexes 2 and 5 used below do not shift.
        const std::vector<std::string> w = words(line);
        // Type Offset VirtAddr PhysAddr FileSiz MemSiz Flg Align
        if (w.size() >= 6 && w[0] == "GNU_RELRO") result.push_back(Segment{hex(w[2]), hex(w[5])});
    }
    return result;
}

// A table passes either because its section is not writable at all, or because its section is
// relocated data and the whole table lies inside a segment the loader makes read-only. The section
// name alone would not prove the second case.
TEST(ModuleData, ExportedTablesLieInReadOnlyDataOrUnderRelro) {
    const std::map<std::string, SymbolInfo> symbols = dynamicSymbolTable(kModule);
    const std::map<int, Section> table = sections(kModule);
    const std::vector<Segment> relro = relroSegments(kModule);
    for (const DataSymbol& d : kDataSymbols) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(symbols.count(d.name));
        const SymbolInfo& sym = symbols.at(d.name);
        const Section& s = table.at(std::stoi(sym.sectionIndex));
        EXPECT_TRUE(has(s.flags, 'A')) << s.name;
        if (!has(s.flags, 'W')) continue;
        EXPECT_TRUE(relroSection(s)) << "in writable section " << s.name;
        bool covered = false;
        for (const Segment& g : relro) {
            // The end may touch the segment's end but not pass it. With a segment at 0x3000 of
            // size 0x1000, the 144 bytes (0x90) at 0x3f70 end exactly at 0x4000 and are covered;
            // at 0x3f78 they would not be.
            covered |= sym.value >= g.address && sym.value + sym.size <= g.address + g.memSize;
        }
        EXPECT_TRUE(covered) << s.name << " at 0x" << std::hex << sym.value
                             << " outside every GNU_RELRO segment";
    }
}

// The permissions of the mapping that holds address in this process, "" when none does.
std::string mappingPermissions(const void* address) {
    const auto a = reinterpret_cast<uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        uintptr_t from = 0, to = 0;
        char perms[5] = {};
        // The limit of 4 in the format matches perms, which has room for four characters and the
        // terminating 0. A line that does not yield all three fields is skipped.
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, perms) != 3) continue;
        // The upper address of a mapping is exclusive, so an address equal to it belongs to the
        // next mapping, if there is one.
        if (a >= from && a < to) return perms;
    }
    return "";
}

// Checks the result in memory, where the earlier tests read the file: by the time the module is
// loaded, the loader has finished relocating and has protected the pages.
TEST(ModuleData, ExportedTablesAreReadOnlyOnceLoaded) {
    const wshost::ModuleApi& api = wstest::module().api();
    struct Table {
        const char* name;
        const void* first;
        size_t size;
    };
    const Table tables[] = {{"VwWsOverlayId", api.VwWsOverlayId, 144},
                            {"WsInit", api.WsInit, 3200},
                            {"version", api.version, 8}};
    for (const Table& t : tables) {
        SCOPED_TRACE(t.name);
        const auto* bytes = static_cast<const unsigned char*>(t.first);
        // Checks the first and the last byte because a table may cross a page boundary. The
        // largest has 3200 bytes, less than a 4096-byte page, so it touches at most two pages and
        // the two probes reach both.
        for (const unsigned char* p : {bytes, bytes + t.size - 1}) {
            const std::string perms = mappingPermissions(p);
            ASSERT_FALSE(perms.empty());
            EXPECT_EQ(perms[0], 'r');
            EXPECT_EQ(perms[1], '-') << "writable mapping " << perms;
        }
    }
}

// ---- Dynamic section ----------------------------------------------------------------------

struct DynamicEntries {
    // Lists rather than single strings, so that a repeated entry stays visible: comparing with a
    // one-element vector checks the value and the count together.
    std::vector<std::string> needed;
    std::vector<std::string> runpath;
    std::vector<std::string> rpath;
    std::vector<std::string> soname;
    bool textrel = false;
};

// The text between the brackets of a readelf -d value, e.g. "Shared library: [libc.so.6]".
std::string bracketed(const std::string& line) {
    const size_t open = line.find('[');
    const size_t close = line.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close < open) return "";
    return line.substr(open + 1, close - open - 1);
}

DynamicEntries dynamicEntries(const std::string& path) {
    DynamicEntries d;
    for (const std::string& line : lines(toolOutput("readelf -dW", path))) {
        if (line.find("(NEEDED)") != std::string::npos) d.needed.push_back(bracketed(line));
        if (line.find("(RUNPATH)") != std::string::npos) d.runpath.push_back(bracketed(line));
        if (line.find("(RPATH)") != std::string::npos) d.rpath.push_back(bracketed(line));
        if (line.find("(SONAME)") != std::string::npos) d.soname.push_back(bracketed(line));
        // Text relocations can be announced in two ways, by a tag of their own or by a word in the
        // FLAGS entry, and either one counts.
        if (line.find("(TEXTREL)") != std::string::npos ||
            (line.find("(FLAGS)") != std::string::npos &&
             line.find("TEXTREL") != std::string::npos)) {
            d.textrel = true;
        }
    }
    return d;
}

// What the C and C++ runtime may add; the threads library is a needed library of its own.
const std::set<std::string> kRuntime = {"libc.so.6", "libstdc++.so.6", "libgcc_s.so.1",
                                        "libm.so.6"};
const char kThreads[] = "libpthread.so.0";

// Computed from kModule during start-up, so it must stay below it: objects in one source file are
// initialised in the order they are defined.
const std::string kModuleDir = fs::path(kModule).parent_path().string();

// Works by exclusion: whatever is neither runtime nor threads library is taken for a host library.
// A new runtime dependency missing from kRuntime therefore shows up as a third host library and
// fails the tests that expect two.
std::vector<std::string> hostPlatformLibraries(const DynamicEntries& d) {
    std::vector<std::string> host;
    for (const std::string& name : d.needed) {
        if (!kRuntime.count(name) && name != kThreads) host.push_back(name);
    }
    return host;
}

TEST(ModuleLinking, IsAPositionIndependentSharedObjectWithoutTextRelocations) {
    const std::string header = toolOutput("readelf -hW", kModule);
    EXPECT_NE(header.find("DYN ("), std::string::npos) << header;
    EXPECT_FALSE(dynamicEntries(kModule).textrel);
}

TEST(ModuleLinking, NeedsTheTwoHostLibrariesTheThreadsLibraryAndTheRuntimeOnly) {
    const DynamicEntries d = dynamicEntries(kModule);
    EXPECT_EQ(std::count(d.needed.begin(), d.needed.end(), kThreads), 1);
    const std::vector<std::string> host = hostPlatformLibraries(d);
    // Fatal, because the next line indexes both elements.
    ASSERT_EQ(host.size(), 2u) << "needed libraries besides the runtime and threads";
    EXPECT_NE(host[0], host[1]);
    for (const std::string& name : d.needed) {
        EXPECT_EQ(std::count(d.needed.begin(), d.needed.end(), name), 1) << name;
    }
}

TEST(ModuleLinking, RunPathIsTheModulesOwnDirectoryAndNothingElse) {
    const DynamicEntries d = dynamicEntries(kModule);
    // $ORIGIN stands in the file literally; the loader replaces it with the directory the module
    // lies in, so the module and its libraries can be moved together. The single quotes of
    // quoted() play no part here, since the text comes from readelf's output.
    EXPECT_EQ(d.runpath, std::vector<std::string>{"$ORIGIN"});
    EXPECT_TRUE(d.rpath.empty());
}

// The name hosts load it by, so that tools that list a library's name find this one.
TEST(ModuleLinking, SonameIsTheModulesFileName) {
    EXPECT_EQ(dynamicEntries(kModule).soname, std::vector<std::string>{"libwsread.so"});
}

// The routines the module calls in the two host libraries, and which library has which.
TEST(ModuleLinking, HostLibrariesSitBesideTheModuleAndSupplyExactlyItsFiveRoutines) {
    // For each host library, the names it exports are intersected with the names the module leaves
    // undefined. The library may export more than that; what counts is the part the module uses.
    const std::vector<std::string> host = hostPlatformLibraries(dynamicEntries(kModule));
    ASSERT_EQ(host.size(), 2u);
    const std::set<std::string> memoryRoutines = {"SYSNativeAlloc", "SYSNativeLock",
                                                  "SYSNativeUnlock", "SYSNativeFree"};
    const std::set<std::string> optionRoutines = {"UTGetGlobalOption"};
    const std::set<std::string> undefined = undefinedDynamicSymbols(kModule);
    int memoryLibraries = 0, optionLibraries = 0;
    for (const std::string& name : host) {
        SCOPED_TRACE(name);
        const std::string path = kModuleDir + "/" + name;
        ASSERT_TRUE(fs::exists(path)) << "not beside the module: " << path;
        std::set<std::string> used;
        for (const auto& [symbol, type] : definedDynamicSymbols(path)) {
            if (undefined.count(symbol)) used.insert(symbol);
        }
        // The match must be complete: a library supplying three of the four memory routines raises
        // neither counter and fails below. Requiring each counter to be 1 also rules out two
        // libraries of the same kind.
        if (used == memoryRoutines) ++memoryLibraries;
        if (used == optionRoutines) ++optionLibraries;
        EXPECT_TRUE(used == memoryRoutines || used == optionRoutines)
            << "the module calls " << used.size() << " routines of this library";
    }
    EXPECT_EQ(memoryLibraries, 1);
    EXPECT_EQ(optionLibraries, 1);
    for (const std::string& symbol : undefined) {
        EXPECT_FALSE(startsWith(symbol, "pthread_")) << "calls the threads library: " << symbol;
    }
}

// The loader, without any library path from the environment, finds both host libraries in
// the module's own directory.
TEST(ModuleLinking, LoaderFindsTheHostLibrariesThroughTheRunPath) {
    const std::vector<std::string> host = hostPlatformLibraries(dynamicEntries(kModule));
    ASSERT_EQ(host.size(), 2u);
    // Removing LD_LIBRARY_PATH matters because the loader searches it before the run path, so a
    // library found there would hide a wrong run path. Errors are merged into the output to appear
    // in the failure message.
    const CommandResult r = run("env -u LD_LIBRARY_PATH ldd " + quoted(kModule) + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    const fs::path dir = fs::canonical(kModuleDir);
    for (const std::string& name : host) {
        SCOPED_TRACE(name);
        std::string resolved;
        for (const std::string& line : lines(r.out)) {
            const std::vector<std::string> w = words(line);
            // A resolved row reads "name => path (address)". For "name => not found" the third
            // word is "not", which then fails the check that the file exists.
            if (w.size() >= 3 && w[0] == name && w[1] == "=>") resolved = w[2];
        }
        ASSERT_FALSE(resolved.empty()) << r.out;
        // Fatal, because canonical throws for a path that does not exist. Both sides are made
        // canonical so that symbolic links in either path do not cause a false mismatch.
        ASSERT_TRUE(fs::exists(resolved)) << resolved;
        EXPECT_EQ(fs::canonical(resolved).parent_path(), dir);
    }
}

}  // namespace

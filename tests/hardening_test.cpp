// The built module and converter as binaries: full RELRO, no executable stack, the stack
// protector and fortified libc calls (read back with readelf), and the converter against
// hostile files: it neither crashes nor grows without bound, and refuses what the module's
// 32-bit positions cannot address.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

bool exists(const std::string& path) {
    return access(path.c_str(), R_OK) == 0;
}

bool haveReadelf() {
    return std::system("readelf --version > /dev/null 2>&1") == 0;
}

// What readelf prints for one option over one file.
std::string readelf(const std::string& option, const std::string& path) {
    const std::string command = "readelf -W " + option + " '" + path + "' 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    pclose(pipe);
    return out;
}

// The program header line of a segment type, or "" when there is none.
std::string segment(const std::string& headers, const std::string& type) {
    std::istringstream in(headers);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == type) return line;
    }
    return "";
}

// The flags column of a GNU_STACK line: the letters after the sizes.
std::string stackFlags(const std::string& line) {
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    // Type, offset, address, physical address, file size, memory size, flags..., alignment.
    std::string flags;
    for (size_t k = 6; k + 1 < w.size(); ++k) flags += w[k];
    return flags;
}

struct Binary {
    const char* what;
    std::string path;
};

std::vector<Binary> builtBinaries() {
    std::vector<Binary> all = {{"module", WSREAD_MODULE_PATH}};
    if (exists(WSREAD_CLI_PATH)) all.push_back({"converter", WSREAD_CLI_PATH});
    return all;
}

TEST(Hardening, FullRelroNoExecutableStackAndTheStackProtector) {
    if (!haveReadelf()) GTEST_SKIP() << "readelf is not installed";
    for (const Binary& b : builtBinaries()) {
        SCOPED_TRACE(std::string(b.what) + " " + b.path);
        const std::string headers = readelf("-l", b.path);
        EXPECT_NE(segment(headers, "GNU_RELRO"), "") << headers;
        const std::string stack = segment(headers, "GNU_STACK");
        ASSERT_NE(stack, "") << headers;
        EXPECT_EQ(stackFlags(stack).find('E'), std::string::npos) << stack;

        const std::string dynamic = readelf("-d", b.path);
        const bool bindNow = dynamic.find("BIND_NOW") != std::string::npos ||
                             dynamic.find("Flags: NOW") != std::string::npos;
        EXPECT_TRUE(bindNow) << dynamic;

        const std::string symbols = readelf("--dyn-syms", b.path);
        const bool protector = symbols.find("__stack_chk_fail") != std::string::npos ||
                               symbols.find("__stack_chk_guard") != std::string::npos;
        EXPECT_TRUE(protector) << "no stack protector reference";
    }
}

// The build's compile database, beside the lib/ directory that holds the module.
std::string compileCommands() {
    const fs::path build = fs::path(WSREAD_MODULE_PATH).parent_path().parent_path();
    std::ifstream in(build / "compile_commands.json");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Hardening, OptimisedBuildsFortifyTheModuleAndTheConverter) {
    if (!WSREAD_FORTIFIED_BUILD) GTEST_SKIP() << "not an optimised build without sanitizers";
    if (!haveReadelf()) GTEST_SKIP() << "readelf is not installed";
    // The module's few libc calls have sizes the compiler can prove, so it may call no
    // checked variant at all: its own objects must have been compiled fortified.
    const std::string commands = compileCommands();
    ASSERT_FALSE(commands.empty()) << "no compile_commands.json beside the module";
    std::istringstream in(commands);
    std::string line;
    int moduleObjects = 0;
    while (std::getline(in, line)) {
        if (line.find("\"command\"") == std::string::npos) continue;
        if (line.find("wsread_core.dir") == std::string::npos) continue;
        ++moduleObjects;
        EXPECT_NE(line.find("-D_FORTIFY_SOURCE=2"), std::string::npos) << line;
    }
    EXPECT_GT(moduleObjects, 0);
    if (!exists(WSREAD_CLI_PATH)) GTEST_SKIP() << "the converter is not built";
    const std::string symbols = readelf("--dyn-syms", WSREAD_CLI_PATH);
    EXPECT_NE(symbols.find("_chk@"), std::string::npos) << "the converter calls no checked variant";
}

// ---- The converter against hostile files.

struct Outcome {
    bool exited = false;  // false: killed by a signal
    int status = -1;
    std::string out, err;
    long maxRssKiB = 0;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the converter on one file with the given output format.
// type, when given, forces the file type instead of the one the content shows.
Outcome convert(const std::string& file, const std::string& format, const fs::path& scratch,
                const char* type = nullptr) {
    const std::string outPath = scratch / "stdout", errPath = scratch / "stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        if (type != nullptr)
            execl(WSREAD_CLI_PATH, "wsread", "-q", "--type", type, "-t", format.c_str(),
                  file.c_str(), static_cast<char*>(nullptr));
        else
            execl(WSREAD_CLI_PATH, "wsread", "-q", "-t", format.c_str(), file.c_str(),
                  static_cast<char*>(nullptr));
        _exit(127);
    }
    Outcome o;
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return o;
    o.exited = WIFEXITED(status);
    o.status = o.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    o.out = slurp(outPath);
    o.err = slurp(errPath);
    o.maxRssKiB = usage.ru_maxrss;
    return o;
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

std::vector<uint8_t> garbage(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    return bytes;
}

// A document that ends inside an extended sequence, inside embedded text.
std::vector<uint8_t> truncatedDocument() {
    using namespace std::string_view_literals;
    return wstest::bytes(
        "Text\x02 bold\r\n.RR L--!--R\r\n\x1d\x30\x00\x03\x00\x00\x00\x00\x00"
        "inside embedded text\x1d\x10"sv);
}

class HostileInput : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!exists(WSREAD_CLI_PATH)) GTEST_SKIP() << "the converter is not built";
        char dir[] = "/tmp/wsread-hostile.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        scratch_ = dir;
    }
    void TearDown() override {
        if (!scratch_.empty()) fs::remove_all(scratch_);
    }
    fs::path scratch_;
};

struct Hostile {
    const char* name;
    std::vector<uint8_t> bytes;
    bool foreign = false;  // not a WordStar document by its content: read only as a forced type
};

// Well above what a converter that keeps one paragraph at a time needs for these inputs,
// well below what holding every output line many times over would take.
constexpr long kRssBoundKiB = 512 * 1024;

TEST_F(HostileInput, HostileFilesConvertWithoutCrashAndWithBoundedMemory) {
    const std::vector<Hostile> files = {
        {"empty.ws", {}, true},
        {"truncated.ws", truncatedDocument()},
        {"garbage.ws", garbage(128 * 1024, 7), true},
        {"one-long-line.ws", std::vector<uint8_t>(2u << 20, 'a')},
        {"long-dot-line.ws",
         [] {
             std::vector<uint8_t> line = wstest::bytes(".RR ");
             line.resize(1u << 20, '-');
             return line;
         }()},
    };
    for (const Hostile& h : files) {
        const fs::path path = scratch_ / h.name;
        writeFile(path, h.bytes);
        for (const char* format : {"text", "markdown", "html", "rtf"}) {
            SCOPED_TRACE(std::string(h.name) + " as " + format);
            if (h.foreign) {
                const Outcome refused = convert(path, format, scratch_);
                EXPECT_EQ(refused.status, 1);
                EXPECT_EQ(refused.err, "wsread: " + path.string() + ": not a WordStar document\n");
            }
            const Outcome o = convert(path, format, scratch_, h.foreign ? "1003" : nullptr);
            ASSERT_TRUE(o.exited) << "killed by signal " << o.status << ": " << o.err;
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(o.err, "");
            EXPECT_LT(o.maxRssKiB, kRssBoundKiB);
        }
    }
}

TEST_F(HostileInput, FileBeyondTheModulesPositionsIsRefusedWithOneClearLine) {
    const fs::path path = scratch_ / "sparse-over-2-GiB.ws";
    { std::ofstream create(path); }
    // Sparse: the size is past 2^31 but no block is written.
    ASSERT_EQ(truncate(path.c_str(), (off_t{1} << 31) + 4096), 0);
    const Outcome o = convert(path, "text", scratch_);
    ASSERT_TRUE(o.exited) << "killed by signal " << o.status;
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    const std::string prefix = "wsread: " + path.string() + ": ";
    EXPECT_EQ(o.err.rfind(prefix, 0), 0u) << o.err;
    EXPECT_GT(o.err.size(), prefix.size() + 1) << "no reason given";
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "not exactly one line: " << o.err;
}

}  // namespace

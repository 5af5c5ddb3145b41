// What the checks of converted files share: external tools' output, odd inputs, the text
// output's words, and the peak memory of a conversion as its document grows.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_support.h"
#include "render_script.h"

// Under AddressSanitizer freed memory waits in quarantine: peak memory then says nothing of
// what the program holds.
#if defined(__SANITIZE_ADDRESS__)
#define WSTEST_QUARANTINED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WSTEST_QUARANTINED_HEAP 1
#endif
#endif

namespace wstest {

inline bool haveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// What a shell command writes to its standard output.
inline std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// Pseudo-random bytes from a fixed seed, so every run tests the same input.
inline std::string garbage(size_t size, uint32_t seed) {
    std::string s(size, '\0');
    for (char& c : s) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return s;
}

// Documents nobody meant, to be read as WordStar 4 (their content shows no type): random
// bytes, the fuzz regressions, endless tabs and words, extreme margins and a full tab list.
inline std::vector<std::string> oddDocuments() {
    std::vector<std::string> documents;
    for (uint32_t seed = 1; seed <= 6; ++seed) documents.push_back(garbage(4096, seed));
    documents.push_back(std::string(20000, '\t') + "\r\n");
    documents.push_back(std::string(20000, 'x'));
    documents.push_back(".lm 200\r\n.rm 1\r\n.pm -100\r\nx\r\n");
    documents.push_back(".tb " + std::string(400, '1') + "\r\n\ta\tb\r\n");
    const std::filesystem::path regressions =
        std::filesystem::path(WSREAD_SOURCE_DIR) / "fuzz" / "regressions";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(regressions))
        if (entry.is_regular_file()) documents.push_back(readFile(entry.path()));
    return documents;
}

// The words of the text output, one paragraph a line.
inline std::vector<std::string> textWords(const std::string& file) {
    return words(runWsread({"-t", "text", "--wrap", "none", file}).out);
}

inline bool hasEmbeddedText(const std::string& file) {
    return trace(bytes(readFile(file))).find("SOEmbedBegin") != std::string::npos;
}

// How much more memory (KiB) converting a document of largeBytes to format takes than one
// of 256 KiB: the same paragraph repeated, by default one with attributes, a soft line break
// and a tab.
inline long memoryGrowthKb(
    const std::string& format, size_t largeBytes,
    const std::string& paragraph =
        "A paragraph of \x02some bold\x02 words, \x13underlined\x13 and plain, long enough to "
        "wrap\x8d\ninto a second line, with\ta tab.\r\n") {
    TempDir dir;
    // Both are written before either runs: the child starts with its parent's resident size.
    for (const auto& [name, size] :
         {std::pair{"small", size_t{256 * 1024}}, {"large", largeBytes}}) {
        std::string doc;
        while (doc.size() < size) doc += paragraph;
        writeFile(dir / name, doc);
    }
    const auto peak = [&](const std::string& name) {
        const CliRun run =
            runWsread({"-t", format, "-o", (dir / (name + "." + format)).string(), dir / name});
        EXPECT_EQ(run.status, 0) << run.err;
        return run.maxRssKb;
    };
    const long small = peak("small");
    return peak("large") - small;
}

}  // namespace wstest

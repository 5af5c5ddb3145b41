// A main for the fuzz targets without libFuzzer: runs every given file (or every file in a
// given directory) through the target once, so regression inputs replay in any build; with
// --make-seeds DIR it writes the target's seed for each given document into DIR instead.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files named, directories expanded to their regular files in name order.
std::vector<fs::path> inputs(const std::vector<std::string>& args) {
    std::vector<fs::path> files;
    for (const std::string& arg : args) {
        if (!fs::is_directory(arg)) {
            files.emplace_back(arg);
            continue;
        }
        std::vector<fs::path> inDir;
        for (const fs::directory_entry& e : fs::directory_iterator(arg)) {
            if (e.is_regular_file()) inDir.push_back(e.path());
        }
        std::sort(inDir.begin(), inDir.end());
        files.insert(files.end(), inDir.begin(), inDir.end());
    }
    return files;
}

int makeSeeds(const fs::path& dir, const std::vector<fs::path>& documents) {
    fs::create_directories(dir);
    int n = 0;
    for (const fs::path& doc : documents) {
        const std::vector<uint8_t> seed = wsfuzzSeed(readFile(doc));
        std::ofstream out(dir / ("seed-" + std::to_string(n++)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.data()), static_cast<long>(seed.size()));
        if (!out) {
            std::fprintf(stderr, "replay: cannot write a seed into %s\n", dir.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "--make-seeds") {
        const fs::path dir = args[1];
        return makeSeeds(dir, inputs({args.begin() + 2, args.end()}));
    }
    const std::vector<fs::path> files = inputs(args);
    for (const fs::path& file : files) {
        if (!fs::exists(file)) {
            std::fprintf(stderr, "replay: %s: no such file\n", file.c_str());
            return 1;
        }
        const std::vector<uint8_t> data = readFile(file);
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    std::printf("replayed %zu inputs\n", files.size());
    return 0;
}

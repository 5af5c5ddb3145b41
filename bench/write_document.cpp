// wsread_gendoc: writes one generated benchmark document to a file, for whole-process runs.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "doc_generator.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: wsread_gendoc realistic|plain BYTES FILE [SEED]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) return usage();
    wsbench::DocKind kind;
    if (std::strcmp(argv[1], "realistic") == 0)
        kind = wsbench::DocKind::realistic;
    else if (std::strcmp(argv[1], "plain") == 0)
        kind = wsbench::DocKind::plain;
    else
        return usage();
    char* end = nullptr;
    const unsigned long long bytes = std::strtoull(argv[2], &end, 10);
    if (*end != '\0') return usage();
    const unsigned long long seed = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 1;
    const wsbench::Document doc = wsbench::generateDocument(kind, bytes, seed);
    FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "wsread_gendoc: %s: %s\n", argv[3], std::strerror(errno));
        return 1;
    }
    const bool written =
        std::fwrite(doc.bytes.data(), 1, doc.bytes.size(), out) == doc.bytes.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "wsread_gendoc: %s: %s\n", argv[3], std::strerror(errno));
        return 1;
    }
    return 0;
}

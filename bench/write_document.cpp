// wsread_gendoc: writes one generated benchmark document to a file, for whole-process runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "doc_generator.h"

namespace {

// Turns the command line into one generated document on disk: the arguments are checked first,
// then the document is built in memory from kind, size and seed, then written. Exit status 2 means
// bad arguments, 1 a failed write and 0 success.
int usage() {
    std::fprintf(stderr, "usage: wsread_gendoc realistic|plain BYTES FILE [SEED]\n");
    return 2;
}

// A whole decimal number, nothing after it.
bool parseCount(const char* text, unsigned long long& value) {
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    // With "12x" the end pointer stops at x, so the text is refused. An empty text also leaves it
    // at the terminator, hence the separate first test.
    return *text != '\0' && *end == '\0';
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
    unsigned long long bytes = 0;
    unsigned long long seed = 1;
    // The seed is parsed only when a fifth argument exists; otherwise it stays 1.
    if (!parseCount(argv[2], bytes) || (argc == 5 && !parseCount(argv[4], seed))) return usage();
    const wsbench::Document doc = wsbench::generateDocument(kind, bytes, seed);
    std::string error;
    if (!wsbench::writeDocumentFile(doc.bytes, argv[3], error)) {
        std::fprintf(stderr, "wsread_gendoc: %s: %s\n", argv[3], error.c_str());
        return 1;
    }
    return 0;
}

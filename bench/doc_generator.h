// Deterministic WordStar documents for the benchmarks: realistic text and plain text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wsbench {

enum class DocKind {
    realistic,  // justified 65-column paragraphs, toggles, dot commands, rulers, sequences
    plain,      // printable text in hard-return lines only
};

const char* docKindName(DocKind kind);

// What the generator put into a document, counted as the host calls that content must give
// (the opening announcements of each read call come on top).
struct DocContent {
    uint64_t chars = 0;       // printable bytes of text lines: SOCharOut
    uint64_t paragraphs = 0;  // hard returns of text lines: SOBreakOut kind 1
    uint64_t tabs = 0;        // tab bytes and tab gaps: SOSpecialOut code 1
    uint64_t toggles = 0;     // attribute toggles: SOPropertySet PROP_CHAR_ATTR
    uint64_t fonts = 0;       // font sequences: SOFontSelect
    uint64_t spacings = 0;    // .LS commands: SOLineSpacingSet
    uint64_t tabLists = 0;    // .RR and .TB commands: PROP_TABS_BEGIN
    bool operator==(const DocContent&) const = default;
};

struct Document {
    std::vector<uint8_t> bytes;
    DocContent content;
};

// A document of at most maxBytes bytes, ending with whole paragraphs (and, when realistic,
// the end-of-document byte); the same arguments always give the same bytes.
Document generateDocument(DocKind kind, size_t maxBytes, uint64_t seed = 1);

// Writes bytes to the file at path; false with the system's reason in error.
bool writeDocumentFile(const std::vector<uint8_t>& bytes, const std::string& path,
                       std::string& error);

}  // namespace wsbench

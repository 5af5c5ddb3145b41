// The resume property: a state and offset saved after any paragraph continue the document
// exactly, and neither the stops, the buffer size nor short host reads change what is read.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/reader/reader_fixtures.h"
#include "host_options.h"

namespace {

using wshost::StopMode;

struct Run {
    std::string trace;
    int hostReads = 0;
};

Run run(const std::vector<uint8_t>& document, StopMode stop,
        const wshost::FileFaults& faults = {}) {
    wshost::MemoryFile file(document, faults);
    std::ostringstream out;
    wshost::TraceWriter writer(out);
    wshost::DriveOptions options;
    options.stop = stop;
    wshost::drive(wstest::module(), file.hostFile(), writer, options);
    return {out.str(), file.calls().reads};
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool startsWith(const std::string& s, std::string_view prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The announcements whose latest value a later call's opening must repeat: they are sent at
// every change (the attributes and the layout may change silently and are not followed).
struct Announced {
    std::string tabs, spacing, font, size;

    // Notes line i if it is one of them; a tab list is taken whole and i moved past it.
    void note(const std::vector<std::string>& l, size_t& i) {
        if (l[i] == "SOPropertySet 21 0 0 0") {
            tabs.clear();
            for (; i < l.size(); ++i) {
                tabs += l[i] + '\n';
                if (l[i] == "SOPropertySet 23 0 0 0") return;
            }
            --i;
        } else if (startsWith(l[i], "SOLineSpacingSet ")) {
            spacing = l[i];
        } else if (startsWith(l[i], "SOFontSelect ")) {
            font = l[i];
        } else if (startsWith(l[i], "SOFontSizeSet ")) {
            size = l[i];
        }
    }
};

// Steps over one block of opening announcements at lines[i], checking its shape and that it
// repeats what was last announced; false when the lines there are no such block.
bool skipOpening(const std::vector<std::string>& l, size_t& i, const Announced& last) {
    auto take = [&](std::string_view prefix) {
        if (i >= l.size() || !startsWith(l[i], prefix)) return false;
        ++i;
        return true;
    };
    for (int id : {ATTR_BOLD, ATTR_ITALIC, ATTR_UNDERLINE, ATTR_SUPERSCRIPT, ATTR_SUBSCRIPT}) {
        const std::string attr = "SOPropertySet 8 " + std::to_string(id) + " ";
        if (!take(attr)) return false;
    }
    Announced opening;
    if (i >= l.size() || l[i] != "SOPropertySet 21 0 0 0") return false;
    opening.note(l, i);
    ++i;
    EXPECT_EQ(opening.tabs, last.tabs) << "the tab stops repeated at line " << i;
    if (!take("SOPropertySet 13 ") || !take("SOPropertySet 12 1 0 0")) return false;
    for (const std::string* expected : {&last.spacing, &last.font, &last.size}) {
        if (i >= l.size()) return false;
        EXPECT_EQ(l[i], *expected) << "line " << i;
        ++i;
    }
    return true;
}

// The trace under StopMode::every less each VwStreamRead return but the last and the opening
// announcements of the call after it. Checks on the way that every return but the last comes
// directly after a paragraph break outside embedded text, that each such break returns, and
// that each later opening repeats what is in force.
std::string withoutRepeatedOpenings(const std::string& every) {
    const std::vector<std::string> l = lines(every);
    std::string out;
    bool inEmbed = false;
    Announced last;
    for (size_t i = 0; i < l.size(); ++i) {
        const std::string& line = l[i];
        if (startsWith(line, "SOEmbedBegin ")) inEmbed = true;
        if (startsWith(line, "SOEmbedEnd ")) inEmbed = false;
        const bool isLast = i + 1 == l.size();
        if (line == "VwStreamRead 0" && !isLast) {
            EXPECT_TRUE(i > 0 && l[i - 1] == "SOBreakOut 1 0") << "a return after line " << i;
            ++i;
            EXPECT_TRUE(skipOpening(l, i, last)) << "no opening announcements at line " << i;
            --i;
            continue;
        }
        if (line == "SOBreakOut 1 0" && !isLast) {
            const bool returned = l[i + 1] == "VwStreamRead 0";
            EXPECT_EQ(returned, !inEmbed) << "the break at line " << i;
        }
        const size_t first = i;
        last.note(l, i);
        for (size_t k = first; k <= i; ++k) out += l[k] + '\n';
    }
    return out;
}

const std::string kDocumentEnd = "SOBreakOut 2 0\nVwStreamRead 0\n";

bool endsWithDocumentEnd(const std::string& trace) {
    return trace.size() >= kDocumentEnd.size() &&
           trace.compare(trace.size() - kDocumentEnd.size(), kDocumentEnd.size(), kDocumentEnd) ==
               0;
}

// --- a deterministic document generator covering what the reader decodes

class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t below(uint32_t n) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state_ >> 33) % n;
    }
    template <typename T, size_t N>
    const T& pick(const T (&items)[N]) {
        return items[below(N)];
    }

  private:
    uint64_t state_;
};

std::string word(Rng& r) {
    std::string w;
    const uint32_t n = 1 + r.below(9);
    for (uint32_t k = 0; k < n; ++k) {
        const char c = static_cast<char>('a' + r.below(26));
        w += r.below(10) == 0 ? static_cast<char>(c | 0x80) : c;  // now and then bit 7
    }
    return w;
}

std::string dotLine(Rng& r) {
    static const char* const commands[] = {
        ".LS 2",      ".LS 1",     ".LH 60", ".LHa",        ".LH 1.5\"",  ".RR---!----!---#---R",
        ".RRL--!--R", ".RR1",      ".RR 7",  ".TB 5,10,15", ".TB #5 10",  ".TB 1.33 20",
        ".PA",        ".XY--!--R", ".CP 3",  ".TB",         ".\x02X\x02",
    };
    return std::string(r.pick(commands)) + "\r\n";
}

std::string lineEnd(Rng& r) {
    static const char* const ends[] = {"\r\n",   "\x8D\n", "\x8D\n", "\r\x8A",
                                       "\r\x8C", "\r",     "\x8D"};
    return r.pick(ends);
}

// Ordinary text: words, spaces, toggles, tabs, escapes, gaps, fonts, skipped sequences and
// line ends, with leading soft spaces and dot-command lines after line ends.
std::string text(Rng& r, size_t size, bool allowEmbedded) {
    std::string d;
    while (d.size() < size) {
        switch (r.below(16)) {
            case 0:
            case 1:
            case 2:
                d += word(r) + " ";
                break;
            case 3:
                d += word(r);
                break;
            case 4:
                d += lineEnd(r);
                if (r.below(3) == 0) d += rt::repeat("\xA0", static_cast<int>(r.below(6)));
                break;
            case 5: {
                static const int toggles[] = {0x02, 0x13, 0x19, 0x14, 0x16, 0x82, 0x93, 0x99};
                d += rt::byte(r.pick(toggles));
                break;
            }
            case 6:
                d += r.below(2) ? "\t" : "\x0F";
                break;
            case 7:
                d += "\x1B" + rt::byte(static_cast<int>(0x80 + r.below(128))) + "x";
                break;
            case 8: {
                static const int kinds[] = {0xA0, 0x09, '!', 0x20};
                d += rt::gapSequence(r.pick(kinds), static_cast<int>(r.below(6)));
                break;
            }
            case 9:
                d += rt::fontSequence(static_cast<int16_t>(r.below(400)),
                                      static_cast<int16_t>(r.below(400)),
                                      static_cast<int>(r.below(40)), r.below(2) ? 0x80 : 0);
                break;
            case 10:
                d += rt::sequence(7, rt::repeat("q", static_cast<int>(r.below(30))));
                break;
            case 11:
                d += "\r\n" + dotLine(r);
                break;
            case 12:
                if (allowEmbedded) d += rt::embedded(text(r, 10 + r.below(120), false));
                break;
            case 13:
                d += "\r\n\r\n";
                break;
            case 14:
                d += rt::repeat("w", static_cast<int>(60 + r.below(12))) + lineEnd(r);
                break;
            default:
                d += "\x1E\x06\x8F";
                break;
        }
    }
    return d;
}

std::vector<uint8_t> generated(uint64_t seed) {
    Rng r(seed);
    static const int levels[] = {-1, 0, 85, 96};
    const int level = r.pick(levels);
    std::string d = level < 0 ? "" : rt::levelSequence(level);
    d += text(r, 200 + r.below(6000), true);
    if (r.below(2))
        d += "\x1A"
             "after the end";
    return rt::doc(d);
}

// Byte soup drawn mostly from the bytes that mean something: sequences with short and
// nonsense counts, dot letters, ruler characters, line ends and toggles in any order.
std::vector<uint8_t> noise(uint64_t seed) {
    Rng r(seed);
    static const int meaningful[] = {0x0D, 0x0A, 0x8D, 0x8A, 0x8C, 0xA0, 0x02, 0x13,
                                     0x09, 0x0F, 0x1B, 0x9B, '.',  '.',  '.',  'R',
                                     'L',  'T',  'B',  'S',  0x82, '-',  '!',  '#',
                                     ' ',  ',',  '1',  '5',  0xAE, 0xFF, 0x00, 0x1E};
    std::vector<uint8_t> d;
    const uint32_t size = 100 + r.below(4000);
    while (d.size() < size) {
        const uint32_t pick = r.below(10);
        if (pick < 4) {
            d.push_back(static_cast<uint8_t>('a' + r.below(26)));
        } else if (pick < 9) {
            d.push_back(static_cast<uint8_t>(r.pick(meaningful)));
        } else {
            // A sequence head with a small count and a decoded type; larger counts would
            // mostly skip to the end of the file.
            static const int types[] = {0, 2, 9, 7, 1, 0, 2, 9, 7, 3};
            d.push_back(0x1D);
            d.push_back(static_cast<uint8_t>(r.below(24)));
            d.push_back(0);
            d.push_back(static_cast<uint8_t>(r.pick(types)));
        }
    }
    return d;
}

struct Document {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<Document> generatedDocuments() {
    std::vector<Document> docs;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        docs.push_back({"generated " + std::to_string(seed), generated(seed)});
    }
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        docs.push_back({"noise " + std::to_string(seed), noise(seed)});
    }
    return docs;
}

std::vector<Document> corpusDocuments() {
    std::vector<Document> docs;
    for (const std::string& path : wstest::corpusFiles()) {
        std::ifstream in(path, std::ios::binary);
        docs.push_back({path, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})});
        EXPECT_TRUE(in.good() || in.eof()) << path;
    }
    return docs;
}

void expectResumeProperty(const std::vector<Document>& docs) {
    for (const Document& d : docs) {
        SCOPED_TRACE(d.name);
        const std::string never = run(d.bytes, StopMode::never).trace;
        const std::string every = run(d.bytes, StopMode::every).trace;
        const std::string resume = run(d.bytes, StopMode::resume).trace;
        EXPECT_TRUE(endsWithDocumentEnd(never));
        EXPECT_TRUE(endsWithDocumentEnd(every));
        EXPECT_TRUE(endsWithDocumentEnd(resume));
        EXPECT_EQ(resume, every);
        EXPECT_EQ(withoutRepeatedOpenings(every), never);
    }
}

TEST(Resume, GeneratedDocumentsContinueExactly) {
    expectResumeProperty(generatedDocuments());
}

TEST(Resume, CorpusDocumentsContinueExactly) {
    const std::vector<Document> docs = corpusDocuments();
    if (docs.empty()) GTEST_SKIP() << "no corpus";
    expectResumeProperty(docs);
}

TEST(Resume, GeneratedDocumentsStopOftenAndHoldEverything) {
    // The generator's mix must reach what the property is about: stops, embedded text with
    // breaks inside, layout changes and the state a later call announces again.
    size_t stops = 0, embeds = 0, layouts = 0;
    for (const Document& d : generatedDocuments()) {
        const std::string every = run(d.bytes, StopMode::every).trace;
        for (const std::string& line : lines(every)) {
            stops += line == "VwStreamRead 0";
            embeds += startsWith(line, "SOEmbedBegin ");
            layouts += startsWith(line, "SOPropertySet 13 ") && line != "SOPropertySet 13 0 0 0";
        }
    }
    EXPECT_GT(stops, 1000u);
    EXPECT_GT(embeds, 200u);
    EXPECT_GT(layouts, 500u);
}

// Option 112 for the life of one scope; cleared again afterwards, so the default holds.
class BufferKilobytes {
  public:
    explicit BufferKilobytes(uint32_t kb) { HostOptionsSetU32(OPT_BUFFER_KB, kb); }
    ~BufferKilobytes() { HostOptionsClear(OPT_BUFFER_KB); }
    BufferKilobytes(const BufferKilobytes&) = delete;
    BufferKilobytes& operator=(const BufferKilobytes&) = delete;
};

void expectSameUnderBuffersAndShortReads(const std::vector<Document>& docs) {
    for (const Document& d : docs) {
        SCOPED_TRACE(d.name);
        for (StopMode stop : {StopMode::never, StopMode::resume}) {
            SCOPED_TRACE(stop == StopMode::never ? "never" : "resume");
            const std::string plain = run(d.bytes, stop).trace;
            {
                BufferKilobytes small(1);
                EXPECT_EQ(run(d.bytes, stop).trace, plain) << "1 KB buffer";
            }
            for (uint32_t chunk : {1u, 2u, 3u, 7u}) {
                wshost::FileFaults faults;
                faults.readChunk = chunk;
                EXPECT_EQ(run(d.bytes, stop, faults).trace, plain) << "reads of " << chunk;
            }
        }
    }
}

TEST(BufferBoundaries, TheBufferOptionReachesTheModule) {
    // 5000 bytes take three reads of 2048 and a fourth that finds the end; with 1 KB, six.
    const std::vector<uint8_t> document = rt::doc(rt::repeat("abcdefghi\r\n", 455));
    ASSERT_EQ(document.size(), 5005u);
    EXPECT_EQ(run(document, StopMode::never).hostReads, 4);
    BufferKilobytes small(1);
    EXPECT_EQ(run(document, StopMode::never).hostReads, 6);
}

TEST(BufferBoundaries, GeneratedTracesDoNotDependOnTheBuffer) {
    expectSameUnderBuffersAndShortReads(generatedDocuments());
}

TEST(BufferBoundaries, CorpusTracesDoNotDependOnTheBuffer) {
    const std::vector<Document> docs = corpusDocuments();
    if (docs.empty()) GTEST_SKIP() << "no corpus";
    expectSameUnderBuffersAndShortReads(docs);
}

}  // namespace

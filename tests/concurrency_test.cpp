// Stops, resumes and documents read side by side: a host may stop after any paragraph break,
// carry the state into a new block, and interleave documents on one thread or on several;
// none of that may change what a document gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "host_files.h"
#include "test_support.h"
#include "trace_checker.h"

namespace {

using namespace std::string_view_literals;
using wsfuzz::HarnessDocument;
using wsfuzz::HarnessOptions;

struct Document {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A document of many short paragraphs that uses the constructs whose state crosses a stop:
// attributes left on, soft returns, rulers and tab commands, line spacing, fonts, centring,
// embedded text, and leading soft spaces for indents. Deterministic for a seed.
std::vector<uint8_t> generated(uint32_t seed) {
    std::mt19937 rng(seed);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    static const std::vector<std::vector<uint8_t>> pieces = {
        wstest::bytes("Plain words go here "),
        wstest::bytes("\x02"
                      "bold "),
        wstest::bytes("\x13"
                      "under "),
        wstest::bytes("\x19"
                      "italic "),
        wstest::bytes("\x8d\x0a"),  // soft return: the paragraph goes on
        wstest::bytes("\x0d\x0a"),  // hard return: the paragraph ends
        wstest::bytes("\x0d\x0a.LS 2\x0d\x0a"),
        wstest::bytes("\x0d\x0a.RR L---!----#---R\x0d\x0a"),
        wstest::bytes("\x0d\x0a.TB 5,12,#20\x0d\x0a"),
        wstest::bytes("\x0d\x0a\xa0\xa0\xa0indented "),
        wstest::bytes("\x1d\x08\x00\x02\xb4\x00\xf0\x00\x07\x80\x00"sv),          // font 7, size 24
        wstest::bytes("\x1d\x0a\x00\x09\x00\x00\x00\x00\x21\x01\x00\x00\x00"sv),  // centring
        wstest::bytes("\x1d\x0d\x00\x03\x00\x00\x00\x00\x00"
                      "embd\x0d\x00\x00"sv),  // embedded
        wstest::bytes("\x09tab "),
    };
    std::vector<uint8_t> doc;
    const size_t n = 40 + pick(80);
    for (size_t k = 0; k < n; ++k) {
        const std::vector<uint8_t>& p = pieces[pick(pieces.size())];
        doc.insert(doc.end(), p.begin(), p.end());
    }
    return doc;
}

std::vector<Document> documents() {
    std::vector<Document> docs;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        docs.push_back({"generated-" + std::to_string(seed), generated(seed)});
    }
    for (const std::string& path : wstest::corpusFiles()) docs.push_back({path, readFile(path)});
    return docs;
}

std::string run(const Document& doc, const HarnessOptions& options) {
    wshost::MemoryFile file(doc.bytes);
    return wsfuzz::runDocument(wstest::module(), file.hostFile(), options).trace;
}

// The body lines of every read, one read after the other.
std::string bodies(const std::string& trace) {
    std::vector<std::string> preamble;
    std::vector<wsfuzz::ReadCall> reads;
    if (!wsfuzz::splitReads(trace, preamble, reads)) return "(trace does not split into reads)";
    std::string all;
    for (const wsfuzz::ReadCall& r : reads) {
        for (const std::string& line : r.body) all += line + '\n';
    }
    return all;
}

int readCount(const std::string& trace) {
    int n = 0;
    for (const std::string& line : wsfuzz::traceLines(trace)) n += line == "VwStreamRead 0";
    return n;
}

TEST(ResumeProperty, RandomStopSchedulesChangeNothingButTheRepeatedAnnouncements) {
    std::mt19937_64 rng(20261222);
    for (const Document& doc : documents()) {
        const std::string whole = run(doc, {});
        ASSERT_EQ(wsfuzz::checkTrace(whole, {.stopsAllowed = false}), "") << doc.name;
        ASSERT_EQ(readCount(whole), 1) << doc.name;
        const std::string wholeBodies = bodies(whole);
        for (int schedule = 0; schedule < 3; ++schedule) {
            HarnessOptions stops;
            stops.stopPattern = rng();
            const std::string sameBlock = run(doc, stops);
            stops.resume = true;
            const std::string newBlocks = run(doc, stops);
            SCOPED_TRACE(doc.name + ", stop pattern " + std::to_string(stops.stopPattern));
            if (schedule == 0) {
                EXPECT_EQ(wsfuzz::checkTrace(newBlocks), "");
            }
            EXPECT_EQ(newBlocks, sameBlock);
            EXPECT_EQ(bodies(newBlocks), wholeBodies);
        }
    }
}

TEST(ResumeProperty, StoppingAfterEveryParagraphGivesOneReadPerBreakAskedFor) {
    // Three paragraphs, the last one unfinished: two stops, then the read to the end.
    const Document doc{"three paragraphs", wstest::bytes("one\r\ntwo\r\nthree")};
    HarnessOptions every;
    every.stopPattern = ~0ull;
    every.resume = true;
    const std::string trace = run(doc, every);
    EXPECT_EQ(readCount(trace), 3);
    EXPECT_EQ(bodies(trace), bodies(run(doc, {})));
}

TEST(ResumeProperty, StopsInsideEmbeddedTextAreNotHonoured) {
    // The embedded text holds a paragraph break; asking to stop there must not end the read.
    const Document doc{"break inside embedded text",
                       wstest::bytes("a\x1d\x10\x00\x03\x00\x00\x00\x00\x00"
                                     "x\r\ny ok\x10\x00\x00"
                                     "b\r\nc"sv)};
    HarnessOptions every;
    every.stopPattern = ~0ull;
    const std::string trace = run(doc, every);
    EXPECT_EQ(wsfuzz::checkTrace(trace), "");
    // Breaks: the line holding the opening (inside), "x" (inside), then "b" outside: one stop.
    EXPECT_EQ(readCount(trace), 2);
    EXPECT_EQ(bodies(trace), bodies(run(doc, {})));
}

// Reads the documents round-robin, one VwStreamRead at a time each, and gives their traces.
std::vector<std::string> interleaved(const std::vector<const Document*>& docs, bool resume) {
    std::vector<std::unique_ptr<wshost::MemoryFile>> files;
    std::vector<std::unique_ptr<HarnessDocument>> open;
    HarnessOptions options;
    options.stopPattern = ~0ull;
    options.resume = resume;
    for (const Document* d : docs) {
        files.push_back(std::make_unique<wshost::MemoryFile>(d->bytes));
        open.push_back(
            std::make_unique<HarnessDocument>(wstest::module(), files.back()->hostFile(), options));
    }
    for (bool any = true; any;) {
        any = false;
        for (auto& d : open) any = d->readOnce() || any;
    }
    std::vector<std::string> traces;
    for (auto& d : open) traces.push_back(d->trace());
    return traces;
}

std::string alone(const Document& doc, bool resume) {
    HarnessOptions options;
    options.stopPattern = ~0ull;
    options.resume = resume;
    return run(doc, options);
}

TEST(SideBySide, InterleavedOnOneThreadEachDocumentGivesItsOwnTrace) {
    const std::vector<Document> docs = documents();
    std::vector<const Document*> all;
    for (const Document& d : docs) all.push_back(&d);
    for (bool resume : {false, true}) {
        const std::vector<std::string> traces = interleaved(all, resume);
        for (size_t k = 0; k < docs.size(); ++k) {
            EXPECT_EQ(traces[k], alone(docs[k], resume)) << docs[k].name << " resume " << resume;
        }
    }
}

TEST(SideBySide, SeveralThreadsInterleavingTheirDocumentsGiveTheSequentialTraces) {
    const std::vector<Document> docs = documents();
    constexpr size_t kThreads = 4;
    std::vector<std::string> expected;
    for (size_t k = 0; k < docs.size(); ++k) expected.push_back(alone(docs[k], k % 2 == 1));

    // Thread t reads every document k with k % kThreads == t, resuming the odd ones in new
    // blocks; each thread's documents are interleaved with each other.
    std::vector<std::vector<std::string>> got(kThreads);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<const Document*> even, odd;
            for (size_t k = t; k < docs.size(); k += kThreads)
                (k % 2 ? odd : even).push_back(&docs[k]);
            const std::vector<std::string> e = interleaved(even, false);
            const std::vector<std::string> o = interleaved(odd, true);
            size_t ie = 0, io = 0;
            for (size_t k = t; k < docs.size(); k += kThreads)
                got[t].push_back(k % 2 ? o[io++] : e[ie++]);
        });
    }
    for (std::thread& th : threads) th.join();
    for (size_t t = 0; t < kThreads; ++t) {
        size_t i = 0;
        for (size_t k = t; k < docs.size(); k += kThreads) {
            EXPECT_EQ(got[t][i++], expected[k]) << docs[k].name;
        }
    }
}

}  // namespace

// Builds the benchmark documents paragraph by paragraph from a seeded generator.
#include "doc_generator.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace wsbench {
namespace {

constexpr int kTextColumns = 65;
constexpr int kIndentColumns = 5;
constexpr int kGapColumns = 4;
constexpr int kTabColumns = 8;

constexpr uint8_t kSoftSpace = 0xA0;
constexpr uint8_t kSoftReturn = 0x8D;
constexpr uint8_t kHardReturn = 0x0D;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kEndOfDocument = 0x1A;
constexpr uint8_t kSequence = 0x1D;
constexpr uint8_t kHighBit = 0x80;
constexpr std::array<uint8_t, 3> kToggles = {0x02, 0x13, 0x19};  // bold, underline, italic

constexpr uint8_t kSeqLevel = 0, kSeqFont = 2, kSeqGap = 9;
constexpr uint8_t kLevelCode = 96;  // a version 7 document
constexpr uint8_t kGapTab = 0x09;

constexpr std::array<std::string_view, 48> kWords = {
    "the",       "of",      "and",     "to",       "in",      "a",      "is",        "that",
    "for",       "it",      "as",      "was",      "with",    "be",     "by",        "on",
    "not",       "he",      "this",    "are",      "or",      "his",    "from",      "at",
    "which",     "but",     "have",    "an",       "had",     "they",   "you",       "were",
    "their",     "one",     "all",     "document", "printer", "margin", "paragraph", "report",
    "quarterly", "figures", "section", "editor",   "column",  "layout", "archive",   "typewriter"};

constexpr std::array<std::string_view, 5> kDotCommands = {".LS 2", ".TB 5,10,15,20,25,30,35,40",
                                                          ".PA", ".LS 1", ".OP"};

// splitmix64: small, fast, and the same numbers on every platform.
class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
    bool oneIn(uint32_t n) { return below(n) == 0; }

  private:
    uint64_t state_;
};

// A stretch of document bytes and the content it adds.
struct Piece {
    std::vector<uint8_t> bytes;
    DocContent content;

    void add(std::initializer_list<uint8_t> list) { bytes.insert(bytes.end(), list); }
    void addDotLine(std::string_view text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        add({kHardReturn, kLineFeed});
    }
};

void addContent(DocContent& to, const DocContent& from) {
    to.chars += from.chars;
    to.paragraphs += from.paragraphs;
    to.tabs += from.tabs;
    to.toggles += from.toggles;
    to.fonts += from.fonts;
    to.spacings += from.spacings;
    to.tabLists += from.tabLists;
}

// A ruler whose first character stands in column 3: left margin there, a stop every five
// columns, the right margin in column 65.
std::string rulerLine() {
    std::string ruler = ".RR";
    for (int column = 3; column <= kTextColumns; ++column) {
        if (column == 3)
            ruler += 'L';
        else if (column == kTextColumns)
            ruler += 'R';
        else
            ruler += column % 5 == 0 ? '!' : '-';
    }
    return ruler;
}

// One line of text being filled word by word, with its columns as the reader counts them.
struct Line {
    std::vector<uint8_t> bytes;
    std::vector<size_t> spaces;  // offsets of the spaces between words
    int cols = 0;
};

// Spreads the columns left to fill over the spaces between words as soft spaces, the way
// justification pads a wrapped line.
void justify(Line& line) {
    const int missing = kTextColumns - line.cols;
    if (missing <= 0 || line.spaces.empty()) return;
    const size_t gaps = line.spaces.size();
    std::vector<uint8_t> padded;
    padded.reserve(line.bytes.size() + static_cast<size_t>(missing));
    size_t next = 0;
    for (size_t i = 0; i < line.bytes.size(); ++i) {
        padded.push_back(line.bytes[i]);
        if (next < gaps && line.spaces[next] == i) {
            const size_t extra = static_cast<size_t>(missing) / gaps +
                                 (next < static_cast<size_t>(missing) % gaps ? 1 : 0);
            padded.insert(padded.end(), extra, kSoftSpace);
            ++next;
        }
    }
    line.bytes = std::move(padded);
    line.cols = kTextColumns;
}

class Generator {
  public:
    Generator(DocKind kind, uint64_t seed) : kind_(kind), rng_(seed) {}

    // The next paragraph (with what comes before it) of the document.
    Piece nextPiece() {
        Piece piece;
        if (kind_ == DocKind::realistic) addLayoutChanges(piece);
        addParagraph(piece);
        ++paragraphIndex_;
        return piece;
    }

    // Realistic documents open with the level sequence and a ruler.
    Piece opening() {
        Piece piece;
        if (kind_ != DocKind::realistic) return piece;
        piece.add({kSequence, 16, 0, kSeqLevel, kLevelCode});
        piece.bytes.insert(piece.bytes.end(), 14, 0);
        piece.addDotLine(rulerLine());
        ++piece.content.tabLists;
        return piece;
    }

  private:
    void addLayoutChanges(Piece& piece) {
        if (paragraphIndex_ % 12 == 11) addDotCommand(piece);
        if (paragraphIndex_ % 7 == 3) addFontChange(piece);
    }

    void addDotCommand(Piece& piece) {
        const std::string_view command = kDotCommands[dotIndex_++ % kDotCommands.size()];
        if (dotIndex_ % 4 == 0) {
            piece.addDotLine(rulerLine());
            ++piece.content.tabLists;
            return;
        }
        piece.addDotLine(command);
        if (command.starts_with(".LS")) ++piece.content.spacings;
        if (command.starts_with(".TB")) ++piece.content.tabLists;
    }

    // Type 2, 15 counted bytes: size A in fifteenths or B in twentieths of a point, the font
    // number, the flags, then eight bytes the reader skips.
    void addFontChange(Piece& piece) {
        static constexpr std::array<uint8_t, 3> fonts = {5, 12, 27};
        const uint8_t font = fonts[rng_.below(fonts.size())];
        const bool sizeFromB = rng_.oneIn(2);
        piece.add({kSequence, 15, 0, kSeqFont, 180, 0, 240, 0, font,
                   static_cast<uint8_t>(sizeFromB ? 0x80 : 0)});
        piece.bytes.insert(piece.bytes.end(), 8, 0);
        ++piece.content.fonts;
    }

    // Type 9, 8 counted bytes: four unread bytes, the gap kind, the width, one skipped byte.
    static void addGap(Line& line, uint8_t kind, int width) {
        line.bytes.insert(line.bytes.end(), {kSequence, 8, 0, kSeqGap, 0, 0, 0, 0, kind,
                                             static_cast<uint8_t>(width), 0});
        line.cols += width;
    }

    std::string nextWord() {
        std::string word(kWords[rng_.below(kWords.size())]);
        if (capitalNext_) word[0] = static_cast<char>(word[0] - 'a' + 'A');
        capitalNext_ = false;
        if (--sentenceLeft_ <= 0) {
            word += rng_.oneIn(4) ? ',' : '.';
            capitalNext_ = word.back() == '.';
            sentenceLeft_ = 4 + static_cast<int>(rng_.below(12));
        }
        return word;
    }

    bool realistic() const { return kind_ == DocKind::realistic; }

    // The separator before a word that is not the first on its line; its columns.
    int separatorCols() {
        if (realistic() && rng_.oneIn(60)) return -kGapColumns;
        if (realistic() && rng_.oneIn(120)) return -kTabColumns;
        return 1;
    }

    void addSeparator(Line& line, int cols, DocContent& content) {
        if (cols == -kGapColumns) {
            addGap(line, kGapTab, kGapColumns);
            ++content.tabs;
        } else if (cols == -kTabColumns) {
            line.bytes.push_back(kTab);
            line.cols += kTabColumns;
            ++content.tabs;
        } else {
            line.spaces.push_back(line.bytes.size());
            line.bytes.push_back(' ');
            line.cols += 1;
            ++content.chars;
        }
    }

    // A word, now and then in an attribute and, in realistic text, with the high bit on its
    // last letter.
    void addWord(Line& line, const std::string& word, DocContent& content) {
        const bool styled = realistic() && rng_.oneIn(15);
        const uint8_t toggle = kToggles[rng_.below(kToggles.size())];
        const bool highBit = realistic() && rng_.oneIn(10) && std::isalpha(word.back());
        if (styled) line.bytes.push_back(toggle);
        for (size_t i = 0; i < word.size(); ++i) {
            const auto c = static_cast<uint8_t>(word[i]);
            line.bytes.push_back(highBit && i + 1 == word.size() ? c | kHighBit : c);
        }
        if (styled) line.bytes.push_back(toggle);
        line.cols += static_cast<int>(word.size());
        content.chars += word.size();
        content.toggles += styled ? 2 : 0;
    }

    void startLine(Line& line, bool first) {
        if (!realistic() || !first) return;
        switch (rng_.below(3)) {
            case 0:
                line.bytes.insert(line.bytes.end(), kIndentColumns, kSoftSpace);
                line.cols += kIndentColumns;
                break;
            case 1:
                addGap(line, kSoftSpace, kIndentColumns);
                break;
            default:
                break;
        }
    }

    // Fills one line up to width columns; the word that did not fit waits for the next line.
    void fillLine(Line& line, int width, DocContent& content) {
        bool firstWord = true;
        for (;;) {
            if (pendingWord_.empty()) pendingWord_ = nextWord();
            const int sep = firstWord ? 0 : separatorCols();
            const int sepCols = sep < 0 ? -sep : sep;
            if (line.cols + sepCols + static_cast<int>(pendingWord_.size()) > width) {
                if (!firstWord) return;
            }
            if (!firstWord) addSeparator(line, sep, content);
            addWord(line, pendingWord_, content);
            pendingWord_.clear();
            firstWord = false;
        }
    }

    void addParagraph(Piece& piece) {
        const uint32_t lines = 1 + rng_.below(8);
        for (uint32_t i = 0; i < lines; ++i) {
            const bool last = i + 1 == lines;
            Line line;
            startLine(line, i == 0);
            const int width =
                last ? 20 + static_cast<int>(rng_.below(kTextColumns - 20)) : kTextColumns;
            fillLine(line, width, piece.content);
            if (realistic() && !last) justify(line);
            piece.bytes.insert(piece.bytes.end(), line.bytes.begin(), line.bytes.end());
            endLine(piece, last);
        }
        piece.add({kHardReturn, kLineFeed});  // the blank line between paragraphs
        ++piece.content.paragraphs;
    }

    void endLine(Piece& piece, bool last) {
        if (realistic() && !last) {
            // A wrapped line ends in a word: the reader sends a space to keep it apart.
            piece.add({kSoftReturn, kLineFeed});
            ++piece.content.chars;
            return;
        }
        piece.add({kHardReturn, kLineFeed});
        ++piece.content.paragraphs;
    }

    DocKind kind_;
    Rng rng_;
    uint64_t paragraphIndex_ = 0;
    size_t dotIndex_ = 0;
    std::string pendingWord_;
    int sentenceLeft_ = 6;
    bool capitalNext_ = true;
};

bool append(Document& doc, const Piece& piece, size_t room) {
    if (doc.bytes.size() + piece.bytes.size() > room) return false;
    doc.bytes.insert(doc.bytes.end(), piece.bytes.begin(), piece.bytes.end());
    addContent(doc.content, piece.content);
    return true;
}

}  // namespace

const char* docKindName(DocKind kind) {
    return kind == DocKind::realistic ? "realistic" : "plain";
}

Document generateDocument(DocKind kind, size_t maxBytes, uint64_t seed) {
    Document doc;
    doc.bytes.reserve(maxBytes);
    const bool endByte = kind == DocKind::realistic && maxBytes > 0;
    const size_t room = endByte ? maxBytes - 1 : maxBytes;
    Generator generator(kind, seed);
    if (append(doc, generator.opening(), room)) {
        while (append(doc, generator.nextPiece(), room)) {
        }
    }
    if (endByte) doc.bytes.push_back(kEndOfDocument);
    return doc;
}

bool writeDocumentFile(const std::vector<uint8_t>& bytes, const std::string& path,
                       std::string& error) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    const int writeErrno = errno;
    if (std::fclose(out) != 0 || !written) {
        error = std::strerror(written ? errno : writeErrno);
        return false;
    }
    return true;
}

}  // namespace wsbench

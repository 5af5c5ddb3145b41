// Identification by content: the level code of the opening extended sequence, the magic numbers
// of other formats, and the byte classes that WordStar 3/4 text has.
#include "identify.h"

#include <array>
#include <string_view>

#include "wsread/ids.h"

namespace wsread {

namespace {

constexpr uint8_t CH_SEQUENCE = 0x1D;
constexpr uint8_t CH_SEQUENCE_HIGH = 0x9D;
constexpr uint8_t CH_TAB = 0x09;
constexpr uint8_t CH_LF = 0x0A;
constexpr uint8_t CH_FF = 0x0C;
constexpr uint8_t CH_CR = 0x0D;
constexpr uint8_t CH_EOF = 0x1A;
constexpr uint8_t CH_ESC = 0x1B;
constexpr uint8_t CH_FS = 0x1C;
constexpr uint8_t CH_DEL = 0x7F;
constexpr uint8_t SEQ_TYPE_LEVEL = 0;
// Sequences of text attributes, fonts and rulers are short; longer counts in a cut-off sample
// are more likely chance bytes of a binary file.
constexpr size_t kLongestCutSequence = 1024;
// Lowest level codes written by versions 6 and 7; version 5 writes lower ones.
constexpr uint8_t LEVEL_WS6 = 0x60;
constexpr uint8_t LEVEL_WS7 = 0x70;

// Starts of files of other kinds; none begins a WordStar document.
constexpr std::array<std::string_view, 16> kForeignMagic{{
    {"\x7f"
     "ELF",
     4},                // executables and libraries
    {"PK\x03\x04", 4},  // ZIP and the office formats built on it
    {"PK\x05\x06", 4},  // an empty ZIP
    {"%PDF-", 5},
    {"\x1f\x8b", 2},  // gzip
    {"\x89PNG\r\n\x1a\n", 8},
    {"\xff\xd8\xff", 3},  // JPEG
    {"GIF8", 4},
    {"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8},  // compound documents of other word processors
    {"{\\rtf", 5},
    {"\xfd"
     "7zXZ\x00",
     6},  // xz
    {"7z\xbc\xaf\x27\x1c", 6},
    {"Rar!\x1a\x07", 6},
    {"\xef\xbb\xbf", 3},  // UTF-8 byte order mark
    {"\xff\xfe", 2},      // UTF-16 byte order marks
    {"\xfe\xff", 2},
}};

bool hasForeignMagic(std::span<const uint8_t> sample) {
    const std::string_view start(reinterpret_cast<const char*>(sample.data()), sample.size());
    for (std::string_view magic : kForeignMagic)
        if (start.starts_with(magic)) return true;
    return false;
}

bool opensWithLevelSequence(std::span<const uint8_t> head) {
    if (head.size() < IDENTIFY_HEAD_BYTES) return false;
    if (head[0] != CH_SEQUENCE && head[0] != CH_SEQUENCE_HIGH) return false;
    const unsigned count = head[1] + 256u * head[2];
    // The count covers the type byte and at least the level code.
    return count >= 2 && head[3] == SEQ_TYPE_LEVEL;
}

// A file shorter than the level sequence that holds as much of one as it has: a later
// version's document cut short.
bool isCutLevelSequence(std::span<const uint8_t> head) {
    if (head.empty() || head.size() >= IDENTIFY_HEAD_BYTES) return false;
    if (head[0] != CH_SEQUENCE && head[0] != CH_SEQUENCE_HIGH) return false;
    if (head.size() >= 3 && head[1] + 256u * head[2] < 2) return false;
    return head.size() < 4 || head[3] == SEQ_TYPE_LEVEL;
}

bool isTextByte(uint8_t b) {
    return (b >= 0x20 && b < CH_DEL) || b == CH_TAB || b == CH_LF || b == CH_CR || b == CH_FF;
}

// Byte counts by class over the sample.
struct ByteClasses {
    size_t text = 0;       // 7-bit printable, tab, line and page ends, character escapes
    size_t control = 0;    // other 7-bit control bytes: WordStar's print controls
    size_t escapes = 0;    // character escapes, counted as text too
    size_t sequences = 0;  // well-formed extended sequences
    size_t sequenceBytes = 0;
    size_t nul = 0;        // outside extended sequences
    size_t utf8Multi = 0;  // well-formed multi-byte UTF-8 characters
    size_t utf8Bad = 0;    // bit-7 bytes outside one: word ends, soft returns and spaces
};

// The length of the well-formed UTF-8 character at s, 0 when there is none; a character cut
// off by the end of the sample counts as well-formed.
size_t utf8Length(std::span<const uint8_t> s) {
    const uint8_t b = s[0];
    size_t n = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
    }
    if (n == 0) return 0;
    for (size_t i = 1; i < n; ++i) {
        if (i >= s.size()) return i;
        if ((s[i] & 0xC0) != 0x80) return 0;
    }
    return n;
}

// The length of the extended sequence at s (introducer, count, that many bytes, the last of
// them the introducer again); 0 when s holds none. Its bytes are binary. A short sequence cut
// off by the end of the sample takes the rest of it.
size_t sequenceLength(std::span<const uint8_t> s) {
    if (s.size() < 3 || (s[0] != CH_SEQUENCE && s[0] != CH_SEQUENCE_HIGH)) return 0;
    const size_t count = s[1] + 256u * s[2];
    if (count == 0) return 0;
    if (count + 3 > s.size()) return count <= kLongestCutSequence ? s.size() : 0;
    const uint8_t last = s[count + 2];
    return last == CH_SEQUENCE || last == CH_SEQUENCE_HIGH ? count + 3 : 0;
}

// ESC, a character, FS: a character given by its code.
bool isCharacterEscape(std::span<const uint8_t> s) {
    return s.size() >= 3 && s[0] == CH_ESC && s[2] == CH_FS;
}

void countSevenBit(uint8_t b, ByteClasses& c) {
    if (isTextByte(b)) {
        ++c.text;
    } else if (b == 0) {
        ++c.nul;
    } else {
        ++c.control;
    }
}

void countHigh(std::span<const uint8_t> s, ByteClasses& c, size_t& length) {
    length = utf8Length(s);
    if (length == 0) {
        ++c.utf8Bad;
        length = 1;
    } else {
        ++c.utf8Multi;
    }
}

ByteClasses countClasses(std::span<const uint8_t> sample) {
    ByteClasses c;
    for (size_t i = 0; i < sample.size();) {
        const std::span<const uint8_t> rest = sample.subspan(i);
        size_t length = sequenceLength(rest);
        if (length != 0) {
            ++c.sequences;
            c.sequenceBytes += length;
        } else if (isCharacterEscape(rest)) {
            length = 3;
            c.text += length;
            ++c.escapes;
        } else if (rest[0] < 0x80) {
            length = 1;
            countSevenBit(rest[0], c);
        } else {
            countHigh(rest, c, length);
        }
        i += length;
    }
    return c;
}

// WordStar 3/4 pads the end of a file with ^Z, and old systems with NUL to a whole record.
std::span<const uint8_t> withoutEndPadding(std::span<const uint8_t> sample) {
    size_t end = sample.size();
    while (end > 0 && (sample[end - 1] == CH_EOF || sample[end - 1] == 0)) --end;
    return sample.first(end);
}

}  // namespace

uint32_t detectFileType(std::span<const uint8_t> head) {
    if (!opensWithLevelSequence(head)) return FT_WS4;
    const uint8_t level = head[4];
    if (level >= LEVEL_WS7) return FT_WS7;
    if (level >= LEVEL_WS6) return FT_WS6;
    return FT_WS5;
}

ContentKind classifyContent(std::span<const uint8_t> sample) {
    if (sample.empty()) return ContentKind::other;
    if (opensWithLevelSequence(sample) || isCutLevelSequence(sample)) return ContentKind::wordstar;
    if (hasForeignMagic(sample)) return ContentKind::other;
    const std::span<const uint8_t> body = withoutEndPadding(sample);
    if (body.empty()) return ContentKind::wordstar;
    const ByteClasses c = countClasses(body);
    // Text in UTF-8: WordStar's high bytes stand before 7-bit ones, never in a valid sequence.
    if (c.utf8Multi > 0 && c.utf8Bad == 0) return ContentKind::other;
    // Binary data: WordStar's text has NUL only inside sequences and is mostly 7-bit printable
    // (random bytes are so little more than a third of the time).
    const size_t size = body.size() - c.sequenceBytes;
    if (c.nul * 100 > size || c.text * 2 < size) return ContentKind::other;
    if (c.control == 0 && c.escapes == 0 && c.utf8Bad == 0 && c.sequences == 0)
        return ContentKind::plainText;
    return ContentKind::wordstar;
}

}  // namespace wsread

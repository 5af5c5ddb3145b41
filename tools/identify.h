// What a file's content shows: a WordStar document of which version, plain text, or some
// other kind of file; found before the module opens it, never from the file's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace wsread {

// Bytes of a document's start that decide its version.
inline constexpr size_t IDENTIFY_HEAD_BYTES = 5;
// Bytes of a file's start whose byte classes tell a document from other files.
inline constexpr size_t IDENTIFY_SAMPLE_BYTES = 16 * 1024;

// WordStar 5 and later begin with a type-0 extended sequence (0x1D or 0x9D, a 16-bit count,
// type 0, a level code); the level code tells 5, 6 or 7. Anything else is WordStar 4 or older.
uint32_t detectFileType(std::span<const uint8_t> head);

enum class ContentKind {
    wordstar,   // a WordStar document
    plainText,  // 7-bit text without WordStar's control bytes; it reads as WordStar 3/4
    other,      // empty, another format, binary, or text in a multi-byte encoding
};

// The reason given for a file of another kind.
inline constexpr char NOT_WORDSTAR[] = "not a WordStar document";
// What --identify says of plain text.
inline constexpr char PLAIN_TEXT[] = "plain text";

// The kind of content the start of a file shows (up to IDENTIFY_SAMPLE_BYTES of it).
ContentKind classifyContent(std::span<const uint8_t> sample);

}  // namespace wsread

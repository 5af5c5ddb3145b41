// The file type a document's content shows, found before the module opens it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace wsread {

// Bytes of a document's start that decide its type.
inline constexpr size_t IDENTIFY_HEAD_BYTES = 5;

// WordStar 5 and later begin with a type-0 extended sequence (0x1D or 0x9D, a 16-bit count,
// type 0, a level code); the level code tells 5, 6 or 7. Anything else is WordStar 4 or older.
uint32_t detectFileType(std::span<const uint8_t> head);

}  // namespace wsread

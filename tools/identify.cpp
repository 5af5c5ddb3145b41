// Identification by the level code of the opening extended sequence.
#include "identify.h"

#include "wsread/ids.h"

namespace wsread {

namespace {

constexpr uint8_t CH_SEQUENCE = 0x1D;
constexpr uint8_t CH_SEQUENCE_HIGH = 0x9D;
constexpr uint8_t SEQ_TYPE_LEVEL = 0;
// Lowest level codes written by versions 6 and 7; version 5 writes lower ones.
constexpr uint8_t LEVEL_WS6 = 0x60;
constexpr uint8_t LEVEL_WS7 = 0x70;

}  // namespace

uint32_t detectFileType(std::span<const uint8_t> head) {
    if (head.size() < IDENTIFY_HEAD_BYTES) return FT_WS4;
    if (head[0] != CH_SEQUENCE && head[0] != CH_SEQUENCE_HIGH) return FT_WS4;
    const unsigned count = head[1] + 256u * head[2];
    // The count covers the type byte and at least the level code.
    if (count < 2 || head[3] != SEQ_TYPE_LEVEL) return FT_WS4;
    const uint8_t level = head[4];
    if (level >= LEVEL_WS7) return FT_WS7;
    if (level >= LEVEL_WS6) return FT_WS6;
    return FT_WS5;
}

}  // namespace wsread

// VwGetInfo: fixed answers about the module, by selector.
#include <cstring>

#include "wsread/wsread.h"

namespace {

// Copies bytes instead of storing through a cast pointer, so the host's buffer needs no particular
// alignment.
void put16(void* out, uint16_t value) { std::memcpy(out, &value, sizeof value); }
void put32(void* out, uint32_t value) { std::memcpy(out, &value, sizeof value); }

}  // namespace

extern "C" int32_t VwGetInfo(void* out, uint32_t selector) {
    static constexpr char kBuildDate[] = "Aug 20 2018";
    static constexpr char kBuildTime[] = "15:55:08";
    switch (static_cast<uint16_t>(selector)) {
        case INFO_SAVE_SIZE: put16(out, WS_SAVE_SIZE); return 1;
        case INFO_READER_DATA_SIZE: put16(out, WS_READER_DATA); return 1;
        // The size is narrowed to 16 bits, so the table must stay below 65536 bytes for this
        // answer to hold.
        case INFO_FONT_TABLE_SIZE: put16(out, sizeof WsInit); return 1;
        case INFO_VALUE_400: put16(out, 400); return 1;
        case INFO_VALUE_440: put16(out, 440); return 1;
        case INFO_FILE_TYPE_COUNT: put16(out, WS_FILE_TYPES); return 1;
        case INFO_FILE_TYPE_IDS:
            for (int i = 0; i < WS_FILE_TYPES; ++i) {
                // Ids are packed two bytes apart in table order; the four types fill 8 bytes,
                // which the host's buffer must have room for.
                put16(static_cast<unsigned char*>(out) + 2 * i, VwWsOverlayId[i].fileTypeId);
            }
            return 1;
        // sizeof counts the terminating zero, so the host receives a complete C string: 12 bytes
        // here, 9 for the time.
        case INFO_BUILD_DATE: std::memcpy(out, kBuildDate, sizeof kBuildDate); return 1;
        case INFO_BUILD_TIME: std::memcpy(out, kBuildTime, sizeof kBuildTime); return 1;
        case INFO_ZERO_10:
        case INFO_ZERO_11: put16(out, 0); return 1;
        case INFO_MAGIC: put32(out, 0x12345678u); return 1;
        case INFO_ZERO_13: put32(out, 0); return 1;
        default: return 0;
    }
}

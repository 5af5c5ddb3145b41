// The floor: the least any reader of a host file can cost, pulling the bytes through the file
// in buffers and making one indirect call per byte.
//
// It runs in two places. Inside the benchmark program the call reaches a routine of the same
// object ("near"). From a shared object of its own ("far") it crosses to the host program, as
// every call of the module does: the module is a shared object loaded beside the host, and on
// the machines measured such a call costs about a nanosecond more than a near one.
#pragma once

#include <cstdint>

#include "wsread/wsread.h"

namespace wsbench {

// Reads file from offset 0 in buffers of size bytes at buf and hands every byte to out with
// user1; the count of bytes read.
inline uint64_t pullBytes(HostFile* file, uint8_t* buf, uint32_t size, SOCharOutFn out,
                          uint64_t user1) {
    uint64_t total = 0;
    file->Seek(file, 0, 0);
    for (;;) {
        uint32_t placed = 0;
        if (file->Read(file, buf, size, &placed) != 0 || placed == 0) break;
        for (uint32_t i = 0; i < placed; ++i) out(buf[i], user1, 0);
        total += placed;
    }
    return total;
}

}  // namespace wsbench

// pullBytes, run from the shared object wsbench_floor.
extern "C" uint64_t wsbenchFarPullBytes(HostFile* file, uint8_t* buf, uint32_t size,
                                        SOCharOutFn out, uint64_t user1);

// The host's memory library: blocks from the heap, the handle being the address.
#include "host_memory.h"
#include "host_memory_testing.h"

#include <atomic>
#include <cstdlib>

namespace {

// Disarmed below zero; otherwise the number of allocations that may still succeed before one is
// refused.
std::atomic<int32_t> failAfter{-1};
std::atomic<int64_t> outstanding{0};

// Armed with 2, calls see 2, 1 and 0: the first two pass, the third is refused and leaves -1,
// which disarms the countdown.
bool allocationRefused() {
    int32_t n = failAfter.load();
    while (n >= 0) {
        // A failed exchange reloads n, so racing threads each consume a different count.
        if (failAfter.compare_exchange_weak(n, n - 1)) return n == 0;
    }
    return false;
}

}  // namespace

extern "C" {

uint64_t SYSNativeAlloc(uint64_t size) {
    if (allocationRefused()) return 0;
    // malloc(0) may give null, which would look like a failure.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) return 0;
    ++outstanding;
    return reinterpret_cast<uintptr_t>(block);
}

void* SYSNativeLock(uint64_t handle) { return reinterpret_cast<void*>(handle); }

int32_t SYSNativeUnlock(uint64_t) { return 0; }

int32_t SYSNativeFree(uint64_t handle) {
    if (handle == 0) return -1;
    std::free(reinterpret_cast<void*>(handle));
    --outstanding;
    return 0;
}

void HostMemoryFailAfter(int32_t n) { failAfter.store(n); }

int64_t HostMemoryOutstanding(void) { return outstanding.load(); }
}

// The host's utility library: a small locked table of global options.
#include "host_options.h"

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

constexpr uint32_t kMaxOptionBytes = 64;

struct Options {
    std::mutex lock;
    std::map<int32_t, std::vector<unsigned char>> values;
};

Options& options() {
    // Built on first use, with initialisation the language makes thread-safe, so a caller running
    // during static initialisation still finds a constructed table.
    static Options table;
    return table;
}

}  // namespace

extern "C" {

int32_t UTGetGlobalOption(int32_t optionId, void* value, uint32_t* size) {
    if (value == nullptr || size == nullptr) return -1;
    Options& o = options();
    std::lock_guard<std::mutex> guard(o.lock);
    auto it = o.values.find(optionId);
    if (it == o.values.end()) return 1;
    // Checked before anything is written: with a 4-byte option and *size 2, the result is 2 and
    // both value and *size keep their contents.
    if (it->second.size() > *size) return 2;
    std::memcpy(value, it->second.data(), it->second.size());
    *size = static_cast<uint32_t>(it->second.size());
    return 0;
}

void HostOptionsSet(int32_t optionId, const void* value, uint32_t size) {
    // Longer values are cut, not refused: 100 bytes are stored as their first 64.
    if (size > kMaxOptionBytes) size = kMaxOptionBytes;
    const auto* bytes = static_cast<const unsigned char*>(value);
    Options& o = options();
    std::lock_guard<std::mutex> guard(o.lock);
    // Replaces the whole earlier value, so a shorter one leaves no old tail.
    o.values[optionId].assign(bytes, bytes + size);
}

// Stores four bytes in the machine's own order; a reader must offer room for at least four.
void HostOptionsSetU32(int32_t optionId, uint32_t value) {
    HostOptionsSet(optionId, &value, sizeof value);
}

void HostOptionsClear(int32_t optionId) {
    Options& o = options();
    std::lock_guard<std::mutex> guard(o.lock);
    o.values.erase(optionId);
}
}

// Bodies held until their head: buffered, spooled, and copied behind the head through a filter.
#include "held_body.h"

#include <cstdio>
#include <vector>

namespace wsread {

namespace {

constexpr size_t kCopyChunk = 64 * 1024;

}  // namespace

HeldBody::HeldBody(std::ostream& out, bool hold, BodyFilter filter)
    : out_(out), filter_(std::move(filter)), spool_(hold ? std::make_unique<Spool>() : nullptr) {}

// The buffer of a body that is not held holds whole records, so the filter takes them all.
void HeldBody::flush() {
    if (!filter_) {
        out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    } else {
        filtered_.clear();
        filter_(buffer_, filtered_);
        out_.write(filtered_.data(), static_cast<std::streamsize>(filtered_.size()));
    }
    buffer_.clear();
}

void HeldBody::finish(std::string_view head) {
    out_.write(head.data(), static_cast<std::streamsize>(head.size()));
    if (spool_)
        copyHeld(out_);
    else
        flush();
}

void HeldBody::append(HeldBody& held) {
    if (spool_) {
        spool_->appendSpool(*held.spool_);
        return;
    }
    flush();
    held.copyHeld(out_);
}

// Reads the held body back in chunks; what the filter leaves of a chunk (a record cut in two)
// goes before the next.
void HeldBody::copyHeld(std::ostream& to) {
    std::FILE* file = spool_->release();
    if (file == nullptr) return;
    std::vector<char> chunk(kCopyChunk);
    std::string carried;
    for (size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), file)) > 0;) {
        if (!filter_) {
            to.write(chunk.data(), static_cast<std::streamsize>(n));
            continue;
        }
        if (!carried.empty()) carried.append(chunk.data(), n);
        const std::string_view in = carried.empty() ? std::string_view(chunk.data(), n) : carried;
        filtered_.clear();
        const size_t taken = filter_(in, filtered_);
        to.write(filtered_.data(), static_cast<std::streamsize>(filtered_.size()));
        if (!carried.empty())
            carried.erase(0, taken);
        else
            carried.assign(chunk.data() + taken, n - taken);
    }
    std::fclose(file);
}

std::string HeldBody::error() const {
    return spool_ ? spool_->error() : std::string();
}

}  // namespace wsread

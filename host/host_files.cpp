// The host's file objects: one over memory with injected faults, one over a real file.
#include "host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>

#include "wsread/ids.h"

namespace wshost {

namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kFailed = -1;
constexpr int32_t kFromStart = 0;

// The routines get the HostFile address; it is the first member of the file's impl.
template <typename Impl>
Impl* self(HostFile* file) {
    // The cast from HostFile to Impl holds only while Impl is standard layout and file stays its
    // first member. The assert guards the layout but not the member order.
    static_assert(std::is_standard_layout_v<Impl>);
    return reinterpret_cast<Impl*>(file);
}

}  // namespace

// ---- MemoryFile

struct MemoryFile::Impl {
    HostFile file;
    std::vector<uint8_t> data;
    FileFaults faults;
    FileCalls calls;
    int64_t pos = 0;

    static int32_t read(HostFile* f, void* buf, uint32_t count, uint32_t* placed);
    static int32_t seek(HostFile* f, int32_t origin, int32_t pos);
    static int32_t tell(HostFile* f, uint32_t* pos);
    static int32_t getInfo(HostFile* f, int32_t selector, void* data);
    static int32_t seek64(HostFile* f, int32_t origin, int64_t pos);
    static int32_t tell64(HostFile* f, int64_t* pos);

    // The 64-bit slots follow the fault setting as hostFile() finds it; a test may null one
    // slot by hand afterwards.
    void syncSlots() {
        // Tests can change the faults through faults() at any time, but a change to
        // no64BitRoutines shows only after the next hostFile() call. That call also puts back a
        // slot nulled by hand.
        file.Seek64 = faults.no64BitRoutines ? nullptr : seek64;
        file.Tell64 = faults.no64BitRoutines ? nullptr : tell64;
    }
    int32_t seekTo(int32_t origin, int64_t target) {
        // Seek and Seek64 share one numbering, and the caller has already counted this call. After
        // one Seek and one Seek64 the sum is 2, so seekFailsOnCall = 2 fails the second. The
        // default 0 matches no call.
        const int seekCall = calls.seeks + calls.seeks64;
        if (seekCall == faults.seekFailsOnCall) return kFailed;
        if (origin != kFromStart || target < 0) return kFailed;
        pos = target;
        return kOk;
    }
};

// The count is cut first to what the data holds, then to readChunk. With 10 bytes, pos 8 and count
// 4, n is 2; a readChunk of 1 makes it 1 and pos becomes 9. At or past the end n stays 0 and the
// call still succeeds. An injected failure leaves buffer, placed and pos untouched.
int32_t MemoryFile::Impl::read(HostFile* f, void* buf, uint32_t count, uint32_t* placed) {
    Impl* m = self<Impl>(f);
    ++m->calls.reads;
    if (m->calls.reads == m->faults.readFailsOnCall) return kFailed;
    const auto size = static_cast<int64_t>(m->data.size());
    uint32_t n = 0;
    if (m->pos < size) n = static_cast<uint32_t>(std::min<int64_t>(count, size - m->pos));
    if (m->faults.readChunk != 0) n = std::min(n, m->faults.readChunk);
    if (n != 0) std::memcpy(buf, m->data.data() + m->pos, n);
    m->pos += n;
    *placed = n;
    // The shift comes after the bytes are placed, so it affects only where the next call finds the
    // file. It is held at 0 from below: pos 9 with a move of -20 gives 0.
    m->pos = std::max<int64_t>(0, m->pos + m->faults.moveAfterRead);
    return kOk;
}

int32_t MemoryFile::Impl::seek(HostFile* f, int32_t origin, int32_t pos) {
    Impl* m = self<Impl>(f);
    ++m->calls.seeks;
    return m->seekTo(origin, pos);
}

int32_t MemoryFile::Impl::seek64(HostFile* f, int32_t origin, int64_t pos) {
    Impl* m = self<Impl>(f);
    ++m->calls.seeks64;
    return m->seekTo(origin, pos);
}

// Stores the low 32 bits of the position, so 4294967298 is given as 2; tell64 gives the whole
// value. Under tellWritesNothing the caller's variable keeps its old content, though the call is
// still counted.
int32_t MemoryFile::Impl::tell(HostFile* f, uint32_t* pos) {
    Impl* m = self<Impl>(f);
    ++m->calls.tells;
    if (m->faults.tellWritesNothing) return kFailed;
    *pos = static_cast<uint32_t>(static_cast<uint64_t>(m->pos));
    return kOk;
}

int32_t MemoryFile::Impl::tell64(HostFile* f, int64_t* pos) {
    Impl* m = self<Impl>(f);
    ++m->calls.tells64;
    if (m->faults.tellWritesNothing) return kFailed;
    *pos = m->pos;
    return kOk;
}

int32_t MemoryFile::Impl::getInfo(HostFile* f, int32_t, void*) {
    Impl* m = self<Impl>(f);
    ++m->calls.getInfos;
    return m->faults.getInfoResult;
}

MemoryFile::MemoryFile(std::vector<uint8_t> data, FileFaults faults) : impl_(new Impl{}) {
    impl_->file.Read = Impl::read;
    impl_->file.Seek = Impl::seek;
    impl_->file.Tell = Impl::tell;
    impl_->file.GetInfo = Impl::getInfo;
    impl_->data = std::move(data);
    impl_->faults = faults;
    impl_->syncSlots();
}

MemoryFile::~MemoryFile() = default;

HostFile* MemoryFile::hostFile() {
    impl_->syncSlots();
    return &impl_->file;
}

const FileCalls& MemoryFile::calls() const {
    return impl_->calls;
}
int64_t MemoryFile::position() const {
    return impl_->pos;
}
// Goes round seekTo, so it counts as no seek and cannot meet seekFailsOnCall.
void MemoryFile::setPosition(int64_t pos) {
    impl_->pos = pos;
}
FileFaults& MemoryFile::faults() {
    return impl_->faults;
}

// ---- PosixFile

struct PosixFile::Impl {
    HostFile file;
    int fd = -1;
    // The descriptor's offset, kept here so that a tell or a seek to where the file already is
    // (the stream asks before every refill) costs no system call.
    int64_t pos = 0;
    int error = 0;

    static int32_t read(HostFile* f, void* buf, uint32_t count, uint32_t* placed);
    static int32_t seek(HostFile* f, int32_t origin, int32_t pos);
    static int32_t tell(HostFile* f, uint32_t* pos);
    static int32_t getInfo(HostFile* f, int32_t selector, void* data);
    static int32_t seek64(HostFile* f, int32_t origin, int64_t pos);
    static int32_t tell64(HostFile* f, int64_t* pos);

    int32_t seekTo(int32_t origin, int64_t target) {
        if (origin != kFromStart || target < 0) return kFailed;
        // Relies on pos matching the descriptor's real offset, so whatever moves the descriptor
        // must update pos too. A seek skipped here cannot fail either.
        if (target == pos) return kOk;
        if (lseek(fd, target, SEEK_SET) < 0) return failed();
        pos = target;
        return kOk;
    }
    int32_t failed() {
        // Keeps the first errno only; later failures do not replace it. It must run before another
        // system call can change errno.
        if (error == 0) error = errno;
        return kFailed;
    }
};

// Fills as much of the request as the file has: short reads are retried until the end.
int32_t PosixFile::Impl::read(HostFile* f, void* buf, uint32_t count, uint32_t* placed) {
    Impl* p = self<Impl>(f);
    uint32_t total = 0;
    while (total < count) {
        // Each pass asks only for what is still missing, placed behind what has arrived. For a
        // request of 100 where the system gives 60, the next pass asks for 40 at offset 60.
        const ssize_t n = ::read(p->fd, static_cast<char*>(buf) + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is recorded before lseek, which could overwrite it. Earlier passes may have
            // moved the descriptor while pos still has its old value, so pos is taken afresh from
            // the system. placed is not written on this path.
            const int32_t result = p->failed();
            p->pos = lseek(p->fd, 0, SEEK_CUR);
            return result;
        }
        // Zero bytes means the end of the file. The call then succeeds with a total below count,
        // possibly 0.
        if (n == 0) break;
        total += static_cast<uint32_t>(n);
    }
    p->pos += total;
    *placed = total;
    return kOk;
}

int32_t PosixFile::Impl::seek(HostFile* f, int32_t origin, int32_t pos) {
    return self<Impl>(f)->seekTo(origin, pos);
}

int32_t PosixFile::Impl::seek64(HostFile* f, int32_t origin, int64_t pos) {
    return self<Impl>(f)->seekTo(origin, pos);
}

int32_t PosixFile::Impl::tell(HostFile* f, uint32_t* pos) {
    const int64_t at = self<Impl>(f)->pos;
    if (at < 0) return kFailed;
    *pos = static_cast<uint32_t>(static_cast<uint64_t>(at));
    return kOk;
}

int32_t PosixFile::Impl::tell64(HostFile* f, int64_t* pos) {
    const int64_t at = self<Impl>(f)->pos;
    if (at < 0) return kFailed;
    *pos = at;
    return kOk;
}

// Says yes to the one selector FILEINFO_ALLOW_64 and refuses all others; data is never written.
int32_t PosixFile::Impl::getInfo(HostFile*, int32_t selector, void*) {
    return selector == FILEINFO_ALLOW_64 ? kOk : kFailed;
}

PosixFile::PosixFile() : impl_(new Impl{}) {
    impl_->file.Read = Impl::read;
    impl_->file.Seek = Impl::seek;
    impl_->file.Tell = Impl::tell;
    impl_->file.GetInfo = Impl::getInfo;
    impl_->file.Seek64 = Impl::seek64;
    impl_->file.Tell64 = Impl::tell64;
}

std::unique_ptr<PosixFile> PosixFile::open(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    return adopt(fd);
}

std::unique_ptr<PosixFile> PosixFile::adopt(int fd) {
    std::unique_ptr<PosixFile> file(new PosixFile());
    file->impl_->fd = fd;
    // SEEK_CUR asks for the offset without moving it, which gives seekTo a true starting value. A
    // descriptor that cannot seek yields -1, and tell and tell64 fail on a negative position.
    file->impl_->pos = lseek(fd, 0, SEEK_CUR);
    return file;
}

PosixFile::~PosixFile() {
    if (impl_->fd >= 0) close(impl_->fd);
}

HostFile* PosixFile::hostFile() {
    return &impl_->file;
}

int PosixFile::descriptor() const {
    return impl_->fd;
}

int PosixFile::error() const {
    return impl_->error;
}

// Asks the system each time, so a file that grows shows its new size. Gives -1 when fstat fails,
// without recording that in error.
int64_t PosixFile::size() const {
    struct stat st {};
    return fstat(impl_->fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

}  // namespace wshost

// The zip archive over libzip, built in a temporary file.
#include "package_writer.h"

#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "temp_files.h"

namespace wsread {

namespace {

// Entries carry a fixed time, so that one document always gives the same archive.
constexpr time_t kEntryTime = 315532800;  // 1980-01-01, the first time a zip entry can hold
constexpr size_t kCopyChunk = 64 * 1024;

// A new empty temporary file in TMPDIR (or /tmp): its descriptor, and its path in path; -1
// with the reason in error when none could be made.
int makeTempFile(std::string& path, std::string& error) {
    // An empty TMPDIR counts as unset. The path goes to createTempFile as a template ending in
    // XXXXXX.
    const char* dir = std::getenv("TMPDIR");
    path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/wsread-XXXXXX";
    const int fd = createTempFile(path);
    if (fd < 0) error = std::string("temporary file: ") + std::strerror(errno);
    return fd;
}

}  // namespace

// zip is non-null only while the archive is open: it stays null when opening failed and becomes
// null again once finish() has closed it.
struct PackageWriter::Archive {
    zip_t* zip = nullptr;
    std::string path;
};

PackageWriter::PackageWriter() : archive_(std::make_unique<Archive>()) {
    const int fd = makeTempFile(archive_->path, error_);
    if (fd < 0) return;
    ::close(fd);
    int code = 0;
    // The file already exists and is empty; ZIP_TRUNCATE has libzip disregard its content instead
    // of reading it as an archive.
    archive_->zip = zip_open(archive_->path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive_->zip == nullptr) {
        zip_error_t reason;
        zip_error_init_with_code(&reason, code);
        error_ = std::string("zip archive: ") + zip_error_strerror(&reason);
        zip_error_fini(&reason);
    }
}

PackageWriter::~PackageWriter() {
    // Reached with an open archive when finish() never ran or failed. Discarding writes nothing,
    // and held_ is still alive here because members are destroyed after this body.
    if (archive_->zip != nullptr) zip_discard(archive_->zip);
    if (!archive_->path.empty()) releaseTempFile(archive_->path, true);
}

void PackageWriter::addSource(const std::string& name, void* source, Method method) {
    auto* src = static_cast<zip_source_t*>(source);
    if (src == nullptr) {
        // The first error is kept, since later ones often just follow from it.
        if (error_.empty()) error_ = std::string("zip archive: ") + zip_strerror(archive_->zip);
        return;
    }
    // On success the archive owns src; on failure it is still ours to free. Without
    // ZIP_FL_OVERWRITE a name already in the archive is refused, which ends up in error_.
    const zip_int64_t index = zip_file_add(archive_->zip, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(src);
        if (error_.empty()) error_ = std::string("zip archive: ") + zip_strerror(archive_->zip);
        return;
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    zip_file_set_mtime(archive_->zip, entry, kEntryTime, 0);
    zip_set_file_compression(archive_->zip, entry,
                             method == Method::stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
}

void PackageWriter::add(const std::string& name, std::string data, Method method) {
    if (archive_->zip == nullptr) return;
    // libzip keeps a pointer to these bytes and reads them only in zip_close. A deque leaves its
    // elements in place as it grows, while a vector would move the strings and their short inline
    // buffers.
    held_.push_back(std::move(data));
    addSource(name, zip_source_buffer(archive_->zip, held_.back().data(), held_.back().size(), 0),
              method);
}

void PackageWriter::add(const std::string& name, Spool& part) {
    if (!part.error().empty() && error_.empty()) error_ = part.error();
    // From here the FILE is ours, so each path must close it or hand it to libzip.
    std::FILE* file = part.release();
    if (archive_->zip == nullptr || file == nullptr) {
        if (file != nullptr) std::fclose(file);
        return;
    }
    // libzip closes the file with the source.
    zip_source_t* source = zip_source_filep(archive_->zip, file, 0, -1);
    if (source == nullptr) std::fclose(file);
    addSource(name, source, Method::deflated);
}

bool PackageWriter::finish(std::ostream& out, std::string& error) {
    if (error_.empty() && archive_->zip != nullptr) {
        // Parts are read and compressed here. A failed close leaves zip set, so the destructor
        // still discards it.
        if (zip_close(archive_->zip) != 0)
            error_ = std::string("zip archive: ") + zip_strerror(archive_->zip);
        else
            archive_->zip = nullptr;
    }
    if (!error_.empty()) {
        error = error_;
        return false;
    }
    std::FILE* file = std::fopen(archive_->path.c_str(), "rb");
    if (file == nullptr) {
        error = std::string("zip archive: ") + std::strerror(errno);
        return false;
    }
    std::string chunk(kCopyChunk, '\0');
    // A 150000-byte archive goes out as 65536, 65536 and 18928 bytes.
    for (size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), file)) > 0;)
        out.write(chunk.data(), static_cast<std::streamsize>(n));
    std::fclose(file);
    return true;
}

}  // namespace wsread

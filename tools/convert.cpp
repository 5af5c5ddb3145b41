// Opening inputs and running the driver with the trace writer or a renderer behind a listener.
#include "convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "identify.h"
#include "lean_routines.h"
#include "listener.h"
#include "output.h"
#include "recording_routines.h"
#include "renderer.h"
#include "temp_files.h"
#include "trace_writer.h"

namespace wsread {

namespace {

// The blocks of calls between the reading and the rendering thread: enough to ride out the
// renderer's slower stretches, few enough that memory stays small.
constexpr size_t kPipelineBlocks = 4;
constexpr size_t kBlockCodes = 64 * 1024;

constexpr size_t kReadChunk = 64 * 1024;

std::string tooLarge() {
    return "larger than 2 GiB, which the reader cannot address";
}

std::string spoolFailure() {
    return std::string("spooling the input: ") + std::strerror(errno);
}

// Writes size bytes into the spool file to; false with the reason when it cannot.
bool spoolBytes(int to, const void* data, size_t size, std::string& error) {
    if (writeAll(to, static_cast<const char*>(data), size)) return true;
    error = spoolFailure();
    return false;
}

// Copies a stream into to, which it leaves at its end; false with the reason when the stream
// fails, the copy cannot be written or the stream is too large.
bool copyStream(int from, int to, uint64_t& size, std::string& error) {
    std::vector<char> chunk(kReadChunk);
    size = 0;
    for (;;) {
        const ssize_t n = ::read(from, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (n == 0) return true;
        size += static_cast<uint64_t>(n);
        if (size > MAX_INPUT_BYTES) {
            error = tooLarge();
            return false;
        }
        if (!spoolBytes(to, chunk.data(), static_cast<size_t>(n), error)) return false;
    }
}

// The start of an open file, for identification.
bool readSample(int fd, std::vector<uint8_t>& head, std::string& error) {
    head.resize(IDENTIFY_SAMPLE_BYTES);
    const ssize_t n = ::pread(fd, head.data(), head.size(), 0);
    if (n < 0) {
        error = std::strerror(errno);
        return false;
    }
    head.resize(static_cast<size_t>(n));
    return true;
}

// The descriptor a name such as /dev/stdin or /dev/fd/63 (a shell's <(...)) stands for; -1
// for any other name.
int inheritedDescriptor(const std::string& name) {
    if (name == "/dev/stdin") return STDIN_FILENO;
    for (const char* dir : {"/dev/fd/", "/proc/self/fd/"}) {
        if (!name.starts_with(dir)) continue;
        int fd = -1;
        const char* begin = name.c_str() + std::strlen(dir);
        const char* end = name.c_str() + name.size();
        auto [ptr, ec] = std::from_chars(begin, end, fd);
        if (ec == std::errc() && ptr == end && begin != end) return fd;
    }
    return -1;
}

// A document read to its end, or the reason it was not.
bool readToTheEnd(const InputDocument& input, const wshost::DriveResult& result, std::string& error,
                  std::string* warning) {
    if (input.readError() != 0) {
        error = std::strerror(input.readError());
        return false;
    }
    if (result.endedByAbort) {
        error = "the reader could not seek past a sequence; the rest was not read";
        return false;
    }
    if (result.aborts > 0 && warning != nullptr)
        *warning = "warning: a dot command holds a sequence too long for it; read on as text";
    return true;
}

bool driveInto(const wshost::Module& module, InputDocument& input, const Options& options,
               wshost::OutputRoutines& routines, std::string& error, std::string* warning) {
    wshost::DriveOptions drive;
    drive.stop = options.stop;
    drive.fileType = chosenFileType(options, input);
    const wshost::DriveResult result = wshost::drive(module, input.hostFile(), routines, drive);
    switch (result.status) {
        case wshost::DriveStatus::ok:
            return readToTheEnd(input, result, error, warning);
        case wshost::DriveStatus::noBlock:
            error = "the module could not allocate a document block";
            break;
        case wshost::DriveStatus::noStream:
            error = "the module could not create its input stream";
            break;
    }
    return false;
}

// Reads the document through the lean routines into a listener, and ends it there. A single
// conversion reads on one thread and renders on another, unless asked for one (a batch job is a
// thread already).
bool readInto(const wshost::Module& module, InputDocument& input, const Options& options,
              Listener& listener, std::string& error, std::string* warning) {
    std::unique_ptr<BlockSink> blocks;
    if (options.twoThreads) {
        blocks = std::make_unique<BlockPipeline>(listener, kPipelineBlocks, kBlockCodes);
    } else {
        blocks = std::make_unique<InlineBlocks>(listener, kBlockCodes);
    }
    LeanRoutines routines(*blocks, options.stop);
    const bool read = driveInto(module, input, options, routines, error, warning);
    routines.finish();
    if (!read) return false;
    listener.finish();
    return true;
}

}  // namespace

std::unique_ptr<DocumentSink> makeRenderer(Format format, std::ostream& out,
                                           const RenderOptions& options) {
    switch (format) {
        case Format::text:
            return makeTextRenderer(out, options);
        case Format::markdown:
            return makeMarkdownRenderer(out, options);
        case Format::html:
            return makeHtmlRenderer(out, options);
        case Format::rtf:
            return makeRtfRenderer(out, options);
#ifdef WSREAD_WITH_ZIP
        case Format::docx:
            return makeDocxRenderer(out, options);
        case Format::odt:
            return makeOdtRenderer(out, options);
#endif
#ifdef WSREAD_WITH_PDF
        case Format::pdf:
            return makePdfRenderer(out, options);
#endif
        default:
            break;
    }
    return nullptr;
}

std::string documentTitle(const std::string& inputName) {
    if (inputName == "-") return "stdin";
    const size_t slash = inputName.find_last_of('/');
    return slash == std::string::npos ? inputName : inputName.substr(slash + 1);
}

std::unique_ptr<InputDocument> InputDocument::open(const std::string& name, std::string& error) {
    std::unique_ptr<InputDocument> doc(new InputDocument());
    doc->name_ = name;
    if (name.empty()) {
        error = "empty file name";
        return nullptr;
    }
    if (name == "-") return doc->spool(STDIN_FILENO, error) ? std::move(doc) : nullptr;
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "is a directory";
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) return doc->spoolStream(st, error) ? std::move(doc) : nullptr;
    if (static_cast<uint64_t>(st.st_size) > MAX_INPUT_BYTES) {
        error = tooLarge();
        return nullptr;
    }
    doc->file_ = wshost::PosixFile::open(name, error);
    if (!doc->file_ || !readSample(doc->file_->descriptor(), doc->head_, error)) return nullptr;
    doc->size_ = static_cast<uint64_t>(st.st_size);
    doc->device_ = st.st_dev;
    doc->inode_ = st.st_ino;
    return doc;
}

// A pipe, a socket or a terminal cannot seek: it is spooled, as standard input is.
// Other devices are refused, since one such as /dev/zero never ends.
bool InputDocument::spoolStream(const struct stat& st, std::string& error) {
    // The pipe's writer may be gone already: reopening it would wait for another forever.
    if (const int inherited = inheritedDescriptor(name_); inherited >= 0)
        return spool(inherited, error);
    const int fd = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const bool stream = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || ::isatty(fd);
    const bool read = stream && spool(fd, error);
    ::close(fd);
    if (!stream) error = "a device, not a document file";
    return read;
}

// A stream is copied into an unlinked temporary file, which the reader then seeks like any
// file: the input is never held in memory. Standard input that is a regular file at its start
// is read in place.
bool InputDocument::spool(int fd, std::string& error) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        device_ = st.st_dev;
        inode_ = st.st_ino;
    }
    if (S_ISREG(st.st_mode) && ::lseek(fd, 0, SEEK_CUR) == 0) {
        if (static_cast<uint64_t>(st.st_size) > MAX_INPUT_BYTES) {
            error = tooLarge();
            return false;
        }
        const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (own < 0 || !readSample(own, head_, error)) {
            if (own < 0) error = std::strerror(errno);
            if (own >= 0) ::close(own);
            return false;
        }
        size_ = static_cast<uint64_t>(st.st_size);
        file_ = wshost::PosixFile::adopt(own);
        return true;
    }
    const int spool = createAnonymousFile();
    if (spool < 0) {
        error = spoolFailure();
        return false;
    }
    if (!copyStream(fd, spool, size_, error) || !readSample(spool, head_, error) ||
        ::lseek(spool, 0, SEEK_SET) != 0) {
        ::close(spool);
        return false;
    }
    file_ = wshost::PosixFile::adopt(spool);
    return true;
}

std::unique_ptr<InputDocument> InputDocument::fromDescriptor(int fd, const std::string& name,
                                                             std::string& error) {
    std::unique_ptr<InputDocument> doc(new InputDocument());
    doc->name_ = name;
    return doc->spool(fd, error) ? std::move(doc) : nullptr;
}

std::unique_ptr<InputDocument> InputDocument::fromMemory(std::span<const uint8_t> data,
                                                         const std::string& name,
                                                         std::string& error) {
    if (data.size() > MAX_INPUT_BYTES) {
        error = tooLarge();
        return nullptr;
    }
    const int fd = createAnonymousFile();
    if (fd < 0) {
        error = spoolFailure();
        return nullptr;
    }
    std::unique_ptr<InputDocument> doc(new InputDocument());
    doc->name_ = name;
    // Read in place from the start, like a regular file given as standard input.
    const bool read = spoolBytes(fd, data.data(), data.size(), error) &&
                      ::lseek(fd, 0, SEEK_SET) == 0 && doc->spool(fd, error);
    ::close(fd);
    return read ? std::move(doc) : nullptr;
}

InputDocument::~InputDocument() = default;

int InputDocument::readError() const {
    return file_ ? file_->error() : 0;
}

bool InputDocument::isSameFileAs(int fd) const {
    struct stat st {};
    return inode_ != 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == device_ &&
           st.st_ino == inode_;
}

uint32_t InputDocument::detectedType() const {
    return detectFileType(head_);
}

ContentKind InputDocument::content() const {
    return classifyContent(head_);
}

HostFile* InputDocument::hostFile() {
    return file_->hostFile();
}

uint32_t chosenFileType(const Options& options, const InputDocument& input) {
    return options.fileType.value_or(input.detectedType());
}

std::vector<std::string> moduleFontNames(const wshost::Module& module) {
    std::vector<std::string> names;
    const WsFontEntry* table = module.api().WsInit;
    for (int i = 0; i < WS_FONT_ENTRIES && table[i].present != 0 && table[i].name != nullptr; ++i)
        names.emplace_back(table[i].name);
    return names;
}

bool convertDocument(const wshost::Module& module, InputDocument& input, const Options& options,
                     std::ostream& out, std::string& error, std::string* warning) {
    if (!options.fileType && input.content() == ContentKind::other) {
        error = NOT_WORDSTAR;
        return false;
    }
    if (options.format == Format::trace) {
        wshost::TraceWriter writer(out, wshost::TraceBuffering::perRead);
        wshost::RecordingSession session(writer, options.stop);
        wshost::RecordingSession::Active active(session);
        return driveInto(module, input, options, session, error, warning);
    }
    RenderOptions render = options.render;
    render.fontNames = moduleFontNames(module);
    for (const auto& [number, name] : options.fontNames) {
        if (number >= render.fontNames.size()) render.fontNames.resize(number + 1u);
        render.fontNames[number] = name;
    }
    if (render.title.empty()) render.title = documentTitle(input.name());
    if (render.generation.empty())
        render.generation = wshost::fileTypeName(module, chosenFileType(options, input));
    const ListenerOptions listening{render.embedded, render.fontNames};
    const OutputFormat& format = outputFormat(options.format);
    // The paged formats declare fonts and the page before the text: a first pass finds them.
    render.surveyAsItWrites = (format.uses & USES_OWN_SURVEY) != 0;
    if ((format.uses & USES_SURVEY) != 0) {
        Surveyor surveyor(render.survey);
        Listener survey(surveyor, listening);
        if (!readInto(module, input, options, survey, error, nullptr)) return false;
    }
    std::unique_ptr<DocumentSink> sink = makeRenderer(options.format, out, render);
    if (!sink) {
        error = "cannot write " + std::string(format.name) + ": " + std::string(format.missing);
        return false;
    }
    Listener listener(*sink, listening);
    if (!readInto(module, input, options, listener, error, warning)) return false;
    error = sink->error();
    return error.empty();
}

}  // namespace wsread

// Opening inputs and running the driver with the trace writer or a renderer behind a listener.
#include "convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "identify.h"
#include "listener.h"
#include "renderer.h"
#include "trace_writer.h"

namespace wsread {

namespace {

constexpr size_t kReadChunk = 64 * 1024;

std::string tooLarge() {
    return "larger than 2 GiB, which the reader cannot address";
}

// Reads all of standard input; false with the reason when it fails or is too large.
bool readStandardInput(std::vector<uint8_t>& data, std::string& error) {
    std::vector<uint8_t> chunk(kReadChunk);
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (n == 0) return true;
        if (data.size() + static_cast<size_t>(n) > MAX_INPUT_BYTES) {
            error = tooLarge();
            return false;
        }
        data.insert(data.end(), chunk.begin(), chunk.begin() + n);
    }
}

// The first bytes of a file, for identification; fewer when the file is shorter.
bool readHead(const std::string& path, std::vector<uint8_t>& head, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    head.resize(IDENTIFY_HEAD_BYTES);
    const ssize_t n = ::pread(fd, head.data(), head.size(), 0);
    const int readErrno = errno;
    ::close(fd);
    if (n < 0) {
        error = std::strerror(readErrno);
        return false;
    }
    head.resize(static_cast<size_t>(n));
    return true;
}

// The module's calls go to a trace writer or, through a listener, to a renderer.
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
        case Format::trace:
            break;
    }
    return nullptr;
}

bool driveInto(const wshost::Module& module, InputDocument& input, const Options& options,
               wshost::HostCalls& calls, std::string& error) {
    wshost::DriveOptions drive;
    drive.stop = options.stop;
    drive.fileType = chosenFileType(options, input);
    const wshost::DriveResult result = wshost::drive(module, input.hostFile(), calls, drive);
    switch (result.status) {
        case wshost::DriveStatus::ok:
            return true;
        case wshost::DriveStatus::noBlock:
            error = "the module could not allocate a document block";
            break;
        case wshost::DriveStatus::noStream:
            error = "the module could not create its input stream";
            break;
    }
    return false;
}

}  // namespace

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
    if (name == "-") {
        std::vector<uint8_t> data;
        if (!readStandardInput(data, error)) return nullptr;
        doc->size_ = data.size();
        doc->head_.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                           data.size(), IDENTIFY_HEAD_BYTES)));
        doc->memory_ = std::make_unique<wshost::MemoryFile>(std::move(data));
        return doc;
    }
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "is a directory";
        return nullptr;
    }
    // A device or a pipe may never end, and cannot seek: only "-" reads a stream.
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return nullptr;
    }
    if (static_cast<uint64_t>(st.st_size) > MAX_INPUT_BYTES) {
        error = tooLarge();
        return nullptr;
    }
    if (!readHead(name, doc->head_, error)) return nullptr;
    doc->file_ = wshost::PosixFile::open(name, error);
    if (!doc->file_) return nullptr;
    doc->size_ = static_cast<uint64_t>(st.st_size);
    return doc;
}

InputDocument::~InputDocument() = default;

uint32_t InputDocument::detectedType() const {
    return detectFileType(head_);
}

HostFile* InputDocument::hostFile() {
    return file_ ? file_->hostFile() : memory_->hostFile();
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
                     std::ostream& out, std::string& error) {
    if (options.format == Format::trace) {
        wshost::TraceWriter writer(out);
        return driveInto(module, input, options, writer, error);
    }
    RenderOptions render = options.render;
    render.fontNames = moduleFontNames(module);
    if (render.title.empty()) render.title = documentTitle(input.name());
    std::unique_ptr<DocumentSink> sink = makeRenderer(options.format, out, render);
    if (!sink) {
        error = "this output format is not built yet";
        return false;
    }
    Listener listener(*sink);
    if (!driveInto(module, input, options, listener, error)) return false;
    listener.finish();
    return true;
}

}  // namespace wsread

// One document through the module: its input, its file type and its conversion to a format.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "host_files.h"
#include "identify.h"
#include "module.h"
#include "options.h"

namespace wsread {

// The module keeps stream positions in 32 bits: a larger file cannot be read correctly.
inline constexpr uint64_t MAX_INPUT_BYTES = uint64_t{1} << 31;

// A document to read: a file opened by path, or a stream (standard input, a pipe) spooled to
// an unlinked temporary file (the module seeks, a pipe cannot).
class InputDocument {
  public:
    // "-" is standard input. Null with a one-line reason when the input cannot be read.
    static std::unique_ptr<InputDocument> open(const std::string& name, std::string& error);
    // A stream read to its end, called name in messages and titles.
    static std::unique_ptr<InputDocument> fromDescriptor(int fd, const std::string& name,
                                                         std::string& error);
    static std::unique_ptr<InputDocument> fromMemory(std::span<const uint8_t> data,
                                                     const std::string& name, std::string& error);
    ~InputDocument();
    InputDocument(const InputDocument&) = delete;
    InputDocument& operator=(const InputDocument&) = delete;

    const std::string& name() const { return name_; }
    uint64_t size() const { return size_; }
    // errno of the first failed read of the input, 0 while none failed.
    int readError() const;
    // The input and the file open on fd are one regular file.
    bool isSameFileAs(int fd) const;
    // The file type its first bytes show.
    uint32_t detectedType() const;
    // What kind of file its start shows.
    ContentKind content() const;
    HostFile* hostFile();

  private:
    InputDocument() = default;
    bool spoolStream(const struct stat& st, std::string& error);
    bool spool(int fd, std::string& error);
    std::string name_;
    uint64_t size_ = 0;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::vector<uint8_t> head_;
    std::unique_ptr<wshost::PosixFile> file_;
};

// The file type to read a document as: the one asked for, else the one detected.
uint32_t chosenFileType(const Options& options, const InputDocument& input);

// The renderer of a format, writing to out; null for the trace, which needs none. A new
// format adds its case here.
std::unique_ptr<DocumentSink> makeRenderer(Format format, std::ostream& out,
                                           const RenderOptions& options);

// The title a document's rendering gets: the input's file name, "stdin" for standard input.
std::string documentTitle(const std::string& inputName);

// Font names by font number from the module's exported font table.
std::vector<std::string> moduleFontNames(const wshost::Module& module);

// Converts the document to out in the chosen format. False with a one-line reason when the
// module could not read it, the input could not be read to its end, or the reader had to stop
// early. A problem the reading survived is described in warning, if given.
bool convertDocument(const wshost::Module& module, InputDocument& input, const Options& options,
                     std::ostream& out, std::string& error, std::string* warning = nullptr);

}  // namespace wsread

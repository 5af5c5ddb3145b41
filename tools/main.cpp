// wsread: converts WordStar documents through libwsread-convert, which loads the reader
// module as any host does.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "batch.h"
#include "host_options.h"
#include "library_calls.h"
#include "message.h"
#include "options.h"
#include "output.h"
#include "temp_files.h"
#include "wsread/ids.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// The input buffer the converter asks the module for, in kilobytes (host option 112).
constexpr uint32_t kDefaultBufferKb = 64;

// Returns the failure status so that callers can report and leave in one statement, as in "return
// fail(name, error)". Both parts go through printable first, since names and reasons may carry
// text from outside the program.
int fail(const std::string& what, const std::string& reason) {
    std::fprintf(stderr, "wsread: %s: %s\n", wsread::printable(what).c_str(),
                 wsread::printable(reason).c_str());
    return kExitFailed;
}

int succeeded(const std::string& name, wsread_document* doc) {
    // A warning is printed in the same form as an error, but the status fail returns is dropped on
    // purpose: a document converted with a warning still exits with 0.
    if (const std::string warning = wsread_warning(doc); !warning.empty()) fail(name, warning);
    return kExitOk;
}

// A target that is no regular file (a device, a pipe) is written in place: it cannot be
// replaced by a rename, and must not be.
bool writesInPlace(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts as regular. A path that does
    // not exist yet makes stat fail and gives false, which sends a new output file to
    // convertToFile.
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

int convertToStdout(wsread_document* doc, const std::string& name, const wsread::Options& options) {
    // Reading a file while appending to it would never end.
    if (wsread_is_same_file(doc, STDOUT_FILENO)) return fail(name, "input file is output file");
    wsread::FdOutput buf(STDOUT_FILENO);
    std::ostream out(&buf);
    std::string error;
    if (!wsread::convertInto(doc, name, options, out, error)) return fail(name, error);
    // Bytes may still sit in buf after the conversion, so a write error such as a full disk may
    // show only here; success must not be reported before this flush.
    if (!buf.flushAll()) return fail("standard output", std::strerror(buf.error()));
    return succeeded(name, doc);
}

int convertToFile(wsread_document* doc, const std::string& name, const wsread::Options& options) {
    std::string error;
    std::unique_ptr<wsread::AtomicFile> file = wsread::AtomicFile::create(options.output, error);
    if (!file) return fail(options.output, error);
    if (!wsread::convertInto(doc, name, options, file->stream(), error)) return fail(name, error);
    // Reached only after the whole document was converted. An earlier return destroys the file
    // object without a commit.
    if (!file->commit(error)) return fail(options.output, error);
    return succeeded(name, doc);
}

int convertToDevice(wsread_document* doc, const std::string& name, const wsread::Options& options) {
    std::FILE* device = std::fopen(options.output.c_str(), "w");
    if (device == nullptr) return fail(options.output, std::strerror(errno));
    // The FILE serves only to open and close the device: output goes through buf straight to its
    // descriptor, not through stdio's own buffer.
    wsread::FdOutput buf(fileno(device));
    std::ostream out(&buf);
    std::string error;
    const bool converted = wsread::convertInto(doc, name, options, out, error);
    // Flushed while the descriptor is still open, and even after a failed conversion. Both results
    // are kept until after fclose so that every path closes the device; a conversion error is
    // reported ahead of a write error.
    const bool written = buf.flushAll();
    std::fclose(device);
    if (!converted) return fail(name, error);
    if (!written) return fail(options.output, std::strerror(buf.error()));
    return succeeded(name, doc);
}

int convertSingle(const wsread::Options& options) {
    std::string error;
    // Needs at least one input, as front() on an empty list is undefined; any further inputs are
    // ignored here.
    const std::string& name = options.inputs.front();
    wsread::Document doc = wsread::openDocument(name, error);
    if (!doc) return fail(name, error);
    if (options.output.empty()) return convertToStdout(doc.get(), name, options);
    // The input is already open at this point, but nothing has touched the output yet. This check
    // has to stay ahead of both writers below, because opening a target with "w" truncates it. The
    // name "-" is not compared as a path.
    if (name != "-" && wsread::sameFile(name, options.output))
        return fail(options.output, "the output would replace the input");
    if (writesInPlace(options.output)) return convertToDevice(doc.get(), name, options);
    return convertToFile(doc.get(), name, options);
}

int identify(const wsread::Options& options) {
    // One bad input does not stop the loop: with three names of which the second fails, the first
    // and third are still listed and the result is 1.
    int status = kExitOk;
    for (const std::string& name : options.inputs) {
        std::string error;
        wsread::Document doc = wsread::openDocument(name, error);
        // The type given by the user has to be set before the type name is asked for.
        if (doc && options.fileType)
            wsread_set_option(doc.get(), "from", std::to_string(*options.fileType).c_str());
        const char* type = doc ? wsread_type_name(doc.get()) : nullptr;
        if (type == nullptr) {
            // The reason comes from two places: error when the document did not open, lastReason
            // when it opened but yielded no type name.
            status = fail(name, doc ? wsread::lastReason(name) : error);
            continue;
        }
        std::cout << wsread::printable(name) << ": " << type << '\n';
    }
    std::cout.flush();
    // errno is read directly after the flush, before another call can change it. A reader that
    // closed the pipe early ends the process by SIGPIPE rather than with a printed error.
    if (!std::cout && errno == EPIPE) wsread::endBySignal(SIGPIPE);
    if (!std::cout) return fail("standard output", std::strerror(errno));
    return status;
}

int batch(const wsread::Options& options) {
    std::error_code ec;
    std::filesystem::create_directories(options.outDir, ec);
    // An "already exists" error is let through because the stat below settles the matter: a
    // directory, or a link to one, is accepted, and anything else is refused.
    if (ec && ec != std::errc::file_exists) return fail(options.outDir, ec.message());
    struct stat st {};
    if (::stat(options.outDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail(options.outDir, "not a directory");
    std::vector<wsread::BatchFailure> failures;
    return wsread::runBatch(options, failures) ? kExitOk : kExitFailed;
}

// What --help, --version and the format lists print; "" when none was asked for.
std::string informationText(const wsread::Options& options) {
    // The first match wins: with both help and version set, only the usage text is printed.
    if (options.help) return wsread::usageText();
    if (options.version) return wsread::versionText();
    if (options.listOutputFormats) return wsread::outputFormatList();
    if (options.listInputFormats) return wsread::inputFormatList();
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    // First, so that every thread inherits the blocked signals and the umask is read once.
    wsread::installSignalCleanup();
    const wsread::ParsedCommandLine parsed = wsread::parseCommandLine(
        std::vector<std::string>(argv + 1, argv + argc), !::isatty(STDIN_FILENO));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "wsread: %s\nTry 'wsread --help' for more information.\n",
                     wsread::printable(parsed.error).c_str());
        return kExitUsage;
    }
    for (const std::string& warning : parsed.warnings)
        std::fprintf(stderr, "wsread: warning: %s\n", wsread::printable(warning).c_str());
    const wsread::Options& options = parsed.options;
    if (const std::string info = informationText(options); !info.empty()) {
        std::cout << info;
        std::cout.flush();
        return std::cout ? kExitOk : fail("standard output", "write error");
    }
    // A large input buffer: the module refills it with one read of the file.
    HostOptionsSetU32(OPT_BUFFER_KB, options.bufferKb.value_or(kDefaultBufferKb));
    // The order decides between modes: identify wins over an output directory, and a single
    // conversion is what remains when neither is set.
    if (options.identify) return identify(options);
    if (!options.outDir.empty()) return batch(options);
    return convertSingle(options);
}

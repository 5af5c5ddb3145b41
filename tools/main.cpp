// wsread: converts WordStar documents by loading the reader module as any host does.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "batch.h"
#include "convert.h"
#include "host_options.h"
#include "message.h"
#include "module.h"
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

// The module as the host library finds it; failing that, where an install put it beside
// the program's libraries, whatever the library directory is called.
std::string modulePath() {
    const std::string found = wshost::defaultModulePath();
    const char* chosen = std::getenv("WSREAD_MODULE");
    if ((chosen != nullptr && *chosen != '\0') || ::access(found.c_str(), F_OK) == 0) return found;
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return found;
    std::string dir(self, static_cast<size_t>(n));
    dir.resize(dir.find_last_of('/'));
    const std::string installed = dir + "/" + WSREAD_INSTALLED_MODULE;
    return ::access(installed.c_str(), F_OK) == 0 ? installed : found;
}

int fail(const std::string& what, const std::string& reason) {
    std::fprintf(stderr, "wsread: %s: %s\n", wsread::printable(what).c_str(),
                 wsread::printable(reason).c_str());
    return kExitFailed;
}

int succeeded(const wsread::InputDocument& input, const std::string& warning) {
    if (!warning.empty()) fail(input.name(), warning);
    return kExitOk;
}

// A target that is no regular file (a device, a pipe) is written in place: it cannot be
// replaced by a rename, and must not be.
bool writesInPlace(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

int convertToStdout(const wshost::Module& module, wsread::InputDocument& input,
                    const wsread::Options& options) {
    // Reading a file while appending to it would never end.
    if (input.isSameFileAs(STDOUT_FILENO)) return fail(input.name(), "input file is output file");
    wsread::FdOutput buf(STDOUT_FILENO);
    std::ostream out(&buf);
    std::string error;
    std::string warning;
    if (!wsread::convertDocument(module, input, options, out, error, &warning))
        return fail(input.name(), error);
    if (!buf.flushAll()) return fail("standard output", std::strerror(buf.error()));
    return succeeded(input, warning);
}

int convertToFile(const wshost::Module& module, wsread::InputDocument& input,
                  const wsread::Options& options) {
    std::string error;
    std::unique_ptr<wsread::AtomicFile> file = wsread::AtomicFile::create(options.output, error);
    if (!file) return fail(options.output, error);
    std::string warning;
    if (!wsread::convertDocument(module, input, options, file->stream(), error, &warning))
        return fail(input.name(), error);
    if (!file->commit(error)) return fail(options.output, error);
    return succeeded(input, warning);
}

int convertToDevice(const wshost::Module& module, wsread::InputDocument& input,
                    const wsread::Options& options) {
    std::FILE* device = std::fopen(options.output.c_str(), "w");
    if (device == nullptr) return fail(options.output, std::strerror(errno));
    wsread::FdOutput buf(fileno(device));
    std::ostream out(&buf);
    std::string error;
    std::string warning;
    const bool converted = wsread::convertDocument(module, input, options, out, error, &warning);
    const bool written = buf.flushAll();
    std::fclose(device);
    if (!converted) return fail(input.name(), error);
    if (!written) return fail(options.output, std::strerror(buf.error()));
    return succeeded(input, warning);
}

int convertSingle(const wshost::Module& module, const wsread::Options& options) {
    std::string error;
    std::unique_ptr<wsread::InputDocument> input =
        wsread::InputDocument::open(options.inputs.front(), error);
    if (!input) return fail(options.inputs.front(), error);
    if (options.output.empty()) return convertToStdout(module, *input, options);
    if (wsread::sameFile(input->name(), options.output))
        return fail(options.output, "the output would replace the input");
    if (writesInPlace(options.output)) return convertToDevice(module, *input, options);
    return convertToFile(module, *input, options);
}

int identify(const wshost::Module& module, const wsread::Options& options) {
    int status = kExitOk;
    for (const std::string& name : options.inputs) {
        std::string error;
        std::unique_ptr<wsread::InputDocument> input = wsread::InputDocument::open(name, error);
        if (!input) {
            status = fail(name, error);
            continue;
        }
        const wsread::ContentKind kind = input->content();
        if (!options.fileType && kind == wsread::ContentKind::other) {
            status = fail(name, wsread::NOT_WORDSTAR);
            continue;
        }
        const uint32_t type = wsread::chosenFileType(options, *input);
        const bool plain = !options.fileType && kind == wsread::ContentKind::plainText;
        std::cout << wsread::printable(name) << ": "
                  << (plain ? wsread::PLAIN_TEXT : wshost::fileTypeName(module, type)) << '\n';
    }
    std::cout.flush();
    if (!std::cout && errno == EPIPE) wsread::endBySignal(SIGPIPE);
    if (!std::cout) return fail("standard output", std::strerror(errno));
    return status;
}

int batch(const wshost::Module& module, const wsread::Options& options) {
    std::error_code ec;
    std::filesystem::create_directories(options.outDir, ec);
    if (ec && ec != std::errc::file_exists) return fail(options.outDir, ec.message());
    struct stat st {};
    if (::stat(options.outDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail(options.outDir, "not a directory");
    std::vector<wsread::BatchFailure> failures;
    return wsread::runBatch(module, options, failures) ? kExitOk : kExitFailed;
}

// What --help, --version and the format lists print; "" when none was asked for.
std::string informationText(const wsread::Options& options) {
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
    std::string error;
    const std::string path = modulePath();
    std::unique_ptr<wshost::Module> module = wshost::Module::load(path, error);
    if (!module) return fail(path, error);
    // A large input buffer: the module refills it with one read of the file.
    HostOptionsSetU32(OPT_BUFFER_KB, options.bufferKb.value_or(kDefaultBufferKb));
    if (options.identify) return identify(*module, options);
    if (!options.outDir.empty()) return batch(*module, options);
    return convertSingle(*module, options);
}

// Batch conversion: workers take the next input in turn; each document has its own block and
// stream, so they run side by side on one loaded module.
#include "batch.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "library_calls.h"
#include "message.h"
#include "output.h"
#include "progress.h"

namespace wsread {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Stands in when neither the terminal nor COLUMNS gives a positive width.
constexpr size_t kDefaultTerminalWidth = 80;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An empty dir gives the bare name, and a trailing slash is not doubled. An empty name leaves
// "out/", which a later call can extend as it is.
std::string joined(std::string dir, const std::string& name) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + name;
}

// A path as one spelling, for comparing paths of files that may not exist yet.
std::string normalPath(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    // This works on the spelling alone and does not resolve symbolic links, which is why InputSet
    // also compares device and inode.
    return (ec ? fs::path(path) : absolute).lexically_normal().string();
}

// Every input by its path and by the file it is, so that no output replaces one.
class InputSet {
  public:
    explicit InputSet(const std::vector<BatchItem>& items) {
        for (const BatchItem& item : items) {
            paths_.insert(normalPath(item.input));
            struct stat st {};
            if (::stat(item.input.c_str(), &st) == 0) files_.emplace(st.st_dev, st.st_ino);
        }
    }
    bool holds(const std::string& path) const {
        struct stat st {};
        // The spelling catches an input that could not be examined; device and inode catch an
        // existing output that is a link to an input.
        return paths_.count(normalPath(path)) != 0 ||
               (::stat(path.c_str(), &st) == 0 && files_.count({st.st_dev, st.st_ino}) != 0);
    }

  private:
    std::set<std::string> paths_;
    std::set<std::pair<dev_t, ino_t>> files_;
};

// Before anything is written: an output that is one of the inputs would destroy it.
void refuseOverwrites(std::vector<BatchItem>& items) {
    // Built from all items, those with a problem included, so that an input that will not be
    // converted is protected too.
    const InputSet inputs(items);
    for (BatchItem& item : items) {
        if (!item.problem.empty()) continue;
        // The item's own input is tested first: the set holds it as well, and would report it as
        // another input.
        if (normalPath(item.output) == normalPath(item.input) || sameFile(item.output, item.input))
            item.problem = "the output " + item.output + " would replace the input";
        else if (inputs.holds(item.output))
            item.problem = "the output " + item.output + " would replace another input";
    }
}

// An input and the directory (below OUTDIR) its output goes into.
struct Source {
    std::string input;
    std::string subdir;
    std::string problem;
};

// The regular files below a directory, in name order, each with its place in the tree.
void walkTree(const std::string& root, std::vector<Source>& sources) {
    std::error_code ec;
    std::vector<Source> found;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        // An entry whose type cannot be read is skipped without ending the walk, because increment
        // resets ec before the loop tests it again.
        if (!it->is_regular_file(ec)) continue;
        // With root "docs", the file "docs/a/b.ws" gives "a/b.ws" and so the subdirectory "a"; a
        // file directly in the root gives "".
        const fs::path relative = it->path().lexically_relative(root);
        found.push_back(Source{it->path().string(), relative.parent_path().string(), ""});
    }
    // A walk that breaks off keeps the files found so far and adds the root itself as an item with
    // a problem, so the error is reported like a failed file.
    if (ec) found.push_back(Source{root, "", ec.message()});
    // Directory order is unspecified. Sorting makes it repeatable which of two clashing inputs
    // counts as the earlier one in planBatch; the roots themselves stay in the order given.
    std::sort(found.begin(), found.end(),
              [](const Source& a, const Source& b) { return a.input < b.input; });
    sources.insert(sources.end(), found.begin(), found.end());
}

std::vector<Source> batchSources(const Options& options) {
    std::vector<Source> sources;
    for (const std::string& in : options.inputs) {
        std::error_code ec;
        if (options.recursive && fs::is_directory(in, ec))
            walkTree(in, sources);
        else
            sources.push_back(Source{in, "", ""});
    }
    return sources;
}

// Terminal facts the progress line depends on.
size_t terminalWidth() {
    struct winsize ws {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        // Text without a leading number yields 0 and falls through to the default.
        const long n = std::strtol(columns, nullptr, 10);
        if (n > 0) return static_cast<size_t>(n);
    }
    return kDefaultTerminalWidth;
}

bool dumbTerminal() {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::string(term) == "dumb";
}

// Shared by the workers: the next item, the progress and the failures.
class BatchRun {
  public:
    BatchRun(const Options& options, std::vector<BatchItem> items,
             std::vector<BatchFailure>& failures)
        : options_(options),
          items_(std::move(items)),
          failures_(failures),
          showProgress_(!options.quiet && ::isatty(STDERR_FILENO)),
          dumb_(dumbTerminal()),
          // The last column stays free: writing there wraps on some terminals.
          width_(std::max<size_t>(terminalWidth(), 2) - 1),
          start_(Clock::now()) {
        // These sizes are an estimate: an input that is missing or not a regular file adds
        // nothing, and finished() raises the total when more is read.
        state_.filesTotal = items_.size();
        for (const BatchItem& item : items_) {
            struct stat st {};
            if (::stat(item.input.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                state_.bytesTotal += static_cast<uint64_t>(st.st_size);
        }
    }

    size_t size() const { return items_.size(); }

    void work() {
        // The atomic increment hands each index to one worker without the lock. With 3 items and 2
        // workers, 0, 1 and 2 are converted, and 3 and 4 end the two loops.
        for (size_t i = next_++; i < items_.size(); i = next_++) {
            const BatchItem& item = items_[i];
            // An item refused in planning skips the conversion but still passes through
            // finished(), so it is counted and reported.
            std::string reason = item.problem;
            std::string warning;
            uint64_t bytes = 0;
            if (reason.empty()) convertOne(item, reason, warning, bytes);
            finished(item.input, reason.empty() ? warning : reason, !reason.empty(), bytes);
        }
    }

    // Clears the progress line and leaves the summary in its place.
    void end() {
        if (!showProgress_) return;
        clearLine();
        const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        std::fprintf(stderr, "wsread: %zu files, %s, %.1f s, %zu failed\n", state_.filesDone,
                     byteCount(static_cast<double>(state_.bytesDone)).c_str(), seconds, failed_);
        std::fflush(stderr);
    }

  private:
    // Runs without the lock, so it must not touch the shared counters or stderr. An empty reason
    // on return means success.
    void convertOne(const BatchItem& item, std::string& reason, std::string& warning,
                    uint64_t& bytes) {
        Document doc = openDocument(item.input, reason);
        if (!doc) return;
        // Set before anything else can fail, so a document that opens but is not converted still
        // moves the byte progress on.
        bytes = wsread_size(doc.get());
        const std::string& out = item.output;
        std::error_code ec;
        const fs::path parent = fs::path(out).parent_path();
        // create_directories also returns false when the directory already exists, so ec decides
        // whether it failed.
        if (!parent.empty() && !fs::create_directories(parent, ec) && ec) {
            reason = parent.string() + ": " + ec.message();
            return;
        }
        std::string why;
        std::unique_ptr<AtomicFile> file = AtomicFile::create(out, why);
        if (!file) {
            reason = out + ": " + why;
            return;
        }
        if (!convertInto(doc.get(), item.input, options_, file->stream(), reason)) return;
        warning = wsread_warning(doc.get());
        if (!file->commit(why)) reason = out + ": " + why;
    }

    // Call it with lock_ held or after the workers have been joined. A dumb terminal gets spaces
    // over the drawn length in place of the erase sequence.
    void clearLine() {
        if (!drawn_) return;
        if (dumb_)
            std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawnLength_), "");
        else
            std::fputs("\r\033[K", stderr);
        drawn_ = false;
    }

    // message is a failure's reason or a warning, "" when all went well.
    void finished(const std::string& in, const std::string& message, bool failed, uint64_t bytes) {
        // One lock covers the counters, the failure list and stderr, so messages of two workers
        // cannot mix with each other or with the progress line.
        std::lock_guard<std::mutex> guard(lock_);
        ++state_.filesDone;
        state_.bytesDone += bytes;
        // Keeps done from exceeding the total: an input that counted 0 at the start but gave 5000
        // bytes can lift the total to 5000.
        state_.bytesTotal = std::max(state_.bytesTotal, state_.bytesDone);
        if (failed) {
            ++failed_;
            failures_.push_back(BatchFailure{in, message});
        }
        if (!message.empty()) {
            // This also resets drawn_, so the progress line comes back below the message at once,
            // without waiting for the redraw interval.
            clearLine();
            std::fprintf(stderr, "wsread: %s: %s\n", printable(in).c_str(),
                         printable(message).c_str());
        }
        const Clock::time_point now = Clock::now();
        if (showProgress_ && (!drawn_ || now - lastDraw_ >= kRedrawInterval)) {
            state_.seconds = std::chrono::duration<double>(now - start_).count();
            const std::string line = progressLine(state_, width_);
            clearLine();
            std::fputs(line.c_str(), stderr);
            drawn_ = true;
            drawnLength_ = line.size();
            lastDraw_ = now;
        }
        std::fflush(stderr);
    }

    const Options& options_;
    // Constant after construction, so workers read it without the lock.
    const std::vector<BatchItem> items_;
    std::vector<BatchFailure>& failures_;
    const bool showProgress_;
    const bool dumb_;
    const size_t width_;
    const Clock::time_point start_;
    std::atomic<size_t> next_{0};
    // Guards failures_ and the mutable members below while workers run; next_ is atomic and needs
    // no lock.
    std::mutex lock_;
    ProgressState state_;
    size_t failed_ = 0;
    bool drawn_ = false;
    size_t drawnLength_ = 0;
    Clock::time_point lastDraw_;
};

}  // namespace

std::string batchOutputPath(const std::string& outDir, const std::string& input, Format format) {
    std::string stem = baseName(input);
    // A dot in first place is no extension: with the extension txt, ".notes" becomes ".notes.txt",
    // while "a.b.ws" becomes "a.b.txt".
    if (const size_t dot = stem.find_last_of('.'); dot != std::string::npos && dot > 0)
        stem.resize(dot);
    return joined(outDir, stem + "." + std::string(formatExtension(format)));
}

std::vector<BatchItem> planBatch(const Options& options) {
    const std::string extension(formatExtension(options.format));
    std::vector<BatchItem> items;
    // Inputs that differ only in their extension keep it (z3news.309 -> z3news.309.txt),
    // where that makes their outputs differ.
    std::vector<std::string> fullNames;
    // Both counts must be complete before any output is renamed, since a later input can share the
    // stem of an earlier one.
    std::map<std::string, size_t> stemUses;
    std::map<std::string, size_t> fullUses;
    for (const Source& s : batchSources(options)) {
        const std::string dir = joined(options.outDir, s.subdir);
        items.push_back(
            BatchItem{s.input, batchOutputPath(dir, s.input, options.format), s.problem});
        ++stemUses[items.back().output];
        fullNames.push_back(joined(dir, baseName(s.input) + "." + extension));
        ++fullUses[fullNames.back()];
    }
    for (size_t i = 0; i < items.size(); ++i)
        if (stemUses[items[i].output] > 1 && fullUses[fullNames[i]] == 1)
            items[i].output = fullNames[i];
    // Renaming can cause a new clash: x.1, x.2 and x.1.ws first get x.txt, x.txt and x.1.txt, then
    // x.1 moves to x.1.txt as well. The later item is refused here. An item with a problem still
    // claims its output.
    std::set<std::string> written;
    for (BatchItem& item : items)
        if (!written.insert(item.output).second && item.problem.empty())
            item.problem = "output " + item.output + " is also written for an earlier input";
    // Comes last because it must test the final output names.
    refuseOverwrites(items);
    return items;
}

bool runBatch(const Options& options, std::vector<BatchFailure>& failures) {
    // The caller's list may already hold entries, so success is judged by whether it grew.
    const size_t before = failures.size();
    BatchRun run(options, planBatch(options), failures);
    unsigned jobs = options.jobs != 0 ? options.jobs : std::thread::hardware_concurrency();
    // The upper bound of 1 to 3 workers for 3 items holds even if 8 are asked for. An unknown
    // processor count (0) or an empty batch still gives 1.
    jobs = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(run.size())));
    std::vector<std::thread> workers;
    for (unsigned i = 1; i < jobs; ++i) workers.emplace_back([&run] { run.work(); });
    // The calling thread is a worker too, hence the loop above starts at 1.
    run.work();
    // Joining must come before end(), which reads the counters without the lock, and before run
    // goes out of scope.
    for (std::thread& t : workers) t.join();
    run.end();
    return failures.size() == before;
}

}  // namespace wsread

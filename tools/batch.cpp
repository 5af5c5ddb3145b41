// Batch conversion: workers take the next input in turn; each document has its own block and
// stream, so they run side by side on one loaded module.
#include "batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "convert.h"
#include "output.h"
#include "progress.h"

namespace wsread {

namespace {

constexpr size_t kProgressWidth = 79;

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Shared by the workers: the next input, the progress and the failures.
class BatchRun {
  public:
    BatchRun(const wshost::Module& module, const Options& options,
             std::vector<BatchFailure>& failures)
        : module_(module),
          options_(options),
          failures_(failures),
          showProgress_(!options.quiet && ::isatty(STDERR_FILENO)),
          start_(std::chrono::steady_clock::now()) {
        state_.filesTotal = options.inputs.size();
        for (const std::string& in : options.inputs) {
            struct stat st {};
            if (::stat(in.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                state_.bytesTotal += static_cast<uint64_t>(st.st_size);
        }
        findDuplicates();
    }

    void work() {
        for (size_t i = next_++; i < options_.inputs.size(); i = next_++) {
            std::string reason;
            uint64_t bytes = 0;
            if (auto it = duplicates_.find(i); it != duplicates_.end())
                reason = "output " + it->second + " is also written for an earlier input";
            else
                convertOne(options_.inputs[i], reason, bytes);
            finished(options_.inputs[i], reason, bytes);
        }
    }

    void end() {
        if (showProgress_) std::fputs("\r\033[K", stderr);
    }

  private:
    // Inputs with the same name in different directories would write one output file.
    void findDuplicates() {
        std::map<std::string, size_t> firstUse;
        for (size_t i = 0; i < options_.inputs.size(); ++i) {
            const std::string out =
                batchOutputPath(options_.outDir, options_.inputs[i], options_.format);
            if (!firstUse.emplace(out, i).second) duplicates_.emplace(i, out);
        }
    }

    void convertOne(const std::string& in, std::string& reason, uint64_t& bytes) {
        std::unique_ptr<InputDocument> input = InputDocument::open(in, reason);
        if (!input) return;
        bytes = input->size();
        const std::string out = batchOutputPath(options_.outDir, in, options_.format);
        if (sameFile(in, out)) {
            reason = "the output " + out + " would replace the input";
            return;
        }
        std::string why;
        std::unique_ptr<AtomicFile> file = AtomicFile::create(out, why);
        if (!file) {
            reason = out + ": " + why;
            return;
        }
        if (!convertDocument(module_, *input, options_, file->stream(), reason)) return;
        if (!file->commit(why)) reason = out + ": " + why;
    }

    void finished(const std::string& in, const std::string& reason, uint64_t bytes) {
        std::lock_guard<std::mutex> guard(lock_);
        ++state_.filesDone;
        state_.bytesDone += bytes;
        state_.bytesTotal = std::max(state_.bytesTotal, state_.bytesDone);
        if (showProgress_) std::fputs("\r\033[K", stderr);
        if (!reason.empty()) {
            failures_.push_back(BatchFailure{in, reason});
            std::fprintf(stderr, "wsread: %s: %s\n", in.c_str(), reason.c_str());
        }
        if (showProgress_) {
            state_.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
            std::fputs(progressLine(state_, kProgressWidth).c_str(), stderr);
        }
        std::fflush(stderr);
    }

    const wshost::Module& module_;
    const Options& options_;
    std::vector<BatchFailure>& failures_;
    const bool showProgress_;
    const std::chrono::steady_clock::time_point start_;
    std::map<size_t, std::string> duplicates_;
    std::atomic<size_t> next_{0};
    std::mutex lock_;
    ProgressState state_;
};

}  // namespace

std::string batchOutputPath(const std::string& outDir, const std::string& input, Format format) {
    std::string stem = baseName(input);
    if (const size_t dot = stem.find_last_of('.'); dot != std::string::npos && dot > 0)
        stem.resize(dot);
    std::string dir = outDir;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + stem + "." + formatExtension(format);
}

bool runBatch(const wshost::Module& module, const Options& options,
              std::vector<BatchFailure>& failures) {
    const size_t before = failures.size();
    BatchRun run(module, options, failures);
    unsigned jobs = options.jobs != 0 ? options.jobs : std::thread::hardware_concurrency();
    jobs = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(options.inputs.size())));
    std::vector<std::thread> workers;
    for (unsigned i = 1; i < jobs; ++i) workers.emplace_back([&run] { run.work(); });
    run.work();
    for (std::thread& t : workers) t.join();
    run.end();
    return failures.size() == before;
}

}  // namespace wsread

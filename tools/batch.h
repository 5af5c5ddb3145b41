// Many documents into one directory, several at a time.
#pragma once

#include <string>
#include <vector>

#include "module.h"
#include "options.h"

namespace wsread {

// The output path of an input in a batch: OUTDIR/STEM.EXT.
std::string batchOutputPath(const std::string& outDir, const std::string& input, Format format);

struct BatchFailure {
    std::string input;
    std::string reason;
};

// Converts options.inputs into options.outDir with options.jobs workers (at least one, and
// never more than there are inputs). Each failure is added to failures and reported
// on stderr as soon as it happens; the others go on. True when every file was converted.
bool runBatch(const wshost::Module& module, const Options& options,
              std::vector<BatchFailure>& failures);

}  // namespace wsread

// Many documents into one directory, several at a time.
#pragma once

#include <string>
#include <vector>

#include "options.h"

namespace wsread {

// The output path of an input in a batch: OUTDIR/STEM.EXT.
std::string batchOutputPath(const std::string& outDir, const std::string& input, Format format);

// One conversion of a batch: its input, its output, or why it cannot be converted.
struct BatchItem {
    std::string input;
    std::string output;
    std::string problem;
};

// The conversions options ask for, in order: directories walked with -r (the tree below each
// written under OUTDIR), outputs named OUTDIR/STEM.EXT, and OUTDIR/NAME.EXT for inputs whose
// STEM.EXT another input of the call would get too.
std::vector<BatchItem> planBatch(const Options& options);

struct BatchFailure {
    std::string input;
    std::string reason;
};

// Converts the planned items with options.jobs workers (at least one, and never more than
// there are items). Each failure is added to failures and reported on stderr as soon as it
// happens; the others go on. True when every file was converted.
bool runBatch(const Options& options, std::vector<BatchFailure>& failures);

}  // namespace wsread

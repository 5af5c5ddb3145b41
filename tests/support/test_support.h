// Helpers shared by every test: the loaded module, byte strings, whole-driver traces, corpus.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver.h"
#include "host_files.h"
#include "module.h"

namespace wstest {

// The built module, loaded once from WSREAD_MODULE_PATH; aborts loudly when it cannot be.
const wshost::Module& module();

// The raw bytes of a string literal (embedded NULs included when passed as a string_view
// with its length, e.g. "a\0b"sv).
std::vector<uint8_t> bytes(std::string_view s);

// Runs the whole driver over a memory file holding doc; returns the exact trace text.
std::string trace(const std::vector<uint8_t>& doc, const wshost::DriveOptions& options = {},
                  const wshost::FileFaults& faults = {});

// The opening announcements a VwStreamRead call gives on a freshly opened state (attributes
// off, the twelve default tab stops, indents, alignment, spacing, font, size), as trace text.
std::string openingTrace();

// What every trace of a freshly opened document starts with: the section call, then
// openingTrace().
std::string documentStart();

// The corpus directory, or "" when the corpus is absent.
std::string corpusDir();

// The full paths of all files listed in the corpus's MANIFEST.tsv (empty without a corpus).
std::vector<std::string> corpusFiles();

}  // namespace wstest

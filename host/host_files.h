// HostFile objects: over a real file (POSIX, 64-bit routines) and over memory with faults.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wsread/records.h"

namespace wshost {

// Faults a memory file injects; the defaults inject none. Call numbers count from 1.
struct FileFaults {
    int readFailsOnCall = 0;      // that Read call returns failure
    uint32_t readChunk = 0;       // each Read places at most this many bytes (0: all asked)
    int seekFailsOnCall = 0;      // that Seek or Seek64 call returns failure
    bool tellWritesNothing = false;
    bool no64BitRoutines = false; // Seek64 and Tell64 null
    int32_t getInfoResult = 0;    // GetInfo's result (non-zero refuses the 64-bit routines)
    int64_t moveAfterRead = 0;    // after each Read, the position moves by this much
};

// Counts of the host calls a file received.
struct FileCalls {
    int reads = 0, seeks = 0, seeks64 = 0, tells = 0, tells64 = 0, getInfos = 0;
};

// Both files allow a position past the end (a Read there places 0 bytes) and refuse a
// negative one.
class MemoryFile {
public:
    explicit MemoryFile(std::vector<uint8_t> data, FileFaults faults = {});
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    HostFile* hostFile();
    const FileCalls& calls() const;
    int64_t position() const;
    void setPosition(int64_t pos);  // moves the file behind the module's back
    FileFaults& faults();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class PosixFile {
public:
    // Opens path for reading; null with the system's reason in error.
    static std::unique_ptr<PosixFile> open(const std::string& path, std::string& error);
    // Reads an open descriptor, which the file then owns, from offset 0.
    static std::unique_ptr<PosixFile> adopt(int fd);
    ~PosixFile();
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;
    HostFile* hostFile();
    int descriptor() const;
    int64_t size() const;
    // errno of the first failed read or seek, 0 when none failed. The module takes a failed
    // read for the end of the file, so only this tells a damaged input from a short one.
    int error() const;

private:
    PosixFile();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace wshost

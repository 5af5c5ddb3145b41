// The zip package of an office document: parts held in memory or spooled to temporary files,
// written as one archive to a stream.
#pragma once

#include <deque>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "spool.h"

namespace wsread {

// A zip archive built in a temporary file and copied to the output once complete: zip
// entries need their sizes, so an archive cannot be written straight to a pipe.
class PackageWriter {
  public:
    PackageWriter();
    ~PackageWriter();
    PackageWriter(const PackageWriter&) = delete;
    PackageWriter& operator=(const PackageWriter&) = delete;

    enum class Method { stored, deflated };
    // Entries go into the archive in the order they are added.
    void add(const std::string& name, std::string data, Method method = Method::deflated);
    void add(const std::string& name, Spool& part);
    // Writes the archive to out; false with the reason when any step failed.
    bool finish(std::ostream& out, std::string& error);

  private:
    struct Archive;
    void addSource(const std::string& name, void* source, Method method);
    std::unique_ptr<Archive> archive_;
    std::deque<std::string> held_;  // the in-memory parts, alive until the archive is written
    std::string error_;
};

}  // namespace wsread

// The converter's use of libwsread-convert: an input opened by name, converted with the
// command line's options into a stream.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "options.h"
#include "wsread/convert.h"

namespace wsread {

struct DocumentCloser {
    void operator()(wsread_document* doc) const { wsread_close(doc); }
};
using Document = std::unique_ptr<wsread_document, DocumentCloser>;

// The library's "NAME: reason" for the calling thread's last failure, as the reason alone:
// the converter names the input itself.
std::string lastReason(const std::string& name);

// "-" is standard input. Null with the reason in error when it cannot be read.
Document openDocument(const std::string& name, std::string& error);

// The options' conversion of doc (opened as name) written to out. False with the reason in
// error when the document could not be converted; true when only out failed, which its
// state then shows.
bool convertInto(wsread_document* doc, const std::string& name, const Options& options,
                 std::ostream& out, std::string& error);

}  // namespace wsread

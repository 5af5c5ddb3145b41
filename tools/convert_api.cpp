// The C interface of libwsread-convert: documents, their options and their conversion, over
// the converter's own input, driver and renderers.
#include <dlfcn.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <mutex>
#include <ostream>
#include <streambuf>

#include "convert.h"
#include "formats.h"
#include "output.h"
#include "wsread/convert.h"

namespace {

// The largest piece the callback gets: unless something flushes earlier, 150,000 bytes of output
// arrive as 65,536, 65,536 and 18,928.
constexpr size_t kCallbackBufferBytes = 64 * 1024;

// Kept per thread, so a failure on one thread does not replace the message of another. Success
// does not clear it: it means something only after a call that reported failure.
thread_local std::string lastError;

// Returns -1 so that an int function can record the reason and fail in one statement; functions
// returning a pointer follow it with a comma and nullptr.
int failed(std::string reason) {
    lastError = std::move(reason);
    return -1;
}

// A file in the root directory gives an empty string, which still works because the callers append
// a name starting with a slash; a bare file name gives ".".
std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool readable(const std::string& path) {
    return ::access(path.c_str(), R_OK) == 0;
}

// $WSREAD_MODULE; else the module beside this library (a build tree) or in its wsread/
// directory (an install); else where a program finds it, for a library linked into one.
std::string modulePath() {
    // An empty variable counts as unset. A path given here is returned without a check that it can
    // be read, so a wrong one shows up as a load error instead of falling through to the other
    // places.
    if (const char* env = std::getenv("WSREAD_MODULE"); env != nullptr && *env != '\0') return env;
    Dl_info info{};
    // The address of a function in this code tells dladdr which loaded object holds it, and so the
    // directory to search beside.
    if (dladdr(reinterpret_cast<void*>(&modulePath), &info) != 0 && info.dli_fname != nullptr) {
        const std::string dir = directoryOf(info.dli_fname);
        for (const char* place : {"/libwsread.so", "/wsread/libwsread.so"})
            if (readable(dir + place)) return dir + place;
    }
    return wshost::defaultModulePath();
}

// The module, loaded on first use and kept for the process.
const wshost::Module* sharedModule(std::string& error) {
    static std::once_flag once;
    static std::unique_ptr<wshost::Module> module;
    static std::string loadError;
    // Runs once even when threads arrive together, and a failed load is not tried again: later
    // calls report the same loadError, and changing WSREAD_MODULE by then has no effect. Both
    // statics are written only in here, so they can be read afterwards without a lock.
    std::call_once(once, [] {
        const std::string path = modulePath();
        module = wshost::Module::load(path, loadError);
        // The path is put in front only when the loader's message does not already begin with it.
        if (!module && !loadError.starts_with(path)) loadError = path + ": " + loadError;
    });
    if (!module) error = loadError;
    return module.get();
}

// Output handed to the caller's callback in pieces; a refusal ends it.
class CallbackOutput : public std::streambuf {
  public:
    CallbackOutput(wsread_write_fn write, void* context)
        : write_(write), context_(context), buffer_(kCallbackBufferBytes) {
        setp(buffer_.data(), buffer_.data() + buffer_.size());
    }
    bool flushAll() {
        const size_t n = static_cast<size_t>(pptr() - pbase());
        // Once the callback returns nonzero it is not called again. The buffer is emptied all the
        // same, so what it held after a refusal is dropped, and an empty buffer makes no call.
        if (n > 0 && !refused_ && write_(context_, pbase(), n) != 0) refused_ = true;
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return !refused_;
    }

  protected:
    // Called when the buffer is full. Flushing makes room, so ch can then be stored as the first
    // byte of the next piece. An eof argument asks for the flush alone, and not_eof turns it into
    // a value that does not read as failure.
    int_type overflow(int_type ch) override {
        if (!flushAll()) return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    int sync() override { return flushAll() ? 0 : -1; }

  private:
    wsread_write_fn write_;
    void* context_;
    std::vector<char> buffer_;
    bool refused_ = false;
};

// The whole string must be a decimal number: "80" gives 80, while "80x" stops before the end, and
// "-1", " 80" and "" do not parse. On failure columns keeps its old value.
bool parseColumns(const char* value, int& columns) {
    uint32_t n = 0;
    const char* end = value + std::strlen(value);
    auto [ptr, ec] = std::from_chars(value, end, n);
    if (ec != std::errc() || ptr != end || ptr == value || n > wsread::MAX_COLUMNS) return false;
    columns = static_cast<int>(n);
    return true;
}

}  // namespace

// What the caller holds as an opaque handle. It owns the strings behind the pointers that
// wsread_type_name and wsread_warning return, so those pointers end with it.
struct wsread_document {
    std::unique_ptr<wsread::InputDocument> input;
    wsread::Options options;
    std::string typeName;
    std::string warning;
    bool converted = false;
};

namespace {

// The callers build the error text in every case; it is recorded only when input is null.
wsread_document* opened(std::unique_ptr<wsread::InputDocument> input, const std::string& error) {
    if (!input) {
        lastError = error;
        return nullptr;
    }
    auto* doc = new wsread_document();
    doc->input = std::move(input);
    return doc;
}

std::string optionValueError(const char* name, const char* value) {
    return "invalid value '" + std::string(value) + "' for option " + name;
}

// Checks the arguments every conversion shares; 0 when it may go ahead.
int startConversion(wsread_document* doc, const char* format) {
    if (doc == nullptr || format == nullptr) return failed("no document or no format given");
    const wsread::OutputFormat* chosen = wsread::findOutputFormat(format);
    if (chosen == nullptr)
        return failed("unknown format '" + std::string(format) + "' (" +
                      wsread::outputFormatNames() + ")");
    // The checks come before the document is marked, so an unknown format leaves it usable. Once
    // marked it stays so, even if the conversion then fails.
    if (doc->converted) return failed("the document was converted already; open it again");
    doc->options.format = chosen->format;
    doc->converted = true;
    return 0;
}

// On failure, part of the output may already have gone out through the stream.
int convertTo(wsread_document* doc, std::ostream& out) {
    std::string error;
    const wshost::Module* module = sharedModule(error);
    if (module == nullptr) return failed(error);
    if (!wsread::convertDocument(*module, *doc->input, doc->options, out, error, &doc->warning))
        return failed(doc->input->name() + ": " + error);
    return 0;
}

}  // namespace

extern "C" {

const char* wsread_convert_version(void) {
    return WSREAD_VERSION;
}

// The pointer holds until the next failure on the same thread replaces the string.
const char* wsread_last_error(void) {
    return lastError.c_str();
}

wsread_document* wsread_open_path(const char* path) {
    std::string error;
    if (path == nullptr) return opened(nullptr, "no path given");
    auto input = wsread::InputDocument::open(path, error);
    return opened(std::move(input), std::string(path) + ": " + error);
}

wsread_document* wsread_open_fd(int fd, const char* name) {
    std::string error;
    const std::string called = name != nullptr ? name : "stdin";
    auto input = wsread::InputDocument::fromDescriptor(fd, called, error);
    return opened(std::move(input), called + ": " + error);
}

wsread_document* wsread_open_memory(const void* data, size_t size, const char* name) {
    std::string error;
    const std::string called = name != nullptr ? name : "memory";
    // Null with size 0 passes as an empty input; only a null that claims to have bytes is refused
    // here.
    if (data == nullptr && size > 0) return opened(nullptr, called + ": no data given");
    const auto* bytes = static_cast<const uint8_t*>(data);
    auto input = wsread::InputDocument::fromMemory({bytes, size}, called, error);
    return opened(std::move(input), called + ": " + error);
}

void wsread_close(wsread_document* doc) {
    delete doc;
}

// Options act on the conversion that follows, so they must be set before it. Names and values are
// matched exactly as given.
int wsread_set_option(wsread_document* doc, const char* name, const char* value) {
    if (doc == nullptr || name == nullptr || value == nullptr)
        return failed("no document, option name or value given");
    const std::string option = name;
    wsread::Options& o = doc->options;
    bool ok = true;
    if (option == "from") {
        // Parsed into a local first, so an unknown name leaves an earlier choice, or the
        // detection, in force.
        uint32_t type = 0;
        ok = wsread::findInputFormat(value, type);
        if (ok) o.fileType = type;
    } else if (option == "columns") {
        ok = parseColumns(value, o.render.columns);
    } else if (option == "wrap") {
        ok = wsread::findNamed(wsread::wrapModes(), value, o.render.wrap);
    } else if (option == "fragment") {
        ok = std::strcmp(value, "0") == 0 || std::strcmp(value, "1") == 0;
        if (ok) o.render.fragment = value[0] == '1';
    } else if (option == "font") {
        ok = wsread::findNamed(wsread::fontChoices(), value, o.render.font);
    } else if (option == "font-name") {
        ok = wsread::addFontName(value, o.fontNames);
    } else if (option == "embedded") {
        ok = wsread::findNamed(wsread::embeddedModes(), value, o.render.embedded);
    } else if (option == "title") {
        o.render.title = value;
    } else if (option == "stop") {
        ok = wsread::findNamed(wsread::stopModes(), value, o.stop);
    } else if (option == "threads") {
        ok = std::strcmp(value, "1") == 0 || std::strcmp(value, "2") == 0;
        if (ok) o.twoThreads = value[0] == '2';
    } else {
        return failed("unknown option '" + option + "'");
    }
    return ok ? 0 : failed(optionValueError(name, value));
}

uint64_t wsread_size(const wsread_document* doc) {
    return doc != nullptr ? doc->input->size() : 0;
}

const char* wsread_generation(const wsread_document* doc) {
    if (doc == nullptr) return failed("no document given"), nullptr;
    return wsread::inputFormatName(wsread::chosenFileType(doc->options, *doc->input)).data();
}

// Without a "from" option the content decides first, and the module is loaded only when neither
// early answer applies. With one, the content is not judged and the module names the chosen type.
const char* wsread_type_name(wsread_document* doc) {
    std::string error;
    if (doc == nullptr) return failed("no document given"), nullptr;
    const wsread::ContentKind kind = doc->input->content();
    const bool chosen = doc->options.fileType.has_value();
    if (!chosen && kind == wsread::ContentKind::other)
        return failed(doc->input->name() + ": " + wsread::NOT_WORDSTAR), nullptr;
    if (!chosen && kind == wsread::ContentKind::plainText) return wsread::PLAIN_TEXT;
    const wshost::Module* module = sharedModule(error);
    if (module == nullptr) return failed(error), nullptr;
    // Stored in the document because the returned pointer must outlive this call; the next call
    // that gets this far replaces it.
    doc->typeName =
        wshost::fileTypeName(*module, wsread::chosenFileType(doc->options, *doc->input));
    return doc->typeName.c_str();
}

int wsread_convert(wsread_document* doc, const char* format, wsread_write_fn write, void* context) {
    // Checked before startConversion, so a missing callback does not use up the document.
    if (write == nullptr) return failed("no write callback given");
    if (startConversion(doc, format) != 0) return -1;
    CallbackOutput buf(write, context);
    std::ostream out(&buf);
    // Returning here skips the final flush, so bytes still in the buffer are not delivered, though
    // earlier pieces may have been.
    if (convertTo(doc, out) != 0) return -1;
    out.flush();
    // A refusal during the conversion is remembered in the buffer, so this call reports it even if
    // the stream's own state went unnoticed; after a complete flush it has nothing left to send.
    return buf.flushAll() ? 0 : failed("the output was refused");
}

int wsread_convert_fd(wsread_document* doc, const char* format, int fd) {
    if (startConversion(doc, format) != 0) return -1;
    wsread::FdOutput buf(fd);
    std::ostream out(&buf);
    if (convertTo(doc, out) != 0) return -1;
    out.flush();
    return buf.flushAll() ? 0 : failed(std::strerror(buf.error()));
}

// Empty until a conversion leaves a warning, and also for a null document, so the result can be
// printed without a check.
const char* wsread_warning(const wsread_document* doc) {
    return doc != nullptr ? doc->warning.c_str() : "";
}

int wsread_is_same_file(const wsread_document* doc, int fd) {
    return doc != nullptr && doc->input->isSameFileAs(fd) ? 1 : 0;
}

}  // extern "C"

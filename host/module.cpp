// Loading the module by path and resolving each of its exported names.
#include "module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace wshost {

namespace {

// Resolves one name into a typed field; false (with the name in error) when it is absent.
template <typename T>
bool resolve(void* handle, const char* name, T& field, std::string& error) {
    // Drops any older loader error, so that the text fetched after dlsym belongs to this lookup. A
    // symbol whose address is null counts as absent too, and then there may be no text to add.
    dlerror();
    void* address = dlsym(handle, name);
    if (address == nullptr) {
        const char* reason = dlerror();
        error = std::string("missing symbol ") + name + (reason ? std::string(": ") + reason : "");
        return false;
    }
    field = reinterpret_cast<T>(address);
    return true;
}

// The chain stops at the first name that fails, so the error names that one and the later fields
// stay unset. A new field in ModuleApi needs its own link here.
bool resolveAll(void* h, ModuleApi& a, std::string& e) {
    return resolve(h, "VwGetRtns", a.VwGetRtns, e) && resolve(h, "VwAllocProc", a.VwAllocProc, e) &&
           resolve(h, "VwFreeProc", a.VwFreeProc, e) && resolve(h, "VwLocalUp", a.VwLocalUp, e) &&
           resolve(h, "VwLocalDown", a.VwLocalDown, e) &&
           resolve(h, "VwSetSoRtn", a.VwSetSoRtn, e) && resolve(h, "VwSetUser", a.VwSetUser, e) &&
           resolve(h, "SODummy", a.SODummy, e) && resolve(h, "VwStreamClose", a.VwStreamClose, e) &&
           resolve(h, "VwStreamReadRecord", a.VwStreamReadRecord, e) &&
           resolve(h, "VwDoSpecial", a.VwDoSpecial, e) &&
           resolve(h, "VwGetSectionDataFunc", a.VwGetSectionDataFunc, e) &&
           resolve(h, "VwSetSectionDataFunc", a.VwSetSectionDataFunc, e) &&
           resolve(h, "VwGetInfo", a.VwGetInfo, e) &&
           resolve(h, "VwStreamTell", a.VwStreamTell, e) &&
           resolve(h, "VwStreamSeek", a.VwStreamSeek, e) &&
           resolve(h, "VwStreamOpen", a.VwStreamOpen, e) &&
           resolve(h, "VwStreamSection", a.VwStreamSection, e) &&
           resolve(h, "VwGetData", a.VwGetData, e) && resolve(h, "VwSetData", a.VwSetData, e) &&
           resolve(h, "VwStreamRead", a.VwStreamRead, e) &&
           resolve(h, "VwWsOverlayId", a.VwWsOverlayId, e) && resolve(h, "WsInit", a.WsInit, e) &&
           resolve(h, "version", a.version, e);
}

std::string programDirectory() {
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length. For
    // /usr/bin/tool the result is /usr/bin; when the link cannot be read, the current directory
    // stands in.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string exe(path, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

bool exists(const std::string& path) {
    return access(path.c_str(), R_OK) == 0;
}

}  // namespace

std::unique_ptr<Module> Module::load(const std::string& path, std::string& error) {
    // RTLD_NOW makes an unresolved function reference fail here and not at a later call.
    // RTLD_LOCAL keeps the module's symbols from serving libraries loaded afterwards.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        error = reason ? reason : "cannot load " + path;
        return nullptr;
    }
    std::unique_ptr<Module> module(new Module());
    // Stored before the names are resolved, so that when resolveAll fails the destructor closes
    // the library.
    module->handle_ = handle;
    module->path_ = path;
    if (!resolveAll(handle, module->api_, error)) return nullptr;
    return module;
}

Module::~Module() {
    // Unloading makes the addresses in api() and in tables from entryTable() invalid, so the
    // Module must outlive their use.
    if (handle_ != nullptr) dlclose(handle_);
}

std::string defaultModulePath() {
    // A non-empty variable wins without a check that the file exists. Otherwise a program in
    // /usr/bin tries /usr/bin/../lib/libwsread.so, then the wsread directory below that lib. If
    // neither is readable the first path is returned, and load() reports the error for it.
    if (const char* env = std::getenv("WSREAD_MODULE"); env != nullptr && *env != '\0') return env;
    const std::string prefix = programDirectory() + "/../lib/";
    const std::string beside = prefix + "libwsread.so";
    const std::string installed = prefix + "wsread/libwsread.so";
    if (!exists(beside) && exists(installed)) return installed;
    return beside;
}

VwRtns entryTable(const ModuleApi& api, uint32_t tableVersion) {
    // The slots are filled from the exported names before VwGetRtns runs, so whatever it writes
    // takes precedence and a slot it leaves alone keeps the exported address.
    VwRtns t{};
    t.streamOpen = api.VwStreamOpen;
    t.streamSection = api.VwStreamSection;
    t.streamRead = api.VwStreamRead;
    t.streamTell = api.VwStreamTell;
    t.streamSeek = api.VwStreamSeek;
    t.getInfo = api.VwGetInfo;
    t.getData = api.VwGetData;
    t.setData = api.VwSetData;
    t.localUp = api.VwLocalUp;
    t.localDown = api.VwLocalDown;
    t.allocProc = api.VwAllocProc;
    t.freeProc = api.VwFreeProc;
    t.setUser = api.VwSetUser;
    t.setSoRtn = api.VwSetSoRtn;
    t.streamClose = api.VwStreamClose;
    t.streamReadRecord = api.VwStreamReadRecord;
    t.doSpecial = api.VwDoSpecial;
    api.VwGetRtns(&t, tableVersion);
    return t;
}

}  // namespace wshost

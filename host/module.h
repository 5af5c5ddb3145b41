// Loads libwsread.so with dlopen and resolves every entry point and data symbol by name.
#pragma once

#include <memory>
#include <string>

#include "wsread/wsread.h"

namespace wshost {

// Every exported name of the module, resolved.
struct ModuleApi {
    VwGetRtnsFn VwGetRtns;
    VwAllocProcFn VwAllocProc;
    VwFreeProcFn VwFreeProc;
    VwLocalUpFn VwLocalUp;
    VwLocalDownFn VwLocalDown;
    VwSetSoRtnFn VwSetSoRtn;
    VwSetUserFn VwSetUser;
    SoRoutine SODummy;
    VwIgnoredFn VwStreamClose;
    VwIgnoredFn VwStreamReadRecord;
    VwDoSpecialFn VwDoSpecial;
    VwIgnoredFn VwGetSectionDataFunc;
    VwIgnoredFn VwSetSectionDataFunc;
    VwGetInfoFn VwGetInfo;
    VwStreamTellFn VwStreamTell;
    VwStreamSeekFn VwStreamSeek;
    VwStreamOpenFn VwStreamOpen;
    VwStreamSectionFn VwStreamSection;
    VwGetDataFn VwGetData;
    VwSetDataFn VwSetData;
    VwStreamReadFn VwStreamRead;
    const VwOverlayEntry* VwWsOverlayId;
    const WsFontEntry* WsInit;
    const char* const* version;
};

class Module {
public:
    // Loads the module at path; null with a reason in error when it cannot be loaded or a
    // name is missing.
    static std::unique_ptr<Module> load(const std::string& path, std::string& error);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const ModuleApi& api() const { return api_; }
    const std::string& path() const { return path_; }

private:
    Module() = default;
    void* handle_ = nullptr;
    std::string path_;
    ModuleApi api_{};
};

// The entry table as a host keeps it: preset from the resolved names, then filled by the
// module for the table version, so slots the version leaves alone still hold a routine.
VwRtns entryTable(const ModuleApi& api, uint32_t tableVersion);

// Where a program finds the module: $WSREAD_MODULE, else lib/libwsread.so or
// lib/wsread/libwsread.so beside the program's bin/ directory.
std::string defaultModulePath();

}  // namespace wshost

// Loads the installed module by name and asks it for the size of its saved state.
#include <dlfcn.h>
#include <wsread/host_options.h>
#include <wsread/wsread.h>

#include <cstdio>

int main() {
    HostOptionsSetU32(OPT_BUFFER_KB, 4);
    void* module = dlopen(MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto getInfo = reinterpret_cast<VwGetInfoFn>(dlsym(module, "VwGetInfo"));
    uint16_t size = 0;
    if (getInfo == nullptr || getInfo(&size, INFO_SAVE_SIZE) != 1) return 1;
    std::printf("%u\n", size);
    return 0;
}

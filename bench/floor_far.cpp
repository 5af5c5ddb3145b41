// The far floor: pullBytes compiled into a shared object of its own, so that its calls reach
// the host program from as far as the module's do.
#include "floor.h"

extern "C" uint64_t wsbenchFarPullBytes(HostFile* file, uint8_t* buf, uint32_t size,
                                        SOCharOutFn out, uint64_t user1) {
    return wsbench::pullBytes(file, buf, size, out, user1);
}

/* The host's memory library: handle-based blocks for the module's per-document state. The
 * calls are thread-safe. */
#ifndef WSREAD_HOST_MEMORY_H
#define WSREAD_HOST_MEMORY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reserves size bytes; gives a handle, 0 on failure. */
uint64_t SYSNativeAlloc(uint64_t size);
/* Gives the address of the block behind a handle (null for handle 0 or an unknown one). */
void* SYSNativeLock(uint64_t handle);
int32_t SYSNativeUnlock(uint64_t handle);
/* Releases the block behind a handle. */
int32_t SYSNativeFree(uint64_t handle);

#ifdef __cplusplus
}
#endif

#endif

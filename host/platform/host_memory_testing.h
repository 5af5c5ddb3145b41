/* The memory library's hooks for tests, kept out of the installed header. */
#ifndef WSREAD_HOST_MEMORY_TESTING_H
#define WSREAD_HOST_MEMORY_TESTING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The next n allocations succeed, the one after fails (once). n < 0 disarms. */
void HostMemoryFailAfter(int32_t n);
/* Blocks allocated and not yet freed. */
int64_t HostMemoryOutstanding(void);

#ifdef __cplusplus
}
#endif

#endif

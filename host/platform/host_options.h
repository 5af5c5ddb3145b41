/* The host's utility library: global options that the host sets and modules read. */
#ifndef WSREAD_HOST_OPTIONS_H
#define WSREAD_HOST_OPTIONS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Copies option optionId into value; *size holds the buffer size on entry and the option's
 * size on success. 0 on success; non-zero when the option is unset, unreadable or does not
 * fit (the buffer is then untouched). */
int32_t UTGetGlobalOption(int32_t optionId, void* value, uint32_t* size);

/* Sets an option to the given bytes (at most 64). */
void HostOptionsSet(int32_t optionId, const void* value, uint32_t size);
/* Sets an option to a 32-bit unsigned value. */
void HostOptionsSetU32(int32_t optionId, uint32_t value);
/* Removes an option, so that reading it fails. */
void HostOptionsClear(int32_t optionId);

#ifdef __cplusplus
}
#endif

#endif

#pragma once
/* Firmware-update support library (libzvfu.so). The program reads only its version. */
#include "platform/zvhost_common.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZVFU_ERR_BUFFER_TOO_SMALL -1

/* Version text "02.02.00" into version[size]. Returns 0, or ZVFU_ERR_BUFFER_TOO_SMALL. */
ZVHOST_API int ZVFU_GetDLLVersion(char* version, size_t size);

#ifdef __cplusplus
}
#endif

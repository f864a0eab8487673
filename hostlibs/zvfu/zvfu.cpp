// Firmware-update support library: the program reads only its version text.
#include "platform/zvfu.h"

#include "hostlibs/common/host_util.h"

extern "C" ZVHOST_API int ZVFU_GetDLLVersion(char* version, size_t size) {
    return zv::hostlib::CopyText("02.02.00", version, size, ZVFU_ERR_BUFFER_TOO_SMALL,
                                 ZVFU_ERR_BUFFER_TOO_SMALL);
}

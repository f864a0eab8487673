// The module's image converters (Intel HEX and S-records to the binary image, in place).
// Not wired yet: every conversion is refused, so no procedure ever uploads image text.
#include "update/fwupd_module.h"

int ZVDM_FwUpdModule::ConvertS2Records(ControllerType controllerType, bool byBank, uint32_t bankIndex) {
    (void)controllerType;
    (void)byBank;
    (void)bankIndex;
    return SetLastError(UPD_ERR_UNSUPPORTED_CONTROLLER);
}

int ZVDM_FwUpdModule::ConvertS3Records(ControllerType controllerType, bool byBank, uint32_t bankIndex) {
    (void)controllerType;
    (void)byBank;
    (void)bankIndex;
    return SetLastError(UPD_ERR_UNSUPPORTED_CONTROLLER);
}

int ZVDM_FwUpdModule::ConvertIntelHex(ControllerType controllerType) {
    (void)controllerType;
    return SetLastError(UPD_ERR_UNSUPPORTED_CONTROLLER);
}

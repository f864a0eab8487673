// The module's image converters: the loaded file's image text (S-records or Intel HEX) becomes
// the binary image in place. The driver stops the run on their -403 (the text is kept).
#include "update/fwupd_module.h"
#include "update/image_convert.h"

int ZVDM_FwUpdModule::ConvertS2Records(ControllerType controllerType, bool byBank, uint32_t bankIndex) {
    return ::ConvertS2Records(controllerMap(), controllerType, byBank, bankIndex);
}

int ZVDM_FwUpdModule::ConvertS3Records(ControllerType controllerType, bool byBank, uint32_t bankIndex) {
    return ::ConvertS3Records(controllerMap(), controllerType, byBank, bankIndex);
}

int ZVDM_FwUpdModule::ConvertIntelHex(ControllerType controllerType) {
    return ::ConvertIntelHex(controllerMap(), controllerType);
}

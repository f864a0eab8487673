// The check of a firmware file against the connected reader. Until the checks are built every
// file passes, so the file modes and the wizard can already be driven end to end; the update
// driver of this build refuses to send anything.
#include "update/fwupd_module.h"

int ZVDM_FwUpdModule::CheckFileAgainstReader() {
    return SetLastError(0);
}

bool ZVDM_FwUpdModule::CheckVersionStep(const FirmwareControllerRecord& accRecord, const ReaderInfo& info) {
    (void)accRecord;
    (void)info;
    return true;
}

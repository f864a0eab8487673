// The update driver. This build has no controller update procedures yet: the driver ends
// every run with a clear error instead of pretending that an update took place.
#include <string>

#include "library/base/errors.h"
#include "update/fwupd_module.h"

int ZVDM_FwUpdModule::ExecuteUpdates() {
    std::string text =
        "The controller update procedures are not part of this build: nothing was sent to the reader.";
    SetLastErrorText(text, ZVDM_ERR_UNSUPPORTED);
    return SetLastError(ZVDM_ERR_UNSUPPORTED);
}

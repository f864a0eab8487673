// Binds the serial, USB and TCP libraries as the reader does (by name, from the program's
// library folder) and prints, per library, the file its version function was found in:
//   <library folder>
//   libzvcom.so <file>     ("-" when the library could not be bound)
// Exit code 0 when all three were bound, 1 otherwise.
#include <dlfcn.h>

#include <cstdio>

#include "library/base/zvdm_base.h"
#include "platform/os/paths.h"

namespace {

const char* FileOf(void* function) {
    Dl_info info{};
    if (function == nullptr || dladdr(function, &info) == 0 || info.dli_fname == nullptr) return "-";
    return info.dli_fname;
}

}  // namespace

int main() {
    ZVDM_Base binding;
    void* const functions[] = {binding.GetComLibFunction(FN_ZVCOM_GetDLLVersion),
                               binding.GetUsbLibFunction(FN_ZVUSB_GetDLLVersion),
                               binding.GetTcpLibFunction(FN_ZVTCP_GetDLLVersion)};
    const ZVDM_Base::PortLibrary libraries[] = {ZVDM_Base::PORT_LIB_SERIAL, ZVDM_Base::PORT_LIB_USB,
                                                ZVDM_Base::PORT_LIB_TCP};
    std::printf("%s\n", zv::os::ProgramLibraryDir().c_str());
    int result = 0;
    for (int i = 0; i < 3; ++i) {
        std::printf("%s %s\n", ZVDM_Base::DefaultPortLibFileName(libraries[i]), FileOf(functions[i]));
        if (functions[i] == nullptr) result = 1;
    }
    return result;
}

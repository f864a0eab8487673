/*
 * Wraps dlopen, dlsym and dlclose, keeping the reason for a refused or failed load per thread.
 */
#include "platform/os/dynlib.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/os/paths.h"

namespace zv::os {
namespace {
// A successful load leaves the old text here, so it counts only after a null handle.
thread_local std::string g_lastError;
}

LibraryHandle LoadLibraryAbsolute(const std::string& absolutePath) {
    if (absolutePath.empty() || absolutePath[0] != '/') {
        g_lastError = "not an absolute path: " + absolutePath;
        return nullptr;
    }
    // RTLD_NOW makes unresolved functions fail here, not at their first call.
    void* h = ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = ::dlerror();
        g_lastError = e ? e : "dlopen failed";
    }
    return h;
}

LibraryHandle LoadProgramLibrary(const std::string& fileName) {
    // A slash, as in "../x.so", could lead out of the library folder.
    if (fileName.empty() || fileName.find('/') != std::string::npos) {
        g_lastError = "not a plain library file name: " + fileName;
        return nullptr;
    }
    return LoadLibraryAbsolute(JoinPath(ProgramLibraryDir(), fileName));
}

void* LookupSymbol(LibraryHandle lib, const char* name) {
    if (!lib || !name) return nullptr;
    return ::dlsym(lib, name);
}

void ReleaseLibrary(LibraryHandle lib) {
    if (lib) ::dlclose(lib);
}

std::string LastLibraryError() { return g_lastError; }

}  // namespace zv::os

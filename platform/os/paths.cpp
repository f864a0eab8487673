#include "platform/os/paths.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zv::os {

std::string ProgramDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe.parent_path().string();
    // Without /proc (a chroot or a small container): the path the program was started by, as
    // the kernel handed it over, its links resolved. It is relative to the folder the program
    // started in, which nothing here changes.
    if (const auto* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN)); started != nullptr) {
        char resolved[PATH_MAX];
        if (::realpath(started, resolved) != nullptr)
            return std::filesystem::path(resolved).parent_path().string();
    }
    return CurrentDir();
}

std::string ProgramLibraryDir() {
    std::filesystem::path p = std::filesystem::path(ProgramDir()) / ".." / "lib";
    return p.lexically_normal().string();
}

std::string CurrentDir() {
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    return ec ? std::string(".") : p.string();
}

std::string JoinPath(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    bool aSlash = a.back() == '/', bSlash = b.front() == '/';
    if (aSlash && bSlash) return a + b.substr(1);
    if (aSlash || bSlash) return a + b;
    return a + "/" + b;
}

}  // namespace zv::os

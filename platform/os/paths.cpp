#include "platform/os/paths.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace zv::os {

std::string ProgramDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return CurrentDir();
    return exe.parent_path().string();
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

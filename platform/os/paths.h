#pragma once
// The program's folders and path helpers.
#include <string>

namespace zv::os {

// Folder of the running executable (from /proc/self/exe; without /proc, from the path it was
// started by; the current folder where neither tells it).
std::string ProgramDir();
// Folder the program's shared libraries live in: <ProgramDir()>/../lib, normalised. Nothing in
// the environment changes it: the libraries the program loads are always its own.
std::string ProgramLibraryDir();
std::string CurrentDir();
// Joins two path pieces with exactly one '/'.
std::string JoinPath(const std::string& a, const std::string& b);

}  // namespace zv::os

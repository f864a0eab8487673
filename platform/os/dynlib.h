#pragma once
// Loading a shared library by absolute path and looking up its functions by name.
// Libraries of the program are only ever taken from the program's own library folder
// (ProgramLibraryDir()), never through the search path or the current folder.
#include <string>

namespace zv::os {

using LibraryHandle = void*;

// Loads <ProgramLibraryDir()>/<fileName>. fileName must be a plain file name (no '/').
// Null on failure; LastLibraryError() then says why.
LibraryHandle LoadProgramLibrary(const std::string& fileName);
// Loads a library by absolute path. Relative paths are refused.
LibraryHandle LoadLibraryAbsolute(const std::string& absolutePath);
void* LookupSymbol(LibraryHandle lib, const char* name);
void ReleaseLibrary(LibraryHandle lib);
std::string LastLibraryError();

}  // namespace zv::os

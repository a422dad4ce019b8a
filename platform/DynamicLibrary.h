#pragma once
// Loading a library at run time and finding its functions by name.
#include <string>

namespace plat {

using LibraryHandle = void*;

// Loads the library at `path`. Returns null on failure; `error` then holds the system's
// error code (Windows) or 0 with the reason available from LibraryError().
LibraryHandle LoadLibraryFile(const std::string& path, unsigned long* error = nullptr);
// The address of the exported function `name`, or null.
void* LibrarySymbol(LibraryHandle lib, const char* name);
// Unloads a library loaded by LoadLibraryFile. Null is ignored.
void FreeLibraryHandle(LibraryHandle lib);
// A readable reason for the last failed load on this thread ("" when none).
std::string LibraryError();

}  // namespace plat

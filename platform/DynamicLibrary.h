#pragma once
// Loading a library at run time and finding its functions by name. Paths are the installer's
// path text (Directory.h: UTF-8 on Windows, handed to the system's UTF-16 call).
#include <cstdint>
#include <string>

#include "platform/PackageFile.h"

namespace plat {

using LibraryHandle = void*;

// Loads the library at `path`. Returns null on failure; `error` then holds the system's
// error code (Windows) or 0 (Linux, where the reason is a text), and LibraryError() the reason.
LibraryHandle LoadLibraryFile(const std::string& path, unsigned long* error = nullptr);
// The address of the exported function `name`, or null.
void* LibrarySymbol(LibraryHandle lib, const char* name);
// Unloads a library loaded by LoadLibraryFile. Null is ignored.
void FreeLibraryHandle(LibraryHandle lib);
// A readable reason for the last failed load on this thread ("" when none): the dynamic
// linker's text on Linux, the system's message and code on Windows.
std::string LibraryError();
// The identity of the file the loaded library `lib` was mapped from, found through `code`, an
// address inside it (one of its functions). Returns 0 or the error code.
uint32_t LibraryFileIdentity(LibraryHandle lib, const void* code, FileIdentity& identity);

}  // namespace plat

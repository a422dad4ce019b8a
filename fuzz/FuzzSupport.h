#pragma once
// Helpers shared by the fuzz targets: a scratch folder for inputs that the code under test
// reads from files, and the check that turns a broken property into a crash libFuzzer keeps.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// This process's own scratch folder (with a trailing separator), made at first use and
// removed when the process ends.
const std::string& ScratchFolder();

// Replaces the file `name` of the scratch folder with `bytes` and returns its path.
std::string WriteScratch(const std::string& name, const std::string& bytes);

// A finding: prints `what` and aborts, so libFuzzer saves the input that led here.
[[noreturn]] void Fail(const std::string& what);

// Fails with `what` unless `ok`.
inline void Check(bool ok, const std::string& what) {
    if (!ok) Fail(what);
}

// Bytes as printable text for a finding's message ("\xNN" for the rest).
std::string Printable(const std::string& bytes);
std::string Printable(const std::u16string& text);

}  // namespace fuzz

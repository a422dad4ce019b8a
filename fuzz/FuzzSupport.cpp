#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace fuzz {
namespace {

namespace fs = std::filesystem;

// Owns the scratch folder; its destructor (at process exit) removes it.
class Scratch {
public:
    Scratch() {
        std::random_device random;
        std::error_code ec;
        for (int attempt = 0; attempt < 100; ++attempt) {
            fs::path dir = fs::temp_directory_path(ec) / ("updeck-fuzz-" + std::to_string(random()));
            if (!ec && fs::create_directory(dir, ec) && !ec) {
                m_dir = dir;
                m_path = dir.string() + static_cast<char>(fs::path::preferred_separator);
                return;
            }
        }
        Fail("cannot make a scratch folder");
    }
    ~Scratch() {
        std::error_code ec;
        if (!m_dir.empty()) fs::remove_all(m_dir, ec);
    }
    const std::string& Path() const { return m_path; }

private:
    fs::path m_dir;
    std::string m_path;
};

}  // namespace

const std::string& ScratchFolder() {
    static Scratch scratch;
    return scratch.Path();
}

std::string WriteScratch(const std::string& name, const std::string& bytes) {
    const std::string path = ScratchFolder() + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) Fail("cannot write " + path);
    return path;
}

void Fail(const std::string& what) {
    std::fprintf(stderr, "\n*** fuzz finding: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

std::string Printable(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string Printable(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[10];
            std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
            out += hex;
        }
    }
    return out;
}

}  // namespace fuzz

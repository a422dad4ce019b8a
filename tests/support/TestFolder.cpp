#include "tests/support/TestFolder.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/Host.h"

namespace fs = std::filesystem;

TestFolder::TestFolder() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    fs::path dir = fs::temp_directory_path() /
                   ("updeck-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    fs::create_directories(dir);
    m_path = dir.string() + plat::PathSeparator();
}

TestFolder::~TestFolder() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

void TestFolder::Write(const std::string& name, const std::string& bytes) const {
    fs::create_directories(fs::path(File(name)).parent_path());
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string TestFolder::Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ProgramFolder() {
    std::string path = plat::RealHost().ModulePath();
    return path.substr(0, path.find_last_of(plat::PathSeparator()) + 1);
}

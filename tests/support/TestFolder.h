#pragma once
#include <string>

// A fresh, empty folder for one test, removed with its content at destruction.
class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    // The folder's path with a trailing separator.
    const std::string& Path() const { return m_path; }
    // Path of `name` inside the folder.
    std::string File(const std::string& name) const { return m_path + name; }
    // Writes `bytes` to `name` (binary, no line-end translation).
    void Write(const std::string& name, const std::string& bytes) const;
    // Reads `name` whole (binary); empty when missing.
    std::string Read(const std::string& name) const;

private:
    std::string m_path;
};

// The folder of the running test program, with a trailing separator.
std::string ProgramFolder();

#pragma once
#include <memory>

#include "common/IResponder.h"

namespace plat {
class WriteOnlyFile;
}

// Writes log lines to the file "info.txt" in the folder of the module that contains this code.
// The file is emptied at construction; every line is written as it comes. A name that is a
// link, a file with a second name (hard link) or anything but a regular file keeps the log off
// and is left untouched.
class CLogResponder : public IResponder {
public:
    static constexpr size_t kPathSize = 260;

    // Opens "<module folder>info.txt". When the module path is unknown, has no separator or
    // the log path does not fit in 260 bytes with its terminator, the log stays off.
    CLogResponder();
    // Opens the log at an explicit path, UTF-8 text (same 260-byte limit).
    explicit CLogResponder(const char* path);
    ~CLogResponder() override;

    void OnMessage(const char* text, int level) override;
    void OnText(const char*, int) override {}
    void OnCountdown(const char*, int, int) override {}
    void OnProgress(int) override {}
    void SetLevel(int level) override { m_nLevel = level; }

    bool IsOpen() const { return m_bOpen; }
    const char* Path() const { return m_szPath; }

private:
    void Open(const std::string& path);

    int m_nLevel = 0;
    char m_szPath[kPathSize] = {};
    std::unique_ptr<plat::WriteOnlyFile> m_pFile;
    bool m_bOpen = false;
};

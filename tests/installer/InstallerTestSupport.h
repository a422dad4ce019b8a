#pragma once
// Test support of the installer's core: a package folder with copies of the test plug-in, a
// front end that records what the worker reports, and a clock that records sleeps.
#include <mutex>
#include <string>
#include <vector>

#include "installer/core/FrontEndQueue.h"
#include "installer/core/UIResponder.h"
#include "platform/Clock.h"
#include "tests/support/TestFolder.h"

// A package folder. Plug-ins are named by their path inside it without the library suffix,
// with "/" between folders ("sub/b" becomes "<folder>/sub/b.so" or "<folder>\sub\b.dll").
class PluginPackage {
public:
    // The folder as the worker takes it (no trailing separator).
    std::string Folder() const;
    // The full native path of `rel` inside the folder.
    std::string Path(const std::string& rel) const;
    // Copies the test plug-in (or its variant without VQ_UpdateFW) to `rel` + the library
    // suffix and writes its answers; returns the library's full path.
    std::string Add(const std::string& rel, const std::string& answers, bool withoutUpdate = false);
    void SetAnswers(const std::string& rel, const std::string& answers);
    // The calls the plug-in logged, one per line.
    std::vector<std::string> Calls(const std::string& rel) const;
    // Writes any file (binary).
    void Write(const std::string& rel, const std::string& bytes) { m_dir.Write(Native(rel), bytes); }
    // Reads any file (binary); empty when missing.
    std::string Read(const std::string& rel) const { return m_dir.Read(Native(rel)); }

private:
    static std::string Native(const std::string& rel);
    TestFolder m_dir;
};

// A front end without a window: the responder attached to the process's hub posts to a queue
// that Take() drains. Records and notices come out as their text ("MSG:...", "FAIL None",
// "READY None"), progress as "progress N"; log lines are kept apart.
class RecordingFrontEnd {
public:
    RecordingFrontEnd();
    ~RecordingFrontEnd();
    std::vector<std::string> Take();
    const std::vector<std::string>& LogLines() const { return m_log; }
    // True when a log line ends in "In <place>, <text>".
    bool Logged(const std::string& place, const std::string& text) const;
    CUiMessageQueue queue;

private:
    CUIResponder m_responder{queue};
    std::vector<std::string> m_log;
};

// Returns from every sleep at once and records it; installed for its lifetime.
class RecordingClock : public plat::IClock {
public:
    RecordingClock() { plat::SetClock(this); }
    ~RecordingClock() override { plat::SetClock(nullptr); }
    void Sleep(uint32_t ms) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_sleeps.push_back(ms);
        m_now += ms;
    }
    uint64_t NowMs() override {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_now;
    }
    std::vector<uint32_t> Sleeps() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_sleeps;
    }

private:
    std::mutex m_lock;
    std::vector<uint32_t> m_sleeps;
    uint64_t m_now = 0;
};

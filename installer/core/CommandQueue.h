#pragma once
// The worker's command queue: posted from any thread, taken one at a time by the worker.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

struct MpCommand {
    uint32_t nCmd = 0;
    uint32_t wParam = 0;
};

class CCommandQueue {
public:
    void Post(MpCommand cmd) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_commands.push_back(cmd);
        }
        m_changed.notify_all();
    }
    // Worker side: blocks for the next command; the worker counts as busy until Done().
    MpCommand Take() {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait(guard, [this] { return !m_commands.empty(); });
        MpCommand cmd = m_commands.front();
        m_commands.pop_front();
        m_busy = true;
        return cmd;
    }
    void Done() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_busy = false;
        }
        m_changed.notify_all();
    }
    // Blocks until no command is queued and none runs (commands a running command posts are
    // waited for too).
    void WaitIdle() {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait(guard, [this] { return m_commands.empty() && !m_busy; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<MpCommand> m_commands;
    bool m_busy = false;
};

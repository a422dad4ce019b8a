#pragma once
// What the worker reports to a front end, and the queue that carries it there.
//
// The worker never touches a front end: its responder (CUIResponder) turns every record, notice
// and progress value into a UiMessage and posts it to the front end's queue. The front end takes
// the messages on its own thread, in order, and hands each to CUiModel::HandleMessage.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

// Message numbers of the front-end queue (the window's posted messages keep these values).
constexpr uint32_t WM_UI_MSG = 1026;       // text: a status record or a log line; wParam: countdown tag or 0
constexpr uint32_t WM_UI_PROGRESS = 1043;  // wParam: percent 0..100; no text
constexpr uint32_t WM_UI_FAIL = 1044;      // text: the failure notice ("None"); may be absent
constexpr uint32_t WM_UI_READY = 1046;     // text: the success notice ("None"); may be absent

// One posted message. The text travels with the message and belongs to the receiver.
struct UiMessage {
    uint32_t nMsg = 0;
    uintptr_t wParam = 0;
    std::optional<std::string> text;  // 8-bit text in the system's ANSI code page
};

// Where a responder posts. Contract: Post may be called from any thread, also while the
// message hub's lock is held; it only queues and never waits for the receiver.
class IUiQueue {
public:
    virtual ~IUiQueue() = default;
    virtual void Post(UiMessage msg) = 0;
};

// A plain thread-safe queue for front ends without a window system (and for tests).
class CUiMessageQueue : public IUiQueue {
public:
    void Post(UiMessage msg) override {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_messages.push_back(std::move(msg));
        }
        m_posted.notify_one();
    }
    // Blocks until a message is there and takes it (first posted, first taken).
    UiMessage Take() {
        std::unique_lock<std::mutex> guard(m_lock);
        m_posted.wait(guard, [this] { return !m_messages.empty(); });
        UiMessage msg = std::move(m_messages.front());
        m_messages.pop_front();
        return msg;
    }
    // Takes the oldest message if there is one; false when the queue is empty.
    bool TryTake(UiMessage& msg) {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_messages.empty()) return false;
        msg = std::move(m_messages.front());
        m_messages.pop_front();
        return true;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_posted;
    std::deque<UiMessage> m_messages;
};

#pragma once
// The front end's subscriber of the message hub: turns every call into a message posted to the
// front end's queue. It only posts, so the worker never waits for the front end.
#include <string>

#include "common/IResponder.h"
#include "installer/core/FrontEndQueue.h"

class CUIResponder : public IResponder {
public:
    // `queue` must outlive the responder's membership in the hub.
    explicit CUIResponder(IUiQueue& queue) : m_queue(queue) {}

    // A log line of at least the minimum level: WM_UI_MSG with the line.
    void OnMessage(const char* text, int level) override {
        if (level >= m_nLevel) m_queue.Post({WM_UI_MSG, 0, std::string(text)});
    }
    // Kind 0: WM_UI_FAIL, kind 1: WM_UI_READY, kind 2: WM_UI_MSG; any other kind is dropped.
    void OnText(const char* text, int kind) override {
        static constexpr uint32_t kByKind[] = {WM_UI_FAIL, WM_UI_READY, WM_UI_MSG};
        if (kind >= 0 && kind <= 2) m_queue.Post({kByKind[kind], 0, std::string(text)});
    }
    // WM_UI_MSG with "<text>... <seconds>" and wParam = tag.
    void OnCountdown(const char* text, int secondsLeft, int tag) override {
        m_queue.Post({WM_UI_MSG, static_cast<uintptr_t>(tag), std::string(text) + "... " + std::to_string(secondsLeft)});
    }
    void OnProgress(int percent) override {
        m_queue.Post({WM_UI_PROGRESS, static_cast<uintptr_t>(percent), std::nullopt});
    }
    void SetLevel(int level) override { m_nLevel = level; }

private:
    IUiQueue& m_queue;
    int m_nLevel = 0;
};

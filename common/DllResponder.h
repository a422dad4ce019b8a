#pragma once
#include "common/IResponder.h"
#include "common/VqApi.h"

// Forwards progress percents to the host's progress function; everything else is dropped.
class CDllResponder : public IResponder {
public:
    explicit CDllResponder(pfnUpdateProgress pfn = nullptr) : m_pfnProgress(pfn) {}

    void SetProgressFunction(pfnUpdateProgress pfn) { m_pfnProgress = pfn; }

    void OnMessage(const char*, int) override {}
    void OnText(const char*, int) override {}
    void OnCountdown(const char*, int, int) override {}
    void OnProgress(int percent) override {
        if (m_pfnProgress) m_pfnProgress(percent);
    }
    void SetLevel(int) override {}

private:
    pfnUpdateProgress m_pfnProgress;
};

#pragma once
// The headless installer's subscriber of the message hub. It passes on what the worker sends
// to the front end (records and notices through OnText, progress) and drops the hub's log
// lines and countdowns: they are no records, and the model must never read text that the
// installer itself, or a path or plug-in text inside a log line, could shape like one.
#include "installer/core/UIResponder.h"

class CCliResponder : public CUIResponder {
public:
    explicit CCliResponder(IUiQueue& queue) : CUIResponder(queue) {}
    void OnMessage(const char* /*text*/, int /*level*/) override {}
    void OnCountdown(const char* /*text*/, int /*secondsLeft*/, int /*tag*/) override {}
};

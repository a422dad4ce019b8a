#pragma once
#include <string>
#include <vector>

#include "common/IResponder.h"

// Records everything the hub delivers, for assertions.
class CaptureResponder : public IResponder {
public:
    struct Line {
        std::string text;
        int level;
    };
    std::vector<Line> messages;
    std::vector<std::string> texts;
    std::vector<int> countdowns;
    std::vector<int> progress;

    void OnMessage(const char* text, int level) override { messages.push_back({text, level}); }
    void OnText(const char* text, int) override { texts.emplace_back(text); }
    void OnCountdown(const char*, int secondsLeft, int) override { countdowns.push_back(secondsLeft); }
    void OnProgress(int percent) override { progress.push_back(percent); }
    void SetLevel(int) override {}

    // The messages without their timestamp header ("In place, text").
    std::vector<std::string> Bodies() const;
    // True when some message body equals "In <place>, <text>".
    bool Has(const std::string& place, const std::string& text) const;
};

#include "tests/support/CaptureResponder.h"

#include <algorithm>

std::vector<std::string> CaptureResponder::Bodies() const {
    std::vector<std::string> out;
    for (const Line& l : messages) {
        size_t at = l.text.find("]  ");
        out.push_back(at == std::string::npos ? l.text : l.text.substr(at + 3));
    }
    return out;
}

bool CaptureResponder::Has(const std::string& place, const std::string& text) const {
    std::vector<std::string> bodies = Bodies();
    return std::find(bodies.begin(), bodies.end(), "In " + place + ", " + text) != bodies.end();
}

/*
 * Reads back the single WQL query the plug-in issues and matches its LIKE pattern against instance
 * names. ParsePowerQuery checks the fixed query head and the closing quote and undoes backslash
 * escapes. LikeMatch compiles the pattern into elements and runs a greedy wildcard match with one
 * back-track point, comparing characters with ASCII case folding.
 */
#include "platform/linux/PowerQuery.h"

#include <vector>

namespace plat::linuxusb {
namespace {

// Only ASCII a–z are folded to upper case; every other character compares as it is.
char16_t Fold(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// One element of a pattern: any run, any one character, or one character of a set.
struct Element {
    // Plain characters become one-character sets, so every literal comparison goes through InSet
    // and its case folding.
    enum Kind { Run, One, Set } kind;
    std::u16string set;
};

bool Compile(const std::u16string& pattern, std::vector<Element>& out) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        char16_t c = pattern[i];
        if (c == u'%') {
            out.push_back({Element::Run, {}});
        } else if (c == u'_') {
            out.push_back({Element::One, {}});
        } else if (c == u'[') {
            // A set runs to the next ']' with no ranges or negation. "[]" or a '[' without a ']'
            // makes the pattern invalid, and LikeMatch then matches nothing.
            size_t end = pattern.find(u']', i + 1);
            if (end == std::u16string::npos || end == i + 1) return false;
            out.push_back({Element::Set, pattern.substr(i + 1, end - i - 1)});
            i = end;
        } else {
            out.push_back({Element::Set, std::u16string(1, c)});
        }
    }
    return true;
}

bool InSet(const std::u16string& set, char16_t c) {
    for (char16_t s : set)
        if (Fold(s) == Fold(c)) return true;
    return false;
}

}  // namespace

bool ParsePowerQuery(const std::u16string& wql, std::u16string& pattern) {
    static const std::u16string kHead = u"SELECT * FROM MSPower_DeviceEnable WHERE InstanceName LIKE \"";
    pattern.clear();
    // The query must be at least the head plus the closing quote, must start with the head
    // exactly, with case counting, and must end with '"'.
    if (wql.size() < kHead.size() + 1 || wql.compare(0, kHead.size(), kHead) != 0 || wql.back() != u'"') return false;
    for (size_t i = kHead.size(); i + 1 < wql.size(); ++i) {
        char16_t c = wql[i];
        if (c == u'"') return false;  // the string ends only at the end of the query
        // A backslash takes the next character literally, so the WQL text USB\\VID% gives the
        // pattern USB\VID%. A backslash just before the closing quote is rejected.
        if (c == u'\\') {
            if (i + 2 >= wql.size()) return false;
            c = wql[++i];
        }
        pattern.push_back(c);
    }
    return true;
}

bool LikeMatch(const std::u16string& pattern, const std::u16string& text) {
    std::vector<Element> elements;
    if (!Compile(pattern, elements)) return false;
    // Classic wildcard matching with one back-track point for the last run.
    size_t e = 0, t = 0, runAt = std::u16string::npos, runText = 0;
    while (t < text.size()) {
        if (e < elements.size() && elements[e].kind == Element::Run) {
            runAt = e++;
            runText = t;
        } else if (e < elements.size() &&
                   (elements[e].kind == Element::One || InSet(elements[e].set, text[t]))) {
            ++e;
            ++t;
        } else if (runAt != std::u16string::npos) {
            e = runAt + 1;
            t = ++runText;
        } else {
            return false;
        }
    }
    while (e < elements.size() && elements[e].kind == Element::Run) ++e;
    return e == elements.size();
}

}  // namespace plat::linuxusb

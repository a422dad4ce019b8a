#include "installer/core/ConfigLines.h"

namespace configtext {

size_t BomLength(const std::string& bytes) { return bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; }

std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t begin = BomLength(bytes);
    while (begin < bytes.size()) {
        size_t end = bytes.find('\n', begin);
        size_t next = end == std::string::npos ? bytes.size() : end + 1;
        if (end == std::string::npos) end = bytes.size();
        else if (end > begin && bytes[end - 1] == '\r') --end;  // the line end is "\r\n"
        lines.push_back(bytes.substr(begin, end - begin));
        begin = next;
    }
    return lines;
}

}  // namespace configtext

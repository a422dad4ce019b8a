#include "tests/installer/InstallerTestSupport.h"

#include <filesystem>
#include <sstream>

#include "common/Msg.h"
#include "platform/Host.h"

namespace fs = std::filesystem;

std::string PluginPackage::Native(const std::string& rel) {
    std::string path = rel;
    for (char& c : path)
        if (c == '/') c = plat::PathSeparator();
    return path;
}

std::string PluginPackage::Folder() const {
    const std::string& path = m_dir.Path();
    return path.substr(0, path.size() - 1);
}

std::string PluginPackage::Path(const std::string& rel) const { return m_dir.File(Native(rel)); }

std::string PluginPackage::Add(const std::string& rel, const std::string& answers, bool withoutUpdate) {
    std::string library = Path(rel) + plat::LibrarySuffix();
    fs::create_directories(fs::path(library).parent_path());
    fs::copy_file(ProgramFolder() + (withoutUpdate ? TEST_PLUGIN_WITHOUT_UPDATE : TEST_PLUGIN), library);
    SetAnswers(rel, answers);
    return library;
}

void PluginPackage::SetAnswers(const std::string& rel, const std::string& answers) {
    m_dir.Write(Native(rel) + ".answers", answers);
}

std::vector<std::string> PluginPackage::Calls(const std::string& rel) const {
    std::istringstream in(m_dir.Read(Native(rel) + ".calls"));
    std::vector<std::string> calls;
    for (std::string line; std::getline(in, line);) calls.push_back(line);
    return calls;
}

RecordingFrontEnd::RecordingFrontEnd() { CMsg::GetInstance()->AddResponder(&m_responder); }

RecordingFrontEnd::~RecordingFrontEnd() { CMsg::GetInstance()->RemoveAllResponders(); }

std::vector<std::string> RecordingFrontEnd::Take() {
    std::vector<std::string> events;
    UiMessage msg;
    while (queue.TryTake(msg)) {
        std::string text = msg.text.value_or("");
        if (msg.nMsg == WM_UI_PROGRESS) events.push_back("progress " + std::to_string(msg.wParam));
        else if (msg.nMsg == WM_UI_FAIL) events.push_back("FAIL " + text);
        else if (msg.nMsg == WM_UI_READY) events.push_back("READY " + text);
        else if (!text.empty() && text[0] == '[') m_log.push_back(text);
        else events.push_back(text);
    }
    return events;
}

bool RecordingFrontEnd::Logged(const std::string& place, const std::string& text) const {
    std::string tail = "]  In " + place + ", " + text;
    for (const std::string& line : m_log)
        if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0) return true;
    return false;
}

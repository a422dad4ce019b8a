#include <windows.h>

#include "platform/Text.h"

namespace plat {
namespace {

std::string WideToCodePage(const wchar_t* text, size_t size) {
    if (size == 0) return {};
    int n = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(size), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

std::u16string AnsiToUtf16(const std::string& text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), reinterpret_cast<wchar_t*>(out.data()), n);
    return out;
}

std::string Utf16ToAnsi(const std::u16string& text) {
    return WideToCodePage(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

std::string WideToAnsi(const std::wstring& text) { return WideToCodePage(text.data(), text.size()); }

std::vector<std::string> ArgumentsUtf8(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg(argv[i]);
        args.push_back(Utf16ToUtf8(std::u16string(arg.begin(), arg.end())));
    }
    return args;
}

}  // namespace plat

#include <windows.h>

#include "platform/PackageFile.h"
#include "platform/win32/Win32Path.h"

namespace plat {
namespace {

HANDLE H(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

std::string FileErrorText(uint32_t code) {
    switch (code) {
    case 0: return {};
    case kErrorNotRegularFile: return "not a regular file";
    case kErrorFileTooLarge: return "too large";
    case kErrorLinkedFile: return "a link or a file with more than one name";
    default: break;
    }
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string out;
    if (n && text) {
        while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' ')) --n;
        out = win32::PathText(text, n);
    }
    if (text) LocalFree(text);
    return out.empty() ? "error " + std::to_string(code) : out + " (error " + std::to_string(code) + ")";
}

uint32_t ReadOnlyFile::Open(const std::string& path) {
    Close();
    // Shared for reading only: the file can be neither written nor deleted nor renamed while
    // this handle is open.
    HANDLE file = CreateFileW(win32::WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    BY_HANDLE_FILE_INFORMATION info{};
    uint32_t error = 0;
    if (GetFileType(file) != FILE_TYPE_DISK) error = kErrorNotRegularFile;
    else if (!GetFileInformationByHandle(file, &info)) error = GetLastError();
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) error = kErrorNotRegularFile;
    if (error) {
        CloseHandle(file);
        return error;
    }
    m_handle = reinterpret_cast<intptr_t>(file);
    m_size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    m_identity = {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return 0;
}

uint32_t ReadOnlyFile::Read(void* buffer, size_t size, size_t& got) {
    got = 0;
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    DWORD n = 0;
    DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    if (!ReadFile(H(m_handle), buffer, want, &n, nullptr)) return GetLastError();
    got = n;
    return 0;
}

uint32_t ReadOnlyFile::Rewind() {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    LARGE_INTEGER zero{};
    return SetFilePointerEx(H(m_handle), zero, nullptr, FILE_BEGIN) ? 0 : GetLastError();
}

void ReadOnlyFile::Close() {
    if (IsOpen()) CloseHandle(H(m_handle));
    m_handle = kNone;
    m_size = 0;
    m_identity = {};
}

uint32_t WriteOnlyFile::Create(const std::string& path) {
    Close();
    // FILE_FLAG_OPEN_REPARSE_POINT: a link is opened as itself and refused below, never followed.
    HANDLE file = CreateFileW(win32::WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    BY_HANDLE_FILE_INFORMATION info{};
    uint32_t error = 0;
    if (GetFileType(file) != FILE_TYPE_DISK) error = kErrorNotRegularFile;
    else if (!GetFileInformationByHandle(file, &info)) error = GetLastError();
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) error = kErrorLinkedFile;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) error = kErrorNotRegularFile;
    else if (info.nNumberOfLinks != 1) error = kErrorLinkedFile;
    else if (!SetEndOfFile(file)) error = GetLastError();  // the position is 0: empties the file
    if (error) {
        CloseHandle(file);
        return error;
    }
    m_handle = reinterpret_cast<intptr_t>(file);
    return 0;
}

uint32_t WriteOnlyFile::WriteText(const std::string& text) {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    size_t done = 0;
    while (done < out.size()) {
        DWORD n = 0;
        if (!WriteFile(H(m_handle), out.data() + done, static_cast<DWORD>(out.size() - done), &n, nullptr))
            return GetLastError();
        if (n == 0) return ERROR_WRITE_FAULT;
        done += n;
    }
    return 0;
}

void WriteOnlyFile::Close() {
    if (IsOpen()) CloseHandle(H(m_handle));
    m_handle = kNone;
}

}  // namespace plat

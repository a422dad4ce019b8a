#include <windows.h>
#include <sddl.h>

#include <vector>

#include "platform/PrivateFile.h"
#include "platform/win32/Win32Path.h"

namespace plat {
namespace {

// "D:P(A;;FA;;;<user>)": a protected access list that grants the current user alone.
uint32_t OwnerOnlyDescriptor(std::wstring& sddl) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return GetLastError();
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buf(size ? size : 1);
    uint32_t result = 0;
    LPWSTR sid = nullptr;
    if (!GetTokenInformation(token, TokenUser, buf.data(), size, &size) ||
        !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &sid))
        result = GetLastError();
    CloseHandle(token);
    if (result) return result;
    sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
    LocalFree(sid);
    return 0;
}

}  // namespace

uint32_t CreatePrivateFile(const std::string& path, const std::string& bytes) {
    std::wstring sddl;
    if (uint32_t error = OwnerOnlyDescriptor(sddl)) return error;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return GetLastError();
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const std::wstring name = win32::WidePath(path);
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    uint32_t result = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    LocalFree(descriptor);
    if (result) return result;
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written != bytes.size())
        result = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    if (!CloseHandle(file) && !result) result = GetLastError();
    if (result) DeleteFileW(name.c_str());
    return result;
}

uint32_t FileExistsError() { return ERROR_FILE_EXISTS; }

}  // namespace plat

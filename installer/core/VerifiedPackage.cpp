#include "installer/core/VerifiedPackage.h"

#include <mutex>

#include "platform/Host.h"

namespace {

std::mutex g_lock;
bool g_bSet = false;
VerifiedPackage g_package;  // guarded by g_lock

std::string Trimmed(std::string folder) {
    while (folder.size() > 1 && (folder.back() == plat::PathSeparator() || folder.back() == '/')) folder.pop_back();
    return folder;
}

}  // namespace

void SetVerifiedPackage(const VerifiedPackage& package) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_package = package;
    g_package.folder = Trimmed(package.folder);
    g_bSet = true;
}

void ClearVerifiedPackage() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_package = {};
    g_bSet = false;
}

bool GetVerifiedPackage(const std::string& folder, VerifiedPackage& package) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_bSet || g_package.folder != Trimmed(folder)) return false;
    package = g_package;
    return true;
}

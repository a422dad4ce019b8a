#include "installer/core/VerifiedPackage.h"

#include <mutex>

#include "platform/Host.h"

namespace {

std::mutex g_lock;
PackageTrust g_trust = PackageTrust::Unchecked;  // guarded by g_lock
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
    g_trust = PackageTrust::Verified;
}

void SetPackageRefused() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_package = {};
    g_trust = PackageTrust::Refused;
}

void ClearVerifiedPackage() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_package = {};
    g_trust = PackageTrust::Unchecked;
}

PackageTrust GetVerifiedPackage(const std::string& folder, VerifiedPackage& package) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_trust != PackageTrust::Verified) return g_trust;
    if (g_package.folder != Trimmed(folder)) return PackageTrust::Refused;
    package = g_package;
    return PackageTrust::Verified;
}

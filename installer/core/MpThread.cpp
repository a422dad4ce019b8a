/*
 * Runs one worker thread that takes commands from a queue and makes every call into the plug-in
 * libraries, so handlers never run at the same time. A load command collects the plug-ins and
 * posts the version read. A read that succeeds posts the button decision. Update and force
 * commands come from outside. Run brackets all of this between InitInstance, which reads the
 * ROM-code setting, and ExitInstance, which finalises and unloads the plug-ins. The per-entry
 * flags bUsable and bNeedUpdate carry the survey's verdict into the update pass, and the skipped
 * list is the one piece of state other threads read, under its mutex.
 */
#include "installer/core/MpThread.h"

#include <cstdio>
#include <cstring>

#include "common/Msg.h"
#include "installer/core/CommonFunc.h"
#include "installer/core/IniFile.h"
#include "installer/core/StatusRecords.h"
#include "platform/Clock.h"
#include "platform/Host.h"
#include "platform/Text.h"

namespace {

// The percent UpdateProgress remembers; one per process (there is one worker).
int g_nProgress = 0;

// Compared with the whole device message up to its terminator, so only an exact "Rom Code" marks a
// device still in its ROM code.
constexpr char16_t kRomCode[] = u"Rom Code";

// A UTF-16 field of the record, read up to its terminator or the end of the field, whichever
// comes first: a plug-in may fill the field without a terminator.
template <size_t N>
std::u16string Bounded(const char16_t (&field)[N]) {
    // Stops at N, so a field filled to the end with no terminator yields all N characters and
    // nothing past the array; for N = 4 holding "ABCD", the result is "ABCD".
    size_t n = 0;
    while (n < N && field[n] != u'\0') ++n;
    return std::u16string(field, n);
}

// The IC name labels the row of every status cell sent for an entry.
std::string IcName(const VqFwInfo& info) { return plat::Utf16ToAnsi(Bounded(info.szIcName)); }
std::string Message(const VqFwInfo& info) { return plat::Utf16ToAnsi(Bounded(info.szMessage)); }

// The four version parts, taken as unsigned.
struct Version {
    uint32_t p[4];
    explicit Version(const VqFwInfo& info) {
        // The cast turns a negative part into a large unsigned value, so Valid rejects it: -1
        // becomes 4294967295, which is above 255.
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint32_t>(info.nVersion[i]);
    }
    // Not all parts 0, and every part at most 255.
    bool Valid() const {
        return (p[0] | p[1] | p[2] | p[3]) != 0 && p[0] <= 255 && p[1] <= 255 && p[2] <= 255 && p[3] <= 255;
    }
    // Part by part, p1 first; parts above 255 are never compared (they are invalid).
    uint32_t Key() const { return (p[0] & 0xFF) << 24 | (p[1] & 0xFF) << 16 | (p[2] & 0xFF) << 8 | (p[3] & 0xFF); }
    bool NewerThan(const Version& other) const { return Key() > other.Key(); }
    std::string Text() const {
        char text[48];
        // Four ten-digit numbers, three dots and the terminator take 44 bytes, so even unchecked
        // parts fit in 48.
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", p[0], p[1], p[2], p[3]);
        return text;
    }
};

}  // namespace

// An empty folder is kept as given here; InitInstance resolves it on the worker thread.
CMpThread::CMpThread(std::string programFolder) : m_programFolder(std::move(programFolder)) {}

// Joining here ensures the thread has stopped before the queue and plug-in list it uses are
// destroyed.
CMpThread::~CMpThread() { Stop(); }

bool CMpThread::Start() {
    // Assigning a new std::thread over a joinable one would call std::terminate, so a second Start
    // is refused instead.
    if (m_thread.joinable()) return false;
    try {
        // The lambda captures this, so the object must outlive the thread; the destructor's Stop
        // provides that.
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CMpThread::PostCommand(uint32_t nCmd, uint32_t wParam) { m_queue.Post({nCmd, wParam}); }

void CMpThread::Stop() {
    // Also false after a join, so Stop after Stop, or the destructor after Stop, does nothing.
    if (!m_thread.joinable()) return;
    // The quit goes behind commands already queued, so those still run before the join returns.
    PostCommand(kMpQuit);
    m_thread.join();
}

std::vector<SkippedPlugin> CMpThread::SkippedPlugins() const {
    // Copying under the lock means a caller sees either the previous list or the finished new one,
    // never OnLoadDll's work in progress.
    std::lock_guard<std::mutex> guard(m_skippedLock);
    return m_skipped;
}

void CMpThread::Run() {
    // Runs before the first command, so m_programFolder and m_nSupportRomCode are set before any
    // handler reads them.
    InitInstance();
    for (;;) {
        MpCommand cmd = m_queue.Take();
        // Quit skips the Done below; Done comes only after ExitInstance, so the quit counts as
        // finished only once the plug-ins are unloaded.
        if (cmd.nCmd == kMpQuit) break;
        switch (cmd.nCmd) {
        case WM_MP_LOADDLL: OnLoadDll(); break;
        case WM_MP_READVERSION: OnReadVersion(); break;
        case WM_MP_SETBUTTON: OnSetButton(); break;
        case WM_MP_UPDATEFW: OnUpdateFw(); break;
        case WM_MP_FORCEALL: OnForceAll(cmd.wParam != 0); break;
        // Unknown commands do nothing but are still marked done.
        default: break;
        }
        // A follow-up a handler posts, such as the read after a load, is queued before this Done.
        m_queue.Done();
    }
    ExitInstance();
    m_queue.Done();
}

void CMpThread::InitInstance() {
    if (m_programFolder.empty()) m_programFolder = CCommonFunc::GetProgramFolder();
    // Resets the remembered percent for this thread's run.
    g_nProgress = 0;
    CIniFile ini;
    // When the file does not load, m_nSupportRomCode keeps 0, and ReadDeviceVersion then reports a
    // device in ROM code as a failure.
    if (ini.LoadFile(m_programFolder + plat::PathSeparator() + "config.ini"))
        ini.GetInt("SupportRomCode", m_nSupportRomCode);
}

void CMpThread::ExitInstance() {
    for (VqInfo& entry : m_plugins) {
        // Finalise comes before the unload, because pfnFinalize points into the library being
        // freed.
        if (entry.bInitialized) entry.pfnFinalize(entry.pContext);
        plat::FreeLibraryHandle(entry.hModule);
    }
    m_plugins.clear();
}

void CMpThread::OnLoadDll() {
    rec::Send(rec::kLoadAll);
    std::vector<std::string> files;
    {
        std::lock_guard<std::mutex> guard(m_skippedLock);
        // Cleared at the start, so a reader during the load sees an empty list rather than the
        // last load's.
        m_skipped.clear();
    }
    // On a folder that cannot be listed, only the close button is enabled and no read is posted.
    if (!CCommonFunc::GetDllFiles(m_programFolder, files)) {
        rec::Send(rec::kLoadDirFail);
        rec::Send(rec::kSetCloseButton, 1);
        return;
    }
    VerifiedPackage package;
    const PackageTrust trust = GetVerifiedPackage(m_programFolder, package);
    // The signed list is checked per file only for a verified package that has both a list and a
    // digest function; otherwise files load without that check.
    const bool listed = trust == PackageTrust::Verified && package.list.Present() && package.digest;
    // Identities of files already taken, so one file reached under two names loads once.
    std::set<plat::FileIdentity> loaded;
    std::vector<SkippedPlugin> skipped;
    for (const std::string& file : files) {
        VqInfo info;
        std::string reason;
        // A refused package skips every file with the same reason, so all of them appear in the
        // skipped list.
        if (trust == PackageTrust::Refused) {
            reason = "the package check did not pass for this folder";
            CMsg::GetInstance()->Print(kLevelError, "CMpThread::OnLoadDll", "%s Skipped,Reason is %s\n", file.c_str(),
                                       reason.c_str());
        } else if (TakePlugin(file, listed ? &package : nullptr, loaded, info, reason)) {
            m_plugins.push_back(info);
            continue;
        }
        skipped.push_back({file, reason});
    }
    {
        std::lock_guard<std::mutex> guard(m_skippedLock);
        // Published in one step after the loop, under the same lock SkippedPlugins takes.
        m_skipped = skipped;
    }
    if (!m_plugins.empty()) {
        rec::Send(rec::kSetListItem, static_cast<int>(m_plugins.size()));
        // Chains the survey after the load without any caller posting it.
        PostCommand(WM_MP_READVERSION);
    } else {
        rec::Send(rec::kNoDll);
        rec::Send(rec::kSetCloseButton, 1);
    }
}

void CMpThread::OnReadVersion() {
    rec::Send(rec::kReadAll);
    bool failed = false;
    for (size_t n = 0; n < m_plugins.size(); ++n) {
        VqInfo& entry = m_plugins[n];
        int i = static_cast<int>(n);
        // Package side.
        bool read = entry.pfnGetVersionFromFwBin(&entry.binInfo);
        // Three outcomes follow: a valid package version is shown; an invalid one is reported as
        // invalid; an unread one shows the plug-in's own message. Either failure marks the entry
        // unusable and the run failed.
        Version bin(entry.binInfo);
        if (read && bin.Valid()) {
            rec::SendCell(true, i, IcName(entry.binInfo), rec::Column::Local, bin.Text());
        } else if (read) {
            rec::SendCell(false, i, IcName(entry.binInfo), rec::Column::Local, "Invalid version number");
            rec::SendCell(false, i, IcName(entry.binInfo), rec::Column::Status, "Read Bin Version Fail");
            entry.bUsable = false;
            failed = true;
        } else {
            entry.bUsable = false;
            rec::SendCell(false, i, IcName(entry.binInfo), rec::Column::Local, "N/A");
            rec::SendCell(false, i, IcName(entry.binInfo), rec::Column::Status, Message(entry.binInfo));
            failed = true;
        }
        // Device side; a device still in its ROM code is judged there.
        DeviceRead device = ReadDeviceVersion(i, entry);
        if (device == DeviceRead::Failed) failed = true;
        // Only a real device version reaches the verdict; a ROM-code device was judged already and
        // a failed read was reported already.
        if (device != DeviceRead::Version) continue;
        // Verdict.
        if (entry.bUsable) {
            if (bin.NewerThan(Version(entry.devInfo))) entry.bNeedUpdate = true;
            rec::SendCell(true, i, IcName(entry.devInfo), rec::Column::Status,
                          entry.bNeedUpdate ? "Out of date" : "Up to date");
        }
    }
    // After any failure the button decision is not posted, so the buttons stay as they were.
    if (failed) {
        rec::SendNotice(false);
    } else {
        rec::SendNotice(true);
        PostCommand(WM_MP_SETBUTTON);
    }
}

CMpThread::DeviceRead CMpThread::ReadDeviceVersion(int i, VqInfo& entry) {
    bool read = entry.pfnGetVersionFromDevice(&entry.devInfo);
    Version dev(entry.devInfo);
    if (read && dev.Valid()) {
        rec::SendCell(true, i, IcName(entry.devInfo), rec::Column::Remote, dev.Text());
        return DeviceRead::Version;
    }
    // Read, but the parts are all zero or above 255.
    if (read) {
        rec::SendCell(false, i, IcName(entry.devInfo), rec::Column::Status, "Read Flash Version Fail");
        rec::SendCell(false, i, IcName(entry.devInfo), rec::Column::Remote, "Invalid version number");
        entry.bUsable = false;
        return DeviceRead::Failed;
    }
    // An unread version counts as ROM code only when the setting is on and the message is exactly
    // kRomCode.
    if (m_nSupportRomCode != 0 && Bounded(entry.devInfo.szMessage) == kRomCode) {
        // No firmware on the device yet: it needs one, and that is no failure of the run.
        entry.bNeedUpdate = true;
        rec::SendCell(true, i, IcName(entry.devInfo), rec::Column::Remote, "Rom Code");
        plat::Clock().Sleep(10);
        rec::SendCell(true, i, IcName(entry.devInfo), rec::Column::Status, "Out of date");
        return DeviceRead::RomCode;
    }
    // Any other unread version makes the entry unusable and shows the plug-in's message.
    entry.bUsable = false;
    rec::SendCell(false, i, IcName(entry.devInfo), rec::Column::Status, Message(entry.devInfo));
    rec::SendCell(false, i, IcName(entry.devInfo), rec::Column::Remote, "N/A");
    return DeviceRead::Failed;
}

void CMpThread::OnSetButton() {
    // With force ticked, any loaded plug-in enables Start; otherwise only one entry needing an
    // update does.
    bool any = m_bForce && !m_plugins.empty();
    for (const VqInfo& entry : m_plugins) any = any || entry.bNeedUpdate;
    if (any) {
        rec::Send(rec::kSetStartButton, 1);
    } else {
        // When nothing needs an update, Start is disabled and Force enabled, so the user can still
        // force an install.
        rec::Send(rec::kSetStartButton, 0);
        rec::Send(rec::kSetForceButton, 1);
    }
}

void CMpThread::OnForceAll(bool ticked) {
    // Posted rather than called, so the button decision runs as its own command in queue order.
    m_bForce = ticked;
    PostCommand(WM_MP_SETBUTTON);
}

void CMpThread::OnUpdateFw() {
    if (m_plugins.empty()) {
        // No plug-ins counts as success.
        rec::SendNotice(true);
        return;
    }
    bool failed = false;
    bool first = true;
    for (size_t n = 0; n < m_plugins.size(); ++n) {
        VqInfo& entry = m_plugins[n];
        // With force on, every entry is installed whatever its verdict.
        if (!entry.bNeedUpdate && !m_bForce) continue;
        if (!first) plat::Clock().Sleep(2000);  // let the previous hub settle before the next
        // Tracks whether an entry ran yet, so the pause comes only between entries.
        first = false;
        int i = static_cast<int>(n);
        rec::Send(rec::kInstalling);
        rec::SendCell(true, i, IcName(entry.devInfo), rec::Column::Status, "Updating");
        // The version and message are cleared, so what the record holds after the call is only
        // what the plug-in wrote.
        entry.devInfo.bForce = m_bForce ? 1 : 0;
        std::memset(entry.devInfo.nVersion, 0, sizeof entry.devInfo.nVersion);
        std::memset(entry.devInfo.szMessage, 0, sizeof entry.devInfo.szMessage);
        CMsg::GetInstance()->NotifyProgress(0);
        // Being static, UpdateProgress can be handed over as a plain function pointer.
        if (entry.pfnUpdateFW(&entry.devInfo, &CMpThread::UpdateProgress)) {
            Version dev(entry.devInfo);
            // After a successful install the record holds the new device version; an invalid one
            // still fails the run.
            if (dev.Valid()) {
                rec::SendCell(true, i, IcName(entry.devInfo), rec::Column::Status,
                              Version(entry.binInfo).NewerThan(dev) ? "Out of date" : "Up to date");
                CMsg::GetInstance()->PrintRaw(kTextPlain, rec::kRemoteVersion, i, IcName(entry.devInfo).c_str(),
                                              static_cast<int>(dev.p[0]), static_cast<int>(dev.p[1]),
                                              static_cast<int>(dev.p[2]), static_cast<int>(dev.p[3]));
            } else {
                rec::SendCell(false, i, IcName(entry.devInfo), rec::Column::Remote, "Invalid version number");
                rec::SendCell(false, i, IcName(entry.devInfo), rec::Column::Status, "Read Flash Version Fail");
                failed = true;
            }
        } else {
            failed = true;
            rec::SendCell(false, i, IcName(entry.devInfo), rec::Column::Status, Message(entry.devInfo));
            CMsg::GetInstance()->PrintRaw(kTextPlain, rec::kRemoteNA, i, IcName(entry.devInfo).c_str());
        }
    }
    // One notice for the whole pass; a single failed entry makes it a failure.
    rec::SendNotice(!failed);
}

int CMpThread::UpdateProgress(int percent) {
    // Only rising percents pass on: 10, 30, 20, 40 notifies 10, 30 and 40.
    if (percent > g_nProgress) {
        CMsg::GetInstance()->NotifyProgress(percent);
        g_nProgress = percent;
    }
    // At 100 the memory resets so the next install's percents pass again; the call that reports
    // 100 returns 0.
    if (g_nProgress == 100) g_nProgress = 0;
    return g_nProgress;
}

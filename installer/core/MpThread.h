#pragma once
// The installer's worker: a thread with its own command queue that owns every loaded plug-in
// and makes every call into one. It loads the plug-ins found in the program folder, surveys
// the package and device versions of each IC, decides which buttons may be used and installs
// firmware, and reports all of it as status records through the message hub.
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "installer/core/CommandQueue.h"
#include "installer/core/SkippedPlugin.h"
#include "installer/core/VerifiedPackage.h"
#include "installer/core/VqInfo.h"
#include "installer/core/WorkerCommands.h"

class CMpThread : public IWorkerCommands {
public:
    // `programFolder` (no trailing separator) holds "config.ini" and the plug-ins; empty means
    // the folder of the running program.
    explicit CMpThread(std::string programFolder = {});
    // Ends a running thread as Stop() does.
    ~CMpThread() override;
    CMpThread(const CMpThread&) = delete;
    CMpThread& operator=(const CMpThread&) = delete;

    // Starts the thread: it reads "SupportRomCode" from "config.ini" and then waits for
    // commands. False when the thread cannot be created or is already running.
    bool Start();
    // Queues a command (WM_MP_*, or kMpQuit); any thread; returns at once.
    void PostCommand(uint32_t nCmd, uint32_t wParam = 0) override;
    // Blocks until the queue is empty and no command runs.
    void WaitIdle() { m_queue.WaitIdle(); }
    // Posts kMpQuit and waits for the thread to end (each initialised plug-in is finalised and
    // every library unloaded by then). Harmless when the thread does not run.
    void Stop();
    // The library files the last load found but did not take, each with its reason, in the
    // order found. Any thread; a copy taken under the worker's lock.
    std::vector<SkippedPlugin> SkippedPlugins() const;

    // Loads and binds one library file and lets it initialise; fills `info` and keeps the
    // library loaded on success. Every failure is logged and leaves nothing loaded. Changes
    // the process's current directory to the library's folder for the duration of the call.
    static bool VerifyAndLoadDll(const std::string& path, VqInfo* info);
    // The same; `vet`, when given, runs after the five entry points are bound and before
    // VQ_Initialize and returns "" to go on or the reason to refuse the library, which is then
    // unloaded uninitialised. `reason` gets the reason of any failure.
    static bool VerifyAndLoadDll(const std::string& path, VqInfo* info, const std::function<std::string(const VqInfo&)>& vet,
                                 std::string* reason);
    // The progress function handed to VQ_UpdateFW: passes a percent on only when it exceeds
    // the remembered one, and starts again from 0 once 100 is reached. Returns the remembered
    // percent. Worker thread only.
    static int UpdateProgress(int percent);

private:
    void Run();
    void InitInstance();
    void ExitInstance();
    void OnLoadDll();
    // Takes one library file found by the load: opens it (a regular file only), skips a file
    // already loaded under another name, and, when the package has a signed file list, skips
    // a file not listed or not matching; then loads it, checking that the file loaded is the
    // one opened and (on Linux) that its bytes did not change meanwhile. True with `info`
    // filled, else false with the reason.
    bool TakePlugin(const std::string& file, const VerifiedPackage* package, std::set<plat::FileIdentity>& loaded,
                    VqInfo& info, std::string& reason);
    void OnReadVersion();
    void OnSetButton();
    void OnForceAll(bool ticked);
    void OnUpdateFw();
    // Device side of the survey for entry `i`: a version read, a device in its ROM code
    // (already judged "Out of date"), or a failure of the run.
    enum class DeviceRead { Version, RomCode, Failed };
    DeviceRead ReadDeviceVersion(int i, VqInfo& entry);

    std::string m_programFolder;
    std::vector<VqInfo> m_plugins;
    mutable std::mutex m_skippedLock;
    std::vector<SkippedPlugin> m_skipped;  // guarded by m_skippedLock
    bool m_bForce = false;
    int m_nSupportRomCode = 0;
    CCommandQueue m_queue;
    std::thread m_thread;
};

#pragma once
// Support of the window's end-to-end tests: a signed package around the simulated plug-in,
// the window with its timers in the test's hands, settling, reading what the window shows,
// screenshots, and a watcher that handles the next message box from inside its modal loop.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "installer/win32/UpdeckDlg.h"
#include "platform/Clock.h"
#include "tests/support/TestFolder.h"
#include "tests/window/Pixels.h"

// A package folder: "config.ini" (installer keys, then the simulated hub's plug-in keys)
// signed with the build's development key, ZorletSim with its firmware image "fw.bin" and
// "hubsim.ini". The program is "Updeck.exe" in it.
class WindowPackage {
public:
    WindowPackage(const std::string& installerKeys, const std::string& hubsim, uint16_t imageVersion = 0x0110);
    const TestFolder& Folder() const { return m_dir; }
    std::string ProgramPath() const { return m_dir.File("Updeck.exe"); }
    // False when this build has no development key to sign with.
    static bool CanSign();
    // Signs the package again, whole: every file listed in "config.ini". "" or the reason.
    std::string SignWhole() const;

private:
    TestFolder m_dir;
};

// The window, with the timers it starts recorded instead of started: a test delivers ticks.
class TestDlg : public CUpdeckDlg {
public:
    std::vector<std::pair<UINT_PTR, UINT>> timers;
    // Delivers one tick of timer `id`.
    void Tick(UINT_PTR id) { SendMessageW(GetSafeHwnd(), WM_TIMER, id, 0); }

protected:
    void StartTimer(UINT_PTR id, UINT ms) override { timers.emplace_back(id, ms); }
};

// Returns from every sleep at once; installed for its lifetime.
class InstantClock : public plat::IClock {
public:
    InstantClock() { plat::SetClock(this); }
    ~InstantClock() override { plat::SetClock(nullptr); }
    void Sleep(uint32_t) override {}
    uint64_t NowMs() override { return 0; }
};

// Lets the worker finish every command it has and the window take every message it was sent,
// until both are idle; calls `afterEach` after each message the window took.
void Settle(TestDlg& dlg, const std::function<void()>& afterEach = {});

std::wstring ItemText(HWND dialog, int id);
std::wstring ListText(HWND dialog, int row, int column);
bool CloseEnabled(HWND dialog);

// The client area of `window` as it is on the screen.
std::unique_ptr<PixelImage> CaptureClient(HWND window);
// Pixels of `image` inside `rc` that are close to `colour` (each channel within 60).
int CountNear(const PixelImage& image, const RECT& rc, COLORREF colour);
// Saves the whole `window`, with `over` (a box in front of it) where it stands, as
// <build>/screenshots/<name>.png.
void SaveScreenshot(const std::string& name, HWND window, HWND over = nullptr);

// Handles the next dialog box with `caption` that this thread shows: from inside the box's
// modal loop, once the box and its owner are drawn, calls `onShown` with the box and then
// presses its OK button.
class BoxWatcher {
public:
    BoxWatcher(std::wstring caption, std::function<void(HWND box)> onShown);
    ~BoxWatcher();
    int Seen() const { return m_seen; }

private:
    static LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK HelperProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static BoxWatcher* s_active;
    std::wstring m_caption;
    std::function<void(HWND)> m_onShown;
    HHOOK m_hook = nullptr;
    HWND m_helper = nullptr;
    HWND m_pending = nullptr;
    int m_seen = 0;
};

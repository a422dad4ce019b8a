#include "tests/window/WindowHarness.h"

#include <commctrl.h>

#include <filesystem>

#include "installer/sign/PackageSigner.h"
#include "installer/win32/resource.h"
#include "sim/hub/FirmwareImage.h"

WindowPackage::WindowPackage(const std::string& installerKeys, const std::string& hubsim, uint16_t imageVersion) {
    std::filesystem::copy_file(ProgramFolder() + "ZorletSim.dll", m_dir.File("ZorletSim.dll"));
    m_dir.Write("config.ini", installerKeys + "HubVID=0A1B\r\nHubPID=1234\r\nHubFWName=fw.bin\r\nPort=1\r\nLevel=1\r\n");
    std::vector<uint8_t> image = sim::MakeFirmwareImage(imageVersion, 0x10000);
    m_dir.Write("fw.bin", std::string(image.begin(), image.end()));
    m_dir.Write("hubsim.ini", hubsim);
    if (CanSign()) CPackageSigner::Sign(UPDECK_TEST_PRIVATE_KEY, m_dir.File("config.ini"), m_dir.File("Updeck.sig"));
}

bool WindowPackage::CanSign() { return !std::string(UPDECK_TEST_PRIVATE_KEY).empty(); }

std::string WindowPackage::SignWhole() const {
    const std::string& folder = m_dir.Path();
    return CPackageSigner::SignPackage(UPDECK_TEST_PRIVATE_KEY, folder.substr(0, folder.size() - 1));
}

void Settle(TestDlg& dlg, const std::function<void()>& afterEach) {
    for (;;) {
        dlg.Worker().WaitIdle();
        bool any = false;
        while (dlg.PumpMessage(false)) {
            any = true;
            if (afterEach) afterEach();
        }
        if (!any) return;
    }
}

std::wstring ItemText(HWND dialog, int id) {
    wchar_t text[512] = L"";
    GetDlgItemTextW(dialog, id, text, 512);
    return text;
}

std::wstring ListText(HWND dialog, int row, int column) {
    wchar_t text[512] = L"";
    ListView_GetItemText(GetDlgItem(dialog, IDC_LIST), row, column, text, 512);
    return text;
}

bool CloseEnabled(HWND dialog) {
    return !(GetMenuState(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED));
}

std::unique_ptr<PixelImage> CaptureClient(HWND window) {
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT rc;
    GetClientRect(window, &rc);
    auto image = std::make_unique<PixelImage>(rc.right, rc.bottom);
    HDC dc = GetDC(window);
    BitBlt(image->Dc(), 0, 0, rc.right, rc.bottom, dc, 0, 0, SRCCOPY);
    ReleaseDC(window, dc);
    return image;
}

int CountNear(const PixelImage& image, const RECT& rc, COLORREF colour) {
    auto within = [](int a, int b) { return a - b < 60 && b - a < 60; };
    GdiFlush();
    int n = 0;
    for (int y = std::max<LONG>(rc.top, 0); y < std::min<LONG>(rc.bottom, image.Height()); ++y)
        for (int x = std::max<LONG>(rc.left, 0); x < std::min<LONG>(rc.right, image.Width()); ++x) {
            COLORREF c = image.At(x, y);
            n += within(GetRValue(c), GetRValue(colour)) && within(GetGValue(c), GetGValue(colour)) &&
                 within(GetBValue(c), GetBValue(colour));
        }
    return n;
}

namespace {
// Copies the whole `window` (frame included) to `at` in `target`.
void CopyWindow(HWND window, HDC target, POINT at) {
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT rc;
    GetWindowRect(window, &rc);
    HDC dc = GetWindowDC(window);
    BitBlt(target, at.x, at.y, rc.right - rc.left, rc.bottom - rc.top, dc, 0, 0, SRCCOPY);
    ReleaseDC(window, dc);
}
}  // namespace

void SaveScreenshot(const std::string& name, HWND window, HWND over) {
    RECT all, front{};
    GetWindowRect(window, &all);
    RECT back = all;
    if (over) {
        GetWindowRect(over, &front);
        UnionRect(&all, &back, &front);
    }
    PixelImage image(all.right - all.left, all.bottom - all.top);
    CopyWindow(window, image.Dc(), {back.left - all.left, back.top - all.top});
    if (over) CopyWindow(over, image.Dc(), {front.left - all.left, front.top - all.top});
    const std::wstring folder = UPDECK_SCREENSHOT_DIR;
    CreateDirectoryW(folder.c_str(), nullptr);
    image.SavePng(folder + L"/" + std::wstring(name.begin(), name.end()) + L".png");
}

BoxWatcher* BoxWatcher::s_active = nullptr;

BoxWatcher::BoxWatcher(std::wstring caption, std::function<void(HWND)> onShown)
    : m_caption(std::move(caption)), m_onShown(std::move(onShown)) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = HelperProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"BoxWatcherHelper";
    RegisterClassW(&wc);
    m_helper = CreateWindowW(L"BoxWatcherHelper", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    s_active = this;
    m_hook = SetWindowsHookExW(WH_CBT, CbtProc, nullptr, GetCurrentThreadId());
}

BoxWatcher::~BoxWatcher() {
    UnhookWindowsHookEx(m_hook);
    DestroyWindow(m_helper);
    s_active = nullptr;
}

LRESULT CALLBACK BoxWatcher::CbtProc(int code, WPARAM wParam, LPARAM lParam) {
    BoxWatcher* self = s_active;
    if (self && code == HCBT_ACTIVATE && !self->m_pending) {
        HWND window = reinterpret_cast<HWND>(wParam);
        wchar_t text[128] = L"", cls[32] = L"";
        GetWindowTextW(window, text, 128);
        GetClassNameW(window, cls, 32);
        if (self->m_caption == text && std::wstring(cls) == L"#32770") {
            self->m_pending = window;
            PostMessageW(self->m_helper, WM_APP, 0, 0);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK BoxWatcher::HelperProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    BoxWatcher* self = s_active;
    if (msg != WM_APP || !self || !self->m_pending) return DefWindowProcW(hwnd, msg, wParam, lParam);
    HWND box = self->m_pending;
    UpdateWindow(box);
    if (HWND owner = GetWindow(box, GW_OWNER)) RedrawWindow(owner, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    self->m_onShown(box);
    ++self->m_seen;
    self->m_pending = nullptr;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return 0;
}

// The whole window on generated packages with the simulated plug-in: start-up, survey,
// install, failures, a refused package, the logo types and the user's inputs. Each test
// saves screenshots of what a user would see in <build>/screenshots.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UpdeckVersion.h"
#include "installer/win32/resource.h"
#include "platform/Directory.h"
#include "tests/support/FakeHost.h"
#include "tests/window/WindowHarness.h"

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!WindowPackage::CanSign()) GTEST_SKIP() << "no development key in this build";
        plat::GetCurrentDir(previousDir);
        host.version = {0x00010007, 0};
    }
    void TearDown() override {
        dlg.reset();
        plat::SetCurrentDir(previousDir);  // the package check made the package current
        pkg.reset();
    }

    // The package, and the window made for it (not created yet).
    void Make(const std::string& installerKeys, const std::string& hubsim, uint16_t imageVersion = 0x0110) {
        pkg = std::make_unique<WindowPackage>(installerKeys, hubsim, imageVersion);
        host.modulePath = pkg->ProgramPath();
        dlg = std::make_unique<TestDlg>();
    }
    // The package and its window, created: start-up has run.
    HWND Open(const std::string& installerKeys, const std::string& hubsim, uint16_t imageVersion = 0x0110) {
        Make(installerKeys, hubsim, imageVersion);
        EXPECT_TRUE(dlg->Create());
        return dlg->GetSafeHwnd();
    }
    // Timer 10's tick and everything it sets off: the load and the survey.
    void StartUp() {
        dlg->Tick(CUpdeckDlg::kLoadTimer);
        Settle(*dlg);
    }
    HWND Item(int id) const { return GetDlgItem(dlg->GetSafeHwnd(), id); }
    void Click(int id) const { SendMessageW(Item(id), BM_CLICK, 0, 0); }
    // The cell as the list shows it, and as it is drawn: text, text colour, background.
    struct Shown {
        std::wstring text;
        COLORREF textColour, backColour;
        bool operator==(const Shown&) const = default;
    };
    Shown Cell(int row, int column) const {
        const UiCell& cell = dlg->Model().Cell(row, column);
        return {ListText(dlg->GetSafeHwnd(), row, column), cell.textColour, cell.backColour};
    }
    std::vector<std::wstring> Row(int row) const {
        std::vector<std::wstring> texts;
        for (int column = 0; column < 4; ++column) texts.push_back(ListText(dlg->GetSafeHwnd(), row, column));
        return texts;
    }
    // The list's cell (row, column) on the list's client area.
    RECT CellRect(int row, int column) const {
        HWND list = Item(IDC_LIST);
        RECT rc;
        ListView_GetSubItemRect(list, row, column, LVIR_BOUNDS, &rc);
        if (column == 0) rc.right = rc.left + ListView_GetColumnWidth(list, 0);
        return rc;
    }
    // Pixels of the list's cell (row, column) near `colour`.
    int CellPixels(int row, int column, COLORREF colour) const {
        return CountNear(*CaptureClient(Item(IDC_LIST)), CellRect(row, column), colour);
    }

    FakeHost host;
    InstantClock clock;
    std::string previousDir;
    std::unique_ptr<WindowPackage> pkg;
    std::unique_ptr<TestDlg> dlg;
};

constexpr COLORREF kBlack = 0x000000, kWhite = 0xFFFFFF, kRed = 0x241CED, kGrey = 0x7F7F7F;

TEST_F(WindowTest, SurveyThenInstallOfAnOutOfDateHub) {
    HWND w = Open("PackageVersion=1.10\r\nLogoType=1\r\n", "Version=0102\r\n");
    EXPECT_EQ(dlg->timers, (std::vector<std::pair<UINT_PTR, UINT>>{{10, 100}}));
    EXPECT_EQ(ItemText(w, IDC_STATUS), L"Status: Ready");
    EXPECT_EQ(ItemText(w, IDC_PACKAGE_VERSION), L"Package Version:1.10");
    EXPECT_EQ(ItemText(w, IDC_VERSION), L"v1.7");
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_UPDATE)));
    EXPECT_TRUE(CloseEnabled(w));

    dlg->Tick(CUpdeckDlg::kLoadTimer);
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_UPDATE))) << "locked while the worker loads";
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_FORCEALL)));
    EXPECT_FALSE(CloseEnabled(w));
    Settle(*dlg);

    EXPECT_EQ(Row(0), (std::vector<std::wstring>{L"IC", L"Installed Version", L"New Version", L"Status"}));
    EXPECT_EQ(Cell(0, 3), (Shown{L"Status", kWhite, kGrey}));
    const RECT header = CellRect(0, 1);
    EXPECT_GT(CellPixels(0, 1, kGrey), (header.right - header.left) * (header.bottom - header.top) / 2)
        << "the header row is drawn on grey";
    const std::wstring ic = ListText(w, 1, 0);
    EXPECT_FALSE(ic.empty());
    EXPECT_EQ(Row(1), (std::vector<std::wstring>{ic, L"1.2.0.0", L"1.10.0.0", L"Out of date"}));
    EXPECT_EQ(Cell(1, 3), (Shown{L"Out of date", kBlack, kWhite}));
    EXPECT_EQ(ItemText(w, IDC_STATUS), L"Status: Ready.");
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_UPDATE)));
    EXPECT_EQ(dlg->UpdateButton().GetFaceColor(), 0x984D19u);
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_FORCEALL)));
    EXPECT_TRUE(CloseEnabled(w));
    SaveScreenshot("survey-out-of-date", w);

    Click(IDC_UPDATE);
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_UPDATE)));
    EXPECT_EQ(dlg->UpdateButton().GetFaceColor(), 0xC3C3C3u);
    EXPECT_FALSE(CloseEnabled(w));
    SendMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(dlg->IsClosed()) << "no closing while the install runs";

    std::vector<int> progress;
    bool closableWhileFlashing = false;
    HWND bar = Item(IDC_PROGRESS);
    Settle(*dlg, [&] {
        const int position = static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0));
        if (progress.empty() || progress.back() != position) progress.push_back(position);
        if (position > 0 && CloseEnabled(w)) closableWhileFlashing = true;
    });
    ASSERT_GE(progress.size(), 5u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end() - 1)) << "the bar only moves forward";
    EXPECT_EQ(progress[progress.size() - 2], 100);
    EXPECT_EQ(progress.back(), 0) << "reset when the run ends";
    EXPECT_FALSE(closableWhileFlashing);

    EXPECT_EQ(Row(1), (std::vector<std::wstring>{ic, L"1.10.0.0", L"1.10.0.0", L"Up to date"}));
    EXPECT_EQ(ItemText(w, IDC_STATUS), L"Status: Ready.");
    EXPECT_TRUE(CloseEnabled(w));
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_UPDATE))) << "after an install only closing is offered";
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_FORCEALL)));
    SaveScreenshot("install-up-to-date", w);

    ASSERT_NE(GetModuleHandleW(L"ZorletSim.dll"), nullptr);
    SendMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(dlg->IsClosed());
    EXPECT_EQ(GetModuleHandleW(L"ZorletSim.dll"), nullptr) << "the worker ended and unloaded the plug-in";
}

TEST_F(WindowTest, FailuresAreDrawnRed) {
    struct Case {
        const char* name;
        std::string hubsim;
        bool install;             // press "UPDATE" after the survey
        std::vector<Shown> cells;  // row 1, columns 1 to 3
    };
    const Case cases[] = {
        {"no hub on the bus", "PID=9999\r\n", false,
         {{L"N/A", kRed, kWhite}, {L"1.10.0.0", kBlack, kWhite}, {L"Read Flash Version Fail", kRed, kWhite}}},
        {"the hub stays on the bus after its reset", "Version=0102\r\nFault=FWReset:1:stay\r\n", true,
         {{L"N/A", kBlack, kWhite}, {L"1.10.0.0", kBlack, kWhite}, {L"Update Dev Fail", kRed, kWhite}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND w = Open("PackageVersion=1.10\r\n", c.hubsim);
        StartUp();
        if (c.install) {
            ASSERT_TRUE(IsWindowEnabled(Item(IDC_UPDATE)));
            Click(IDC_UPDATE);
            Settle(*dlg);
        }
        for (int column = 1; column <= 3; ++column) EXPECT_EQ(Cell(1, column), c.cells[column - 1]) << column;
        EXPECT_GT(CellPixels(1, 3, kRed), 20) << "the failure text is drawn red";
        EXPECT_EQ(CellPixels(1, 2, kRed), 0);
        EXPECT_EQ(ItemText(w, IDC_STATUS), L"Status: Fail.");
        EXPECT_FALSE(IsWindowEnabled(Item(IDC_UPDATE)));
        EXPECT_FALSE(IsWindowEnabled(Item(IDC_FORCEALL)));
        EXPECT_TRUE(CloseEnabled(w));
        SaveScreenshot(c.install ? "install-failed" : "survey-failed", w);
        dlg.reset();
    }
}

TEST_F(WindowTest, RefusedPackageShowsTheBoxOverTheSetUpWindowAndCloses) {
    Make("PackageVersion=1.10\r\nLogoType=2\r\n", "");
    pkg->Folder().Write("config.ini", "PackageVersion=1.11\r\nLogoType=2\r\n");  // no longer what was signed
    std::wstring boxText, status, packageVersion;
    bool windowShown = false;
    BoxWatcher box(L"WARNING", [&](HWND shown) {
        HWND w = dlg->GetSafeHwnd();
        windowShown = IsWindowVisible(w) && GetWindow(shown, GW_OWNER) == w;
        wchar_t text[128] = L"";
        GetDlgItemTextW(shown, 0xFFFF, text, 128);  // the message box's text
        boxText = text;
        status = ItemText(w, IDC_STATUS);
        packageVersion = ItemText(w, IDC_PACKAGE_VERSION);
        SaveScreenshot("refused-package", w, shown);
    });
    ASSERT_TRUE(dlg->Create());
    HWND w = dlg->GetSafeHwnd();
    EXPECT_EQ(box.Seen(), 1);
    EXPECT_TRUE(windowShown);
    EXPECT_EQ(boxText, L"The config file is invalid!");
    EXPECT_EQ(status, L"Status: Ready");
    EXPECT_EQ(packageVersion, L"Package Version:N/A");
    EXPECT_EQ(dlg->TitleColour(), CUpdeckDlg::kTitleColour) << "settings of a refused package are not read";

    EXPECT_EQ(dlg->timers, (std::vector<std::pair<UINT_PTR, UINT>>{{12, 1200}}));
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_UPDATE)));
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_FORCEALL)));
    EXPECT_FALSE(CloseEnabled(w));
    dlg->Tick(CUpdeckDlg::kCloseTimer);
    Settle(*dlg);
    EXPECT_TRUE(dlg->IsClosed());
    EXPECT_TRUE(pkg->Folder().Read("info.txt").empty()) << "no plug-in was loaded";
}

// Packages refused before the worker gets a command: "config.ini" too large for the worker's
// first read (which comes before the check), and a package signed whole with a changed file.
TEST_F(WindowTest, OversizedConfigOrAChangedListedFileIsRefused) {
    struct Case {
        const char* name;
        std::function<void(WindowPackage&)> change;
    };
    const std::vector<Case> cases = {
        {"config.ini of 2 GB",
         [](WindowPackage& p) { std::filesystem::resize_file(p.Folder().File("config.ini"), 2ull << 30); }},
        {"image changed after signing", [](WindowPackage& p) {
             ASSERT_EQ(p.SignWhole(), "");
             p.Folder().Write("fw.bin", "another image");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make("PackageVersion=1.10\r\n", "");
        c.change(*pkg);
        std::wstring boxText;
        BoxWatcher box(L"WARNING", [&](HWND shown) {
            wchar_t text[128] = L"";
            GetDlgItemTextW(shown, 0xFFFF, text, 128);
            boxText = text;
        });
        ASSERT_TRUE(dlg->Create());
        EXPECT_EQ(box.Seen(), 1);
        EXPECT_EQ(boxText, L"The config file is invalid!");
        EXPECT_EQ(dlg->timers, (std::vector<std::pair<UINT_PTR, UINT>>{{12, 1200}}));
        dlg->Tick(CUpdeckDlg::kCloseTimer);
        Settle(*dlg);
        EXPECT_TRUE(dlg->IsClosed());
        dlg.reset();
        plat::SetCurrentDir(previousDir);
    }
}

// A package signed whole runs as before; a library that cannot be loaded is named in the
// status line with the loader's reason when no plug-in is left.
TEST_F(WindowTest, AWholeSignedPackageRunsAndASkippedLibraryIsExplained) {
    Make("PackageVersion=1.10\r\n", "Version=0110\r\n");
    ASSERT_EQ(pkg->SignWhole(), "");
    HWND w = nullptr;
    ASSERT_TRUE(dlg->Create());
    w = dlg->GetSafeHwnd();
    StartUp();
    EXPECT_EQ(ListText(w, 1, 3), L"Up to date");
    dlg.reset();
    plat::SetCurrentDir(previousDir);

    Make("PackageVersion=1.10\r\n", "");
    std::filesystem::remove(pkg->Folder().File("ZorletSim.dll"));
    pkg->Folder().Write("broken.dll", "not a library");
    ASSERT_TRUE(dlg->Create());
    w = dlg->GetSafeHwnd();
    StartUp();
    const std::wstring status = ItemText(w, IDC_STATUS);
    EXPECT_EQ(status.rfind(L"Status: No available DLL files were found.. (broken.dll: cannot be loaded: ", 0), 0u)
        << std::string(status.begin(), status.end());
    SaveScreenshot("skipped-library", w);
}

TEST_F(WindowTest, LogoTypeChoosesTheLogoAndTheTitleColour) {
    struct Case {
        const char* keys;
        int bitmap;
        COLORREF title;
        bool hasVersion;
        const wchar_t* version;
    };
    const Case cases[] = {
        {"LogoType=1\r\n", IDB_LOGO_1, 0x984D19, true, L"v1.7"},
        {"LogoType=2\r\n", IDB_LOGO_2, 0xC69551, true, L"v1.7"},
        {"LogoType=7\r\n", IDB_LOGO_3, 0x984D19, true, L"v1.7"},
        {"PackageVersion=0\r\n", IDB_LOGO_3, 0x984D19, false, L"N/A"},
    };
    auto bits = [](HBITMAP bitmap) {
        BITMAP info{};
        GetObjectW(bitmap, sizeof(info), &info);
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), info.bmWidth, -info.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        std::vector<uint32_t> out(static_cast<size_t>(info.bmWidth) * static_cast<size_t>(info.bmHeight));
        HDC dc = GetDC(nullptr);
        GetDIBits(dc, bitmap, 0, static_cast<UINT>(info.bmHeight), out.data(), &bi, DIB_RGB_COLORS);
        ReleaseDC(nullptr, dc);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        host.hasVersion = c.hasVersion;
        HWND w = Open(c.keys, "");
        HBITMAP shown = reinterpret_cast<HBITMAP>(SendMessageW(Item(IDC_LOGO), STM_GETIMAGE, IMAGE_BITMAP, 0));
        ASSERT_NE(shown, nullptr);
        HBITMAP expected = static_cast<HBITMAP>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(c.bitmap), IMAGE_BITMAP, 0, 0, 0));
        EXPECT_EQ(bits(shown), bits(expected));
        DeleteObject(expected);
        EXPECT_EQ(dlg->TitleColour(), c.title);
        for (int label : {IDC_TITLE, IDC_VERSION}) {
            auto image = CaptureClient(Item(label));
            EXPECT_GT(CountNear(*image, RECT{0, 0, image->Width(), image->Height()}, c.title), 20) << label;
        }
        EXPECT_EQ(ItemText(w, IDC_VERSION), c.version);
        EXPECT_EQ(ItemText(w, IDC_PACKAGE_VERSION), L"Package Version:N/A");
        SaveScreenshot(std::string("logo-type-") + std::to_string(c.bitmap), w);
        SendMessageW(w, WM_CLOSE, 0, 0);
        EXPECT_TRUE(dlg->IsClosed());
        dlg.reset();
    }
}

TEST_F(WindowTest, UserInputs) {
    HWND w = Open("PackageVersion=1.10\r\n", "Version=0110\r\n");
    StartUp();
    EXPECT_EQ(Cell(1, 3).text, L"Up to date");
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_UPDATE))) << "nothing to update";
    ASSERT_TRUE(IsWindowEnabled(Item(IDC_FORCEALL)));

    // "ForceAll" unlocks "UPDATE"; unticked again it locks it.
    Click(IDC_FORCEALL);
    Settle(*dlg);
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_UPDATE)));
    EXPECT_EQ(dlg->UpdateButton().GetFaceColor(), 0x984D19u);
    Click(IDC_FORCEALL);
    Settle(*dlg);
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_UPDATE)));
    Click(IDC_FORCEALL);
    Settle(*dlg);
    ASSERT_TRUE(IsWindowEnabled(Item(IDC_UPDATE)));

    // Enter and Escape, to the window or a control, neither close it nor press a button.
    SetFocus(Item(IDC_UPDATE));
    for (HWND target : {w, Item(IDC_UPDATE), Item(IDC_LIST)}) {
        for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
            PostMessageW(target, WM_KEYDOWN, key, 0);
            MSG probe{target, WM_KEYDOWN, key, 0, 0, {}};
            EXPECT_TRUE(dlg->PreTranslateMessage(probe));
        }
    }
    Settle(*dlg);
    EXPECT_FALSE(dlg->IsClosed());
    EXPECT_EQ(ItemText(w, IDC_STATUS), L"Status: Ready.") << "no install was started";
    MSG other{w, WM_KEYDOWN, 'A', 0, 0, {}};
    EXPECT_FALSE(dlg->PreTranslateMessage(other));

    // A click on the body drags the window by it.
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 10));
    MSG drag{};
    ASSERT_TRUE(PeekMessageW(&drag, w, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_REMOVE));
    EXPECT_EQ(drag.wParam, static_cast<WPARAM>(HTCAPTION));

    // The system menu's about entry.
    wchar_t entry[64] = L"";
    GetMenuStringW(GetSystemMenu(w, FALSE), IDM_ABOUTBOX, entry, 64, MF_BYCOMMAND);
    EXPECT_STREQ(entry, L"&About Updeck...");
    std::wstring aboutText;
    BoxWatcher about(L"About Updeck", [&](HWND box) {
        HWND child = nullptr;
        while ((child = FindWindowExW(box, child, L"Static", nullptr))) {
            wchar_t text[64] = L"";
            GetWindowTextW(child, text, 64);
            if (text[0]) aboutText = text;
        }
        SaveScreenshot("about-box", w, box);
    });
    SendMessageW(w, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    EXPECT_EQ(about.Seen(), 1);
    const std::string aboutExpected = UPDECK_ABOUT_TEXT;  // "Updeck, Version " and the build's version
    EXPECT_EQ(aboutText, std::wstring(aboutExpected.begin(), aboutExpected.end()));

    // With "ForceAll" the up-to-date hub is flashed anyway.
    Click(IDC_UPDATE);
    Settle(*dlg);
    EXPECT_EQ(ItemText(w, IDC_STATUS), L"Status: Ready.");
    EXPECT_NE(pkg->Folder().Read("info.txt").find("In VQ_UpdateFW, Update Success"), std::string::npos);
    SaveScreenshot("force-all-installed", w);
}

}  // namespace

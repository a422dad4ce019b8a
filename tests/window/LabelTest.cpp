// The label control on the pixels of a memory device context: colours, gradient bands,
// blinking, painting modes, font operations and clicks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/win32/Label.h"
#include "tests/window/Pixels.h"

namespace {

constexpr int kLabelId = 1004;

// A hidden top-level window with one static control, and what it was notified of.
class LabelFixture : public ::testing::Test {
protected:
    static LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_NOTIFY) {
            auto* self = reinterpret_cast<LabelFixture*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
            self->notified.push_back(*reinterpret_cast<NMHDR*>(lParam));
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }

    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"LabelTestParent";
        RegisterClassW(&wc);
        parent = CreateWindowW(L"LabelTestParent", L"", WS_OVERLAPPEDWINDOW, 0, 0, 800, 200, nullptr, nullptr,
                               wc.hInstance, nullptr);
        ASSERT_NE(parent, nullptr);
        SetWindowLongPtrW(parent, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    void TearDown() override { DestroyWindow(parent); }

    // A static control of `width` x `height` with `style`, attached to `label`.
    HWND Attach(CLabel& label, int width, int height, const wchar_t* text = L"", DWORD style = SS_LEFT) {
        HWND hwnd = CreateWindowW(L"STATIC", text, WS_CHILD | WS_VISIBLE | style, 0, 0, width, height, parent,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLabelId)), GetModuleHandleW(nullptr),
                                  nullptr);
        EXPECT_TRUE(label.SubclassDlgItem(kLabelId, parent));
        return hwnd;
    }

    // The label painted through its window procedure into a fresh image of its size.
    static void Render(const CLabel& label, PixelImage& image) {
        SendMessageW(label.GetSafeHwnd(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(image.Dc()), PRF_CLIENT);
        GdiFlush();
    }

    // The look of the window's status line.
    static void StatusLook(CLabel& label) {
        label.SetBackColor(RGB(255, 255, 255)).SetForeColor(0x060606).SetBold(true).SetPointSize(12);
        label.SetFaceName(L"Calibri", 0);
    }

    HWND parent = nullptr;
    std::vector<NMHDR> notified;
};

TEST_F(LabelFixture, PaintsDarkTextOnItsOwnWhiteNotOnTheButtonFace) {
    CLabel plain, white;
    Attach(plain, 200, 24, L"Status: Ready");
    PixelImage before(200, 24, RGB(1, 2, 3));
    Render(plain, before);
    EXPECT_EQ(before.At(199, 0), GetSysColor(COLOR_BTNFACE)) << "no own background: the button face";
    DestroyWindow(plain.GetSafeHwnd());

    Attach(white, 200, 24, L"");
    StatusLook(white);
    white.SetLabelText(L"Status: Ready");
    PixelImage image(200, 24, RGB(1, 2, 3));
    Render(white, image);
    EXPECT_EQ(image.At(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(image.At(199, 23), RGB(255, 255, 255));
    EXPECT_EQ(image.Count(RGB(1, 2, 3)), 0) << "the whole client area is painted";
    EXPECT_GT(image.CountDark(), 20) << "the text is drawn dark";
    if (GetSysColor(COLOR_BTNFACE) != RGB(255, 255, 255)) {
        EXPECT_EQ(image.Count(GetSysColor(COLOR_BTNFACE)), 0);
    }
}

struct GradientCase {
    int width;
    int bands;
    int bandWidth;
    int lastWidth;
};

class LabelGradient : public LabelFixture, public ::testing::WithParamInterface<GradientCase> {};

TEST_P(LabelGradient, CutsTheWidthIntoAtMostAHundredBands) {
    const GradientCase& c = GetParam();
    CLabel label;
    Attach(label, c.width, 10);
    // Red falls, green rises, blue stays: every band differs from its neighbour.
    label.SetBackColor(RGB(255, 0, 100), RGB(0, 255, 100), true);
    PixelImage image(c.width, 10);
    Render(label, image);

    auto runs = image.Runs(5);
    ASSERT_EQ(static_cast<int>(runs.size()), c.bands);
    for (size_t k = 0; k + 1 < runs.size(); ++k) {
        EXPECT_EQ(runs[k].second, c.bandWidth) << "band " << k;
        EXPECT_GT(GetRValue(runs[k].first), GetRValue(runs[k + 1].first)) << "band " << k;
        EXPECT_LT(GetGValue(runs[k].first), GetGValue(runs[k + 1].first)) << "band " << k;
        EXPECT_EQ(GetBValue(runs[k].first), 100);
    }
    EXPECT_EQ(runs.back().second, c.lastWidth) << "the last band reaches the right edge";
    EXPECT_EQ(runs.front().first, RGB(255, 0, 100)) << "the first band has the start colour";
    EXPECT_EQ(image.Runs(0), runs) << "bands are vertical";
}

INSTANTIATE_TEST_SUITE_P(Widths, LabelGradient,
                         ::testing::Values(GradientCase{50, 50, 1, 1}, GradientCase{450, 100, 4, 54},
                                           GradientCase{100, 100, 1, 1}, GradientCase{7, 7, 1, 1}));

TEST_F(LabelFixture, BlinkingTextHidesTheTextEveryOtherTick) {
    CLabel label;
    Attach(label, 200, 24);
    StatusLook(label);
    label.SetLabelText(L"Status: Ready");
    auto dark = [&] {
        PixelImage image(200, 24);
        Render(label, image);
        return image.CountDark();
    };
    ASSERT_GT(dark(), 0);

    label.BlinkText(true);
    EXPECT_EQ(dark(), 0) << "first phase: text in the background colour";
    SendMessageW(label.GetSafeHwnd(), WM_TIMER, CLabel::kBlinkTimer, 0);
    EXPECT_GT(dark(), 0);
    SendMessageW(label.GetSafeHwnd(), WM_TIMER, CLabel::kBlinkTimer, 0);
    EXPECT_EQ(dark(), 0);
    SendMessageW(label.GetSafeHwnd(), WM_TIMER, 7, 0);
    EXPECT_EQ(dark(), 0) << "another timer does not flip the phase";

    label.BlinkText(false);
    EXPECT_GT(dark(), 0) << "off: the text stays";
    EXPECT_FALSE(KillTimer(label.GetSafeHwnd(), CLabel::kBlinkTimer)) << "off: timer 1 is stopped";
    label.BlinkText(true);
    EXPECT_TRUE(KillTimer(label.GetSafeHwnd(), CLabel::kBlinkTimer)) << "on: timer 1 runs";
}

TEST_F(LabelFixture, PaintingModes) {
    // Emboss: an offset copy in the emboss colour.
    {
        CLabel label;
        Attach(label, 200, 30, L"Emboss");
        StatusLook(label);
        label.SetEmbossColor(RGB(255, 0, 0)).SetEmboss(true, true);
        PixelImage image(200, 30);
        Render(label, image);
        EXPECT_GT(image.Count(RGB(255, 0, 0)), 10);
        DestroyWindow(label.GetSafeHwnd());
    }
    // Transparent: the label paints only its text, over whatever lies below.
    {
        CLabel label;
        Attach(label, 200, 30, L"Transparent");
        StatusLook(label);
        label.SetTransparentMode(true);
        PixelImage image(200, 30, RGB(0, 200, 0));
        Render(label, image);
        EXPECT_EQ(image.At(199, 29), RGB(0, 200, 0));
        EXPECT_GT(image.CountDark(), 10);
        EXPECT_TRUE(GetWindowLongPtrW(label.GetSafeHwnd(), GWL_EXSTYLE) & WS_EX_TRANSPARENT);
        DestroyWindow(label.GetSafeHwnd());
    }
    // Rotated by 90 degrees: the text runs upwards from the centre.
    {
        CLabel label;
        Attach(label, 120, 120, L"Rotated text");
        StatusLook(label);
        label.SetFaceName(L"Arial", 0).SetAngle(90, true);
        PixelImage image(120, 120);
        Render(label, image);
        RECT box = image.DarkBounds();
        EXPECT_GT(box.bottom - box.top, 2 * (box.right - box.left)) << "taller than wide";
        EXPECT_LE(box.bottom, 60 + 2) << "above the centre";
        DestroyWindow(label.GetSafeHwnd());
    }
}

TEST_F(LabelFixture, FontOperationsKeepEachOther) {
    CLabel label;
    Attach(label, 100, 20);
    label.SetFaceName(L"Calibri", 0).SetPointSize(20);
    EXPECT_STREQ(label.GetLogFont().lfFaceName, L"Calibri");
    const LONG height = label.GetLogFont().lfHeight;
    EXPECT_LT(height, 0) << "a character height";
    label.SetFaceName(L"Arial", 0);
    EXPECT_EQ(label.GetLogFont().lfHeight, height);
    label.SetBold(true).SetItalic(true).SetUnderline(true);
    label.SetFaceName(L"A face name of more than thirty-one characters", 0);
    EXPECT_EQ(std::wstring(label.GetLogFont().lfFaceName), L"A face name of more than thirty");

    LOGFONTW made{};
    GetObjectW(label.GetFont(), sizeof(made), &made);
    EXPECT_EQ(made.lfWeight, FW_BOLD);
    EXPECT_TRUE(made.lfItalic && made.lfUnderline);
    EXPECT_EQ(made.lfHeight, height);
    label.SetBold(false);
    GetObjectW(label.GetFont(), sizeof(made), &made);
    EXPECT_EQ(made.lfWeight, FW_NORMAL);
}

// Records what a click would open instead of calling the shell.
class RecordingLabel : public CLabel {
public:
    std::vector<std::pair<std::wstring, std::wstring>> opened;  // (verb, target)

protected:
    void OpenLink(const wchar_t* verb, const std::wstring& target) override {
        opened.emplace_back(verb ? verb : L"(default)", target);
    }
};

TEST_F(LabelFixture, ClicksOpenTheLinkOrNotifyTheParent) {
    RecordingLabel label;
    HWND hwnd = Attach(label, 200, 20, L"someone@example.com");
    auto click = [&] { SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3)); };

    click();
    EXPECT_TRUE(label.opened.empty()) << "no link mode: a click opens nothing";

    label.SetMailto(true, false);
    EXPECT_TRUE(GetWindowLongPtrW(hwnd, GWL_STYLE) & SS_NOTIFY) << "the control must receive clicks";
    click();
    label.SetHyperlink(true, false);
    click();
    label.SetTargetUrl(L"https://example.com/updeck");
    click();
    using Opened = std::vector<std::pair<std::wstring, std::wstring>>;
    EXPECT_EQ(label.opened, (Opened{{L"(default)", L"mailto:someone@example.com"},
                                    {L"open", L"someone@example.com"},
                                    {L"open", L"https://example.com/updeck"}}));

    label.SetHyperlink(true, true);
    click();
    EXPECT_EQ(label.opened.size(), 3u) << "notify mode opens nothing";
    ASSERT_EQ(notified.size(), 1u);
    EXPECT_EQ(notified[0].hwndFrom, hwnd);
    EXPECT_EQ(notified[0].idFrom, static_cast<UINT_PTR>(kLabelId));
    EXPECT_EQ(notified[0].code, 33280u);

    label.SetHyperlink(false, false);
    EXPECT_FALSE(GetWindowLongPtrW(hwnd, GWL_STYLE) & SS_NOTIFY);
}

TEST_F(LabelFixture, HoverCursorIsShownWhenSet) {
    CLabel label;
    HWND hwnd = Attach(label, 100, 20, L"x");
    EXPECT_FALSE(SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    label.SetHoverCursor(hand);
    EXPECT_TRUE(SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    EXPECT_EQ(GetCursor(), hand);
}

}  // namespace

#include "installer/win32/Label.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cwchar>

#include "installer/win32/Gdi.h"

namespace {
constexpr UINT_PTR kSubclassId = 1;
}  // namespace

CLabel::CLabel()
    : m_crText(GetSysColor(COLOR_WINDOWTEXT)), m_hDefaultBrush(CreateSolidBrush(GetSysColor(COLOR_BTNFACE))) {}

CLabel::~CLabel() {
    if (m_hWnd) {
        if (m_bBlinking) KillTimer(m_hWnd, kBlinkTimer);
        RemoveWindowSubclass(m_hWnd, SubclassProc, kSubclassId);
    }
    if (m_hFont) DeleteObject(m_hFont);
    if (m_hBackBrush) DeleteObject(m_hBackBrush);
    DeleteObject(m_hDefaultBrush);
}

bool CLabel::SubclassDlgItem(int id, HWND parent) {
    HWND hwnd = GetDlgItem(parent, id);
    if (!hwnd || m_hWnd) return false;
    if (!SetWindowSubclass(hwnd, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this))) return false;
    m_hWnd = hwnd;
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
    if (!font) font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    GetObjectW(font, sizeof(m_lf), &m_lf);
    RemakeFont();
    return true;
}

// ---- Colours ----

CLabel& CLabel::SetBackColor(COLORREF colour, COLORREF endColour, bool gradient) {
    m_crBack = colour;
    m_crGradientEnd = endColour;
    m_bGradient = gradient;
    if (m_hBackBrush) DeleteObject(m_hBackBrush);
    m_hBackBrush = gradient ? nullptr : CreateSolidBrush(colour);
    Repaint();
    return *this;
}

CLabel& CLabel::SetForeColor(COLORREF colour) {
    m_crText = colour;
    Repaint();
    return *this;
}

CLabel& CLabel::SetEmbossColor(COLORREF colour) {
    m_crEmboss = colour;
    Repaint();
    return *this;
}

CLabel& CLabel::SetLabelText(const std::wstring& text) {
    if (m_hWnd) SetWindowTextW(m_hWnd, text.c_str());
    Repaint();
    return *this;
}

// ---- Font ----

CLabel& CLabel::SetBold(bool on) {
    m_lf.lfWeight = on ? FW_BOLD : FW_NORMAL;
    RemakeFont();
    Repaint();
    return *this;
}

CLabel& CLabel::SetFaceName(const std::wstring& face, BYTE charSet) {
    const size_t n = std::min<size_t>(face.size(), LF_FACESIZE - 1);
    std::wmemcpy(m_lf.lfFaceName, face.data(), n);
    m_lf.lfFaceName[n] = L'\0';
    m_lf.lfCharSet = charSet;
    RemakeFont();
    Repaint();
    return *this;
}

CLabel& CLabel::SetUnderline(bool on) {
    m_lf.lfUnderline = on;
    RemakeFont();
    Repaint();
    return *this;
}

CLabel& CLabel::SetItalic(bool on) {
    m_lf.lfItalic = on;
    RemakeFont();
    Repaint();
    return *this;
}

CLabel& CLabel::SetPointSize(int points) {
    // A font of the current face at points x 10 tenths of a point for the screen lends its size.
    LOGFONTW sized = m_lf;
    sized.lfHeight = gdi::PointHeight(points * 10);
    sized.lfWidth = 0;
    HFONT temp = CreateFontIndirectW(&sized);
    if (temp && GetObjectW(temp, sizeof(sized), &sized)) {
        m_lf.lfHeight = sized.lfHeight;
        m_lf.lfWidth = sized.lfWidth;
    }
    if (temp) DeleteObject(temp);
    RemakeFont();
    Repaint();
    return *this;
}

CLabel& CLabel::SetAngle(int degrees, bool on) {
    m_bRotated = on;
    m_lf.lfEscapement = m_lf.lfOrientation = degrees * 10;
    RemakeFont();
    Repaint();
    return *this;
}

CLabel& CLabel::SetLogFont(const LOGFONTW& font) {
    m_lf = font;
    RemakeFont();
    Repaint();
    return *this;
}

void CLabel::RemakeFont() {
    if (m_hFont) DeleteObject(m_hFont);
    m_hFont = CreateFontIndirectW(&m_lf);
}

// ---- Frame and modes ----

CLabel& CLabel::SetSunkenEdge(bool on) {
    if (m_hWnd) {
        LONG_PTR ex = GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE);
        SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, on ? ex | WS_EX_STATICEDGE : ex & ~WS_EX_STATICEDGE);
        SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return *this;
}

CLabel& CLabel::SetThinBorder(bool on) {
    if (m_hWnd) {
        LONG_PTR style = GetWindowLongPtrW(m_hWnd, GWL_STYLE);
        SetWindowLongPtrW(m_hWnd, GWL_STYLE, on ? style | WS_BORDER : style & ~WS_BORDER);
        SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return *this;
}

CLabel& CLabel::SetTransparentMode(bool on) {
    m_bTransparent = on;
    // The style stays once set: the parent keeps painting below the label first.
    if (m_hWnd) SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | WS_EX_TRANSPARENT);
    Repaint();
    return *this;
}

CLabel& CLabel::SetEmboss(bool on, bool raised) {
    m_bEmboss = on;
    m_bEmbossRaised = raised;
    Repaint();
    return *this;
}

CLabel& CLabel::SetHoverCursor(HCURSOR cursor) {
    m_hHoverCursor = cursor;
    return *this;
}

CLabel& CLabel::SetTargetUrl(const std::wstring& url) {
    m_strTarget = url;
    return *this;
}

CLabel& CLabel::SetHyperlink(bool on, bool notify) {
    m_nLinkMode = on ? kLinkOpen : kLinkNone;
    m_bNotify = notify;
    SetNotifyStyle(on);
    return *this;
}

CLabel& CLabel::SetMailto(bool on, bool notify) {
    m_nLinkMode = on ? kLinkMail : kLinkNone;
    m_bNotify = notify;
    SetNotifyStyle(on);
    return *this;
}

void CLabel::SetNotifyStyle(bool on) {
    if (!m_hWnd) return;
    LONG_PTR style = GetWindowLongPtrW(m_hWnd, GWL_STYLE);
    SetWindowLongPtrW(m_hWnd, GWL_STYLE, on ? style | SS_NOTIFY : style & ~SS_NOTIFY);
}

// ---- Blinking ----

void CLabel::StopBlinking() {
    if (m_bBlinking && m_hWnd) KillTimer(m_hWnd, kBlinkTimer);
    m_bBlinking = false;
}

void CLabel::Blink(bool on, BlinkMode mode) {
    StopBlinking();
    m_nBlinkMode = kBlinkNone;
    if (on && m_hWnd) {
        m_bBlinkPhase = false;
        m_bBlinking = SetTimer(m_hWnd, kBlinkTimer, kBlinkMs, nullptr) != 0;
        m_nBlinkMode = mode;
    }
    Repaint();
}

CLabel& CLabel::BlinkText(bool on) {
    Blink(on, kBlinkText);
    return *this;
}

CLabel& CLabel::BlinkBackground(bool on) {
    Blink(on, kBlinkBackground);
    return *this;
}

// ---- Painting ----

void CLabel::Repaint() {
    if (!m_hWnd) return;
    RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    // The parent's part under the label too, so that a transparent label shows its new
    // background.
    HWND parent = GetParent(m_hWnd);
    if (!parent) return;
    RECT rc;
    GetWindowRect(m_hWnd, &rc);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
    InvalidateRect(parent, &rc, TRUE);
    UpdateWindow(parent);
}

COLORREF CLabel::BackgroundBrushColour() const {
    LOGBRUSH lb{};
    GetObjectW(m_hBackBrush ? m_hBackBrush : m_hDefaultBrush, sizeof(lb), &lb);
    return lb.lbColor;
}

UINT CLabel::TextFormat(const std::wstring& text) const {
    const LONG_PTR style = GetWindowLongPtrW(m_hWnd, GWL_STYLE);
    UINT format;
    switch (style & SS_TYPEMASK) {
    case SS_CENTER: format = DT_CENTER; break;
    case SS_RIGHT: format = DT_RIGHT; break;
    case SS_LEFTNOWORDWRAP: format = DT_LEFT; break;
    default: format = DT_LEFT | DT_WORDBREAK; break;
    }
    if (style & SS_CENTERIMAGE) {
        format = text.find(L"\r\n") == std::wstring::npos ? DT_CENTER | DT_VCENTER | DT_SINGLELINE : DT_CENTER;
    }
    if (text.find(L'\t') != std::wstring::npos) format |= DT_EXPANDTABS;
    return format;
}

void CLabel::DrawGradient(HDC dc, const RECT& rc) const {
    const int width = rc.right - rc.left;
    const int bands = std::clamp(width, 1, 100);
    const int bandWidth = width / bands;
    // Channels in fixed point with 8 fractional bits: start + k x (end - start) / n.
    const int start[3] = {GetRValue(m_crBack), GetGValue(m_crBack), GetBValue(m_crBack)};
    const int end[3] = {GetRValue(m_crGradientEnd), GetGValue(m_crGradientEnd), GetBValue(m_crGradientEnd)};
    int step[3];
    for (int c = 0; c < 3; ++c) step[c] = ((end[c] - start[c]) << 8) / bands;
    for (int k = 0; k < bands; ++k) {
        RECT band{rc.left + k * bandWidth, rc.top, k == bands - 1 ? rc.right : rc.left + (k + 1) * bandWidth, rc.bottom};
        const COLORREF colour = RGB(((start[0] << 8) + k * step[0]) >> 8, ((start[1] << 8) + k * step[1]) >> 8,
                                    ((start[2] << 8) + k * step[2]) >> 8);
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &band, brush);
        DeleteObject(brush);
    }
}

void CLabel::Paint(HDC target) {
    if (!m_hWnd) return;
    RECT rc;
    GetClientRect(m_hWnd, &rc);
    const int length = GetWindowTextLengthW(m_hWnd);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(m_hWnd, text.data(), length + 1)));

    // Off-screen image of the client area unless the label is transparent.
    HDC dc = target;
    gdi::MemoryDC image;
    if (!m_bTransparent && image.Create(target, rc.right, rc.bottom)) dc = image.Get();

    const int saved = SaveDC(dc);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, m_crText);
    if (m_hFont) SelectObject(dc, m_hFont);

    if (!m_bTransparent) {
        if (m_bGradient)
            DrawGradient(dc, rc);
        else
            FillRect(dc, &rc, m_hBackBrush ? m_hBackBrush : m_hDefaultBrush);
    }
    if (m_nBlinkMode == kBlinkText && !m_bBlinkPhase) SetTextColor(dc, BackgroundBrushColour());

    if (m_bRotated) {
        SetTextAlign(dc, TA_BASELINE);
        POINT origin;
        SetViewportOrgEx(dc, rc.right / 2, rc.bottom / 2, &origin);
        TextOutW(dc, 0, 0, text.c_str(), static_cast<int>(text.size()));
        SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
    } else {
        const UINT format = TextFormat(text);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, format);
        if (m_bEmboss) {
            SetTextColor(dc, m_crEmboss);
            const int offset = m_bEmbossRaised ? 1 : -1;
            OffsetRect(&rc, offset, offset);
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, format);
        }
    }
    RestoreDC(dc, saved);
    if (dc != target) image.CopyTo(target);
}

// ---- Messages ----

void CLabel::OpenLink(const wchar_t* verb, const std::wstring& target) {
    ShellExecuteW(nullptr, verb, target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CLabel::OnClick() {
    if (m_bNotify) {
        NMHDR nm{m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID(m_hWnd)), kClickNotify};
        SendMessageW(GetParent(m_hWnd), WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm));
        return;
    }
    if (m_nLinkMode == kLinkNone) return;
    const int length = GetWindowTextLengthW(m_hWnd);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(m_hWnd, text.data(), length + 1)));
    if (m_nLinkMode == kLinkOpen)
        OpenLink(L"open", m_strTarget.empty() ? text : m_strTarget);
    else
        OpenLink(nullptr, L"mailto:" + text);
}

LRESULT CALLBACK CLabel::SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR refData) {
    CLabel* self = reinterpret_cast<CLabel*>(refData);
    if (msg == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, SubclassProc, kSubclassId);
        self->m_hWnd = nullptr;
        self->m_bBlinking = false;
        return DefSubclassProc(hwnd, msg, wParam, lParam);
    }
    return self->WindowProc(msg, wParam, lParam);
}

LRESULT CLabel::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_hWnd, &ps);
        Paint(dc);
        EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        return TRUE;
    case WM_TIMER:
        if (wParam != kBlinkTimer) break;
        m_bBlinkPhase = !m_bBlinkPhase;
        Repaint();
        return 0;
    case WM_SETCURSOR:
        if (!m_hHoverCursor) break;
        SetCursor(m_hHoverCursor);
        return TRUE;
    case WM_LBUTTONDOWN:
        OnClick();
        break;
    case WM_SYSCOLORCHANGE:
        DeleteObject(m_hDefaultBrush);
        m_hDefaultBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        Repaint();
        break;
    default:
        break;
    }
    return DefSubclassProc(m_hWnd, msg, wParam, lParam);
}

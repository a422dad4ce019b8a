#include "installer/win32/FlatButton.h"

#include <string>

void CFlatButton::SetFaceColor(COLORREF colour) {
    if (m_crFace == colour) return;
    m_crFace = colour;
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CFlatButton::SetTextColor(COLORREF colour) {
    if (m_crText == colour) return;
    m_crText = colour;
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CFlatButton::DrawItem(const DRAWITEMSTRUCT& item) const {
    HDC dc = item.hDC;
    RECT rc = item.rcItem;
    HBRUSH face = CreateSolidBrush(m_crFace);
    FillRect(dc, &rc, face);
    DeleteObject(face);

    const int length = GetWindowTextLengthW(item.hwndItem);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(item.hwndItem, text.data(), length + 1)));
    const int saved = SaveDC(dc);
    SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, m_crText);
    if (HFONT font = reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0))) SelectObject(dc, font);
    if (item.itemState & ODS_SELECTED) OffsetRect(&rc, 1, 1);  // pressed
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    RestoreDC(dc, saved);
}

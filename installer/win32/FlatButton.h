#pragma once
// A flat push button: no border, no visual theme, its text centred on a face colour. The
// button is owner-drawn (BS_OWNERDRAW); its parent passes WM_DRAWITEM to DrawItem.
#include <windows.h>

class CFlatButton {
public:
    void Attach(HWND button) { m_hWnd = button; }
    HWND GetSafeHwnd() const { return m_hWnd; }

    // Colours as 0x00BBGGRR; the button is redrawn when they change.
    void SetFaceColor(COLORREF colour);
    void SetTextColor(COLORREF colour);
    COLORREF GetFaceColor() const { return m_crFace; }

    void DrawItem(const DRAWITEMSTRUCT& item) const;

private:
    HWND m_hWnd = nullptr;
    COLORREF m_crFace = RGB(255, 255, 255);
    COLORREF m_crText = RGB(0, 0, 0);
};

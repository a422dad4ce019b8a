#pragma once
// CLabel: a static text control that paints itself. It adds its own text and background
// colours, a horizontal colour gradient, its own font (face, size, weight, underline, italic,
// rotation), an embossed copy of the text, blinking, flicker-free painting through an
// off-screen image, and an optional link behaviour on click.
//
// Main thread only. Attach it to an existing static control with SubclassDlgItem; the label
// owns its font and brushes and frees them when it is destroyed. Every setter returns the
// label, so calls chain. Setters that need the control's window do nothing before it is
// attached; the others only store their value until then.
#include <windows.h>

#include <string>

class CLabel {
public:
    // The notification code a click sends to the parent (WM_NOTIFY) in notify mode.
    static constexpr UINT kClickNotify = WM_APP + 0x200;
    static constexpr UINT_PTR kBlinkTimer = 1;
    static constexpr UINT kBlinkMs = 500;

    enum LinkMode { kLinkNone = 0, kLinkOpen = 1, kLinkMail = 2 };
    enum BlinkMode { kBlinkNone = 0, kBlinkText = 1, kBlinkBackground = 2 };

    CLabel();
    virtual ~CLabel();
    CLabel(const CLabel&) = delete;
    CLabel& operator=(const CLabel&) = delete;

    // Attaches the label to the static control `id` of `parent`: takes the control's font (the
    // system font when it has none) into the font description. False when there is no such
    // control or the label is already attached.
    bool SubclassDlgItem(int id, HWND parent);
    HWND GetSafeHwnd() const { return m_hWnd; }

    // Background `colour`; with `gradient` a left-to-right gradient from `colour` to
    // `endColour`, else a solid brush of `colour`.
    virtual CLabel& SetBackColor(COLORREF colour, COLORREF endColour = 0, bool gradient = false);
    virtual CLabel& SetForeColor(COLORREF colour);
    virtual CLabel& SetLabelText(const std::wstring& text);
    virtual CLabel& SetBold(bool on);
    // At most 31 characters of `face` are kept.
    virtual CLabel& SetFaceName(const std::wstring& face, BYTE charSet);
    virtual CLabel& SetUnderline(bool on);
    virtual CLabel& SetItalic(bool on);
    // The font's height (and width) for `points` on the screen; the face is kept.
    virtual CLabel& SetPointSize(int points);
    virtual CLabel& SetSunkenEdge(bool on);
    virtual CLabel& SetThinBorder(bool on);
    virtual CLabel& SetTransparentMode(bool on);
    // Blinking runs on timer 1 every 500 ms; text blinking hides the text in every other phase.
    virtual CLabel& BlinkText(bool on);
    virtual CLabel& BlinkBackground(bool on);
    // A click opens the link target (or the text); with `notify` it notifies the parent instead.
    virtual CLabel& SetHyperlink(bool on, bool notify);
    virtual CLabel& SetHoverCursor(HCURSOR cursor);
    // An offset copy of the text in the emboss colour: +1,+1 pixel when `raised`, else -1,-1.
    virtual CLabel& SetEmboss(bool on, bool raised);
    // Text drawn rotated by `degrees` (counter-clockwise) about the label's centre when `on`.
    virtual CLabel& SetAngle(int degrees, bool on);
    virtual CLabel& SetEmbossColor(COLORREF colour);
    virtual CLabel& SetLogFont(const LOGFONTW& font);
    // A click opens "mailto:" followed by the text; with `notify` it notifies the parent instead.
    virtual CLabel& SetMailto(bool on, bool notify);
    virtual CLabel& SetTargetUrl(const std::wstring& url);

    const LOGFONTW& GetLogFont() const { return m_lf; }
    HFONT GetFont() const { return m_hFont; }

    // Paints the label into `dc` (its client area at 0,0), as WM_PAINT does on the screen.
    void Paint(HDC dc);

protected:
    // Opens `target` with the shell (`verb` null: the default verb) in a normal window.
    virtual void OpenLink(const wchar_t* verb, const std::wstring& target);

private:
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR refData);
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

    void RemakeFont();
    void Repaint();
    void StopBlinking();
    // Stops any blinking; with `on` blinks in `mode` from the hidden phase.
    void Blink(bool on, BlinkMode mode);
    void SetNotifyStyle(bool on);
    void OnClick();
    void DrawGradient(HDC dc, const RECT& rc) const;
    COLORREF BackgroundBrushColour() const;
    UINT TextFormat(const std::wstring& text) const;

    HWND m_hWnd = nullptr;
    COLORREF m_crText;
    COLORREF m_crEmboss = RGB(255, 255, 255);
    HBRUSH m_hDefaultBrush;
    HBRUSH m_hBackBrush = nullptr;
    LOGFONTW m_lf{};
    HFONT m_hFont = nullptr;
    bool m_bBlinkPhase = false;
    bool m_bBlinking = false;
    LinkMode m_nLinkMode = kLinkNone;
    bool m_bTransparent = false;
    bool m_bEmboss = false;
    bool m_bNotify = false;
    bool m_bRotated = false;
    BlinkMode m_nBlinkMode = kBlinkNone;
    HCURSOR m_hHoverCursor = nullptr;
    bool m_bEmbossRaised = false;
    bool m_bGradient = false;
    COLORREF m_crGradientEnd = 0;
    COLORREF m_crBack = 0;
    std::wstring m_strTarget;
};

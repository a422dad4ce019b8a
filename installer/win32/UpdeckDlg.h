#pragma once
// CUpdeckDlg: the installer's only window. A fixed-size dialog (template 102) with the logo,
// the title, the program's and the package's versions, two warning texts, the IC list, the
// status line, the progress bar, "UPDATE" and "ForceAll".
//
// It does no device work and holds no run logic: the installer core's model (CUiModel) decides
// every cell, text and control state from the worker's messages and the user's clicks, and the
// window draws what the model holds (it is the model's observer). Reports reach the window as
// posted window messages 1026, 1043, 1044 and 1046 carrying heap strings that the window frees;
// commands reach the worker through the model. Main thread only, except Post (IUiQueue), which
// the worker's responder calls from the worker thread.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "installer/core/MpThread.h"
#include "installer/core/UIResponder.h"
#include "installer/core/UiModel.h"
#include "installer/startup/PackageCheck.h"
#include "installer/win32/FlatButton.h"
#include "installer/win32/Label.h"

class CUpdeckDlg : private IUiQueue, private IUiModelObserver {
public:
    static constexpr UINT_PTR kLoadTimer = 10;    // start-up: locks the controls and starts the load
    static constexpr UINT kLoadTimerMs = 100;
    static constexpr UINT_PTR kCloseTimer = 12;   // after a refused package: closes the window
    static constexpr UINT kCloseTimerMs = 1200;
    static constexpr COLORREF kTitleColour = 0x984D19;
    static constexpr COLORREF kTitleColourLight = 0xC69551;  // "LogoType" 2

    CUpdeckDlg();
    // Ends a running worker and leaves the message hub, also when the window never closed.
    ~CUpdeckDlg() override;
    CUpdeckDlg(const CUpdeckDlg&) = delete;
    CUpdeckDlg& operator=(const CUpdeckDlg&) = delete;

    // Creates the window and runs its modal loop until it is closed.
    void DoModal();
    // Creates the window from template 102; its initialisation (package check, and the box of
    // a refused package) runs before this returns. False when the window cannot be made.
    bool Create();
    // Handles one message of the thread's queue as the modal loop does. With `wait` it blocks
    // until one arrives; without it returns false at once when the queue is empty. False on
    // WM_QUIT.
    bool PumpMessage(bool wait);
    // True for a key-down of Enter or Escape addressed to the window or one of its controls:
    // the loop swallows it, so neither closes the window.
    bool PreTranslateMessage(const MSG& msg) const;
    bool IsClosed() const { return m_bClosed; }

    HWND GetSafeHwnd() const { return m_hWnd; }
    const CUiModel& Model() const { return m_model; }
    CMpThread& Worker() { return m_worker; }
    HBITMAP Logo() const { return m_hLogo; }
    COLORREF TitleColour() const { return m_crTitle; }
    const CFlatButton& UpdateButton() const { return m_update; }

    // The window's operations on its list and status line (they go through the model).
    void SetCell(int row, int column, const std::wstring& text, COLORREF textColour, COLORREF backColour);
    void SetStatus(const std::wstring& text);
    // "UPDATE" locked with a grey face, "ForceAll" locked, Close disabled.
    void LockControls();

protected:
    // Starts window timer `id` with `ms` (a test delivers the ticks itself instead).
    virtual void StartTimer(UINT_PTR id, UINT ms);

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    BOOL OnInitDialog();
    void AttachControls();
    void SetupList();
    void SetupControls();
    void OnTimer(UINT_PTR id);
    void OnCommand(int id, int code);
    bool OnSysCommand(UINT command);
    void OnClose();
    void OnPaint();
    void OnUiMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnListCustomDraw(NMLVCUSTOMDRAW& draw) const;
    INT_PTR OnCtlColor(HDC dc, HWND control);
    void ShutDown();

    // IUiQueue: the responder's messages become posted window messages.
    void Post(UiMessage msg) override;
    // IUiModelObserver: draw what changed.
    void OnRowAdded(int row) override;
    void OnCellChanged(int row, int column) override;
    void OnStatusChanged() override;
    void OnProgressChanged() override;
    void OnControlsChanged() override;

    HWND Item(int id) const { return GetDlgItem(m_hWnd, id); }

    HWND m_hWnd = nullptr;
    bool m_bClosed = false;
    std::string m_strProgramFolder;  // with a trailing separator
    std::wstring m_strVersion;       // "v%d.%d" of the program file, or empty
    InstallerSettings m_settings;
    COLORREF m_crTitle = kTitleColour;
    HBITMAP m_hLogo = nullptr;
    HICON m_hIcon = nullptr;
    HBRUSH m_hWhiteBrush;
    HFONT m_hListFont = nullptr;
    HFONT m_hButtonFont = nullptr;
    CLabel m_title, m_version, m_warning, m_notes, m_status, m_packageVersion;
    CFlatButton m_update;
    CMpThread m_worker;
    CUiModel m_model{&m_worker};
    CUIResponder m_responder{*this};
    bool m_bSubscribed = false;
};

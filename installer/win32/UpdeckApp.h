#pragma once
// CUpdeckApp: the application object. It registers the common controls and shows the main
// window modally; the process ends when the window closes.
class CUpdeckApp {
public:
    // Runs once when the process starts. Returns false: there is no message loop after the
    // main window, so the process ends.
    bool InitInstance();
};

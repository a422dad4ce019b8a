#include "installer/win32/UpdeckApp.h"

#include <windows.h>
#include <commctrl.h>

#include "installer/win32/UpdeckDlg.h"

bool CUpdeckApp::InitInstance() {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    CUpdeckDlg dlg;
    dlg.DoModal();
    return false;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    CUpdeckApp app;
    app.InitInstance();
    return 0;
}

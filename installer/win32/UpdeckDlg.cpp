#include "installer/win32/UpdeckDlg.h"

#include <commctrl.h>

#include <cstdio>
#include <memory>

#include "common/Msg.h"
#include "installer/core/CommonFunc.h"
#include "installer/win32/Gdi.h"
#include "installer/win32/resource.h"
#include "platform/Host.h"
#include "platform/Text.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr wchar_t kFace[] = L"Calibri";

std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }
std::wstring Wide(const std::string& ansi) { return Wide(plat::AnsiToUtf16(ansi)); }
std::u16string Utf16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

INT_PTR CALLBACK AboutProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(hwnd, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

constexpr COLORREF kTitle = CLR_INVALID;  // a label drawn in the title colour

// One label of the window: its control, text colour and size in points.
struct LabelLook {
    int id;
    COLORREF colour;
    int points;
};

}  // namespace

CUpdeckDlg::CUpdeckDlg() : m_hWhiteBrush(CreateSolidBrush(kWhite)) {
    m_model.SetObserver(this);
    m_hIcon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, 0, 0,
                                            LR_DEFAULTSIZE | LR_SHARED));
}

CUpdeckDlg::~CUpdeckDlg() {
    ShutDown();
    if (m_hWnd) DestroyWindow(m_hWnd);
    if (m_hLogo) DeleteObject(m_hLogo);
    if (m_hListFont) DeleteObject(m_hListFont);
    if (m_hButtonFont) DeleteObject(m_hButtonFont);
    DeleteObject(m_hWhiteBrush);
}

// ---- Creation and the modal loop ----

bool CUpdeckDlg::Create() {
    if (m_hWnd) return false;
    return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_UPDECK_DIALOG), nullptr, DialogProc,
                              reinterpret_cast<LPARAM>(this)) != nullptr;
}

void CUpdeckDlg::DoModal() {
    if (!Create()) return;
    while (!m_bClosed && PumpMessage(true)) {
    }
}

bool CUpdeckDlg::PumpMessage(bool wait) {
    MSG msg;
    if (wait) {
        if (GetMessageW(&msg, nullptr, 0, 0) == -1) return false;
    } else if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        return false;
    }
    if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));  // left for an outer loop
        return false;
    }
    if (PreTranslateMessage(msg)) return true;
    if (m_hWnd && !m_bClosed && IsDialogMessageW(m_hWnd, &msg)) return true;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return true;
}

bool CUpdeckDlg::PreTranslateMessage(const MSG& msg) const {
    if (msg.message != WM_KEYDOWN || (msg.wParam != VK_RETURN && msg.wParam != VK_ESCAPE)) return false;
    return m_hWnd && (msg.hwnd == m_hWnd || IsChild(m_hWnd, msg.hwnd));
}

void CUpdeckDlg::StartTimer(UINT_PTR id, UINT ms) { SetTimer(m_hWnd, id, ms, nullptr); }

INT_PTR CALLBACK CUpdeckDlg::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        auto* self = reinterpret_cast<CUpdeckDlg*>(lParam);
        self->m_hWnd = hwnd;
        return self->OnInitDialog();
    }
    auto* self = reinterpret_cast<CUpdeckDlg*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!self) return FALSE;
    if (msg == WM_NCDESTROY) {
        self->m_hWnd = nullptr;
        self->m_bClosed = true;
        return FALSE;
    }
    return self->OnMessage(msg, wParam, lParam);
}

INT_PTR CUpdeckDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_UI_MSG:
    case WM_UI_PROGRESS:
    case WM_UI_FAIL:
    case WM_UI_READY:
        OnUiMessage(msg, wParam, lParam);
        return TRUE;
    case WM_TIMER:
        OnTimer(wParam);
        return TRUE;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_SYSCOMMAND:
        return OnSysCommand(static_cast<UINT>(wParam));
    case WM_CLOSE:
        OnClose();
        return TRUE;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->idFrom != IDC_LIST || header->code != NM_CUSTOMDRAW) return FALSE;
        SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, OnListCustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam)));
        return TRUE;
    }
    case WM_DRAWITEM:
        if (wParam != IDC_UPDATE) return FALSE;
        m_update.DrawItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_LBUTTONDOWN: {
        // A click on a free spot drags the window by its body.
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ClientToScreen(m_hWnd, &at);
        PostMessageW(m_hWnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(at.x, at.y));
        return FALSE;
    }
    case WM_PAINT:
        OnPaint();
        return TRUE;
    case WM_QUERYDRAGICON:
        return reinterpret_cast<INT_PTR>(m_hIcon);
    default:
        return FALSE;
    }
}

// ---- Start-up ----

BOOL CUpdeckDlg::OnInitDialog() {
    AttachControls();
    SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    wchar_t about[64] = L"";
    LoadStringW(GetModuleHandleW(nullptr), IDS_ABOUTBOX, about, 64);
    if (about[0]) {
        HMENU menu = GetSystemMenu(m_hWnd, FALSE);
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, about);
    }

    m_strProgramFolder = CCommonFunc::GetProgramFolder() + plat::PathSeparator();

    m_responder.SetLevel(0);
    CMsg::GetInstance()->AddResponder(&m_responder);
    m_bSubscribed = true;
    m_worker.Start();

    SetupList();
    if (CPackageCheck::CheckConfigValid(m_strProgramFolder)) {
        m_settings = CPackageCheck::ReadSettings();
        SetupControls();
        StartTimer(kLoadTimer, kLoadTimerMs);
    } else {
        SetupControls();
        // The box stands over the fully set-up window.
        ShowWindow(m_hWnd, SW_SHOW);
        UpdateWindow(m_hWnd);
        MessageBoxW(m_hWnd, L"The config file is invalid!", L"WARNING", MB_OK | MB_ICONERROR);
        LockControls();
        StartTimer(kCloseTimer, kCloseTimerMs);
    }
    return TRUE;
}

void CUpdeckDlg::AttachControls() {
    m_title.SubclassDlgItem(IDC_TITLE, m_hWnd);
    m_version.SubclassDlgItem(IDC_VERSION, m_hWnd);
    m_warning.SubclassDlgItem(IDC_WARNING, m_hWnd);
    m_notes.SubclassDlgItem(IDC_NOTES, m_hWnd);
    m_status.SubclassDlgItem(IDC_STATUS, m_hWnd);
    m_packageVersion.SubclassDlgItem(IDC_PACKAGE_VERSION, m_hWnd);
    m_update.Attach(Item(IDC_UPDATE));
    SendMessageW(Item(IDC_PROGRESS), PBM_SETRANGE32, 0, 100);
}

void CUpdeckDlg::SetupList() {
    HWND list = Item(IDC_LIST);
    ListView_SetExtendedListViewStyleEx(list, LVS_EX_GRIDLINES, LVS_EX_GRIDLINES);
    RECT rc;
    GetClientRect(list, &rc);
    const int width = (rc.right - rc.left) / 4;
    // The first column of a list view is always left-aligned: insert a "reserve" column first
    // and delete it afterwards, so that all four columns are centred.
    wchar_t reserve[] = L"reserve";
    wchar_t empty[] = L"";
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_CENTER;
    column.cx = width;
    column.pszText = reserve;
    ListView_InsertColumn(list, 0, &column);
    column.pszText = empty;
    for (int i = 0; i < CUiModel::kColumns; ++i) {
        column.iSubItem = i;
        ListView_InsertColumn(list, i + 1, &column);
    }
    ListView_DeleteColumn(list, 0);
    m_model.SetupList();
    m_hListFont = gdi::CreatePointFont(120, kFace, FW_BOLD);
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(m_hListFont), TRUE);
}

void CUpdeckDlg::SetupControls() {
    // Logo and title colour by "LogoType".
    int logo = IDB_LOGO_3;
    if (m_settings.nLogoType == 1) {
        logo = IDB_LOGO_1;
    } else if (m_settings.nLogoType == 2) {
        logo = IDB_LOGO_2;
        m_crTitle = kTitleColourLight;
    }
    m_hLogo = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(logo), IMAGE_BITMAP, 0, 0, 0));
    HWND picture = Item(IDC_LOGO);
    LONG_PTR style = GetWindowLongPtrW(picture, GWL_STYLE);
    SetWindowLongPtrW(picture, GWL_STYLE, (style & ~static_cast<LONG_PTR>(SS_TYPEMASK)) | SS_BITMAP | SS_CENTERIMAGE);
    SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_hLogo));

    // The program's own version from its version resource.
    plat::FileVersion fileVersion;
    if (plat::Host().ReadFileVersion(plat::Host().ModulePath(), fileVersion)) {
        wchar_t text[32];
        swprintf(text, 32, L"v%u.%u", static_cast<unsigned>(HIWORD(fileVersion.dwFileVersionMS)),
                 static_cast<unsigned>(LOWORD(fileVersion.dwFileVersionMS)));
        m_strVersion = text;
    }

    const std::wstring texts[] = {
        L"Updeck",
        m_strVersion.empty() ? L"N/A" : m_strVersion,
        L"Warning:Don't remove the USB cable while firmware installation is in progress",
        L"The firmware update process will take several minutes to complete. "
        L"Don't close the program until the update process has completed. Please only update one monitor at a time.",
        Wide(m_model.StatusLine()),
        Wide(CPackageCheck::PackageVersionText(m_settings)),
    };
    const LabelLook looks[] = {{IDC_TITLE, kTitle, 20},      {IDC_VERSION, kTitle, 18},   {IDC_WARNING, 0xFF0080, 15},
                               {IDC_NOTES, 0x7F7F7F, 12},    {IDC_STATUS, 0x060606, 12},
                               {IDC_PACKAGE_VERSION, 0x383838, 12}};
    CLabel* labels[] = {&m_title, &m_version, &m_warning, &m_notes, &m_status, &m_packageVersion};
    for (size_t i = 0; i < 6; ++i) {
        labels[i]->SetBackColor(kWhite).SetForeColor(looks[i].colour == kTitle ? m_crTitle : looks[i].colour).SetBold(true);
        labels[i]->SetPointSize(looks[i].points).SetLabelText(texts[i]).SetFaceName(kFace, 0);
    }

    m_hButtonFont = gdi::CreatePointFont(108, kFace, FW_BOLD);
    SendMessageW(Item(IDC_UPDATE), WM_SETFONT, reinterpret_cast<WPARAM>(m_hButtonFont), TRUE);
    SendMessageW(Item(IDC_FORCEALL), WM_SETFONT, reinterpret_cast<WPARAM>(m_hButtonFont), TRUE);
    m_update.SetTextColor(kWhite);
    OnControlsChanged();
}

// ---- Operations ----

void CUpdeckDlg::SetCell(int row, int column, const std::wstring& text, COLORREF textColour, COLORREF backColour) {
    m_model.SetCell(row, column, Utf16(text), textColour, backColour);
}

void CUpdeckDlg::SetStatus(const std::wstring& text) { m_model.SetStatus(Utf16(text)); }

void CUpdeckDlg::LockControls() { m_model.LockControls(); }

// ---- Messages ----

void CUpdeckDlg::Post(UiMessage msg) {
    auto* text = msg.text ? new std::string(std::move(*msg.text)) : nullptr;
    if (!PostMessageW(m_hWnd, msg.nMsg, msg.wParam, reinterpret_cast<LPARAM>(text))) delete text;
}

void CUpdeckDlg::OnUiMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lParam));
    UiMessage message{msg, wParam, {}};
    if (text) message.text = std::move(*text);
    m_model.HandleMessage(message);
}

void CUpdeckDlg::OnTimer(UINT_PTR id) {
    if (id == kLoadTimer) {
        KillTimer(m_hWnd, kLoadTimer);
        m_model.StartLoad();
    } else if (id == kCloseTimer) {
        KillTimer(m_hWnd, kCloseTimer);
        PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    }
}

void CUpdeckDlg::OnCommand(int id, int code) {
    if (code != BN_CLICKED) return;
    if (id == IDC_UPDATE) m_model.PressUpdate();
    if (id == IDC_FORCEALL) m_model.SetForceAll(IsDlgButtonChecked(m_hWnd, IDC_FORCEALL) == BST_CHECKED);
}

bool CUpdeckDlg::OnSysCommand(UINT command) {
    if ((command & 0xFFF0) == IDM_ABOUTBOX) {
        DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ABOUTBOX), m_hWnd, AboutProc, 0);
        return true;
    }
    // Close is only possible while it is enabled (the keyboard's Alt+F4 too).
    if ((command & 0xFFF0) == SC_CLOSE && !m_model.CloseEnabled()) return true;
    return false;
}

void CUpdeckDlg::ShutDown() {
    m_worker.Stop();
    if (m_bSubscribed) {
        CMsg::GetInstance()->RemoveResponder(&m_responder);
        m_bSubscribed = false;
    }
    // Reports the worker posted that were not taken yet: free their strings.
    MSG msg;
    while (m_hWnd && PeekMessageW(&msg, m_hWnd, WM_UI_MSG, WM_UI_READY, PM_REMOVE)) {
        if (msg.message != WM_UI_PROGRESS) delete reinterpret_cast<std::string*>(msg.lParam);
    }
}

void CUpdeckDlg::OnClose() {
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    ShutDown();
    SetCursor(previous);
    SendMessageW(Item(IDC_LOGO), STM_SETIMAGE, IMAGE_BITMAP, 0);
    if (m_hLogo) DeleteObject(m_hLogo);
    m_hLogo = nullptr;
    DestroyWindow(m_hWnd);
}

void CUpdeckDlg::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    RECT rc;
    GetClientRect(m_hWnd, &rc);
    if (IsIconic(m_hWnd)) {
        SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
        DrawIcon(dc, (rc.right - cx + 1) / 2, (rc.bottom - cy + 1) / 2, m_hIcon);
    } else {
        FillRect(dc, &rc, m_hWhiteBrush);
    }
    EndPaint(m_hWnd, &ps);
}

INT_PTR CUpdeckDlg::OnCtlColor(HDC dc, HWND control) {
    const int id = GetDlgCtrlID(control);
    if (id != IDC_UPDATE && id != IDC_FORCEALL && id != IDC_LOGO) return FALSE;
    SetBkColor(dc, kWhite);
    return reinterpret_cast<INT_PTR>(m_hWhiteBrush);
}

LRESULT CUpdeckDlg::OnListCustomDraw(NMLVCUSTOMDRAW& draw) const {
    switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
        const int row = static_cast<int>(draw.nmcd.dwItemSpec);
        if (row < m_model.RowCount()) {
            const UiCell& cell = m_model.Cell(row, draw.iSubItem);
            draw.clrText = cell.textColour;
            draw.clrTextBk = cell.backColour;
        }
        return CDRF_DODEFAULT;
    }
    default:
        return CDRF_DODEFAULT;
    }
}

// ---- Drawing the model ----

void CUpdeckDlg::OnRowAdded(int row) {
    wchar_t empty[] = L"";
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = empty;
    ListView_InsertItem(Item(IDC_LIST), &item);
}

void CUpdeckDlg::OnCellChanged(int row, int column) {
    std::wstring text = Wide(m_model.Cell(row, column).text);
    HWND list = Item(IDC_LIST);
    ListView_SetItemText(list, row, column, text.data());
    ListView_RedrawItems(list, row, row);
}

void CUpdeckDlg::OnStatusChanged() {
    std::wstring text = Wide(m_model.StatusLine());
    // A load that took no plug-in says why: the first library skipped and the loader's reason.
    if (m_model.StatusLine() == u"Status: No available DLL files were found..") {
        const std::vector<SkippedPlugin> skipped = m_worker.SkippedPlugins();
        if (!skipped.empty())
            text += L" (" + Wide(plat::Utf8ToUtf16(CCommonFunc::FileNameOf(skipped[0].path))) + L": " +
                    Wide(plat::Utf8ToUtf16(skipped[0].reason)) + L")";
    }
    m_status.SetLabelText(text);
}

void CUpdeckDlg::OnProgressChanged() { SendMessageW(Item(IDC_PROGRESS), PBM_SETPOS, m_model.Progress(), 0); }

void CUpdeckDlg::OnControlsChanged() {
    EnableWindow(Item(IDC_UPDATE), m_model.UpdateEnabled());
    m_update.SetFaceColor(m_model.UpdateFaceColour());
    EnableWindow(Item(IDC_FORCEALL), m_model.ForceEnabled());
    CheckDlgButton(m_hWnd, IDC_FORCEALL, m_model.ForceTicked() ? BST_CHECKED : BST_UNCHECKED);
    EnableMenuItem(GetSystemMenu(m_hWnd, FALSE), SC_CLOSE,
                   MF_BYCOMMAND | (m_model.CloseEnabled() ? MF_ENABLED : MF_GRAYED | MF_DISABLED));
}

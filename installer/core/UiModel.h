#pragma once
// The state every front end renders: the IC list (cells with their colours), the status line,
// the progress bar and which of "UPDATE", "ForceAll" and Close may be used. The window and the
// headless installer hold one CUiModel each, feed it the messages of their queue
// (HandleMessage) and the user's actions (StartLoad, PressUpdate, SetForceAll), and draw what it
// holds. All of it runs on the front end's own thread; the model takes no lock.
#include <cstdint>
#include <string>
#include <vector>

#include "installer/core/FrontEndQueue.h"
#include "installer/core/StatusRecords.h"
#include "installer/core/WorkerCommands.h"

// Colours as 0x00BBGGRR.
namespace uicolour {
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0x241CED;          // a failed value
constexpr uint32_t kHeaderText = 0xFFFFFF;   // row 0
constexpr uint32_t kHeaderBack = 0x7F7F7F;
constexpr uint32_t kUpdateFaceOn = 0x984D19;   // "UPDATE" usable
constexpr uint32_t kUpdateFaceOff = 0xC3C3C3;  // "UPDATE" locked
}  // namespace uicolour

struct UiCell {
    std::u16string text;
    uint32_t textColour = uicolour::kBlack;
    uint32_t backColour = uicolour::kWhite;
};

// Told what changed, so that a front end redraws only that. Every call comes from inside a
// CUiModel operation on the front end's thread; read the model from the observer freely.
class IUiModelObserver {
public:
    virtual ~IUiModelObserver() = default;
    virtual void OnRowAdded(int /*row*/) {}                // a new last row (its cells are empty)
    virtual void OnCellChanged(int /*row*/, int /*column*/) {}
    virtual void OnStatusChanged() {}
    virtual void OnProgressChanged() {}
    virtual void OnControlsChanged() {}                    // "UPDATE", "ForceAll" or Close
};

class CUiModel {
public:
    static constexpr int kColumns = 4;  // IC, Installed Version, New Version, Status

    // `worker` receives the commands of StartLoad, PressUpdate, SetForceAll and of the record
    // operation "sendloaddll"; it may be null (the commands are then dropped).
    explicit CUiModel(IWorkerCommands* worker = nullptr);

    void SetObserver(IUiModelObserver* observer) { m_observer = observer; }

    // ---- What a front end draws ----
    // Rows of the IC list; row 0 is the header row once SetupList has run, row INDEX + 1 is the
    // IC at INDEX of the worker's list.
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    const UiCell& Cell(int row, int column) const;  // row < RowCount(), column < kColumns
    const std::u16string& StatusLine() const { return m_status; }  // whole text, "Status: Ready"
    int Progress() const { return m_progress; }                     // 0..100
    bool UpdateEnabled() const { return m_updateEnabled; }
    uint32_t UpdateFaceColour() const {
        return m_updateEnabled ? uicolour::kUpdateFaceOn : uicolour::kUpdateFaceOff;
    }
    bool ForceEnabled() const { return m_forceEnabled; }
    bool ForceTicked() const { return m_forceTicked; }
    bool CloseEnabled() const { return m_closeEnabled; }

    // ---- Operations of the main window ----
    // Row 0: "IC", "Installed Version", "New Version", "Status", white on grey. Call once.
    void SetupList();
    // Sets one cell. Column 0 of the next row (row == RowCount()) appends that row; any cell of
    // a row further down is ignored (the worker numbers its rows without gaps and names each
    // IC before filling its other cells).
    void SetCell(int row, int column, const std::u16string& text, uint32_t textColour, uint32_t backColour);
    // The status line becomes "Status: " followed by `text`.
    void SetStatus(const std::u16string& text);
    void SetProgress(int percent);
    // "UPDATE" locked (grey face), "ForceAll" locked, Close locked.
    void LockControls();
    void SetUpdateEnabled(bool on);
    void SetForceEnabled(bool on);
    void SetCloseEnabled(bool on);

    // ---- Input ----
    // One message of the front-end queue: a record (read by rec::Read; a log line or any other
    // text that is no record changes nothing) or log line (WM_UI_MSG), progress
    // (WM_UI_PROGRESS), the failure (WM_UI_FAIL) or success (WM_UI_READY) notice.
    void HandleMessage(const UiMessage& msg);
    // The start-up load (the window's first timer tick): LockControls, then WM_MP_LOADDLL.
    void StartLoad();
    // "UPDATE" pressed: LockControls, then WM_MP_UPDATEFW. Ignored while "UPDATE" is locked.
    void PressUpdate();
    // "ForceAll" ticked or unticked: WM_MP_FORCEALL with 1 or 0. Ignored while it is locked.
    void SetForceAll(bool ticked);

private:
    void HandleRecord(const std::string& record);
    void HandleCellRecord(const rec::Record& record);
    void HandleOperation(const rec::Record& record);
    void Post(uint32_t cmd, uint32_t wParam);
    void ControlsChanged();

    IWorkerCommands* m_worker;
    IUiModelObserver* m_observer = nullptr;
    std::vector<std::vector<UiCell>> m_rows;
    std::u16string m_status = u"Status: Ready";
    int m_progress = 0;
    bool m_updateEnabled = true;
    bool m_forceEnabled = true;
    bool m_forceTicked = false;
    bool m_closeEnabled = true;
};

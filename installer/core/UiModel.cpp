#include "installer/core/UiModel.h"

#include <algorithm>
#include <climits>

#include "common/Msg.h"
#include "installer/core/StatusRecords.h"
#include "platform/Text.h"

namespace {
const UiCell kNoCell{};
}

CUiModel::CUiModel(IWorkerCommands* worker) : m_worker(worker) {}

const UiCell& CUiModel::Cell(int row, int column) const {
    if (row < 0 || row >= RowCount() || column < 0 || column >= kColumns) return kNoCell;
    return m_rows[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

void CUiModel::SetupList() {
    static const char16_t* kHeadings[kColumns] = {u"IC", u"Installed Version", u"New Version", u"Status"};
    for (int column = 0; column < kColumns; ++column)
        SetCell(0, column, kHeadings[column], uicolour::kHeaderText, uicolour::kHeaderBack);
}

void CUiModel::SetCell(int row, int column, const std::u16string& text, uint32_t textColour, uint32_t backColour) {
    if (row < 0 || column < 0 || column >= kColumns) return;
    if (row == RowCount() && column == 0) {
        m_rows.emplace_back(kColumns);
        if (m_observer) m_observer->OnRowAdded(row);
    }
    if (row >= RowCount()) return;  // no such row: a record for it has nowhere to go
    m_rows[static_cast<size_t>(row)][static_cast<size_t>(column)] = UiCell{text, textColour, backColour};
    if (m_observer) m_observer->OnCellChanged(row, column);
}

void CUiModel::SetStatus(const std::u16string& text) {
    m_status = u"Status: " + text;
    if (m_observer) m_observer->OnStatusChanged();
}

void CUiModel::SetProgress(int percent) {
    m_progress = std::clamp(percent, 0, 100);
    if (m_observer) m_observer->OnProgressChanged();
}

void CUiModel::LockControls() {
    m_updateEnabled = m_forceEnabled = m_closeEnabled = false;
    ControlsChanged();
}

void CUiModel::SetUpdateEnabled(bool on) {
    m_updateEnabled = on;
    ControlsChanged();
}

void CUiModel::SetForceEnabled(bool on) {
    m_forceEnabled = on;
    ControlsChanged();
}

void CUiModel::SetCloseEnabled(bool on) {
    m_closeEnabled = on;
    ControlsChanged();
}

void CUiModel::ControlsChanged() {
    if (m_observer) m_observer->OnControlsChanged();
}

void CUiModel::Post(uint32_t cmd, uint32_t wParam) {
    if (m_worker) m_worker->PostCommand(cmd, wParam);
}

void CUiModel::StartLoad() {
    LockControls();
    Post(WM_MP_LOADDLL, 0);
}

void CUiModel::PressUpdate() {
    if (!m_updateEnabled) return;
    LockControls();
    Post(WM_MP_UPDATEFW, 0);
}

void CUiModel::SetForceAll(bool ticked) {
    if (!m_forceEnabled) return;
    m_forceTicked = ticked;
    ControlsChanged();
    Post(WM_MP_FORCEALL, ticked ? 1 : 0);
}

void CUiModel::HandleMessage(const UiMessage& msg) {
    switch (msg.nMsg) {
    case WM_UI_MSG:
        if (msg.text) HandleRecord(*msg.text);
        break;
    case WM_UI_PROGRESS:
        SetProgress(static_cast<int>(std::min<uintptr_t>(msg.wParam, 100)));
        break;
    case WM_UI_FAIL:
        SetCloseEnabled(true);
        SetStatus(u"Fail.");
        SetProgress(0);
        break;
    case WM_UI_READY:
        SetStatus(u"Ready.");
        SetCloseEnabled(true);
        SetProgress(0);
        break;
    default:
        break;
    }
}

void CUiModel::HandleRecord(const std::string& text) {
    const rec::Record record = rec::Read(plat::AnsiToUtf16(text));
    switch (record.tag) {
    case rec::Tag::Msg0:
        if (record.content) SetStatus(*record.content);
        break;
    case rec::Tag::Msg1:
        if (record.printUi == u"false") {
            std::string content = plat::Utf16ToAnsi(record.content.value_or(u""));
            CMsg::GetInstance()->Print(kLevelError, "CUpdeckDlg::HandleMsg_1", "%s", content.c_str());
            break;
        }
        HandleCellRecord(record);
        break;
    case rec::Tag::Msg2:
        HandleCellRecord(record);
        break;
    case rec::Tag::Msg3:
        HandleOperation(record);
        break;
    case rec::Tag::None:
        break;  // a log line or an untagged text
    }
}

void CUiModel::HandleCellRecord(const rec::Record& record) {
    const bool result = record.result == u"true";
    const int row = record.index ? static_cast<int>(std::min<long long>(rec::ToInt(*record.index) + 1LL, INT_MAX)) : 0;
    if (record.icName) SetCell(row, 0, *record.icName, uicolour::kBlack, uicolour::kWhite);
    int column = 0;
    if (record.type) column = *record.type == u"status" ? 3 : *record.type == u"local" ? 2 : 1;
    // A record without CONTENT has no value to show (it would blank the cell, the header too).
    if (record.content)
        SetCell(row, column, *record.content, result ? uicolour::kBlack : uicolour::kRed, uicolour::kWhite);
}

void CUiModel::HandleOperation(const rec::Record& record) {
    const std::u16string operation = record.operation.value_or(u"");
    const bool on = record.content.value_or(u"") != u"0";
    if (operation == u"setclosebutton") {
        SetCloseEnabled(on);
    } else if (operation == u"setforcebutton") {
        SetForceEnabled(on);
    } else if (operation == u"setstartbutton") {
        SetUpdateEnabled(on);
    } else if (operation == u"sendloaddll") {
        StartLoad();
    }  // "setlistitem" and anything else: nothing to do
}

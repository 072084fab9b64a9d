#pragma once
// "Track Channels": the cues (rows) by the channels selected in the objects editor's grid
// (columns), each cell the channel's level in that cue. A double click edits a cell in percent in a
// popup over it; a right click pastes the last level entered. Every entry is stored in the cue at
// once, between two playback ticks.
#include "console/screen/DialogLook.h"
#include "console/screen/EditPopups.h"
#include "console/records/ShowRecords.h"
#include "ui/ResourceModule.h"

#include <cstdint>
#include <string>

class CXReportList;
class PlaybackGuard;
struct ConsoleStore;
struct ShowObject;

// What the editor hands its two modal dialogs.
struct EditorSubDialogSetting {
    ShowObject* show = nullptr;
    ConsoleStore* store = nullptr;   // the device-cue frame ("V" cells, device usage)
    PlaybackGuard* guard = nullptr;  // the transport's guard: stores are made between ticks
    const ui::ResourceSource* pack = nullptr;
    int screenSizeClass = 0;
};

inline constexpr int TRACK_CHANNELS_HELP_PAGE = 19;
inline constexpr int TRACK_CUE_COLUMN_PIXELS = 99;
inline constexpr int TRACK_CHANNEL_COLUMN_PIXELS = 66;

// The level of a percent 0..100: (int)(p x 255 / 100 + 0.5).
uint8_t TrackPercentLevel(int percent);
// The percent of a cell text: "" 0, "FF" 100, else the number.
int TrackCellPercent(const std::string& text);

class CTrackChannelsDialog : public CConsoleDialog {
public:
    static const int TEMPLATE_ENTRY;

    CTrackChannelsDialog(const EditorSubDialogSetting& setting, const uint8_t* marks);
    ~CTrackChannelsDialog() override;

    CXReportList* List() const;
    CXPOPUPTextCtrlChild& Popup() { return m_popup; }
    // The channel (0..511) of a channel column (1 = the first), -1 none.
    int ColumnChannel(int column) const;
    int ColumnCount() const { return m_columnCount; }
    uint8_t LastLevel() const { return m_lastLevel; }
    // A double click on (row, column): the popup over the cell; false when the cell takes none.
    bool EditCell(long row, int column);
    // A right click on (row, column): the last level stored there.
    void PasteCell(long row, int column);

protected:
    bool OnInitDialog() override;
    void OnMessage(ui::UiMessageEvent& event) override;
    void OnOK() override;
    void OnCancel() override;

private:
    void Fill();
    void RewriteCell(long row, int column);
    void Store(long row, int column, uint8_t level);
    void DestroyPopup();
    void TellTestMode(const std::string& line) const;

    EditorSubDialogSetting m_setting;
    uint8_t m_trackMarks[CONSOLE_CHANNELS] = {};
    int16_t m_columnChannels[CONSOLE_CHANNELS] = {};
    int m_columnCount = 0;
    CXPOPUPTextCtrlChild m_popup;
    int32_t m_clickedRow = -1;
    int32_t m_clickedColumn = -1;
    uint8_t m_lastLevel = 0;
};

// The editor's opener: runs the dialog modally on a copy of the grid's marks; its DoModal result.
int RunTrackChannelsDialog(wxWindow* parent, const EditorSubDialogSetting& setting, const uint8_t* marks);

/*
 * Shows a table of cues against the selected channels and lets one level at a time be edited in a
 * popup or pasted by right click. The marks given at construction fix the columns, and the rows
 * are filled once as the dialog opens. An edit leaves its cell position in the dialog, the popup's
 * end comes back through OnMessage, and Store writes the level into the show and redraws that
 * cell. Row r stands for cue r + 1 throughout, and column 0 holds the cue number.
 */
#include "console/views/objectseditor/TrackChannelsDialog.h"

#include "console/core/PlaybackGuard.h"
#include "console/records/ConsoleStore.h"
#include "console/records/ShowObject.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/StaticListControls.h"
#include "console/showfile/CueEditOps.h"
#include "console/views/objectseditor/ObjectsEditorChannelView.h"
#include "platform/MessageNumbers.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/listctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace facepack;

const int CTrackChannelsDialog::TEMPLATE_ENTRY = IDD_TRACK_CHANNELS_ENTRY;

namespace {

// The column under a point of the list's client area, -1 past the last.
int ColumnAt(wxListCtrl& list, int x)
{
    int left = 0;
    for (int c = 0; c < list.GetColumnCount(); ++c) {
        const int width = list.GetColumnWidth(c);
        if (x >= left && x < left + width)
            return c;
        left += width;
    }
    return -1;
}

// The cues the table shows rows for (cue 0 excluded later); a damaged count stays within the table.
int CueRows(const ShowObject& show)
{
    return show.cues.load() == nullptr ? 0 : std::clamp(show.cueCount.load(), 0, MAX_CUES);
}

}  // namespace

uint8_t TrackPercentLevel(int percent)
{
    // The added half rounds to the nearest level: 50 percent gives 127.5, stored as 128, and 1
    // percent gives 2.55, stored as 3.
    const int p = std::clamp(percent, 0, 100);
    return static_cast<uint8_t>(static_cast<int>(p * 255.0 / 100.0 + 0.5));
}

int TrackCellPercent(const std::string& text)
{
    if (text.empty())
        return 0;
    // Full level is shown as "FF", which atoi would read as 0.
    if (text == "FF")
        return 100;
    return std::clamp(std::atoi(text.c_str()), 0, 100);
}

CTrackChannelsDialog::CTrackChannelsDialog(const EditorSubDialogSetting& setting, const uint8_t* marks)
    : CConsoleDialog(2, 12), m_setting(setting)
{
    // The caller's array must hold as many bytes as m_trackMarks; it is copied, so it need not
    // outlive this call.
    if (marks != nullptr)
        std::memcpy(m_trackMarks, marks, sizeof m_trackMarks);
    // Columns come out in ascending channel order: with channels 4 and 9 selected, column 1 is
    // channel 4 and column 2 is channel 9.
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
        if (m_trackMarks[ch] & EDITOR_MARK_SELECTED)
            m_columnChannels[m_columnCount++] = static_cast<int16_t>(ch);
    SetControlClass(IDC_TRACK_CHANNELS_LIST, ConsoleControlClass<CXReportList>());
}

CTrackChannelsDialog::~CTrackChannelsDialog()
{
    DestroyPopup();
}

CXReportList* CTrackChannelsDialog::List() const
{
    return Control<CXReportList>(IDC_TRACK_CHANNELS_LIST);
}

// Gives -1 for the cue column, for a column past the last and for ColumnAt's -1, so callers need
// just one test to refuse them all.
int CTrackChannelsDialog::ColumnChannel(int column) const
{
    return column >= 1 && column <= m_columnCount ? m_columnChannels[column - 1] : -1;
}

void CTrackChannelsDialog::TellTestMode(const std::string& line) const
{
    if (std::getenv("BREVANTOR_TEST_MODE"))
        std::fprintf(stderr, "track:%s\n", line.c_str());
}

bool CTrackChannelsDialog::OnInitDialog()
{
    if (m_setting.show == nullptr || !CConsoleDialog::OnInitDialog())
        return false;
    CXReportList* list = List();
    if (!list)
        return false;
    list->ApplyListLook(2, 1);
    list->AppendColumn("Cue", wxLIST_FORMAT_LEFT, TRACK_CUE_COLUMN_PIXELS);
    for (int c = 0; c < m_columnCount; ++c) {
        char title[8];
        // Channels count from 0 inside and from 1 on screen, so channel 0 is titled "001".
        std::snprintf(title, sizeof title, "%03d", m_columnChannels[c] + 1);
        list->AppendColumn(title, wxLIST_FORMAT_CENTRE, TRACK_CHANNEL_COLUMN_PIXELS);
    }
    // The columns must exist by now, since filling writes a cell into each of them.
    Fill();
    list->ApplyListLook(2, 1);
    BindQuickHelpKey(this, TRACK_CHANNELS_HELP_PAGE);
    // The toolkit's list takes its clicks in a window of its own: a double click arrives as the
    // row's activation and a right click as the row's, the column being the one under the pointer.
    list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) {
        CXReportList* report = List();
        const long row = event.GetIndex();
        const int column = ColumnAt(*report, report->ScreenToClient(wxGetMousePosition()).x);
        // The popup opens once the list has finished with its own event; the column is worked out
        // beforehand because the pointer may move meanwhile.
        CallAfter([this, row, column] { EditCell(row, column); });
    });
    list->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [this](wxListEvent& event) {
        CXReportList* report = List();
        PasteCell(event.GetIndex(), ColumnAt(*report, report->ScreenToClient(wxGetMousePosition()).x));
    });
    // The popup sits at fixed screen coordinates and would stay behind when its cell moves, so
    // scrolling closes it. Skip lets the list go on to scroll.
    const auto scrolled = [this](wxEvent& event) {
        DestroyPopup();
        event.Skip();
    };
    OnListScrolls(list, scrolled);
    list->SetFocus();
    TellTestMode("open:" + std::to_string(m_columnCount));
    return true;
}

void CTrackChannelsDialog::Fill()
{
    CXReportList* list = List();
    ShowObject& show = *m_setting.show;
    list->DeleteAllItems();
    const CueRecord* cues = show.cues.load();
    const int count = CueRows(show);
    // Cue 0 gets no row, which is why row 0 is cue 1; RewriteCell and Store rely on this offset.
    for (int k = 1; k < count; ++k) {
        const long row = list->InsertItem(k - 1, wxString::FromUTF8(FormatCueNumberAt(show, k)));
        list->SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(&cues[k]));
        for (int c = 1; c <= m_columnCount; ++c)
            RewriteCell(row, c);
    }
}

void CTrackChannelsDialog::RewriteCell(long row, int column)
{
    CXReportList* list = List();
    const int channel = ColumnChannel(column);
    ShowObject& show = *m_setting.show;
    const int cue = static_cast<int>(row) + 1;
    const CueRecord* cues = show.cues.load();
    if (!list || channel < 0 || cues == nullptr || cue >= CueRows(show))
        return;
    char text[4] = {};
    // A device channel shows on or off instead of a level. The device cue with the same index is
    // loaded into the store first, because the output is then read from there; without such a cue
    // the cell shows off.
    if (m_trackMarks[channel] & EDITOR_MARK_DEVICE) {
        const DeviceCueRecord* deviceCues = show.deviceCues.load();
        uint8_t output = 0;
        const int deviceCount = std::clamp(show.deviceCueCount.load(), 0, MAX_DEVICE_CUES);
        if (deviceCues != nullptr && cue < deviceCount && m_setting.store != nullptr) {
            LoadDeviceCueFrame(*m_setting.store, &deviceCues[cue]);
            output = DeviceChannelCueOutput(*m_setting.store, channel) != 0 ? 1 : 0;
        }
        EditorLevelText(0, true, output, text);
    } else {
        EditorLevelText(cues[cue].levels[channel], false, 0, text);
    }
    list->SetItem(row, column, text);
}

bool CTrackChannelsDialog::EditCell(long row, int column)
{
    CXReportList* list = List();
    const int channel = ColumnChannel(column);
    if (!list || !m_setting.pack || row < 0 || row >= list->GetItemCount() || channel < 0 ||
        (m_trackMarks[channel] & EDITOR_MARK_DEVICE) != 0)
        return false;
    DestroyPopup();
    // Kept for OnMessage, which stores the value into this cell when the popup ends.
    m_clickedRow = static_cast<int32_t>(row);
    m_clickedColumn = column;
    list->EnsureVisible(row);
    wxRect cell;
    list->GetSubItemRect(row, column, cell);
    // Sideways until the cell is in sight.
    if (cell.x < 0 || cell.GetRight() > list->GetClientSize().x) {
        // Scrolling by the cell's own x brings its left edge to the left of the view, backwards
        // when x is negative. The rectangle is read again because the cell has moved.
        list->ScrollList(cell.x, 0);
        list->GetSubItemRect(row, column, cell);
    }
    cell.SetPosition(list->ClientToScreen(cell.GetPosition()));
    // GetRight and GetBottom are the last pixels inside the cell, hence the added 1: a cell at x
    // 100 and 40 wide ends at 139, and the placement's right edge is 140.
    m_popup.placement = {cell.x, cell.y, cell.GetRight() + 1, cell.GetBottom() + 1};
    m_popup.spec = StockEditFieldSpecs[EDITSPEC_PERCENT];
    m_popup.intValue = TrackCellPercent(list->GetItemText(row, column).utf8_string());
    m_popup.owner = Handle();
    if (!m_popup.Create(this, *m_setting.pack, IDD_EDIT_POPUP_CHILD))
        return false;
    TellTestMode("popup:" + std::to_string(row) + ":" + std::to_string(column));
    return true;
}

void CTrackChannelsDialog::Store(long row, int column, uint8_t level)
{
    const int channel = ColumnChannel(column);
    if (channel < 0)
        return;
    // The guard keeps the playback tick from reading the cue table during the write, and is
    // released before the cell is redrawn. With no guard the level is written directly.
    if (m_setting.guard != nullptr) {
        TransportAccess betweenTicks(*m_setting.guard);
        SetCueChannelLevel(*m_setting.show, static_cast<int>(row) + 1, channel, level);
    } else {
        SetCueChannelLevel(*m_setting.show, static_cast<int>(row) + 1, channel, level);
    }
    RewriteCell(row, column);
    TellTestMode("stored:" + std::to_string(row + 1) + ":" + std::to_string(channel + 1) + ":" + std::to_string(level));
}

void CTrackChannelsDialog::PasteCell(long row, int column)
{
    CXReportList* list = List();
    const int channel = ColumnChannel(column);
    if (!list || row < 0 || row >= list->GetItemCount() || channel < 0 ||
        (m_trackMarks[channel] & EDITOR_MARK_DEVICE) != 0)
        return;
    // The pasted value is the last one applied in a popup; pasting leaves it unchanged, so it can
    // go into many cells.
    Store(row, column, m_lastLevel);
}

void CTrackChannelsDialog::DestroyPopup()
{
    // Scrolling, a new edit and closing the dialog all come here, so a popup already waiting to be
    // destroyed is left alone.
    if (!m_popup.IsOpen() || ui::IsDestructionPending(m_popup.Window()))
        return;
    m_popup.Window()->Destroy();
}

void CTrackChannelsDialog::OnMessage(ui::UiMessageEvent& event)
{
    const auto applied = [this] {
        // The popup holds a percentage while the cue holds 0 to 255: 40 becomes 102. The converted
        // level is also kept for the next paste.
        m_lastLevel = TrackPercentLevel(m_popup.intValue);
        Store(m_clickedRow, m_clickedColumn, m_lastLevel);
        if (CXReportList* list = List())
            list->SetFocus();
    };
    if (!HandleChildPopupEnd(event, List(), applied, [this] { TellTestMode("cancelled"); }))
        CConsoleDialog::OnMessage(event);
}

void CTrackChannelsDialog::OnOK()
{
    DestroyPopup();
    EndDialog(ui::IDOK);
}

void CTrackChannelsDialog::OnCancel()
{
    // Cancelling takes nothing back, as each level went into the show when it was applied or
    // pasted.
    DestroyPopup();
    EndDialog(ui::IDCANCEL);
}

int RunTrackChannelsDialog(wxWindow* parent, const EditorSubDialogSetting& setting, const uint8_t* marks)
{
    // Checked before the pack is dereferenced below. The result is IDCANCEL here and when the
    // window cannot be made, just as when the operator cancels.
    if (setting.pack == nullptr || setting.show == nullptr)
        return ui::IDCANCEL;
    CTrackChannelsDialog dialog(setting, marks);
    if (!dialog.CreateFromTemplate(parent, *setting.pack, IDD_TRACK_CHANNELS))
        return ui::IDCANCEL;
    return dialog.RunModal();
}

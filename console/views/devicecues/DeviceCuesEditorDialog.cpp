/*
 * Lists the show's device cues and edits them cell by cell, with a second dialog that toggles
 * move-in-black per channel. A double click remembers the cell, and the applied command, sent back
 * later as a message, brings control to OnEditDone, which stores the value, redraws the row and
 * marks the show. Cue records are written here while a DeviceCueWrite is alive, in blocks kept
 * short so that redrawing happens after the hold ends. Autosave is disarmed while the editor is
 * open, and CloseEditor sets it back however the window goes.
 */
#include "console/views/devicecues/DeviceCuesEditorDialog.h"

#include "console/core/PlaybackGuard.h"
#include "console/devices/DeviceCrossfade.h"
#include "console/devices/DeviceCueTransport.h"
#include "console/devices/DeviceSubMLoaderRules.h"
#include "console/records/ConsoleStore.h"
#include "console/records/ShowObject.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/StockEditCallbacks.h"
#include "console/views/devicecues/DeviceCueEditOps.h"
#include "console/views/devicecues/DeviceDialogHelp.h"
#include "platform/MessageNumbers.h"
#include "screenpack/FacepackIds.h"
#include "ui/DrawingObjects.h"
#include "ui/ResourceModule.h"
#include "ui/WindowHandle.h"
#include "ui/UiThread.h"

#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/menu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

using namespace facepack;

namespace {

// Indexed by the DCE column number, like the titles and widths. The array size is fixed, so a new
// column without an entry here would silently get zero.
constexpr int kColumnFormats[DCE_COLUMN_COUNT] = {
    wxLIST_FORMAT_LEFT,   wxLIST_FORMAT_RIGHT,  wxLIST_FORMAT_LEFT,   wxLIST_FORMAT_CENTRE, wxLIST_FORMAT_CENTRE,
    wxLIST_FORMAT_CENTRE, wxLIST_FORMAT_CENTRE, wxLIST_FORMAT_CENTRE, wxLIST_FORMAT_CENTRE, wxLIST_FORMAT_CENTRE};

wxString FromCp1252(const std::string& text)
{
    return wxString(text.data(), wxCSConv(wxFONTENCODING_CP1252), text.size());
}

// The transport's guard for one write, when a playback runs.
class DeviceCueWrite {
public:
    explicit DeviceCueWrite(DeviceCueEditHost& host)
    {
        // With no guard m_access stays empty and the write simply goes ahead. Otherwise the hold
        // lasts until this object leaves its block.
        if (PlaybackGuard* guard = host.Guard())
            m_access.emplace(*guard);
    }

private:
    std::optional<TransportAccess> m_access;
};

// The popup's three device-state icons: no device (dark), a device (green), a device that moves
// in black (amber on black).
wxImageList* MakeDeviceStateIcons()
{
    // The order of the images is the numbering IconFor returns: 0, 1, 2. The caller takes
    // ownership of the list.
    auto* icons = new wxImageList(16, 16, false, 3);
    const wxColour faces[3] = {wxColour(0x40, 0x40, 0x40), wxColour(0x30, 0xB0, 0x30), wxColour(0xE0, 0xA0, 0x20)};
    for (int i = 0; i < 3; ++i) {
        wxBitmap bitmap(16, 16, 24);
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(i == 2 ? *wxBLACK : wxColour(0x30, 0x30, 0x30)));
        dc.Clear();
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(faces[i]));
        dc.DrawRectangle(3, 3, 10, 10);
        // A bitmap must be out of the memory DC before it is used elsewhere, so it is deselected
        // before being added.
        dc.SelectObject(wxNullBitmap);
        icons->Add(bitmap);
    }
    return icons;
}

}  // namespace

// Derives the size class from the point size of the pack's editor template, held to 0 to 3: 8
// points gives 0, 10 gives 2, 14 gives 6 and is cut to 3. A pack without the template counts as 0.
int PackScreenSizeClass(const ui::ResourceSource& pack)
{
    const ui::DialogTemplate* tmpl = pack.FindTemplate(IDD_DEVICE_CUES_EDITOR);
    return tmpl != nullptr ? std::clamp(tmpl->pointSize - 8, 0, 3) : 0;
}

// ---------------------------------------------------------------------------------------------
// The editor

CDeviceCuesEditor::CDeviceCuesEditor(DeviceCueEditHost& host, const ui::ResourceSource& pack, int screenSizeClass)
    : CKeysOffDialog(2, 12), m_host(host), m_pack(pack), m_screenSizeClass(screenSizeClass)
{
    // Set before the template is created, so that the control is built as the class List() asks
    // for.
    SetControlClass(IDC_DEVCUE_EDITOR_LIST, ConsoleControlClass<CXReportList>());
}

CDeviceCuesEditor::~CDeviceCuesEditor()
{
    // On the opener's stack the toolkit sends the destroy event from its own destructor, after
    // this object's part has gone: the closing work runs here, and the handler goes first.
    Unbind(wxEVT_DESTROY, &CDeviceCuesEditor::OnDestroyWindow, this);
    CloseEditor();
}

// Reached from the destroy event and again from the destructor; m_closed lets the work run once.
// It also covers an editor that failed to open, because OnInitDialog disarms autosave before its
// checks.
void CDeviceCuesEditor::CloseEditor()
{
    if (m_closed)
        return;
    m_closed = true;
    m_host.AutoSaveArmed().store(m_host.AutoSaveEnabled());
    if (ShowObject* show = m_host.Show(); show != nullptr && show->modified.load() != 0)
        MarkShowModified(*show);
    CloseEditPopup();
}

CXReportList* CDeviceCuesEditor::List() const
{
    return Control<CXReportList>(IDC_DEVCUE_EDITOR_LIST);
}

bool CDeviceCuesEditor::OnInitDialog()
{
    HoldConsoleKeys();
    m_host.AutoSaveArmed().store(0);
    if (m_host.Show() == nullptr || !CKeysOffDialog::OnInitDialog() || List() == nullptr)
        return false;
    CXReportList* list = List();
    list->ApplyListLook(2, 1);
    for (int c = 0; c < DCE_COLUMN_COUNT; ++c)
        list->AppendColumn(DEVICE_CUES_EDITOR_COLUMN_TITLES[c], static_cast<wxListColumnFormat>(kColumnFormats[c]),
                           DeviceCuesEditorColumnWidth(c, m_screenSizeClass));
    FillList();
    const int active = m_host.Show()->currentDeviceCue.load();
    // Rows and cue indexes are the same numbers. Row 0 is not selected, just as EditCell refuses
    // to edit it.
    if (active > 0 && active < list->GetItemCount()) {
        list->SelectRow(active);
        list->EnsureVisible(active);
    }
    // The column is worked out now, while the mouse is still on the cell. The edit itself waits
    // until the list has finished with its event, since it may scroll the list or open a window.
    list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) {
        const long row = event.GetIndex();
        const int column = ReportColumnAt(*List(), row, wxGetMousePosition());
        CallAfter([this, row, column] { EditCell(row, column); });
    });
    list->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [this](wxListEvent& event) {
        const long row = event.GetIndex();
        const int column = ReportColumnAt(*List(), row, wxGetMousePosition());
        CallAfter([this, row, column] { PasteLastValue(row, column); });
    });
    // The popup sits at a fixed screen position, so after a scroll it would cover the wrong cell.
    OnListScrolls(list, [this](wxEvent& event) {
        CloseEditPopup();
        event.Skip();
    });
    BindDevicesHelp(this);
    Bind(wxEVT_DESTROY, &CDeviceCuesEditor::OnDestroyWindow, this);
    return true;
}

void CDeviceCuesEditor::OnDestroyWindow(wxWindowDestroyEvent& event)
{
    // Destroy events of child windows travel up to this handler too, for instance when the text
    // popup goes; only the editor's own may close it.
    if (event.GetEventObject() == this)
        CloseEditor();
    event.Skip();
}

void WriteDeviceCueEditorRow(wxListCtrl& list, const ShowObject& show, long row)
{
    if (row < 0 || row >= list.GetItemCount())
        return;
    // Column 0 is left alone; it keeps the empty text the row was inserted with.
    for (int c = 1; c < DCE_COLUMN_COUNT; ++c)
        list.SetItem(row, c, FromCp1252(DeviceCueCellText(show, int(row), c)));
}

void FillDeviceCueEditorRows(wxListCtrl& list, const ShowObject& show)
{
    list.Freeze();
    list.DeleteAllItems();
    // At least one row is made, so a show that counts no cues still gets row 0.
    const int count = std::max(DeviceCueCount(show), 1);
    for (int i = 0; i < count; ++i) {
        list.InsertItem(i, wxString());
        WriteDeviceCueEditorRow(list, show, i);
    }
    list.Thaw();
}

void CDeviceCuesEditor::ShowRow(long row)
{
    if (CXReportList* list = List(); list != nullptr && m_host.Show() != nullptr)
        WriteDeviceCueEditorRow(*list, *m_host.Show(), row);
}

void CDeviceCuesEditor::FillList()
{
    if (CXReportList* list = List(); list != nullptr && m_host.Show() != nullptr)
        FillDeviceCueEditorRows(*list, *m_host.Show());
}

void CDeviceCuesEditor::FocusList()
{
    if (CXReportList* list = List(); list != nullptr && list->IsEnabled())
        list->SetFocus();
}

void CDeviceCuesEditor::CloseEditPopup()
{
    // A popup that is already on its way out must not be destroyed a second time.
    if (m_textPopup.IsOpen() && !ui::IsDestructionPending(m_textPopup.Window()))
        m_textPopup.Window()->Destroy();
}

void CDeviceCuesEditor::Changed(ShowObject& show)
{
    m_changed = true;
    MarkShowModified(show);
}

// Opens the text popup exactly over a cell. The caller fills in the spec and starting value first,
// and the scrolling is done before the popup exists, because a scroll closes it.
void CDeviceCuesEditor::PlaceEditPopup(long row, int column)
{
    CXReportList* list = List();
    CloseEditPopup();
    list->EnsureVisible(row);
    wxRect cell;
    list->GetSubItemRect(row, column, cell);
    const int width = list->GetClientSize().x;
    // Brings a partly hidden column into view. A cell starting at -40 scrolls by -40; one whose
    // right edge is at 520 in a 500 wide list scrolls by 20. The rectangle is then read again
    // because the cell has moved.
    if (cell.GetRight() > width || cell.x < 0) {
        list->ScrollList(cell.x < 0 ? cell.x : cell.GetRight() - width, 0);
        list->GetSubItemRect(row, column, cell);
    }
    cell.SetPosition(list->ClientToScreen(cell.GetPosition()));
    // wxRect's right and bottom are the last pixels inside, while the placement gets the edges
    // just past them: x 10 with width 100 has right 109 and is passed as 110.
    m_textPopup.placement = {cell.x, cell.y, cell.GetRight() + 1, cell.GetBottom() + 1};
    m_textPopup.owner = Handle();
    m_textPopup.Create(this, m_pack, IDD_EDIT_POPUP_CHILD);
}

void CDeviceCuesEditor::EditCell(long row, int column)
{
    CXReportList* list = List();
    ShowObject* show = m_host.Show();
    if (list == nullptr || show == nullptr || row < 1 || row >= DeviceCueCount(*show))
        return;
    list->SelectRow(row);
    // The result arrives in a later message, after this call has returned, so OnEditDone finds its
    // cell through these two fields.
    m_clickedRow = row;
    m_clickedColumn = column;
    const DeviceCueRecord& cue = show->deviceCues.load()[row];
    switch (column) {
    case DCE_COL_CUE:
        ShowAllCuesMenu();
        return;
    case DCE_COL_NAME:
        m_textPopup.spec = StockEditFieldSpecs[EDITSPEC_CUE_TEXT];
        // The length is bounded by the field size, so a name that fills the field without a
        // terminator is still read correctly.
        m_textPopup.validatedText.assign(cue.name, strnlen(cue.name, sizeof cue.name));
        PlaceEditPopup(row, column);
        return;
    case DCE_COL_MIB:
        // This cell has no text to type. Posting the applied command takes it straight to
        // OnEditDone, which opens the move-in-black popup.
        ui::PostUiMessage(Handle(), WM_CONSOLE_COMMAND, CONSOLE_CMD_POPUP_APPLIED, int64_t(DEVICE_CUES_EDIT_MIB));
        return;
    case DCE_COL_LINK:
        m_textPopup.spec = StockEditFieldSpecs[EDITSPEC_DEVICE_CUE_LINK];
        m_textPopup.floatValue = cue.link;
        PlaceEditPopup(row, column);
        return;
    default:
        return;
    }
}

void CDeviceCuesEditor::OnEditDone()
{
    ShowObject* show = m_host.Show();
    const long row = m_clickedRow;
    // Checked again because the show may have changed between opening the popup and applying it.
    if (show == nullptr || row < 1 || row >= DeviceCueCount(*show)) {
        FocusList();
        return;
    }
    const int index = int(row);
    switch (m_clickedColumn) {
    case DCE_COL_NAME: {
        {
            DeviceCueWrite write(m_host);
            StoreDeviceCueName(*show, index, m_textPopup.validatedText);
        }
        // Kept for PasteLastValue, which puts it in another row on a right click.
        m_lastName = m_textPopup.validatedText;
        ShowRow(row);
        Changed(*show);
        break;
    }
    case DCE_COL_MIB:
        if (runMoveInBlack)
            runMoveInBlack(index);
        ShowRow(row);
        break;
    case DCE_COL_LINK: {
        const float entered = m_textPopup.floatValue;
        // A refused entry stores nothing and leaves the remembered link alone; the list just gets
        // the focus back.
        if (!DeviceCueLinkEntryAccepted(*show, entered))
            break;
        // This link value is stored only if the mover link dialog reports a change; with no
        // callback set it is dropped. The dialog runs before the write hold is taken, so playback
        // is not held up while the user works in it.
        if (entered == CUE_LINK_V && !(runMoverLinks && runMoverLinks(index)))
            break;
        float stored = 0.0F;
        {
            DeviceCueWrite write(m_host);
            DeviceCueRecord& cue = show->deviceCues.load()[index];
            stored = DeviceCueLinkToStore(cue, entered);
            cue.link = stored;
        }
        // The value as stored, not as typed: DeviceCueLinkToStore decides what goes into the
        // record.
        m_lastLink = stored;
        ShowRow(row);
        Changed(*show);
        break;
    }
    default:
        break;
    }
    FocusList();
}

// Copies the name or link last stored by OnEditDone into the clicked row; other columns are
// ignored. Nothing happens unless a row above 0 is selected.
void CDeviceCuesEditor::PasteLastValue(long row, int column)
{
    ShowObject* show = m_host.Show();
    CXReportList* list = List();
    if (show == nullptr || list == nullptr || list->SelectedRow() <= 0 || row < 0 || row >= DeviceCueCount(*show))
        return;
    const int index = int(row);
    if (column != DCE_COL_NAME && column != DCE_COL_LINK)
        return;
    {
        DeviceCueWrite write(m_host);
        DeviceCueRecord& cue = show->deviceCues.load()[index];
        if (column == DCE_COL_NAME) {
            // Clearing the whole field removes the tail of a longer old name. As at most size
            // minus one bytes are copied, the last byte stays zero and ends the text.
            std::memset(cue.name, 0, sizeof cue.name);
            std::memcpy(cue.name, m_lastName.data(), std::min(m_lastName.size(), sizeof cue.name - 1));
        } else {
            cue.link = m_lastLink;
        }
    }
    ShowRow(row);
    FocusList();
    Changed(*show);
}

void CDeviceCuesEditor::ShowAllCuesMenu()
{
    wxMenu menu;
    menu.Append(IDM_DEVCUES_SET_PRIMARY_FIELDS, "Set Primary Fields to All Cues");
    menu.Append(IDM_DEVCUES_CLEAR_FIELDS, "Clear Fields to All Cues");
    const int chosen = GetPopupMenuSelectionFromUser(menu, ScreenToClient(wxGetMousePosition()));
    // A menu closed without a choice gives wxID_NONE. A chosen entry takes the same path as a
    // button press.
    if (chosen != wxID_NONE)
        OnCommand(chosen, ui::BN_CLICKED);
}

// Loads the active and next cue into the crossfade again after a bulk change. The show must exist,
// and callers end their own write block first, so the guard is not taken twice.
void CDeviceCuesEditor::ReloadPairIfIdle()
{
    ShowObject* show = m_host.Show();
    ConsoleStore& store = m_host.Store();
    // Taken before the state is read, so that the test and the load fall under one hold.
    DeviceCueWrite write(m_host);
    // A running device fade keeps the pair it loaded; the next load takes the new times.
    if (store.transportState.load() != DEVCUE_IDLE)
        return;
    LoadDeviceCueCrossfade(store, GetActiveDeviceCue(*show), GetNextDeviceCue(*show), show->setup);
}

void CDeviceCuesEditor::SetPrimaryFieldsToAllCues()
{
    ShowObject* show = m_host.Show();
    if (show == nullptr)
        return;
    int last = 0;
    {
        DeviceCueWrite write(m_host);
        // The leading colons pick the free function; without them the name would mean this method.
        // It returns the last row to redraw, inclusive: 3 redraws rows 0 to 3.
        last = ::SetPrimaryFieldsToAllCues(*show);
    }
    for (int i = 0; i <= last; ++i)
        ShowRow(i);
    ReloadPairIfIdle();
    Changed(*show);
}

void CDeviceCuesEditor::ClearFieldsToAllCues()
{
    ShowObject* show = m_host.Show();
    if (show == nullptr)
        return;
    int last = 0;
    {
        DeviceCueWrite write(m_host);
        last = ::ClearFieldsToAllCues(*show);
    }
    // Starts at 1, unlike the primary fields, so a result of 0 redraws nothing.
    for (int i = 1; i <= last; ++i)
        ShowRow(i);
    ReloadPairIfIdle();
    Changed(*show);
}

void CDeviceCuesEditor::OnCommand(int id, int code)
{
    switch (id) {
    case IDM_DEVCUES_SET_PRIMARY_FIELDS:
        SetPrimaryFieldsToAllCues();
        return;
    case IDM_DEVCUES_CLEAR_FIELDS:
        ClearFieldsToAllCues();
        return;
    default:
        CKeysOffDialog::OnCommand(id, code);
        return;
    }
}

void CDeviceCuesEditor::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() != WM_CONSOLE_COMMAND) {
        CKeysOffDialog::OnMessage(event);
        return;
    }
    switch (event.WParam()) {
    case CONSOLE_CMD_POPUP_APPLIED:
        OnEditDone();
        break;
    case CONSOLE_CMD_POPUP_CANCELLED:
        // Cancelling writes nothing; the cell still shows the stored value.
        FocusList();
        break;
    default:
        CKeysOffDialog::OnMessage(event);
        // Returns here so that the result set by the base class is not overwritten with 0.
        return;
    }
    event.SetResult(0);
}

// ---------------------------------------------------------------------------------------------
// The move-in-black popup

CPopupMIBCue::CPopupMIBCue(DeviceCueEditHost& host, int deviceCue, int screenSizeClass)
    : CKeysOffDialog(2, 12), m_host(host), m_deviceCue(deviceCue), m_screenSizeClass(screenSizeClass)
{
    SetControlClass(IDC_MIB_CHANNELS, ConsoleControlClass<CListCtrlExtend>());
}

CListCtrlExtend* CPopupMIBCue::List() const
{
    return Control<CListCtrlExtend>(IDC_MIB_CHANNELS);
}

// Takes a channel index from 0, while the device lookup takes channel numbers from 1, so index 0
// asks for channel 1. A negative answer means no device. Without a valid cue a device gets the
// plain icon.
int CPopupMIBCue::IconFor(int channelIndex) const
{
    if (DeviceChannelIndex(m_host.Store(), channelIndex + 1) < 0)
        return 0;
    const ShowObject* show = m_host.Show();
    if (show == nullptr || m_deviceCue < 0 || m_deviceCue >= DeviceCueCount(*show))
        return 1;
    return show->deviceCues.load()[m_deviceCue].moveInBlack[channelIndex] != 0 ? 2 : 1;
}

// Reads back the icon the row is showing now, or -1 when the list or the row is not there.
int CPopupMIBCue::IconOf(int channelIndex) const
{
    wxListItem item;
    item.SetId(channelIndex);
    item.SetMask(wxLIST_MASK_IMAGE);
    return List() != nullptr && List()->GetItem(item) ? item.GetImage() : -1;
}

bool CPopupMIBCue::OnInitDialog()
{
    HoldConsoleKeys();
    const ShowObject* show = m_host.Show();
    CListCtrlExtend* list = List();
    if (show == nullptr || list == nullptr || !CKeysOffDialog::OnInitDialog())
        return false;
    // AssignImageList hands the images to the list, which deletes them; SetImageList would leave
    // them to this dialog.
    list->AssignImageList(MakeDeviceStateIcons(), wxIMAGE_LIST_SMALL);
    const ColorBrush& colours = TheColorBrushTable().At(0, SCHEME_LISTBOX);
    list->SetBackgroundColour(ui::FromColorRef(colours.back));
    list->SetForegroundColour(ui::FromColorRef(colours.text));
    list->ApplyListFont();
    list->AppendColumn("", wxLIST_FORMAT_LEFT, int(std::lround(80 * ScreenSizeScale(m_screenSizeClass))));
    list->Freeze();
    // One row per channel, so the row number is the channel index that ToggleChannel gets from a
    // double click. The label counts from one: row 0 reads 001.
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        char text[8];
        std::snprintf(text, sizeof text, "%03d", c + 1);
        list->InsertItem(c, text, IconFor(c));
    }
    list->Thaw();
    char number[32] = "";
    if (m_deviceCue >= 0 && m_deviceCue < DeviceCueCount(*show)) {
        const float value = show->deviceCues.load()[m_deviceCue].number;
        // 12.5 gives "12.5"; a number of 0 or below, or from 10000 up, leaves the title without
        // one.
        if (value > 0.0F && value < 10000.0F)
            std::snprintf(number, sizeof number, "%.1f", double(value));
    }
    SetTitle(wxString::Format("Move In Black    -    Cue  %s", number));
    list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) {
        const long row = event.GetIndex();
        CallAfter([this, row] { ToggleChannel(int(row)); });
    });
    BindDevicesHelp(this);
    return true;
}

// Flips one channel's flag for this cue. A channel without a device gets an error box instead,
// shown before any write hold is taken.
void CPopupMIBCue::ToggleChannel(int channelIndex)
{
    ShowObject* show = m_host.Show();
    if (show == nullptr || channelIndex < 0 || channelIndex >= CONSOLE_CHANNELS)
        return;
    if (DeviceChannelIndex(m_host.Store(), channelIndex + 1) < 0) {
        char text[64];
        std::snprintf(text, sizeof text, "\n%d  n'est pas un Device.", channelIndex + 1);
        m_host.ErrorBox(text);
        return;
    }
    if (m_deviceCue < 0 || m_deviceCue >= DeviceCueCount(*show))
        return;
    {
        DeviceCueWrite write(m_host);
        // Read inside the hold, so the flip starts from the value in the record at that moment: 0
        // becomes 1, anything else becomes 0.
        const uint8_t now = show->deviceCues.load()[m_deviceCue].moveInBlack[channelIndex];
        SetDeviceCueMoveInBlack(*show, m_deviceCue, channelIndex, now != 0 ? 0 : 1);
    }
    if (CListCtrlExtend* list = List())
        list->SetItemImage(channelIndex, IconFor(channelIndex));
}

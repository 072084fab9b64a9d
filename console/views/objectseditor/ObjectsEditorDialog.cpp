/*
 * Drives a modal-style editor over the show's cue table: a report list with a row for a cue, a
 * channel grid fed by the first selected row, and level operations, deletions and in-place cell
 * edits that write back into the cue records. Row number equals cue index, and row 0 is a blank
 * row that the edits refuse. Cell edits are two-step: EditCell opens a popup and remembers the
 * cell, then the popup's applied or cancelled message comes back through OnMessage. Record writes
 * are made under the transport's guard, and indexes are checked again after message boxes because
 * the table may change while they are open.
 */
#include "console/views/objectseditor/ObjectsEditorDialog.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/ConsoleStore.h"
#include "console/records/ProgramSetupRecords.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/StockEditCallbacks.h"
#include "console/showfile/CueEditOps.h"
#include "console/views/objectseditor/ChanTimePopup.h"
#include "console/views/objectseditor/CueActionsPopup.h"
#include "console/views/objectseditor/ObjectsEditorChannelView.h"
#include "console/views/objectseditor/TrackChannelsDialog.h"
#include "console/views/objectseditor/UsedChannelsDialog.h"
#include "platform/MessageNumbers.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/DrawingObjects.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

using namespace facepack;

// Base widths in pixels at size class 0, in the order of the OE_COL_ ids; ObjectsEditorColumnWidth
// scales them.
const int OBJECTS_EDITOR_COLUMN_WIDTHS[OE_COLUMN_COUNT] = {4, 64, 176, 24, 72, 34, 56, 56, 56, 56, 56};

// Adds an eighth of the base width per size class and rounds to the nearest pixel, so the 64 pixel
// column becomes 80 at class 2 (64 * 1.25). A class outside 0 to 3 is pulled to the nearest end,
// and an unknown column gets width 0.
int ObjectsEditorColumnWidth(int column, int screenSizeClass)
{
    if (column < 0 || column >= OE_COLUMN_COUNT)
        return 0;
    const double factor = 1.0 + 0.125 * std::clamp(screenSizeClass, 0, 3);
    return static_cast<int>(std::lround(OBJECTS_EDITOR_COLUMN_WIDTHS[column] * factor));
}

namespace {

// The combo's selection index is compared directly with OE_MODE_SET, OE_MODE_SWAP and
// OE_MODE_EQUAL, so the order of these texts has to follow those constants.
constexpr const char* kModes[] = {" Set  Channels", " Swap  Channels", " Equal  Channels"};
// The selection index goes unchanged to ApplyLevelRuleToLevels as the operation, as does the index
// into kConditions for the condition. Reordering either table changes what the levels get.
constexpr const char* kOperations[] = {" @ Level", " + Level", " - Level"};
constexpr const char* kConditions[] = {"  Always", "  If   level  >  0", "  If   level  =  0", "  If lower level",
                                       "  If higher level"};
constexpr const char* kColumnTitles[OE_COLUMN_COUNT] = {"",      "Cue", "Name", "A",    "Link", "CT",
                                                        "Twait", "Din", "Tin",  "Dout", "Tout"};
constexpr int kColumnFormats[OE_COLUMN_COUNT] = {wxLIST_FORMAT_LEFT,   wxLIST_FORMAT_RIGHT,  wxLIST_FORMAT_LEFT,
                                                 wxLIST_FORMAT_CENTRE, wxLIST_FORMAT_CENTRE, wxLIST_FORMAT_CENTRE,
                                                 wxLIST_FORMAT_CENTRE, wxLIST_FORMAT_CENTRE, wxLIST_FORMAT_CENTRE,
                                                 wxLIST_FORMAT_CENTRE, wxLIST_FORMAT_CENTRE};

// A plain range test, which relies on the five time columns having consecutive ids from the wait
// to the out time.
bool IsTimeColumn(int column)
{
    return column >= OE_COL_WAIT && column <= OE_COL_OUT_TIME;
}

// The mere presence of the variable counts, whatever its value.
bool InTestMode()
{
    return std::getenv("BREVANTOR_TEST_MODE") != nullptr;
}

// The transport's guard for one write, when there is a transport.
class EditHold {
public:
    // The access is taken here and given back when the object leaves its scope, so the braces
    // around an EditHold decide how long the guard is kept. Without a transport the optional stays
    // empty and the write goes ahead unguarded.
    explicit EditHold(ConsoleContext& context)
    {
        if (context.transport != nullptr)
            m_access.emplace(context.transport->Guard());
    }

private:
    std::optional<TransportAccess> m_access;
};

// The cue field a time column stores into (Dout and Tout are the previous cue's).
uint16_t* TimeField(CueRecord& cue, int column)
{
    // Gives null for a column that holds no time. The callers dereference the result without a
    // test, so they must have checked IsTimeColumn first.
    switch (column) {
    case OE_COL_WAIT:
        return &cue.wait;
    case OE_COL_IN_DELAY:
        return &cue.defaultInDelay;
    case OE_COL_IN_TIME:
        return &cue.defaultInTime;
    case OE_COL_OUT_DELAY:
        return &cue.defaultOutDelay;
    case OE_COL_OUT_TIME:
        return &cue.defaultOutTime;
    default:
        return nullptr;
    }
}

// The device-side twin of TimeField: the same columns must map to the matching fields, because
// StoreTime writes one value through both.
uint16_t* DeviceTimeField(DeviceCueRecord& cue, int column)
{
    switch (column) {
    case OE_COL_WAIT:
        return &cue.waitTime;
    case OE_COL_IN_DELAY:
        return &cue.inDelay;
    case OE_COL_IN_TIME:
        return &cue.inTime;
    case OE_COL_OUT_DELAY:
        return &cue.outDelay;
    case OE_COL_OUT_TIME:
        return &cue.outTime;
    default:
        return nullptr;
    }
}

// The cue a time column of row index edits: the row's own, or the one before for the out side.
int TimeCueIndex(int index, int column)
{
    // Editing Dout on row 5 changes cue 4, while Din on row 5 changes cue 5. For row 0 the out
    // side gives -1, which StoreTime rejects.
    return column == OE_COL_OUT_DELAY || column == OE_COL_OUT_TIME ? index - 1 : index;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The list

bool CCueEditorList::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
{
    if (!wxListCtrl::Create(parent, id, pos, size, wxLC_REPORT | wxBORDER_SIMPLE))
        return false;
    return true;
}

void CCueEditorList::ApplyListLook(int fontMode, uint32_t extraStyles)
{
    // Mode 2 asks for the list font; when there is none, or it is not usable, the control keeps
    // the font it has.
    if (fontMode == 2) {
        m_font = TheLookTables().ListFont ? MakeListFont() : wxFont();
        if (m_font.IsOk())
            SetFont(m_font);
    }
    // Bit 0 turns on the lines between rows and columns.
    if ((extraStyles & 1) != 0)
        SetWindowStyleFlag(GetWindowStyleFlag() | wxLC_HRULES | wxLC_VRULES);
    // From here on AnswerCtlColor gives the report colours, so the flag goes up together with the
    // colours set below.
    m_lookApplied = true;
    SetBackgroundColour(ui::FromColorRef(REPORT_BACK));
    SetTextColour(ui::FromColorRef(REPORT_TEXT));
    Refresh();
}

// Declines until ApplyListLook has run, so the report colours are not given out before the list
// has its look.
bool CCueEditorList::AnswerCtlColor(ui::CtlColorKind, ui::CtlColors& colors)
{
    if (!m_lookApplied)
        return false;
    colors.back = ui::FromColorRef(REPORT_BACK);
    colors.text = ui::FromColorRef(REPORT_TEXT);
    return true;
}

// Walks from -1, which makes the search start at row 0, and gives the rows in ascending order. The
// result is a copy, so callers can change the selection or open boxes while they go through it.
std::vector<long> CCueEditorList::SelectedRows() const
{
    std::vector<long> rows;
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(row);
    return rows;
}

long CCueEditorList::FirstSelectedRow() const
{
    return GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

// Clears the old selection first, so a row outside the list ends with nothing selected rather than
// with the earlier rows still marked.
void CCueEditorList::SelectOnly(long row)
{
    DeselectAll();
    if (row >= 0 && row < GetItemCount()) {
        SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        EnsureVisible(row);
    }
}

void CCueEditorList::DeselectAll()
{
    // SelectedRows has finished its search before the loop starts, so clearing the state here
    // cannot upset the search.
    for (long row : SelectedRows())
        SetItemState(row, 0, wxLIST_STATE_SELECTED);
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

CCueListEditorDialog::CCueListEditorDialog(ConsoleContext& context, const ui::ResourceSource& pack, int screenSizeClass,
                                           ObjectsEditorCalls calls)
    : CConsoleDialog(2, 12), m_context(context), m_pack(pack), m_screenSizeClass(screenSizeClass),
      m_calls(std::move(calls))
{
    // The classes are registered before the dialog's controls exist, so that List() and the styled
    // labels can later be fetched as these types.
    SetControlClass(IDC_EDITOR_CUE_LIST, ConsoleControlClass<CCueEditorList>());
    SetControlClass(IDC_EDITOR_RESULT, ConsoleControlClass<CStaticTextExtend>());
    SetControlClass(IDC_EDITOR_SUMMARY, ConsoleControlClass<CStaticTextExtend>());
}

// Covers a dialog that goes away without OnDestroyWindow having given the console keys back, for
// instance after a failed OnInitDialog. The m_keysTaken flag keeps the keys from being given back
// twice.
CCueListEditorDialog::~CCueListEditorDialog()
{
    if (m_keysTaken) {
        ui::ExchangeConsoleKeysEnabled(true);
        m_keysTaken = false;
    }
}

CCueEditorList* CCueListEditorDialog::List() const
{
    return Control<CCueEditorList>(IDC_EDITOR_CUE_LIST);
}

// A text control's content is its value and not its label, so it is read apart. An id with no
// control gives an empty string.
wxString CCueListEditorDialog::ControlText(int id) const
{
    wxWindow* control = Control(id);
    if (control == nullptr)
        return {};
    if (auto* text = dynamic_cast<wxTextCtrl*>(control))
        return text->GetValue();
    return control->GetLabel();
}

ShowObject* CCueListEditorDialog::Show() const
{
    return m_context.Show();
}

// The count is forced into 0 to MAX_CUES before it is used as a bound, and no show counts as zero
// cues. Callers ask again after a message box because the number can change.
int CCueListEditorDialog::CueCount() const
{
    const ShowObject* show = Show();
    return show != nullptr ? std::clamp(show->cueCount.load(), 0, MAX_CUES) : 0;
}

const ShowObject* CCueListEditorDialog::GridShow() const
{
    return Show();
}

// Flushed at once so that a process reading stderr sees the line when the event happens.
void CCueListEditorDialog::TellTestMode(const std::string& line) const
{
    if (InTestMode()) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
}

// Builds the dialog in an order that matters: grid and list first, then the combos, then the first
// fill, and the list handlers last. The filling therefore calls OnSelectionChange directly and
// does not depend on the list's events. Without a show it refuses to open.
bool CCueListEditorDialog::OnInitDialog()
{
    if (Show() == nullptr || !CConsoleDialog::OnInitDialog())
        return false;
    // Set before the later steps that can return false, so the destructor still restores the keys
    // when opening fails.
    m_keysTaken = true;
    ui::ExchangeConsoleKeysEnabled(false);
    // Autosave stays disarmed while the editor is open; OnDestroyWindow arms it again from
    // AutoSaveEnabled.
    m_context.AutoSaveArmed.store(0);
    CentreOnScreen();
    for (int id : {IDC_EDITOR_CHANNELS, IDC_EDITOR_SUMMARY})
        if (wxWindow* control = Control(id))
            InsetWindowByOnePixel(control);
    if (auto* summary = Control<CStaticTextExtend>(IDC_EDITOR_SUMMARY))
        summary->SetTextStyle(5, 0, 0x909090);

    m_grid = new CQZNXEditorChannelView(*this, m_context.live);
    // Until this succeeds the grid has no window parent to own it, so a failure deletes it by
    // hand. Afterwards it is a child window and goes with the dialog.
    if (!m_grid->CreateOverPlaceholder(this, IDC_EDITOR_GRID)) {
        delete m_grid;
        m_grid = nullptr;
        return false;
    }
    m_grid->Show();
    const ShowObject& show = *Show();
    if (GridDisplayMode == EDITOR_GRID_LAYER && show.layerCells != nullptr) {
        m_grid->SetDisplayMode(EDITOR_GRID_LAYER);
        // The count is checked against its limits before the cells are handed over; with a count
        // out of range the grid keeps the layer mode but gets no cells.
        if (show.layerCellCount >= 0 && show.layerCellCount <= MAX_LAYER_CELLS)
            m_grid->SetLayerCells(show.layerCells, show.layerCellCount);
    }
    if (wxWindow* result = Control(IDC_EDITOR_RESULT)) {
        InsetWindowByOnePixel(result);
        if (auto* styled = dynamic_cast<CStaticTextExtend*>(result))
            styled->SetTextStyle(0x105, 0, 0x00A000);
    }
    m_clickedRow = 0;
    m_clickedColumn = 0;
    // -1 stands for no row operated on yet, which FillRows turns into row 1.
    m_lastOperatedRow = -1;

    CCueEditorList* list = List();
    if (list == nullptr)
        return false;
    list->ApplyListLook(2, 1);
    for (int c = 0; c < OE_COLUMN_COUNT; ++c)
        list->AppendColumn(kColumnTitles[c], static_cast<wxListColumnFormat>(kColumnFormats[c]),
                           ObjectsEditorColumnWidth(c, m_screenSizeClass));
    // Channels are kept zero-based with -1 for none; the label adds 1 when it shows them.
    m_firstChannel = m_secondChannel = m_rangeEndChannel = -1;
    m_dmxLevels = 0;
    const auto fill = [this](int id, std::initializer_list<const char*> texts) {
        if (auto* combo = Control<wxComboBox>(id)) {
            combo->Clear();
            for (const char* text : texts)
                combo->Append(text);
            // Selecting by code raises no selection event in wxWidgets, so the effects of the
            // first entries are applied by the explicit ApplyObjectKind and RefreshChannelLabel
            // calls below.
            combo->SetSelection(0);
        }
    };
    fill(IDC_EDITOR_MODE, {kModes[0], kModes[1], kModes[2]});
    fill(IDC_EDITOR_LEVEL_OP, {kOperations[0], kOperations[1], kOperations[2]});
    fill(IDC_EDITOR_CONDITION, {kConditions[0], kConditions[1], kConditions[2], kConditions[3], kConditions[4]});
    fill(IDC_EDITOR_OBJECT_KIND, {"Cues"});
    ApplyObjectKind();
    // Applied after the fill, which has already chosen row 1, and followed by a refresh by hand
    // because the list's events are not bound yet.
    if (StartRow > 0 && StartRow < list->GetItemCount()) {
        list->SelectOnly(StartRow);
        OnSelectionChange();
    }
    RefreshChannelLabel();

    // The work is put off until the list has finished its own handling. Changing one selection
    // raises several events, and by the time the deferred calls run they read the state the list
    // has settled on.
    list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
        CallAfter([this] { OnSelectionChange(); });
        event.Skip();
    });
    list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& event) {
        CallAfter([this] { OnSelectionChange(); });
        event.Skip();
    });
    list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) {
        CCueEditorList* report = List();
        const long row = event.GetIndex();
        // The column is worked out from the mouse now, not in the deferred call, because the
        // pointer may have moved by then.
        const int column = ReportColumnAt(*report, row, wxGetMousePosition());
        CallAfter([this, row, column] { EditCell(row, column); });
    });
    // A right click repeats the last applied value of that kind in the clicked cell; PasteCell
    // does the storing.
    list->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [this](wxListEvent& event) {
        CCueEditorList* report = List();
        const long row = event.GetIndex();
        const int column = ReportColumnAt(*report, row, wxGetMousePosition());
        CallAfter([this, row, column] { PasteCell(row, column); });
    });
    // A scroll moves the cell away from under the popup.
    const auto scrolled = [this](wxEvent& event) {
        if (m_textPopup.IsOpen()) {
            DestroyPopups();
            FocusList();
        }
        // Passed on so that the list still scrolls.
        event.Skip();
    };
    OnListScrolls(list, scrolled);
    Bind(wxEVT_CHAR_HOOK, &CCueListEditorDialog::OnKeyHook, this);
    BindQuickHelpKey(this, OBJECTS_EDITOR_HELP_PAGE);
    Bind(wxEVT_DESTROY, &CCueListEditorDialog::OnDestroyWindow, this);
    TellTestMode("objects-editor:open");
    return true;
}

// Destroy events of child windows also travel up to this handler, so the object is compared with
// the dialog itself. m_ended makes the closing steps run once.
void CCueListEditorDialog::OnDestroyWindow(wxWindowDestroyEvent& event)
{
    if (event.GetEventObject() == this && !m_ended) {
        m_ended = true;
        // Autosave is armed again before a changed show is marked once more, so the mark is made
        // with autosave back in its configured state.
        m_context.AutoSaveArmed.store(m_context.AutoSaveEnabled);
        if (ShowObject* show = Show(); show != nullptr && show->modified.load() != 0)
            MarkShowModified(*show);
        DestroyPopups();
        m_grid = nullptr;  // a child: it goes with the window
        if (m_keysTaken) {
            ui::ExchangeConsoleKeysEnabled(true);
            m_keysTaken = false;
        }
        TellTestMode("objects-editor:closed");
    }
    event.Skip();
}

// Caught at the dialog level so the keys turn the grid's page whichever control has the focus. The
// two keys are not skipped, so the list does not scroll on them as well.
void CCueListEditorDialog::OnKeyHook(wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_PAGEUP:
        PageBack();
        return;
    case WXK_PAGEDOWN:
        PageForward();
        return;
    default:
        event.Skip();
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// The rows

void CCueListEditorDialog::ApplyObjectKind()
{
    for (int id : {IDC_EDITOR_SELECT_ALL, IDC_EDITOR_DELETE})
        if (wxWindow* control = Control(id))
            control->Enable(true);
    if (wxWindow* name = Control(IDC_EDITOR_OBJECT_NAME))
        name->SetLabel("Cues");
    SetTitle(OBJECTS_EDITOR_CAPTION);
    // Refilling drops the selection, so the last row an operation went through is selected again.
    // OnInitDialog and the object kind combo come through here too.
    FillRows(static_cast<int>(m_lastOperatedRow));
}

// Rebuilds the whole list with drawing frozen to avoid flicker. A null cue table counts as zero
// cues and leaves the list empty.
void FillCueEditorRows(wxListCtrl& list, const ShowObject& show)
{
    list.Freeze();
    list.DeleteAllItems();
    const CueRecord* cues = show.cues.load();
    const int count = cues != nullptr ? std::clamp(show.cueCount.load(), 0, MAX_CUES) : 0;
    // The blank row holds the place of cue 0, so that the row number can be used as the cue index
    // without an offset.
    if (count > 0)
        list.InsertItem(0, "");
    for (int i = 1; i < count; ++i) {
        const long row = list.InsertItem(i, "");
        WriteCueEditorRow(list, row, show, i);
    }
    list.Thaw();
}

// Writes the whole row from the record, including the times. The index must be below the cue
// count, since it is not checked here.
void WriteCueEditorRow(wxListCtrl& list, long row, const ShowObject& show, int index)
{
    const CueRecord& cue = show.cues.load()[index];
    list.SetItem(row, OE_COL_CUE, FormatCueNumberAt(show, index));
    // The name may fill its field without a terminating zero, so the length is bounded by the
    // field. It is stored in Windows-1252 and converted for the list.
    const std::string name(cue.text, strnlen(cue.text, sizeof cue.text));
    list.SetItem(row, OE_COL_NAME, wxString::FromUTF8(platform::Cp1252ToUtf8(name)));
    list.SetItem(row, OE_COL_ACTIONS, CueActionsMark(cue));
    char link[256];
    list.SetItem(row, OE_COL_LINK, FormatCueLinkText(cue.link, link));
    list.SetItem(row, OE_COL_CHANNEL_TIMES, CueChannelTimeMark(cue));
    WriteCueEditorTimes(list, row, show, index);
}

void WriteCueEditorTimes(wxListCtrl& list, long row, const ShowObject& show, int index)
{
    const CueRecord* cues = show.cues.load();
    const CueRecord& cue = cues[index];
    char text[CUE_TIME_TEXT_SIZE];
    list.SetItem(row, OE_COL_WAIT, TimeCellText(cue.wait, text));
    list.SetItem(row, OE_COL_IN_DELAY, TimeCellText(cue.defaultInDelay, text));
    list.SetItem(row, OE_COL_IN_TIME, TimeCellText(cue.defaultInTime, text));
    // The out times in a row are those of the cue before it: row 3 shows the out delay and out
    // time of cue 2. Index 0 has no cue before it and falls back on itself.
    const CueRecord& before = cues[index > 0 ? index - 1 : 0];
    list.SetItem(row, OE_COL_OUT_DELAY, TimeCellText(before.defaultOutDelay, text));
    list.SetItem(row, OE_COL_OUT_TIME, TimeCellText(before.defaultOutTime, text));
}

// The caller must have checked that the list and the show exist and that the index is in range.
void CCueListEditorDialog::ShowRowTimes(long row, int index)
{
    WriteCueEditorTimes(*List(), row, *Show(), index);
}

void CCueListEditorDialog::FillRow(long row, int index)
{
    WriteCueEditorRow(*List(), row, *Show(), index);
}

void CCueListEditorDialog::FillRows(int rowToSelect)
{
    CCueEditorList* list = List();
    ShowObject* show = Show();
    if (list == nullptr || show == nullptr)
        return;
    FillCueEditorRows(*list, *show);
    // Zero and negative rows become row 1, the first editable one. A row past the end selects
    // nothing, and the refresh that follows then empties the grid.
    list->SelectOnly(rowToSelect > 0 ? rowToSelect : 1);
    OnSelectionChange();
}

// Brings the grid and the summary in line with the first selected row; further selected rows do
// not affect the display. It reads the present state and takes no argument, so it can be called as
// often as needed.
void CCueListEditorDialog::OnSelectionChange()
{
    CCueEditorList* list = List();
    ShowObject* show = Show();
    if (list == nullptr || show == nullptr || m_grid == nullptr)
        return;
    const long row = list->FirstSelectedRow();
    const int count = CueCount();
    auto* summary = Control(IDC_EDITOR_SUMMARY);
    // The list can briefly hold more rows than the show has cues, so the upper bound is checked as
    // well as the empty selection.
    if (row < 0 || row >= count) {
        std::memset(m_grid->DeviceValues(), 0, CONSOLE_CHANNELS);
        m_grid->SetCueLevels(-1, nullptr, nullptr);
        if (summary != nullptr)
            summary->SetLabel("");
        return;
    }
    const int index = static_cast<int>(row);
    uint8_t* devices = m_grid->DeviceValues();
    // The grid's buffer is filled in place. Clearing it first keeps the previous cue's values from
    // staying when this cue has no device record.
    std::memset(devices, 0, CONSOLE_CHANNELS);
    const DeviceCueRecord* deviceCues = show->deviceCues.load();
    // The device table has its own length and may be shorter than the cue table, so its count is
    // tested separately.
    if (m_context.store != nullptr && deviceCues != nullptr &&
        index < std::min(show->deviceCueCount.load(), MAX_DEVICE_CUES)) {
        // The device cue has to be loaded into the store first, since the loop then reads the
        // channel outputs from that store.
        LoadDeviceCueFrame(*m_context.store, &deviceCues[index]);
        for (int c = 0; c < CONSOLE_CHANNELS; ++c)
            devices[c] = static_cast<uint8_t>(DeviceChannelCueOutput(*m_context.store, c));
    }
    const CueRecord* cues = show->cues.load();
    // The grid also gets the levels of the following cue, or null when this is the last one.
    m_grid->SetCueLevels(index, cues[index].levels, index + 1 < count ? cues[index + 1].levels : nullptr);
    if (summary != nullptr) {
        if (index == 0) {
            summary->SetLabel("");
        } else {
            int lit = 0;
            // Counts the channels whose level is not zero. Device values are left out, as they sit
            // in the grid's buffer and not in the cue's levels.
            for (uint8_t level : cues[index].levels)
                lit += level != 0 ? 1 : 0;
            char text[64];
            std::snprintf(text, sizeof text, " Cue %s / %d chan", FormatCueNumberAt(*show, index), lit);
            summary->SetLabel(text);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The channel label and the level field

void CCueListEditorDialog::RefreshChannelLabel()
{
    auto* mode = Control<wxComboBox>(IDC_EDITOR_MODE);
    const int choice = mode != nullptr ? mode->GetSelection() : OE_MODE_SET;
    char text[64] = "";
    if (choice == OE_MODE_SWAP || choice == OE_MODE_EQUAL) {
        const char* between = choice == OE_MODE_SWAP ? "  <==>  " : "  <==  ";
        if (m_firstChannel >= 0 && m_secondChannel >= 0)
            std::snprintf(text, sizeof text, "%03d%s%03d", m_firstChannel + 1, between, m_secondChannel + 1);
        else if (m_firstChannel >= 0 || m_secondChannel >= 0)
            std::snprintf(text, sizeof text, "%03d", (m_firstChannel >= 0 ? m_firstChannel : m_secondChannel) + 1);
    } else if (m_firstChannel >= 0) {
        if (m_rangeEndChannel < 0 || m_rangeEndChannel == m_firstChannel)
            std::snprintf(text, sizeof text, "%03d", m_firstChannel + 1);
        else
            std::snprintf(text, sizeof text, "%03d  ...  %03d", m_firstChannel + 1, m_rangeEndChannel + 1);
    }
    if (wxWindow* label = Control(IDC_EDITOR_CHANNELS))
        label->SetLabel(text);
    // Swap and equal take their values from the cue itself, so the level, operation and condition
    // fields have no effect there and are disabled.
    const bool set = choice != OE_MODE_SWAP && choice != OE_MODE_EQUAL;
    for (int id : {IDC_EDITOR_LEVEL, IDC_EDITOR_LEVEL_OP, IDC_EDITOR_CONDITION})
        if (wxWindow* control = Control(id))
            control->Enable(set);
}

void CCueListEditorDialog::ShowLevel(int level)
{
    auto* field = Control<wxTextCtrl>(IDC_EDITOR_LEVEL);
    if (field == nullptr)
        return;
    // The level arrives as 0 to 255 and is shown as a rounded percentage unless DMX display is on:
    // 255 shows as 100 and 128 as 50.
    const int shown = m_dmxLevels != 0 ? level : static_cast<int>(level * 100 / 255.0 + 0.5);
    field->SetValue(wxString::Format("%d", shown));
    // The field takes the focus only when the mode uses it. Selecting the whole text lets the next
    // typed digits replace it.
    if (field->IsEnabled()) {
        field->SetFocus();
        field->SetSelection(-1, -1);
    }
}

// The grid's no-channel mark is turned into the -1 the rest of the dialog tests for; the second
// channel and the range end do the same.
void CCueListEditorDialog::OnGridFirstChannel(int channel, int level)
{
    m_firstChannel = channel == EDITOR_GRID_NO_CHANNEL ? -1 : channel;
    RefreshChannelLabel();
    ShowLevel(level);
}

void CCueListEditorDialog::OnGridSecondChannel(int channel, int level)
{
    m_secondChannel = channel == EDITOR_GRID_NO_CHANNEL ? -1 : channel;
    RefreshChannelLabel();
    ShowLevel(level);
}

void CCueListEditorDialog::OnGridRangeEnd(int channel, int level)
{
    m_rangeEndChannel = channel == EDITOR_GRID_NO_CHANNEL ? -1 : channel;
    RefreshChannelLabel();
    ShowLevel(level);
}

void CCueListEditorDialog::OnGridChannelsCleared(int which)
{
    // A range hangs on its first channel, so clearing that one ends the range too. Clearing the
    // second channel leaves the first alone.
    if (which == EDITOR_GRID_CLEARED_FIRST) {
        m_firstChannel = -1;
        m_rangeEndChannel = -1;
    } else if (which == EDITOR_GRID_CLEARED_SECOND) {
        m_secondChannel = -1;
    }
    RefreshChannelLabel();
    ShowLevel(0);
}

void CCueListEditorDialog::PageBack()
{
    if (m_grid == nullptr)
        return;
    // The grid keeps the page start. The new value is worked out from the present one, and the
    // grid is then redrawn to show it.
    m_grid->SetFirstChannelOfPage(EditorPreviousPageStart(m_grid->FirstChannelOfPage()));
    m_grid->Redraw();
}

void CCueListEditorDialog::PageForward()
{
    if (m_grid == nullptr)
        return;
    m_grid->SetFirstChannelOfPage(EditorNextPageStart(m_grid->FirstChannelOfPage()));
    m_grid->Redraw();
}

// ---------------------------------------------------------------------------------------------
// Level operations

bool CCueListEditorDialog::AskModify(int index)
{
    auto* prompt = Control<wxCheckBox>(IDC_EDITOR_PROMPT);
    if (prompt == nullptr || !prompt->GetValue())
        return true;
    char text[96];
    std::snprintf(text, sizeof text, "Cue  %s\n\nModify ?", FormatCueNumberAt(*Show(), index));
    return m_context.QuestBox(text) == 1;
}

void CCueListEditorDialog::MarkModified()
{
    if (ShowObject* show = Show())
        MarkShowModified(*show);
}

// Checks the whole input before touching a cue, so a bad level or channel pair changes nothing. It
// then goes through the selected rows one at a time, asking if the prompt is ticked and holding
// the guard just for the write.
void CCueListEditorDialog::RunLevelOperation()
{
    CCueEditorList* list = List();
    ShowObject* show = Show();
    if (list == nullptr || show == nullptr || m_grid == nullptr)
        return;
    auto* mode = Control<wxComboBox>(IDC_EDITOR_MODE);
    const int choice = mode != nullptr ? mode->GetSelection() : OE_MODE_SET;
    const uint8_t* marks = m_grid->ChannelMarks();
    int value = 0;
    if (choice == OE_MODE_SET) {
        const std::string typed = ControlText(IDC_EDITOR_LEVEL).utf8_string();
        const uint32_t read = ReadLevelFieldValue(typed.c_str());
        // In percent mode 50 becomes 128 (127.5 plus 0.5, cut to a whole number) and 100 becomes
        // 255. The value read is unsigned, so the upper limit is the one bound to test.
        if (m_dmxLevels == 0) {
            if (read > 100)
                return;
            value = static_cast<int>(read * 255 / 100.0 + 0.5);
        } else {
            if (read > 255)
                return;
            value = static_cast<int>(read);
        }
    } else {
        // Both channels must be chosen and in range, and neither may carry the device mark,
        // because the swap and the copy work on the cue's own level array.
        if (m_firstChannel < 0 || m_secondChannel < 0 || m_firstChannel >= CONSOLE_CHANNELS ||
            m_secondChannel >= CONSOLE_CHANNELS || (marks[m_firstChannel] & EDITOR_MARK_DEVICE) != 0 ||
            (marks[m_secondChannel] & EDITOR_MARK_DEVICE) != 0)
            return;
    }
    // Taken once before the loop: the boxes opened inside it could change the list's selection.
    const std::vector<long> rows = list->SelectedRows();
    if (rows.empty()) {
        m_context.WarnBox(OBJECTS_EDITOR_NO_ROW);
        return;
    }
    auto* opCombo = Control<wxComboBox>(IDC_EDITOR_LEVEL_OP);
    auto* conditionCombo = Control<wxComboBox>(IDC_EDITOR_CONDITION);
    const int operation = opCombo != nullptr ? opCombo->GetSelection() : LEVEL_OP_SET;
    const int condition = conditionCombo != nullptr ? conditionCombo->GetSelection() : LEVEL_IF_ALWAYS;
    int done = 0;
    for (long row : rows) {
        // Recorded even for a row that is then skipped, so the refill afterwards returns to the
        // last row visited.
        m_lastOperatedRow = row;
        if (row <= 0 || row >= CueCount())
            continue;
        const int index = static_cast<int>(row);
        if (!AskModify(index))
            continue;
        // The box pumped messages: the table may have changed meanwhile.
        if (index >= CueCount())
            continue;
        {
            // The hold starts after the question has been answered, so the guard is not kept while
            // the user thinks. The cue pointer is read again inside it, as the table may have
            // changed.
            EditHold hold(m_context);
            CueRecord& cue = show->cues.load()[index];
            if (choice == OE_MODE_SET) {
                ApplyLevelRuleToLevels(cue.levels, marks, value, condition, operation);
            } else if (choice == OE_MODE_SWAP) {
                std::swap(cue.levels[m_firstChannel], cue.levels[m_secondChannel]);
            } else {
                // The second channel's level overwrites the first; the second stays as it is.
                cue.levels[m_firstChannel] = cue.levels[m_secondChannel];
            }
            MarkShowModified(*show);
        }
        ++done;
    }
    // Refills the rows and the grid from the changed cues. The multiple selection is reduced to
    // the last row operated on.
    ApplyObjectKind();
    char text[48];
    std::snprintf(text, sizeof text, "\n%d  ops  -  Ok.", done);
    if (wxWindow* result = Control(IDC_EDITOR_RESULT))
        result->SetLabel(text);
    TellTestMode("objects-editor:ops:" + std::to_string(done));
}

// ---------------------------------------------------------------------------------------------
// Deletion

bool CCueListEditorDialog::TransferRunning() const
{
    if (m_context.live != nullptr && m_context.live->transportState.load() != TRANSPORT_IDLE)
        return true;
    return m_context.store != nullptr && (m_context.store->transportState.load() & 0xFF) != 0;
}

// Deletes the selected cues by number, since indexes shift with each deletion. If cues 3 and 4 are
// selected, the second has moved to index 3 once the first is gone, but its number still finds it.
void CCueListEditorDialog::DeleteSelectedCues()
{
    CCueEditorList* list = List();
    ShowObject* show = Show();
    if (list == nullptr || show == nullptr)
        return;
    if (TransferRunning()) {
        m_context.WarnBox(OBJECTS_EDITOR_TRANSFER_WARNING);
        return;
    }
    // Each row's exact number, taken before anything moves: the row text is rounded to a tenth.
    std::vector<float> numbers;
    for (long row : list->SelectedRows()) {
        if (row <= 0)
            break;
        if (row < CueCount())
            numbers.push_back(show->cues.load()[row].number);
    }
    // One agreement to delete the active cue covers the rest of the run, even if another selected
    // cue becomes the current one meanwhile.
    bool currentAgreed = false;
    int deleted = 0;
    bool failed = false;
    for (float number : numbers) {
        // The number may have gone while a box was open; a result of 0 or less means there is no
        // editable cue to delete, and it is passed over.
        int index = FindEditableCueByNumber(*show, number);
        if (index <= 0)
            continue;
        const std::string text = FormatCueNumberText(number);
        if (index == show->currentCue.load() && !currentAgreed) {
            char question[128];
            std::snprintf(question, sizeof question, "Le Cue  %s  est le Cue actif.\nSupprimer ?", text.c_str());
            // A refusal skips this cue and goes on with the next number.
            if (m_context.QuestWarnBox(question) != 1)
                continue;
            currentAgreed = true;
        }
        // The setting is read at each deletion: it may change while a box is open.
        if (m_context.programSetup != nullptr && m_context.programSetup->promptDeleteCue != 0) {
            char question[128];
            std::snprintf(question, sizeof question, "\nCue  %s\nSupprimer  ?", text.c_str());
            if (m_context.QuestBox(question) != 1)
                continue;
        }
        bool busy = false;
        {
            EditHold hold(m_context);
            // Asked again under the hold, because a transfer may have started while the questions
            // were open. The warning waits in the busy flag so that its box opens after the guard
            // has been given back.
            busy = TransferRunning();
            if (!busy) {
                // The boxes pumped messages: look the number up again under the hold.
                index = FindEditableCueByNumber(*show, number);
                if (index > 0) {
                    // A zero return means the cue was not deleted. The device record is then left
                    // alone, so the two tables stay in step.
                    if (DeleteCueAt(*show, index) == 0) {
                        failed = true;
                    } else {
                        // A show without a device cue at this index (an imported one) loses the cue alone.
                        if (index < show->deviceCueCount.load())
                            DeleteDeviceCueAt(*show, index);
                        // Called while the guard is still held, with the index the cue had before
                        // it was removed.
                        if (m_calls.cueDeleted)
                            m_calls.cueDeleted(index);
                        ++deleted;
                    }
                }
            }
        }
        if (busy) {
            m_context.WarnBox(OBJECTS_EDITOR_TRANSFER_WARNING);
            break;
        }
        if (failed) {
            m_context.ErrorBox(OBJECTS_EDITOR_DELETE_FAILED);
            return;
        }
    }
    // The old rows no longer match the table, so the list is filled again and the selection goes
    // to the current cue, or to row 1 when that is cue 0.
    StartRow = show->currentCue.load();
    m_lastOperatedRow = StartRow;
    FillRows(StartRow);
    if (deleted > 0) {
        char info[64];
        // The escape is the Windows-1252 byte for an accented e; it ends before the "s", which is
        // not a hexadecimal digit.
        std::snprintf(info, sizeof info, "\n%d  Cue(s) Supprim\xe9s.", deleted);
        if (m_context.boxes.infoBox != nullptr)
            m_context.boxes.infoBox(info);
    }
    FocusList();
    TellTestMode("objects-editor:deleted:" + std::to_string(deleted));
}

// ---------------------------------------------------------------------------------------------
// In-place editing

void CCueListEditorDialog::DestroyPopups()
{
    if (m_textPopup.IsOpen() && !ui::IsDestructionPending(m_textPopup.Window()))
        m_textPopup.Window()->Destroy();
    if (m_actionsPopup != nullptr && !ui::IsDestructionPending(m_actionsPopup))
        m_actionsPopup->Destroy();
    // Cleared at once, since the window itself may go away later; its destroy handler then finds
    // that the pointer no longer refers to it.
    m_actionsPopup = nullptr;
    if (m_timePopup != nullptr && !ui::IsDestructionPending(m_timePopup))
        m_timePopup->Destroy();
    m_timePopup = nullptr;
}

// A cell of the list in screen coordinates, scrolled into view.
wxRect CCueListEditorDialog::CellOnScreen(long row, int column)
{
    CCueEditorList* list = List();
    list->EnsureVisible(row);
    wxRect cell;
    list->GetSubItemRect(row, column, cell);
    // Scrolls sideways by just the part that is cut off: a cell starting at -30 scrolls by -30,
    // one ending at 420 in a 400 pixel client area scrolls by 20. The rectangle is then read again
    // because the cell has moved.
    if (cell.x < 0 || cell.GetRight() > list->GetClientSize().x) {
        list->ScrollList(cell.x < 0 ? cell.x : cell.GetRight() - list->GetClientSize().x, 0);
        list->GetSubItemRect(row, column, cell);
    }
    cell.SetPosition(list->ClientToScreen(cell.GetPosition()));
    return cell;
}

// The channel-time cell's popup: cue k's time groups from the grid's marks.
void CCueListEditorDialog::OpenTimePopup(long row, int column)
{
    DestroyPopups();
    if (m_grid == nullptr)
        return;
    auto* popup = new CXPOPUPChanTCtrlChild;
    popup->owner = Handle();
    // The cell is measured after the old popups are closed, in screen coordinates, because it may
    // have to be scrolled into view first.
    popup->cellRect = CellOnScreen(row, column);
    popup->cueIndex = static_cast<int32_t>(row);
    popup->previousIndex = static_cast<int32_t>(row - 1);
    popup->show = Show();
    popup->guard = m_context.transport != nullptr ? &m_context.transport->Guard() : nullptr;
    popup->warnBox = m_context.boxes.warnBox;
    // The popup works with the grid's own marks and not a copy, and calls redrawMarks to have the
    // grid show them.
    popup->marks = m_grid->ChannelMarks();
    popup->redrawMarks = [this] {
        // The grid pointer is tested on each call, since it is cleared when the dialog is
        // destroyed.
        if (m_grid != nullptr)
            m_grid->Redraw();
    };
    m_timePopup = popup;
    popup->Bind(wxEVT_DESTROY, [this, popup](wxWindowDestroyEvent& event) {
        // Destroy events of the popup's children pass here too, and a newer popup may already have
        // taken the pointer; it is cleared only when both still match.
        if (event.GetEventObject() == popup && m_timePopup == popup)
            m_timePopup = nullptr;
        event.Skip();
    });
    // On failure the pointer is dropped before the window is destroyed, so the dialog keeps no
    // reference to a popup that never opened.
    if (!popup->Create(this, m_pack, IDD_CHAN_TIME_POPUP)) {
        m_timePopup = nullptr;
        popup->Destroy();
        return;
    }
    popup->Raise();
    TellTestMode("objects-editor:chantime:" + std::to_string(row));
}

// The actions cell's popup over the cell: the cue's three blocks on their panes.
void CCueListEditorDialog::OpenActionsPopup(long row, int column)
{
    DestroyPopups();
    auto* popup = new CXPOPUPAutoSubCtrlChild;
    popup->owner = Handle();
    popup->cellRect = CellOnScreen(row, column);
    popup->cueIndex = static_cast<int32_t>(row);
    popup->show = Show();
    popup->guard = m_context.transport != nullptr ? &m_context.transport->Guard() : nullptr;
    popup->warnBox = m_context.boxes.warnBox;
    // The message manager and the note chart are optional callbacks; an unset one makes the
    // request do nothing.
    popup->openMessageManager = [this] {
        if (m_context.SetupDialogs.oscMessageManager)
            m_context.SetupDialogs.oscMessageManager(Handle());
    };
    popup->openMidiNotes = [this] {
        if (m_context.SetupDialogs.midiNoteChart)
            m_context.SetupDialogs.midiNoteChart(Handle());
    };
    m_actionsPopup = popup;
    popup->Bind(wxEVT_DESTROY, [this, popup](wxWindowDestroyEvent& event) {
        // As in OpenTimePopup, the pointer is cleared just for this popup and not for a child or a
        // successor.
        if (event.GetEventObject() == popup && m_actionsPopup == popup)
            m_actionsPopup = nullptr;
        event.Skip();
    });
    if (!popup->Create(this, m_pack, IDD_AUTO_SUB_POPUP)) {
        m_actionsPopup = nullptr;
        popup->Destroy();
        return;
    }
    popup->Raise();
    TellTestMode("objects-editor:actions:" + std::to_string(row) + ":" + std::to_string(popup->StartPane()));
}

// A disabled list is left without the focus.
void CCueListEditorDialog::FocusList()
{
    if (CCueEditorList* list = List(); list != nullptr && list->IsEnabled())
        list->SetFocus();
}

// Starts the edit of a cell and returns while the popup is still open; the value is stored later
// by CommitPopup. The actions and channel-time cells have popups of their own, and the name, link
// and time cells share the text popup with a different field spec and start value.
void CCueListEditorDialog::EditCell(long row, int column)
{
    OnSelectionChange();
    CCueEditorList* list = List();
    ShowObject* show = Show();
    if (list == nullptr || show == nullptr || row < 1 || row >= CueCount() || column < 0)
        return;
    // The popup's message does not say which cell it belongs to, so the row and column are kept
    // here for CommitPopup and CancelPopup.
    m_clickedRow = row;
    m_clickedColumn = column;
    const int index = static_cast<int>(row);
    const CueRecord* cues = show->cues.load();
    if (column == OE_COL_ACTIONS) {
        OpenActionsPopup(row, column);
        return;
    }
    if (column == OE_COL_CHANNEL_TIMES) {
        // Remembers the neighbouring row so that CancelPopup can clear its selection.
        m_chanTimePrevRow = row - 1;
        OpenTimePopup(row, column);
        return;
    }
    // The cue number and the unnamed first column cannot be edited in place.
    if (column != OE_COL_NAME && column != OE_COL_LINK && !IsTimeColumn(column))
        return;
    DestroyPopups();
    list->EnsureVisible(row);
    wxRect cell;
    list->GetSubItemRect(row, column, cell);
    if (cell.x < 0 || cell.GetRight() > list->GetClientSize().x) {
        list->ScrollList(cell.x < 0 ? cell.x : cell.GetRight() - list->GetClientSize().x, 0);
        list->GetSubItemRect(row, column, cell);
    }
    cell.SetPosition(list->ClientToScreen(cell.GetPosition()));
    // wxRect's right and bottom are the last pixels inside, while the placement wants the edges
    // just past them: a cell at x 100 and 56 wide has GetRight 155 and gets 156.
    m_textPopup.placement = {cell.x, cell.y, cell.GetRight() + 1, cell.GetBottom() + 1};
    if (column == OE_COL_NAME) {
        m_textPopup.spec = StockEditFieldSpecs[EDITSPEC_CUE_TEXT];
        m_textPopup.validatedText.assign(cues[index].text, strnlen(cues[index].text, sizeof cues[index].text));
    } else if (column == OE_COL_LINK) {
        m_textPopup.spec = StockEditFieldSpecs[EDITSPEC_CUE_LINK];
        m_textPopup.floatValue = cues[index].link;
    } else {
        m_textPopup.spec = StockEditFieldSpecs[EDITSPEC_TIME];
        // Shows the value that will really be changed: for Dout and Tout that is the previous
        // cue's. Since the row is at least 1, the index cannot fall below 0.
        const int timeIndex = TimeCueIndex(index, column);
        // The constness is cast away just to share TimeField; the value is read and not written.
        m_textPopup.intValue = *TimeField(const_cast<CueRecord&>(cues[timeIndex]), column);
    }
    m_textPopup.owner = Handle();
    if (m_textPopup.Create(this, m_pack, IDD_EDIT_POPUP_CHILD))
        TellTestMode("objects-editor:popup:" + std::to_string(row) + ":" + std::to_string(column));
}

// Writes the name into the cue and, when there is one, into the device cue at the same index. Each
// field is cleared first and filled up to one byte less than its size, so no old characters remain
// and a terminating zero is left. Longer text is cut.
void CCueListEditorDialog::StoreName(int index, const std::string& text)
{
    ShowObject& show = *Show();
    EditHold hold(m_context);
    CueRecord& cue = show.cues.load()[index];
    std::memset(cue.text, 0, sizeof cue.text);
    std::memcpy(cue.text, text.data(), std::min(text.size(), sizeof cue.text - 1));
    DeviceCueRecord* devices = show.deviceCues.load();
    if (devices != nullptr && index < std::min(show.deviceCueCount.load(), MAX_DEVICE_CUES)) {
        std::memset(devices[index].name, 0, sizeof devices[index].name);
        std::memcpy(devices[index].name, text.data(), std::min(text.size(), sizeof devices[index].name - 1));
    }
    MarkShowModified(show);
}

void CCueListEditorDialog::StoreLink(int index, float link)
{
    ShowObject& show = *Show();
    EditHold hold(m_context);
    show.cues.load()[index].link = link;
    // The device record takes the link only from 0 up to but not including 10000; outside that
    // range it keeps its old link while the cue gets the new one.
    DeviceCueRecord* devices = show.deviceCues.load();
    if (devices != nullptr && index < std::min(show.deviceCueCount.load(), MAX_DEVICE_CUES) && link >= 0.0F &&
        link < 10000.0F)
        devices[index].link = link;
    MarkShowModified(show);
}

// Stores one time in the cue and its device twin, after TimeCueIndex has moved the out side to the
// cue before. The column must be a time column, since the field pointers are not tested.
void CCueListEditorDialog::StoreTime(int index, int column, int value)
{
    ShowObject& show = *Show();
    const int target = TimeCueIndex(index, column);
    if (target < 0 || target >= CueCount())
        return;
    // The fields are 16 bits wide, so 70000 is stored as 65535 instead of wrapping round to 4464.
    const uint16_t stored = static_cast<uint16_t>(std::clamp(value, 0, 65535));
    EditHold hold(m_context);
    *TimeField(show.cues.load()[target], column) = stored;
    DeviceCueRecord* devices = show.deviceCues.load();
    if (devices != nullptr && target < std::min(show.deviceCueCount.load(), MAX_DEVICE_CUES))
        *DeviceTimeField(devices[target], column) = stored;
    MarkShowModified(show);
}

// Finishes the edit that EditCell began, using the remembered cell and the values left in
// m_textPopup. The row is checked again because cues may have gone while the popup was open.
void CCueListEditorDialog::CommitPopup()
{
    CCueEditorList* list = List();
    const long row = m_clickedRow;
    if (list == nullptr || Show() == nullptr || row < 1 || row >= CueCount()) {
        FocusList();
        return;
    }
    const int index = static_cast<int>(row);
    const CueRecord* cues = Show()->cues.load();
    switch (m_clickedColumn) {
    case OE_COL_NAME:
        StoreName(index, m_textPopup.validatedText);
        // The values last applied for the name, the link and the times are kept for PasteCell.
        m_lastName = m_textPopup.validatedText;
        FillRow(row, index);
        break;
    case OE_COL_ACTIONS:
        // Nothing is stored for this cell here; its mark is read again from the record.
        list->SetItem(row, OE_COL_ACTIONS, CueActionsMark(cues[index]));
        break;
    case OE_COL_LINK:
        StoreLink(index, m_textPopup.floatValue);
        m_lastLink = m_textPopup.floatValue;
        FillRow(row, index);
        break;
    case OE_COL_CHANNEL_TIMES:
        if (m_calls.reloadCueLevelsIfCurrent) {
            EditHold hold(m_context);
            // The callback gets the previous and the edited cue under the guard; index - 1 is
            // valid because row 0 was turned away above.
            m_calls.reloadCueLevelsIfCurrent(&cues[index - 1], &cues[index]);
        }
        list->SetItem(row, OE_COL_CHANNEL_TIMES, CueChannelTimeMark(cues[index]));
        MarkModified();
        break;
    default:
        if (IsTimeColumn(m_clickedColumn)) {
            StoreTime(index, m_clickedColumn, m_textPopup.intValue);
            m_lastTime = m_textPopup.intValue;
            ShowRowTimes(row, index);
            // The out side is the previous cue's: the row below shows it too.
            if (row + 1 < list->GetItemCount())
                ShowRowTimes(row + 1, index + 1);
        }
        break;
    }
    ++m_commits;
    TellTestMode("objects-editor:applied:" + std::to_string(row) + ":" + std::to_string(m_clickedColumn));
    FocusList();
}

void CCueListEditorDialog::CancelPopup()
{
    // After a cancelled channel-time edit the row before the edited one is deselected and the grid
    // is brought back to the remaining selection. The row is then set to -1 so that a second
    // cancel does not repeat this.
    if (m_clickedColumn == OE_COL_CHANNEL_TIMES && m_chanTimePrevRow >= 0) {
        if (CCueEditorList* list = List(); list != nullptr && m_chanTimePrevRow < list->GetItemCount())
            list->SetItemState(m_chanTimePrevRow, 0, wxLIST_STATE_SELECTED);
        m_chanTimePrevRow = -1;
        OnSelectionChange();
    }
    FocusList();
}

// Stores the value last applied to a cell of the same kind, with the same refresh as CommitPopup.
// All five time columns share one remembered value, so a wait time can be pasted into a Din cell.
// Other columns are ignored.
void CCueListEditorDialog::PasteCell(long row, int column)
{
    OnSelectionChange();
    CCueEditorList* list = List();
    if (list == nullptr || Show() == nullptr || row < 1 || row >= CueCount())
        return;
    const int index = static_cast<int>(row);
    if (column == OE_COL_NAME) {
        StoreName(index, m_lastName);
        FillRow(row, index);
    } else if (column == OE_COL_LINK) {
        StoreLink(index, m_lastLink);
        FillRow(row, index);
    } else if (IsTimeColumn(column)) {
        StoreTime(index, column, m_lastTime);
        ShowRowTimes(row, index);
        if (row + 1 < list->GetItemCount())
            ShowRowTimes(row + 1, index + 1);
    } else {
        return;
    }
    // Pastes are counted together with the edits confirmed in a popup.
    ++m_commits;
    FocusList();
    TellTestMode("objects-editor:pasted:" + std::to_string(row) + ":" + std::to_string(column));
}

// ---------------------------------------------------------------------------------------------
// Commands and messages

EditorSubDialogSetting CCueListEditorDialog::SubDialogSetting() const
{
    EditorSubDialogSetting setting;
    setting.show = Show();
    setting.store = m_context.store;
    setting.guard = m_context.transport != nullptr ? &m_context.transport->Guard() : nullptr;
    setting.pack = &m_pack;
    setting.screenSizeClass = m_screenSizeClass;
    return setting;
}

void CCueListEditorDialog::SelectComboEntry(int comboId, int entry)
{
    if (auto* combo = Control<wxComboBox>(comboId)) {
        combo->SetSelection(entry);
        // Choosing an entry by code raises no event, so the change is passed on by hand to give
        // the same effect as a user's choice.
        OnCommand(comboId, ui::CBN_SELCHANGE);
    }
}

void CCueListEditorDialog::OnCommand(int id, int code)
{
    if (code == ui::CBN_SELCHANGE) {
        if (id == IDC_EDITOR_MODE)
            RefreshChannelLabel();
        else if (id == IDC_EDITOR_OBJECT_KIND)
            ApplyObjectKind();
        // The other combos need no action on a change: RunLevelOperation reads their selection
        // when it runs.
        return;
    }
    if (code != ui::BN_CLICKED) {
        CConsoleDialog::OnCommand(id, code);
        return;
    }
    switch (id) {
    case IDC_EDITOR_PAGE_BACK:
        PageBack();
        break;
    case IDC_EDITOR_PAGE_FORWARD:
        PageForward();
        break;
    case IDC_EDITOR_DMX:
        // Decides how the level field is read and shown from now on: 50 in the field means level
        // 128 as a percentage and level 50 as a DMX value.
        if (auto* box = Control<wxCheckBox>(IDC_EDITOR_DMX))
            m_dmxLevels = box->GetValue() ? 1 : 0;
        break;
    case IDC_EDITOR_APPLY:
        RunLevelOperation();
        break;
    case IDC_EDITOR_SELECT_ALL:
        if (CCueEditorList* list = List()) {
            // Starts at 1, as the blank row 0 is not an editable cue.
            for (long row = 1; row < list->GetItemCount(); ++row)
                list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            FocusList();
        }
        break;
    case IDC_EDITOR_DELETE:
        DeleteSelectedCues();
        break;
    case IDC_EDITOR_USED_CHANNELS:
        RunUsedChannelsDialog(this, SubDialogSetting());
        FocusList();
        break;
    case IDC_EDITOR_TRACK_CHANNELS:
        if (m_grid != nullptr) {
            // A copy: the grid's marks stay as they are whatever the dialog does.
            uint8_t marks[CONSOLE_CHANNELS];
            std::memcpy(marks, m_grid->ChannelMarks(), sizeof marks);
            RunTrackChannelsDialog(this, SubDialogSetting(), marks);
            // The dialog may have changed cues, so the rows are built again. The selected row is
            // read before FillRows empties the list.
            FillRows(static_cast<int>(List()->FirstSelectedRow()));
        }
        break;
    default:
        CConsoleDialog::OnCommand(id, code);
        break;
    }
}

// The cell popups report to this window, which was given to them as owner. An applied or cancelled
// message is answered here with result 0, and other messages go to the base class.
void CCueListEditorDialog::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() != WM_CONSOLE_COMMAND) {
        CConsoleDialog::OnMessage(event);
        return;
    }
    switch (event.WParam()) {
    case CONSOLE_CMD_POPUP_APPLIED:
        CommitPopup();
        break;
    case CONSOLE_CMD_POPUP_CANCELLED:
        CancelPopup();
        break;
    default:
        CConsoleDialog::OnMessage(event);
        return;
    }
    event.SetResult(0);
}

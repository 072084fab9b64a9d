/*
 * Runs the modal patch editor, where channels are joined to dimmers, dimmers get a maximum level
 * and a curve, and devices are set or deleted. Typed commands, buttons and console sub-codes all
 * change the one model the window holds; labels and grids are then refreshed from that model, so a
 * handler changes it first and redraws last. Work that should wait until a text event is over is
 * posted back to the window as a sub-code. Opening takes the hold, a snapshot and a backup file in
 * that order, and closing settles the modified flag, auto-save and the backup, whether the
 * operator cancels or the object is destroyed.
 */
#include "console/patchedit/PatchDialog.h"

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/patchedit/PatchGrids.h"
#include "console/patchedit/PatchGroupDialog.h"
#include "console/patchedit/PatchListDialog.h"
#include "console/patchedit/SetDeviceDialog.h"
#include "console/patchedit/UserCurveEditorDialog.h"
#include "console/records/DimmerCurves.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/setup/DevicePatchBackup.h"
#include "platform/MessageNumbers.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiApp.h"

using namespace facepack;

const int CPatchDialog::TEMPLATE_ENTRY = IDD_PATCH_ENTRY;

namespace {

// Texts are written in UTF-8 and converted to code page 1252 for the box. A box that was not
// supplied answers 0, which the confirmations below treat as a refusal because they go on only
// with 1.
int Box(int (*box)(const char*), const char* utf8)
{
    return box ? box(platform::Utf8ToCp1252(utf8).c_str()) : 0;
}

// True while a modal dialog whose parent is owner is open.
bool ModalDialogOver(const wxWindow* owner)
{
    // Only direct children of the owner count. A box opened by such a child is not matched itself,
    // but the child still is, as it stays modal underneath.
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->GetParent() == owner && dialog->IsModal())
            return true;
    return false;
}

}  // namespace

// Nothing is held and nothing is written yet: the hold, the snapshot and the backup wait for
// OnInitDialog.
CPatchDialog::CPatchDialog(const PatchDialogSetting& setting)
    : CConsoleDialog(2, 12), m_setting(setting), m_model(setting.targets),
      m_hold(setting.autoSaveArmed, setting.autoSaveEnabled)
{
}

// Covers a window that goes away without OnCancel. After OnCancel the check at the top of Close
// decides whether anything is left to do.
CPatchDialog::~CPatchDialog()
{
    Close();
}

// Null when the control is absent or is not a text field, so callers test it before use.
wxTextCtrl* CPatchDialog::CommandField() const
{
    return dynamic_cast<wxTextCtrl*>(Control(IDC_PATCH_COMMAND));
}

// Writing, restoring, the patch list and the final removal all take the path from here, so they
// meet the same file.
std::string CPatchDialog::BackupPath() const
{
    return DevicePatchBackupPath(m_setting.autoSaveFolder);
}

// The variable only has to exist; its value is not read. A line reads, for example,
// "patch:connect" on stderr.
void CPatchDialog::TellTestMode(const std::string& line) const
{
    if (std::getenv("BREVANTOR_TEST_MODE"))
        std::fprintf(stderr, "patch:%s\n", line.c_str());
}

// Returning false gives up the opening. How much Close then undoes depends on m_opened, which
// separates a failure before the backup was written from a later one.
bool CPatchDialog::OnInitDialog()
{
    ShowObject& show = m_model.Show();
    m_hold.Take();
    // Taken before any edit is possible, since Close asks the model whether the show is unchanged.
    m_model.TakeSnapshot();
    // Without this file RestorePreviousPatch would have nothing to read, so the editor does not
    // open. m_opened is still false here, and Close then leaves the show's setup and flags alone.
    if (!WriteDevicePatchBackup(BackupPath(), show.devices)) {
        Box(m_setting.boxes.errorBox, "Erreur.\nBackup current DevicesPatch.");
        return false;
    }
    // Set before the controls and grids are made: if those fail, Close still runs in full and
    // removes the backup just written.
    m_opened = true;
    if (!CConsoleDialog::OnInitDialog() || !MakeGrids())
        return false;
    // The editor is centred over the main dialog only when it is no taller; equal heights count as
    // fitting, and widths are not compared. With the main dialog at y 100 and 1000 high, an editor
    // 800 high gets its top at 100 + (1000 - 800) / 2 = 200.
    if (wxWindow* main = ui::WindowFromHandle(m_setting.mainDialog); main && GetSize().y <= main->GetSize().y)
        CentreOnScreen(), SetPosition(main->GetScreenRect().GetPosition() + (main->GetSize() - GetSize()) / 2);
    else
        CentreOnScreen();
    if (auto* universe = dynamic_cast<wxItemContainer*>(Control(IDC_PATCH_UNIVERSE))) {
        universe->Clear();
        universe->Append("0");
        universe->SetSelection(0);
    }
    // A row's position is the curve's number: LoadParams selects by that number and Set Params
    // reads it back, so the names must stay in table order.
    if (auto* curves = dynamic_cast<wxItemContainer*>(Control(IDC_PATCH_CURVE))) {
        curves->Clear();
        for (const char* name : DIMMER_CURVE_NAMES)
            curves->Append(name);
    }
    if (auto* check = dynamic_cast<wxCheckBox*>(Control(IDC_PATCH_LIVE_CHECK)))
        check->SetValue(LiveCheckOf(show.setup) != 0);
    // No curve is loaded yet; LoadParams and the curve list enable the button later.
    if (wxWindow* edit = Control(IDC_PATCH_EDIT_CURVE))
        edit->Enable(false);
    m_model.RefreshChannelMarks();
    m_model.RefreshDimmerMarks();
    // A negative start channel means the one stored in the show's setup when an editor last
    // closed. If the result lies outside the grid, no channel is made current and the channel grid
    // opens on its first page.
    const int start = m_setting.startChannel >= 0 ? m_setting.startChannel : PatchEditorChannelOf(show.setup);
    if (start >= 0 && start < PATCH_GRID_CELLS)
        m_model.MakeCurrent(start);
    else
        m_model.channelPage = 0;
    ShowChannel(start);
    // Commands are read at each change of the text, without waiting for Enter. The handler
    // rewrites the field with ChangeValue, which sends no text event, so it does not call itself
    // again.
    if (wxTextCtrl* field = CommandField())
        field->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnCommandText(); });
    BindQuickHelpKey(this, CPatchDialog::HELP_PAGE);
    // Page Up and Page Down page the channel grid, with Shift the dimmer grid.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // The hook sees keys before the focused control does, so paging works while the command
        // field has the focus.
        const int key = event.GetKeyCode();
        if (key != WXK_PAGEUP && key != WXK_PAGEDOWN) {
            // Without Skip the hook would swallow ordinary typing, Enter and Escape.
            event.Skip();
            return;
        }
        // A reference to the chosen grid's origin, so the step below writes straight into the
        // model.
        int& origin = event.ShiftDown() ? m_model.dimmerPage : m_model.channelPage;
        origin = key == WXK_PAGEDOWN ? PatchEditorModel::PageForward(origin) : PatchEditorModel::PageBack(origin);
        RedrawGrids();
        TellTestMode("page:" + std::to_string(m_model.channelPage) + ":" + std::to_string(m_model.dimmerPage));
    });
    FocusCommandField();
    TellTestMode("open:" + std::to_string(start));
    return true;
}

// A grid whose creation fails is deleted and its pointer set to null, which RedrawGrids and
// SetOrDeleteDevice test for.
bool CPatchDialog::MakeGrids()
{
    m_channels = new CQZNXPatchChannelView();
    if (!m_channels->CreateOverPlaceholder(this, IDC_PATCH_CHANNEL_GRID)) {
        delete m_channels;
        m_channels = nullptr;
        return false;
    }
    m_dimmers = new CQZNXPatchDimmerView();
    if (!m_dimmers->CreateOverPlaceholder(this, IDC_PATCH_DIMMER_GRID)) {
        delete m_dimmers;
        m_dimmers = nullptr;
        return false;
    }
    m_channels->SetMarks(m_model.channelMarks);
    m_channels->SetPatch(m_model.Show().patch);
    m_dimmers->SetMarks(m_model.dimmerMarks);
    m_dimmers->SetPatch(m_model.Show().patch);
    // Shared by address: the grid and the model work on the same anchor, with no message between
    // them.
    m_dimmers->anchor = &m_model.anchor;
    return true;
}

void CPatchDialog::FocusCommandField()
{
    // A dialog the editor opened (the patch list, Patch Group, a device) keeps the focus and the
    // top of the screen: the editor refreshing itself on that dialog's word would raise itself over it.
    if (ModalDialogOver(this))
        return;
    if (wxTextCtrl* field = CommandField())
        field->SetFocus();
}

// Takes the channel number as the operator reads it, counted from 1; callers holding a model index
// add 1. The ChangeValue call fills the field without sending a text event.
void CPatchDialog::UpdateLabels(int channel)
{
    if (auto* label = dynamic_cast<wxStaticText*>(Control(IDC_PATCH_CHANNEL)))
        label->SetLabel(wxString::Format("%d", channel));
    if (auto* to = dynamic_cast<wxTextCtrl*>(Control(IDC_PATCH_TO)))
        to->ChangeValue(m_model.ChannelDimmersText(channel));
}

// The grids keep their own page origin, and the channel grid its own owner mark. Changing the
// model alone shows nothing until they are copied here. Refresh only asks for a repaint, so
// several calls in a row cost little.
void CPatchDialog::RedrawGrids()
{
    if (m_channels) {
        m_channels->pageOrigin = m_model.channelPage;
        m_channels->owner = m_model.ownerShown;
        m_channels->Refresh(false);
    }
    if (m_dimmers) {
        m_dimmers->pageOrigin = m_model.dimmerPage;
        m_dimmers->Refresh(false);
    }
}

// Takes an index counted from 0. A negative index leaves the labels as they were, but the model is
// still told and the grids redrawn.
void CPatchDialog::ShowChannel(int channelIndex)
{
    m_model.ShowChannelDimmers(channelIndex);
    if (channelIndex >= 0)
        UpdateLabels(channelIndex + 1);
    RedrawGrids();
    FocusCommandField();
}

void CPatchDialog::LoadParams()
{
    int percent = 0;
    int curve = 0;
    // With nothing to load, the level and curve fields keep what they show.
    if (!m_model.LoadSelectedParams(percent, curve))
        return;
    if (auto* level = dynamic_cast<wxTextCtrl*>(Control(IDC_PATCH_MAX_LEVEL)))
        level->ChangeValue(wxString::Format("%d", percent));
    if (auto* curves = dynamic_cast<wxItemContainerImmutable*>(Control(IDC_PATCH_CURVE)))
        curves->SetSelection(curve);
    // Selecting a row from code sends no command, so the button has to be set here as well as in
    // the IDC_PATCH_CURVE case. Only row 4 enables it.
    if (wxWindow* edit = Control(IDC_PATCH_EDIT_CURVE))
        edit->Enable(curve == 4);
}

void CPatchDialog::OnCommandText()
{
    wxTextCtrl* field = CommandField();
    if (!field)
        return;
    const std::string text = field->GetValue().utf8_string();
    const PatchCommandResult result = m_model.ApplyCommandText(text);
    if (result.emptyField)
        field->ChangeValue("");
    // The field shows the text without its last character during the flash, then is emptied for a
    // new command. If "40x" is refused, it shows "40" and then nothing.
    if (result.flash) {
        field->ChangeValue(text.substr(0, text.size() - 1));
        FlashInvalidField(field);
        field->ChangeValue("");
    }
    if (result.channelChanged) {
        const int current = m_model.CurrentChannel();
        if (current >= 0)
            UpdateLabels(current + 1);
    }
    RedrawGrids();
    // Posted, so the level and curve fields are loaded after this text event has ended.
    if (result.selectionChanged)
        ui::PostUiMessage(Handle(), WM_CONSOLE_COMMAND, CONSOLE_CMD_PATCH_LOAD_PARAMS, 0);
    TellTestMode("field:" + text + (result.flash ? ":flash" : ""));
    // The device dialog runs its own modal loop; posting lets the text handler return before that
    // starts.
    if (result.openDevice >= 0)
        ui::PostUiMessage(Handle(), WM_CONSOLE_COMMAND, CONSOLE_CMD_PATCH_DEVICE, result.openDevice);
}

// The warning of a refused patch change: the channel's own text, or the device address named.
void CPatchDialog::WarnRefusal(const PatchOutcome& outcome, const char* deviceChannel) const
{
    // Refusals other than the two tested here bring up no box.
    if (outcome.refusal == PatchRefusal::ChannelHoldsDevice)
        Box(m_setting.boxes.warnBox, deviceChannel);
    if (outcome.refusal == PatchRefusal::DimmerIsDevice) {
        // The words take 60 bytes in UTF-8 and the number at most 11 characters, so the text and
        // its terminator fit in 96.
        char text[96];
        std::snprintf(text, sizeof text, "Addresse(s) déjà assignée(s) à un Device.\n ( dmx Addr %d )",
                      outcome.dmxAddress);
        Box(m_setting.boxes.warnBox, text);
    }
}

void CPatchDialog::ConnectDimmers()
{
    const PatchOutcome outcome = m_model.Connect();
    WarnRefusal(outcome, "\nCircuit déjà connecté à un Device.");
    // After a refusal the labels and grids stay as they are; only an accepted change is shown
    // again.
    if (outcome.refusal == PatchRefusal::None)
        ShowChannel(m_model.CurrentChannel());
    TellTestMode("connect");
}

void CPatchDialog::DisconnectDimmers()
{
    const PatchOutcome outcome = m_model.Disconnect();
    // This warning names the device command to use instead, so WarnRefusal's shared wording is not
    // used.
    if (outcome.refusal == PatchRefusal::ChannelHoldsDevice)
        Box(m_setting.boxes.warnBox,
            "Circuit connecté à un Device.\nUtilisez [Set / Delete Device]\n    (Ctrl+Shift+Clic)");
    if (outcome.refusal == PatchRefusal::None)
        ShowChannel(m_model.CurrentChannel());
    TellTestMode("disconnect");
}

void CPatchDialog::PatchGroup()
{
    if (!m_setting.pack)
        return;
    CPatchGroupDialog group;
    if (!group.CreateFromTemplate(this, *m_setting.pack, IDD_PATCH_GROUP))
        return;
    const int end = group.RunModal();
    // Any other way out of the dialog leaves the patch alone. The dialog object lives on after
    // RunModal, so its numbers can still be read below.
    if (end != IDC_PATCH_GROUP_PATCH && end != IDC_PATCH_GROUP_UNPATCH)
        return;
    const PatchOutcome outcome = end == IDC_PATCH_GROUP_PATCH
                                     ? m_model.PatchChannelRange(group.First(), group.Last(), group.FirstDimmer())
                                     : m_model.UnpatchChannelRange(group.First(), group.Last());
    WarnRefusal(outcome, "Circuit(s) connecté(s) à un Device.\nUtilisez [ Set / Delete Device ]\n( Ctrl+Shift+Clic )");
    if (outcome.refusal == PatchRefusal::None) {
        // The group's first channel already counts from 1, so it is passed without the usual + 1.
        UpdateLabels(group.First());
        RedrawGrids();
    }
    TellTestMode(std::string(end == IDC_PATCH_GROUP_PATCH ? "group:patch:" : "group:unpatch:") +
                 std::to_string(group.First()) + ":" + std::to_string(group.Last()));
}

// The list works on the editor's own model and backup path, not on copies of the patch. The
// sub-codes handled in OnPatchCommand bring the labels and grids up to date afterwards.
void CPatchDialog::OpenPatchList()
{
    if (!m_setting.pack)
        return;
    PatchListSetting list;
    list.model = &m_model;
    list.backupPath = BackupPath();
    list.boxes = m_setting.boxes;
    list.owner = Handle();
    list.pack = m_setting.pack;
    list.screenSizeClass = m_setting.screenSizeClass;
    CPatchListDialog dialog(list);
    if (dialog.CreateFromTemplate(this, *m_setting.pack, IDD_PATCH_LIST))
        dialog.RunModal();
}

// Posted, so the editor does not wait for the main dialog; with no main dialog nothing is sent.
void CPatchDialog::AfterDevicesCleared(uint32_t mainDialogCode)
{
    if (m_setting.mainDialog != ui::kNoWindow)
        ui::PostUiMessage(m_setting.mainDialog, WM_CONSOLE_COMMAND, mainDialogCode, 0);
}

void CPatchDialog::ClearAllPatch()
{
    // Only the answer 1 goes on, so a missing box also leaves the patch and the devices untouched.
    if (Box(m_setting.boxes.questWarnBox, "Cette fonction effacera tout le Patch et tous les Devices.") != 1)
        return;
    m_model.ClearAll();
    AfterDevicesCleared(CONSOLE_CMD_DEVICES_REMOVED);
    UpdateLabels(1);
    // Emptied with ChangeValue, so the cleared field is not read as a command.
    if (wxTextCtrl* field = CommandField())
        field->ChangeValue("");
    RedrawGrids();
    TellTestMode("cleared");
}

void CPatchDialog::SetOneToOnePatch()
{
    if (Box(m_setting.boxes.questWarnBox, "\nCette fonction effacera tous les Devices.") != 1)
        return;
    m_model.SetOneToOne();
    AfterDevicesCleared(CONSOLE_CMD_DEVICES_REMOVED_TOO);
    RedrawGrids();
    TellTestMode("one-to-one");
}

void CPatchDialog::RestorePreviousPatch()
{
    if (!m_model.RestorePrevious(BackupPath())) {
        Box(m_setting.boxes.errorBox, "Erreur.\nRestore previous DevicesPatch.");
        // The grids are redrawn after a failure too, so they show whatever the show holds now.
        RedrawGrids();
        return;
    }
    SelectRestoredChannel();
    Box(m_setting.boxes.infoBox, "\nPatch précédent restauré.");
    TellTestMode("restored");
}

// After a restore: the channel current when an editor last closed.
void CPatchDialog::SelectRestoredChannel()
{
    const int channel = PatchEditorChannelOf(m_model.Show().setup);
    m_model.MakeCurrent(channel);
    ShowChannel(channel);
    // ShowChannel has asked for a redraw, but the marks are rebuilt only now, hence the second
    // one.
    m_model.RefreshChannelMarks();
    m_model.RefreshDimmerMarks();
    RedrawGrids();
}

// The device dialog works on m_work, a copy of the channel's device; the show's own record changes
// only in ApplyDeviceResult. The index counts from 0.
void CPatchDialog::SetOrDeleteDevice(int channelIndex)
{
    if (channelIndex < 0 || channelIndex >= PATCH_GRID_CELLS || !m_setting.pack || !m_channels)
        return;
    *m_work = m_model.Show().devices[channelIndex];
    // Comes before the cell's frame is read, because it hands the grid its current page origin.
    ShowChannel(channelIndex);
    wxRect cell = m_channels->CellFrame(channelIndex);
    cell.SetPosition(m_channels->ClientToScreen(cell.GetPosition()));
    // Stands when the dialog cannot be created, and ApplyDeviceResult then changes nothing.
    int result = ui::IDCANCEL;
    {
        // The enclosing block destroys the dialog before its result is applied, so an error box
        // from there does not appear over it.
        CSetDeviceDialog dialog(channelIndex, *m_work, cell, m_setting.templates, m_setting.templateCount,
                                m_model.Show().patch, m_setting.screenSizeClass, *m_setting.pack,
                                m_setting.boxes.errorBox, m_setting.boxes.warnBox);
        TellTestMode("device:" + std::to_string(channelIndex));
        if (dialog.CreateFromTemplate(this, *m_setting.pack, IDD_SET_DELETE_DEVICE))
            result = dialog.RunModal();
    }
    ApplyDeviceResult(channelIndex, result);
}

void CPatchDialog::ApplyDeviceResult(int channelIndex, int result)
{
    const PatchTargets& targets = m_model.Targets();
    if (result == SET_DEVICE_RESULT_SET) {
        ApplyDeviceSet(targets, channelIndex, *m_work);
        m_model.channelMarks[channelIndex] |= CHANNEL_MARK_DEVICE;
    } else if (result == SET_DEVICE_RESULT_DELETE) {
        const ui::WindowHandle main = m_setting.mainDialog;
        const auto markClear = [main](int channel) {
            // Sent rather than posted, so the main dialog has dealt with each channel before the
            // deletion goes on.
            if (main != ui::kNoWindow)
                ui::SendUiMessage(main, WM_CONSOLE_COMMAND, CONSOLE_CMD_SNAP_MARK_CLEAR, channel);
        };
        // A failed deletion returns before the marks, the labels and deviceChanged are touched.
        if (!ApplyDeviceDelete(targets, channelIndex, *m_work, markClear)) {
            Box(m_setting.boxes.errorBox, "Erreur.\nSuppression de Device.");
            return;
        }
        m_model.channelMarks[channelIndex] &= ~CHANNEL_MARK_DEVICE;
        m_model.ClearDimmerSelection();
    } else {
        // Cancelling ends here, so deviceChanged is raised only by a device set or deleted.
        return;
    }
    m_model.deviceChanged = 1;
    m_model.ShowChannelDimmers(channelIndex);
    m_model.RefreshChannelMarks();
    m_model.RefreshDimmerMarks();
    UpdateLabels(channelIndex + 1);
    RedrawGrids();
    TellTestMode(std::string("device:") + (result == SET_DEVICE_RESULT_SET ? "set:" : "deleted:") +
                 std::to_string(channelIndex));
}

// Carries out the sub-codes posted to this window, by itself or by others. The parameter is an
// index counted from 0, either a channel or a dimmer depending on the sub-code; unknown sub-codes
// are ignored.
void CPatchDialog::OnPatchCommand(uint64_t subCode, int64_t lParam)
{
    const int index = static_cast<int>(lParam);
    switch (subCode) {
    case CONSOLE_CMD_PATCH_SHOW_CHANNEL:
        ShowChannel(index);
        break;
    case CONSOLE_CMD_PATCH_SELECT_CHANNEL:
        m_model.SelectChannelDimmers(index);
        UpdateLabels(index + 1);
        RedrawGrids();
        ui::PostUiMessage(Handle(), WM_CONSOLE_COMMAND, CONSOLE_CMD_PATCH_LOAD_PARAMS, 0);
        break;
    case CONSOLE_CMD_PATCH_LOAD_PARAMS:
        LoadParams();
        break;
    case CONSOLE_CMD_PATCH_SHOW_OWNER:
        if (index >= 0 && index < PATCH_GRID_CELLS) {
            // The patch stores channels from 1, with 0 for an unpatched dimmer. If index 39 holds
            // channel 12, owner 11 is marked and the channel grid turns to its page. An unpatched
            // dimmer leaves the previous mark, while an index outside the grid removes it.
            const int channel = m_model.Show().patch[index].channel;
            if (channel >= 1 && channel <= PATCH_GRID_CELLS) {
                m_model.ownerShown = channel - 1;
                m_model.channelPage = PatchEditorModel::PageOf(channel - 1);
            }
        } else {
            m_model.ownerShown = -1;
        }
        RedrawGrids();
        break;
    case CONSOLE_CMD_PATCH_LIST_CLOSED:
        ShowChannel(m_model.CurrentChannel());
        m_model.ClearDimmerSelection();
        m_model.RefreshChannelMarks();
        m_model.RefreshDimmerMarks();
        // The show is marked modified whatever was done in the list; Close can still take the flag
        // back through RestoreModifiedIfUnchanged.
        MarkShowModified(m_model.Show());
        RedrawGrids();
        break;
    case CONSOLE_CMD_PATCH_DEVICE:
        SetOrDeleteDevice(index);
        break;
    case CONSOLE_CMD_PATCH_CLEARED:
    case CONSOLE_CMD_PATCH_ONE_TO_ONE:
        ClearAllDevices(m_model.Targets());
        // Clears the device bit alone, so the other marks of each channel survive.
        for (uint8_t& mark : m_model.channelMarks)
            mark &= ~CHANNEL_MARK_DEVICE;
        AfterDevicesCleared(subCode == CONSOLE_CMD_PATCH_CLEARED ? CONSOLE_CMD_DEVICES_REMOVED
                                                                 : CONSOLE_CMD_DEVICES_REMOVED_TOO);
        RedrawGrids();
        break;
    case CONSOLE_CMD_PATCH_RESTORED:
        SelectRestoredChannel();
        break;
    default:
        break;
    }
}

void CPatchDialog::OnMessage(ui::UiMessageEvent& event)
{
    // Console sub-codes stop here; other messages go on to the base dialog.
    if (event.Id() == WM_CONSOLE_COMMAND) {
        OnPatchCommand(event.WParam(), event.LParam());
        return;
    }
    CConsoleDialog::OnMessage(event);
}

// Cases that end with break give the focus back to the command field, so the operator can go on
// typing. A case that must leave the focus alone returns instead.
void CPatchDialog::OnCommand(int id, int code)
{
    const auto page = [this](int& origin, bool forward) {
        origin = forward ? PatchEditorModel::PageForward(origin) : PatchEditorModel::PageBack(origin);
        RedrawGrids();
    };
    switch (id) {
    case IDC_PATCH_CONNECT:
        ConnectDimmers();
        break;
    case IDC_PATCH_DISCONNECT:
        DisconnectDimmers();
        break;
    case IDC_PATCH_CLEAR_ALL:
        ClearAllPatch();
        break;
    case IDC_PATCH_ONE_TO_ONE:
        SetOneToOnePatch();
        break;
    case IDC_PATCH_RESTORE:
        RestorePreviousPatch();
        break;
    case IDC_PATCH_CHANNEL_PAGE_DOWN:
    case IDC_PATCH_CHANNEL_PAGE_UP:
        // The button named PAGE_UP goes forward to the next page, whereas the Page Up key goes
        // back.
        page(m_model.channelPage, id == IDC_PATCH_CHANNEL_PAGE_UP);
        break;
    case IDC_PATCH_DIMMER_PAGE_DOWN:
    case IDC_PATCH_DIMMER_PAGE_UP:
        page(m_model.dimmerPage, id == IDC_PATCH_DIMMER_PAGE_UP);
        break;
    case IDC_PATCH_LIVE_CHECK:
        if (auto* check = dynamic_cast<wxCheckBox*>(Control(IDC_PATCH_LIVE_CHECK)))
            SetLiveCheck(m_model.Show().setup, check->GetValue());
        MarkShowModified(m_model.Show());
        break;
    case IDC_PATCH_SET_PARAMS: {
        long typed = 0;
        if (auto* level = dynamic_cast<wxTextCtrl*>(Control(IDC_PATCH_MAX_LEVEL)))
            level->GetValue().ToLong(&typed);
        int curve = 0;
        if (auto* curves = dynamic_cast<wxItemContainerImmutable*>(Control(IDC_PATCH_CURVE)))
            curve = std::max(0, curves->GetSelection());
        m_model.SetDimmerParams(typed, curve);
        RedrawGrids();
        break;
    }
    case IDC_PATCH_DEFAULT_PARAMS:
        m_model.DefaultDimmerParams();
        RedrawGrids();
        break;
    case IDC_PATCH_CURVE:
        if (auto* curves = dynamic_cast<wxItemContainerImmutable*>(Control(IDC_PATCH_CURVE)))
            if (wxWindow* edit = Control(IDC_PATCH_EDIT_CURVE))
                edit->Enable(curves->GetSelection() == 4);
        // Returns without moving the focus, so the operator can keep going through the list with
        // the keyboard.
        return;
    case IDC_PATCH_EDIT_CURVE:
        if (m_setting.pack) {
            CUserCurveEditorDialog curve(m_model.Show(), *m_setting.pack, m_model.Targets().guard);
            TellTestMode("curve");
            if (curve.CreateFromTemplate(this, *m_setting.pack, IDD_USER_CURVE_EDITOR))
                curve.RunModal();
        }
        break;
    case IDC_PATCH_GROUP:
        PatchGroup();
        break;
    case IDC_PATCH_LIST:
        OpenPatchList();
        break;
    default:
        CConsoleDialog::OnCommand(id, code);
        return;
    }
    FocusCommandField();
}

// Does not call the base, so confirming acts on the patch and leaves the window open. Shift is
// read when the command runs and turns connecting into disconnecting.
void CPatchDialog::OnOK()
{
    if (wxGetKeyState(WXK_SHIFT))
        DisconnectDimmers();
    else
        ConnectDimmers();
}

void CPatchDialog::OnCancel()
{
    // Done before the modal loop ends, so the show's flags are settled by the time RunModal
    // returns.
    Close();
    EndDialog(ui::IDCANCEL);
}

void CPatchDialog::Close()
{
    // Both OnCancel and the destructor come here; when the hold declines to begin a close, nothing
    // below is repeated.
    if (!m_hold.BeginClose())
        return;
    // An opening that failed before its backup was written skips all this and only ends the hold.
    if (m_opened) {
        ShowObject& show = m_model.Show();
        SetPatchEditorChannel(show.setup, m_model.CurrentChannel());
        m_model.ResetLiveCheck();
        // The window that follows the show is told it counts as saved only when the model did put
        // the flag back.
        if (m_model.RestoreModifiedIfUnchanged())
            PostConsoleMessage(show.notifyWindow.load(), WM_CONSOLE_COMMAND, CONSOLE_CMD_DATA_CHANGED,
                               DATA_CHANGED_SAVED);
        // Auto-save is armed again only after the modified flag has been settled.
        m_hold.RearmAutoSave();
        if (show.modified.load())
            PostConsoleMessage(show.notifyWindow.load(), WM_CONSOLE_COMMAND, CONSOLE_CMD_DATA_CHANGED,
                               DATA_CHANGED_MODIFIED);
        // Removed at the very end, as Restore needs the file for as long as the editor is open.
        RemoveDevicePatchBackup(BackupPath());
        TellTestMode("closed");
    }
    m_hold.EndClose();
}

/*
 * Shows the patch as a report list in which the row number is the zero-based channel, and edits it
 * in place. EditRow opens a popup over the outputs cell; the popup's end comes back through
 * OnMessage, and ApplyTypedOutputs writes the text for the row remembered in m_editedRow. Menu
 * choices run through RunMenuCommand, which changes the whole patch, posts a command to the owner
 * and refills the list. Only one popup exists at a time, and scrolling, a menu command or closing
 * destroys it.
 */
#include "console/patchedit/PatchListDialog.h"

#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console/screen/ControlCodes.h"
#include "console/screen/StaticListControls.h"
#include "console/setup/PatchListModel.h"
#include "platform/MessageNumbers.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/ListControls.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

using namespace facepack;

const int CPatchListDialog::TEMPLATE_ENTRY = IDD_PATCH_LIST_ENTRY;

namespace {

constexpr int OUTPUTS_COLUMN = 1;
// The toolkit takes menu ids below 0x7FFF only: the entries go in under their place.
constexpr int MENU_COMMANDS[] = {PATCH_LIST_MENU_CLEAR_ALL, PATCH_LIST_MENU_ONE_TO_ONE, PATCH_LIST_MENU_RESTORE};
// Texts and MENU_COMMANDS are matched by position and must keep the same order. Item id 2 less
// FIRST_MENU_ITEM is place 1, "Set 1:1", which runs PATCH_LIST_MENU_ONE_TO_ONE.
constexpr const char* MENU_TEXTS[] = {"Clear All", "Set 1:1", "Restore Prev."};
constexpr int FIRST_MENU_ITEM = 1;

// The message boxes are optional callbacks taking CP1252 text. A missing one answers 0, which the
// questions below treat as a refusal, since they go ahead only on 1.
int Box(int (*box)(const char*), const char* utf8)
{
    return box ? box(platform::Utf8ToCp1252(utf8).c_str()) : 0;
}

// The column under a point of the list's client area, -1 past the last.
int ColumnAt(wxListCtrl& list, int x)
{
    // Adds up the widths from the left: with columns of 100 and 300, x 150 falls in column 1 and x
    // 400 gives -1.
    int left = 0;
    for (int c = 0; c < list.GetColumnCount(); ++c) {
        const int width = list.GetColumnWidth(c);
        if (x >= left && x < left + width)
            return c;
        left += width;
    }
    return -1;
}

}  // namespace

CPatchListDialog::CPatchListDialog(const PatchListSetting& setting) : CConsoleDialog(2, 12), m_setting(setting)
{
    SetControlClass(IDC_PATCH_LIST_REPORT, ConsoleControlClass<CXReportList>());
}

CPatchListDialog::~CPatchListDialog()
{
    Close();
}

CXReportList* CPatchListDialog::List() const
{
    return Control<CXReportList>(IDC_PATCH_LIST_REPORT);
}

void CPatchListDialog::TellTestMode(const std::string& line) const
{
    if (std::getenv("BREVANTOR_TEST_MODE"))
        std::fprintf(stderr, "patch-list:%s\n", line.c_str());
}

bool CPatchListDialog::OnInitDialog()
{
    // The model is tested first because Show() dereferences it, and filling the list depends on
    // it.
    if (!m_setting.model || !CConsoleDialog::OnInitDialog())
        return false;
    CXReportList* list = List();
    if (!list)
        return false;
    CentreOnScreen();
    list->ApplyListLook(2, 0);
    list->AppendColumn("Channel", wxLIST_FORMAT_LEFT,
                       ScaleDialogWidth(CHANNEL_COLUMN_UNITS, m_setting.screenSizeClass));
    list->AppendColumn("Outputs/Dimmers", wxLIST_FORMAT_LEFT,
                       ScaleDialogWidth(OUTPUTS_COLUMN_UNITS, m_setting.screenSizeClass));
    Fill();
    SelectFirstRow();
    // The toolkit's list takes its clicks in a window of its own: a double click arrives as the
    // row's activation, and the column is the one under the pointer.
    list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) {
        CXReportList* report = List();
        const long row = event.GetIndex();
        // A device row brings up its warning from whichever column was clicked; an ordinary row
        // opens only from the outputs column. That opening is put off with CallAfter, so the popup
        // is created after the list has finished handling the activation.
        if (PatchListChannelHoldsDevice(Show().patch, static_cast<int>(row))) {
            EditRow(row);
            return;
        }
        if (ColumnAt(*report, report->ScreenToClient(wxGetMousePosition()).x) == OUTPUTS_COLUMN)
            CallAfter([this, row] { EditRow(row); });
    });
    list->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) { ShowMenu(); });
    // A scroll moves the cell away from under the popup.
    const auto scrolled = [this](wxEvent& event) {
        DestroyPopup();
        // Passed on so that the list still scrolls.
        event.Skip();
    };
    OnListScrolls(list, scrolled);
    list->SetFocus();
    TellTestMode("open");
    return true;
}

void CPatchListDialog::Fill()
{
    CXReportList* list = List();
    // A refill keeps the row selected: only a completed menu choice moves it to the first.
    const long selected = list->SelectedRow();
    list->DeleteAllItems();
    const PatchEntry* patch = Show().patch;
    for (int r = 0; r < PATCH_GRID_CELLS; ++r) {
        const long row = list->InsertItem(r, wxString::FromUTF8(PatchListChannelText(patch, r)));
        list->SetItemData(row, r);
        list->SetItem(row, OUTPUTS_COLUMN, wxString::FromUTF8(PatchListOutputsText(patch, r)));
    }
    list->ApplyListLook(2, 0);
    if (selected >= 0)
        list->SelectRow(selected);
}

// Updates the outputs texts in place, without deleting rows, so the selection is left alone. The
// other rows are rewritten too: a patch entry holds a single channel, so an output typed for one
// channel may have left another.
void CPatchListDialog::RewriteOutputs()
{
    CXReportList* list = List();
    const PatchEntry* patch = Show().patch;
    for (int r = 0; r < PATCH_GRID_CELLS && r < list->GetItemCount(); ++r)
        list->SetItem(r, OUTPUTS_COLUMN, wxString::FromUTF8(PatchListOutputsText(patch, r)));
}

void CPatchListDialog::SelectFirstRow()
{
    CXReportList* list = List();
    list->SelectRow(0);
    list->EnsureVisible(0);
}

void CPatchListDialog::DestroyPopup()
{
    // A popup already on its way out (its own Enter, a flash's wait) is not closed twice.
    if (!m_popup.IsOpen() || ui::IsDestructionPending(m_popup.Window()))
        return;
    m_popup.Window()->Destroy();
    TellTestMode("popup:closed");
}

void CPatchListDialog::EditRow(long row)
{
    CXReportList* list = List();
    if (!list || row < 0 || row >= list->GetItemCount() || !m_setting.pack)
        return;
    if (PatchListChannelHoldsDevice(Show().patch, static_cast<int>(row))) {
        Box(m_setting.boxes.warnBox, "Pour patcher un Device, utilisez la fenêtre principale  [ Patch].");
        TellTestMode("device-row:" + std::to_string(row));
        return;
    }
    // Any open popup goes before m_editedRow changes, because its text belongs to the row it was
    // opened on.
    DestroyPopup();
    m_editedRow = row;
    m_editedColumn = OUTPUTS_COLUMN;
    // Scrolling has to come before the cell is measured and the popup is created: the rectangle
    // would be out of date, and the scroll handler would close the new popup.
    list->EnsureVisible(row);
    wxRect cell;
    list->GetSubItemRect(row, OUTPUTS_COLUMN, cell);
    // Sideways until the cell is in sight.
    if (cell.x < 0 || cell.GetRight() > list->GetClientSize().x) {
        // Scrolling by the cell's own x brings its left edge to the left of the client area,
        // whether it was cut off on the left (negative x) or on the right. The rectangle must then
        // be read again.
        list->ScrollList(cell.x, 0);
        list->GetSubItemRect(row, OUTPUTS_COLUMN, cell);
    }
    cell.SetPosition(list->ClientToScreen(cell.GetPosition()));
    // GetRight and GetBottom name the last pixel inside, while the placement takes the edge after
    // it: x 100 with width 50 gives 149, stored as 150.
    m_popup.placement = {cell.x, cell.y, cell.GetRight() + 1, cell.GetBottom() + 1};
    m_popup.spec = EditFieldSpec{};
    // The popup starts with the cell's present text and works in CP1252; ApplyTypedOutputs
    // converts the result back to UTF-8.
    m_popup.plainText = platform::Utf8ToCp1252(list->GetItemText(row, OUTPUTS_COLUMN).utf8_string());
    // Makes this dialog the popup's owner, whose OnMessage handles its end.
    m_popup.owner = Handle();
    if (m_popup.Create(this, *m_setting.pack, IDD_EDIT_POPUP_CHILD))
        TellTestMode("popup:" + std::to_string(row));
}

// Runs when the popup ends with its text accepted. The row is checked again, since the list may
// have changed since the popup opened.
void CPatchListDialog::ApplyTypedOutputs()
{
    CXReportList* list = List();
    const long row = m_editedRow;
    if (!list || row < 0 || row >= list->GetItemCount())
        return;
    const std::string typed = platform::Cp1252ToUtf8(m_popup.plainText);
    const PatchListOutcome outcome = ApplyPatchListText(m_setting.model->Targets(), static_cast<int>(row), typed);
    // The warning and the change are separate results, so a refused device address does not by
    // itself stop the list from being updated.
    if (outcome.deviceAddress > 0) {
        char text[96];
        std::snprintf(text, sizeof text, "Addresse(s) déjà assignée(s) à un Device.\n ( dmx Addr %d )",
                      outcome.deviceAddress);
        Box(m_setting.boxes.warnBox, text);
    }
    list->SetFocus();
    if (outcome.changed)
        RewriteOutputs();
    TellTestMode("applied:" + std::to_string(row) + ":" + PatchListOutputsText(Show().patch, static_cast<int>(row)));
}

void CPatchListDialog::ShowMenu()
{
    wxMenu menu;
    for (int i = 0; i < 3; ++i)
        menu.Append(FIRST_MENU_ITEM + i, MENU_TEXTS[i]);
    TellTestMode("menu");
    // A result of 0 becomes place -1, which the range test turns away without running a command.
    const int place = ui::PopupMenuCommand(this, menu, ScreenToClient(wxGetMousePosition())) - FIRST_MENU_ITEM;
    if (place >= 0 && place < 3)
        RunMenuCommand(MENU_COMMANDS[place]);
}

void CPatchListDialog::RunMenuCommand(int command)
{
    // The popup is closed first, because a command can refill the rows beneath it.
    DestroyPopup();
    if (RunMenuChoice(command))
        SelectFirstRow();
    TellTestMode("menu:" + std::to_string(command));
}

// False when a question was abandoned or the restore failed: the selection stays.
bool CPatchListDialog::RunMenuChoice(int command)
{
    const PatchTargets& targets = m_setting.model->Targets();
    switch (command) {
    case PATCH_LIST_MENU_CLEAR_ALL:
        if (Box(m_setting.boxes.questWarnBox, "Cette fonction effacera tout le Patch et tous les Devices.") != 1)
            return false;
        {
            // The inner block ends the PatchChangeAccess before the owner is told, so the guard is
            // held only for the change itself.
            PatchChangeAccess access(targets.guard);
            ClearPatch(Show());
        }
        ui::PostUiMessage(m_setting.owner, WM_CONSOLE_COMMAND, CONSOLE_CMD_PATCH_CLEARED, 0);
        break;
    case PATCH_LIST_MENU_ONE_TO_ONE:
        if (Box(m_setting.boxes.questWarnBox, "\nCette fonction effacera tous les Devices.") != 1)
            return false;
        {
            PatchChangeAccess access(targets.guard);
            PatchOneToOne(Show());
        }
        ui::PostUiMessage(m_setting.owner, WM_CONSOLE_COMMAND, CONSOLE_CMD_PATCH_ONE_TO_ONE, 0);
        break;
    case PATCH_LIST_MENU_RESTORE:
        // Restoring asks no question first. A failure still refills the list, so it shows the
        // patch as it now stands, but returns false to leave the selection alone.
        if (!m_setting.model->RestorePrevious(m_setting.backupPath)) {
            Box(m_setting.boxes.errorBox, "Erreur.\nRestore previous DevicesPatch.");
            Fill();
            return false;
        }
        ui::PostUiMessage(m_setting.owner, WM_CONSOLE_COMMAND, CONSOLE_CMD_PATCH_RESTORED, 0);
        // Refilled before the information box, so the restored patch is already in the list while
        // the box is up.
        Fill();
        Box(m_setting.boxes.infoBox, "\nPatch précédent restauré.");
        return true;
    default:
        return false;
    }
    Fill();
    return true;
}

// The popup's end is looked for first, with one callback for accepted text and one for a cancelled
// edit; whatever is not a popup end goes to the base class.
void CPatchListDialog::OnMessage(ui::UiMessageEvent& event)
{
    if (!HandleChildPopupEnd(
            event, List(), [this] { ApplyTypedOutputs(); }, [this] { TellTestMode("cancelled"); }))
        CConsoleDialog::OnMessage(event);
}

// Enter edits the selected row and does not end the dialog. With no row selected, EditRow rejects
// the negative index.
void CPatchListDialog::OnOK()
{
    if (CXReportList* list = List())
        EditRow(list->SelectedRow());
}

void CPatchListDialog::OnCancel()
{
    Close();
    EndDialog(ui::IDCANCEL);
}

// Reached from OnCancel and again from the destructor. The flag is set before anything else
// happens, so the owner gets a single closed message however the dialog goes away.
void CPatchListDialog::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    DestroyPopup();
    ui::PostUiMessage(m_setting.owner, WM_CONSOLE_COMMAND, CONSOLE_CMD_PATCH_LIST_CLOSED, 0);
    TellTestMode("closed");
}

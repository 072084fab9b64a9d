// The main dialog's start-up group: the second start-up phase (the start-up show, then the
// network) and the start's abort; the show opening's success steps.
#include "console/maindialog/MainDialog.h"
#include "console/screen/StateView.h"

#include "console/screen/CueView.h"

#include "console/screen/ChannelHeader.h"
#include "console/screen/ChannelView.h"

#include "console/core/CueTransport.h"
#include "console/core/StartupAbort.h"
#include "console/core/UiWait.h"
#include "console/desktop/DesktopFrame.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/maindialog/MainDialogParts.h"
#include "console/records/ProgramSetupRecords.h"
#include "console/showfile/ShowFileOperations.h"
#include "console/showfile/ShowPaths.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiThread.h"

#include <wx/window.h>

#include <cstdio>
#include <cstring>

using namespace facepack;

namespace {

constexpr uint64_t STARTUP_SUB_CODES[] = {CONSOLE_CMD_CONTINUE_STARTUP, CONSOLE_CMD_ABORT};

}  // namespace

const HandlerGroup& CMainDialog::StartupGroup()
{
    static const HandlerGroup group{"Start-up", STARTUP_SUB_CODES, {}, &CMainDialog::OnStartupCommand, nullptr};
    return group;
}

void CMainDialog::OnStartupCommand(uint64_t subCode, int64_t)
{
    if (subCode == CONSOLE_CMD_CONTINUE_STARTUP)
        ContinueStartup();
    else if (subCode == CONSOLE_CMD_ABORT)
        AbortConsoleStart(CONSOLE_ERROR_INIT_FAILED);
}

// The waits of the second phase pump messages: a quit taken meanwhile asks for the dialog's
// destruction and the system release may free what the phase would touch next, so each step
// after a wait first makes sure the dialog is not going.
bool CMainDialog::Ending()
{
    return m_destroyed || IsBeingDeleted() || ui::IsDestructionPending(this);
}

void CMainDialog::ContinueStartup()
{
    WaitPumpingMessages(500);
    m_pIndependentsDialog->Minimise();
    m_pDeviceCuesDialog->Minimise();
    WaitPumpingMessages(500);
    if (Ending())
        return;
    ContinueStartupShow();
    if (Ending())
        return;
    ContinueStartupNetwork();
    if (Ending())
        return;
    if (MainDialogTestMode())
        PrintButtonPlaces();
    OpenTransferDialogAtStart();
}

// In test mode the places of the transport buttons, Patch, Outputs, Devices, Clear, Park, Record,
// SAVE, the effects' New and List, Palettes, and Quit, the grid's cells and the level editor's field and its
// unit check on the screen, for the tests that click them from outside.
void CMainDialog::PrintButtonPlaces() const
{
    for (int id : {IDC_MAIN_GO, IDC_MAIN_HOLD, IDC_MAIN_BACK, IDC_MAIN_PATCH, IDC_MAIN_OUTPUTS, IDC_MAIN_DEVICES,
                   IDC_MAIN_CLEAR, IDC_MAIN_PARK, IDC_MAIN_RECORD, IDC_MAIN_SAVE, IDC_MAIN_NEW, IDC_MAIN_LIST,
                   IDC_MAIN_GOTO, IDC_MAIN_NEXT, IDC_MAIN_GROUPS, IDC_MAIN_PALETTES, IDC_MAIN_QUIT})
        if (wxWindow* button = Control(id)) {
            const wxRect place = button->GetScreenRect();
            std::fprintf(stderr, "button:%d:%d:%d:%d:%d\n", id, place.x, place.y, place.width, place.height);
        }
    PrintChannelGridPlaces();
    if (const CNXChannelsEditorDialog* editor = LevelEditorPanel())
        for (int id : {IDC_CHANED_LEVEL, IDC_CHANED_DMX_UNIT, IDC_CHANED_DEFAULT, IDC_CHANED_MINUS, IDC_CHANED_PLUS,
                       IDC_CHANED_PRESET1, IDC_CHANED_PRESET2, IDC_CHANED_PRESET3, IDC_CHANED_PRESET4, IDC_CHANED_CUT,
                       IDC_CHANED_COPY, IDC_CHANED_PASTE, IDC_CHANED_CCC})
            if (const wxWindow* control = editor->FindWindow(id)) {
                const wxRect place = control->GetScreenRect();
                std::fprintf(stderr, "editor-field:%d:%d:%d:%d:%d\n", id, place.x, place.y, place.width, place.height);
            }
    PrintCueListPlaces();
    for (int id : {IDC_MAIN_PAGE_PREVIOUS, IDC_MAIN_PAGE_RELOAD, IDC_MAIN_PAGE_NEXT, IDC_MAIN_SUB_HEADER})
        if (wxWindow* button = FindWindow(id)) {
            const wxRect place = button->GetScreenRect();
            std::fprintf(stderr, "page-button:%d:%d:%d:%d:%d\n", id, place.x, place.y, place.width, place.height);
        }
    m_pSubPages->PrintStripPlaces();
    std::fflush(stderr);
}

namespace {

wxRect OnScreen(const wxWindow& view, const CellRect& cell)
{
    return wxRect(view.ClientToScreen(wxPoint(cell.left, cell.top)),
                  wxSize(cell.right - cell.left, cell.bottom - cell.top));
}

void PrintPlace(const char* name, int index, const wxRect& place)
{
    std::fprintf(stderr, "%s:%d:%d:%d:%d:%d\n", name, index, place.x, place.y, place.width, place.height);
}

}  // namespace

// The first page's cells (frame, number tab, level line) and the header's cells and page buttons
// on the screen, for the tests that click them and look at their pixels.
void CMainDialog::PrintChannelGridPlaces() const
{
    const CQZNXChannelView* grid = m_channelViews.Grid();
    const CQZNXChannelHeader* header = m_channelViews.Header();
    if (grid == nullptr || header == nullptr)
        return;
    for (int channel = 0; channel < 16; ++channel) {
        PrintPlace("cell-frame", channel + 1, OnScreen(*grid, grid->CellFrame(channel)));
        PrintPlace("cell-number", channel + 1, OnScreen(*grid, grid->NumberLine(channel)));
        PrintPlace("cell-level", channel + 1, OnScreen(*grid, grid->LevelLine(channel)));
    }
    const auto onHeader = [header](const wxRect& cell) {
        return wxRect(header->ClientToScreen(cell.GetPosition()), cell.GetSize());
    };
    PrintPlace("header-cue", 0, onHeader(header->CueCell()));
    PrintPlace("header-target", 17, onHeader(header->EditTargetCell()));
    PrintPlace("header-state", 75, onHeader(header->StateFrame()));
    for (int id : {IDC_HEADER_PAGE_NEXT, IDC_HEADER_PAGE_PREVIOUS})
        if (const wxWindow* button = header->FindWindow(id))
            PrintPlace("header-page", id, button->GetScreenRect());
    // "Bal" last: a test reads the others once it is there.
    PrintPlace("header-check", 71,
               wxRect(header->ClientToScreen(header->CheckFrame().GetPosition()), header->CheckFrame().GetSize()));
    PrintPlace("header-bal", 72,
               wxRect(header->ClientToScreen(header->BalFrame().GetPosition()), header->BalFrame().GetSize()));
}

// The cue list's hit areas (row * 8 + area) and the status line on the screen.
void CMainDialog::PrintCueListPlaces() const
{
    if (const CQZNXCueView* list = m_cueListViews.List())
        for (int row = 0; row < CUE_LIST_ROWS; ++row)
            for (int area = 0; area < CUE_HIT_AREAS; ++area) {
                const CellRect& hit = list->HitArea(row, area);
                PrintPlace("cuelist-hit", row * CUE_HIT_AREAS + area, OnScreen(*list, hit));
            }
    if (m_stateLine != nullptr)
        PrintPlace("status-line", 1241, m_stateLine->GetScreenRect());
}

void CMainDialog::ContinueStartupShow()
{
    WaitPumpingMessages(750);
    if (Ending())
        return;
    // A missing file leaves the library empty silently; another version or a damaged file gives
    // the load error and an empty library.
    if (m_context.DeviceTemplateLibrary.templates != nullptr)
        LoadDeviceTemplateLibrary(m_context.DeviceTemplateLibrary);
    const char* name = nullptr;
    if (!StartupShowName(name))
        return;
    const uint8_t action = m_context.programSetup->startAction;
    if (action == START_ACTION_LAST_SHOW || action == START_ACTION_LAST_SESSION) {
        OpenStartupShow(action, name);
        return;
    }
    NotifyLevelEditor();
    m_context.StartupShowDone.store(1);
}

// The last show, or the previous-session copy that "[LastBackup].bin" names, opened in a show
// change; a failure leaves the console without a show, its controls disabled.
void CMainDialog::OpenStartupShow(uint8_t action, const std::string& name)
{
    if (m_context.Show() != nullptr)
        m_context.AutoSave = m_context.AutoSaveEnabled;
    BeginShowChange();
    bool opened = false;
    if (action == START_ACTION_LAST_SHOW) {
        opened = OpenShow(name) == 1;
    } else {
        SetupFoldersNVX& folders = CurrentFolders();
        LastBackupInfo info{};
        opened = ReadLastBackupInfo(folders, info) == 1 &&
                 OpenShowFromFolder(std::string(FieldView(info.showName, sizeof info.showName)), folders) == 1;
    }
    if (!opened) {
        EndShowChangeFailed(SHOW_OPEN_ERROR);
        return;
    }
    EndShowChangeDone(ShowEntry::Open);
}

// The start action's show name; false when the start action opens nothing or names no show.
bool CMainDialog::StartupShowName(const char*& name) const
{
    const ProgramSetup2035* setup = m_context.programSetup;
    if (setup == nullptr || setup->startAction == START_ACTION_NOTHING)
        return false;
    const uint32_t startOptions = DesktopFrame != nullptr ? DesktopFrame->Desktop().StartOptions : 0;
    name = (startOptions & START_OPTION_WINDOWS_PATHS) != 0 ? setup->lastShowNameAlt
                                                            : setup->folders[SETUP_FOLDER_LAST_SHOW_NAME];
    return name[0] != 0;
}

void CMainDialog::ContinueStartupNetwork()
{
    WaitPumpingMessages(300);
    if (Ending())
        return;
    NotifyLevelEditor();
    WaitPumpingMessages(300);
    if (Ending())
        return;
    // The start options may ask for the grand master panel beside the show.
    if (m_context.Show() != nullptr && m_context.programSetup != nullptr &&
        (m_context.programSetup->startFlags & START_FLAG_OPEN_GRAND_MASTER) != 0) {
        m_pGrandMasterDialog->OpenPanel();
        WaitPumpingMessages(300);
        if (Ending())
            return;
    }
    ApplyStartupNetworkSetup();
    ConnectFeedbackFromSetup(m_context.transport, m_context.NetworkSetup);
    OpenRemoteControl();
    // The sounds' item of the status line, and its sound flag that the cue sound follows.
    if (m_stateLine != nullptr)
        m_stateLine->SetStatus(m_context.SoundsOn() ? STATUS_SOUNDS_ON : STATUS_EVENT_SOUNDS_OFF);
    else if (m_context.SoundsOn())
        m_context.SetStatusBits(STATUS_SOUNDS_ON);
    else
        m_context.ClearStatusBits(STATUS_SOUNDS_ON);
    // The manual crossfade at rest.
    if (m_core.transport != nullptr)
        m_context.transport->ClearManualCrossfade();
    if (wxWindow* frame = GetParent())
        frame->Raise();
}

// The network settings: a missing file is written cleared, an older one converted; then the
// network opens on the adapter they name (silently closed when anything fails).
void CMainDialog::ApplyStartupNetworkSetup()
{
    NetworkSetup& setup = m_context.NetworkSetup;
    std::memset(&setup, 0, sizeof setup);
    if (m_core.networkFolder.empty())
        return;
    LoadNetworkSetup(setup, m_core.networkFolder);
    if (m_context.networkCalls == nullptr)
        return;
    uint64_t word = m_context.StatusWord.load();
    const uint64_t before = word;
    ApplyNetworkSetup(setup.adapterIndex, setup, *m_context.networkCalls, &word);
    m_context.SetStatusBits(word & ~before);
    m_context.ClearStatusBits(before & ~word);
}

void CMainDialog::FinishShowOpening()
{
    if (m_core.transport == nullptr)
        return;
    m_context.transport->ResetToFirstCue();
    m_showLoaded = m_context.transport->Show() != nullptr;
    EnableControls();
    m_context.EndShowChange();
    m_context.ClearStatusBits(STATUS_DMX_NO_OUTPUT);
    for (const std::unique_ptr<ViewModule>& module : m_modules)
        module->OnShowSetUp();
    if (ShowObject* show = m_context.transport->Show())
        m_grid->SetLayerMode(show->setup.layerSetting);
    ClearCueTexts();
    if (CQZNXCueView* cueList = m_cueListViews.List())
        cueList->SetRowsEnabled(1);
    m_grid->ShowLastSelected();
    RefreshChannelLevelEditor();
    m_context.StartupShowDone.store(1);
    ShowTransport();
}

void CMainDialog::CopyViewsToShow(ShowObject& show)
{
    for (const std::unique_ptr<ViewModule>& module : m_modules)
        module->SaveToShow(show);
    if (CNXChannelsEditorDialog* editor = LevelEditorPanel())
        editor->SavePresets(show);
}

// The modules learn that no show is open (an opening that failed closes what it began).
void CMainDialog::TellShowClosed()
{
    for (const std::unique_ptr<ViewModule>& module : m_modules)
        module->OnShowClosed();
    m_grid->SetLayerMode(0);
    ClearCueTexts();
}

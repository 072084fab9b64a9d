/*
 * Runs the uninstaller's window from the start checks to the closing message. RunTidyaway resolves
 * the folders and shows CTidyawayDlg; OnOK turns the two boxes into step flags and gives
 * RunUninstallSteps hooks that lead back into the dialog. RunStep does a step's removal, while the
 * begin, end and fail hooks update picture, text and bars. Everything runs on the window's own
 * thread, with pumped waits between the changes, so events can arrive in mid-run; m_busy is what
 * keeps OnOK and OnCancel from acting on them.
 */
#include "maintenance/Tidyaway/TidyawayDlg.h"

#include "console/screen/ColorBrushTable.h"
#include "console/screen/DialogLook.h"
#include "maintenance/Kitbench/hostednetwork/HostedNetwork.h"
#include "maintenance/Tidyaway/SettingsRemoval.h"
#include "maintenance/Tidyaway/TidyawayResources.h"
#include "maintenance/Tidyaway/UninstallSteps.h"
#include "platform/Process.h"
#include "platform/PumpedWait.h"
#include "toolshared/dialogs/ToolDialogResources.h"
#include "toolshared/dialogs/ToolMessageDialog.h"
#include "ui/OwnerDrawControls.h"

#include <sys/stat.h>
#include <unistd.h>

#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace tidyaway {

namespace {

// The pauses let the user follow each step on the window.
constexpr int kStartWaitMs = 400;
constexpr int kBeginTextWaitMs = 200;
constexpr int kBeginBarWaitMs = 600;
constexpr int kEndWaitMs = 600;

// Hidden by OnInitDialog and shown by ShowRunControls once the run starts.
const int kRunControls[] = {IDC_TIDYAWAY_STEP_PICTURE, IDC_TIDYAWAY_STEP_TEXT, IDC_TIDYAWAY_STEP_FRAME,
                            IDC_TIDYAWAY_STARTED, IDC_TIDYAWAY_SUCCEEDED};

bool Exists(const std::string& path)
{
    // lstat looks at the path itself, so a link whose target is gone still counts as existing. An
    // empty path counts as missing.
    struct stat st {};
    return !path.empty() && lstat(path.c_str(), &st) == 0;
}

// The step's outcome in test mode, with the reason of a failure.
void ReportStep(int step, const char* outcome, const std::string& detail)
{
    tooldialogs::ReportToolLine("step", outcome, std::to_string(step) + (detail.empty() ? "" : ":" + detail));
}

}  // namespace

TidyawayPlaces CurrentTidyawayPlaces(const UninstallFolders& folders)
{
    TidyawayPlaces places;
    places.pkexec = platform::FindProgramOnPath("pkexec");
    places.helper = folders.installFolder + "/" + SYSHELPER_PROGRAM_NAME;
    places.mimeUpdater = platform::FindProgramOnPath("update-mime-database");
    places.ftdiRule = "/etc/udev/rules.d/60-brevantor-ftdi.rules";
    places.policy = std::string("/usr/share/polkit-1/actions/") + SYSHELPER_POLICY_NAME;
    return places;
}

int ShowUninstallMessage(wxWindow* owner, const std::string& text, int kind, bool withCancel)
{
    tooldialogs::ToolMessageRequest request;
    request.text = text;
    request.caption = TIDYAWAY_CAPTION;
    request.kind = kind;
    request.buttons = withCancel ? tooldialogs::TOOLMSG_OK_CANCEL : tooldialogs::TOOLMSG_OK;
    // Holds the address of the resource table, so Resources() has to return a reference to an
    // object that outlives the dialog.
    request.pictures = &Resources();
    request.pictureIds[0] = IDB_TIDYAWAY_BOX_INFO;
    request.pictureIds[1] = IDB_TIDYAWAY_BOX_WARNING;
    request.pictureIds[2] = IDB_TIDYAWAY_BOX_ERROR;
    return tooldialogs::RunToolMessageDialog(owner, request);
}

CTidyawayDlg::CTidyawayDlg(UninstallFolders folders, TidyawayPlaces places)
    : m_folders(std::move(folders)), m_places(std::move(places))
{
}

bool CTidyawayDlg::Create(wxWindow* parent)
{
    return CreateFromTemplate(parent, Resources(), IDD_TIDYAWAY);
}

bool CTidyawayDlg::OnInitDialog()
{
    if (wxIcon icon = ui::LoadIconResource(Resources(), IDI_TIDYAWAY); icon.IsOk())
        SetIcon(icon);
    // The base class goes first: the lines below look up controls and measure the window.
    if (!ui::TemplateDialog::OnInitDialog())
        return false;
    if (auto* banner = Control(IDC_TIDYAWAY_BANNER)) {
        const wxSize client = GetClientSize();
        // Centres the banner across the client width and keeps its height on the window: a client
        // width of 500 and a banner of 300 give x = 100.
        banner->Move((client.x - banner->GetSize().x) / 2, banner->GetPosition().y);
    }
    // The drivers go by default, while the user's data goes only if the user ticks the box.
    if (auto* drivers = Control<wxCheckBox>(IDC_TIDYAWAY_DRIVERS))
        drivers->SetValue(true);
    if (auto* userData = Control<wxCheckBox>(IDC_TIDYAWAY_USER_DATA))
        userData->SetValue(false);
    for (int id : kRunControls)
        if (auto* control = Control(id))
            control->Hide();
    for (int id : {IDC_TIDYAWAY_STARTED, IDC_TIDYAWAY_SUCCEEDED})
        if (auto* bar = Control<ui::ProgressBar>(id)) {
            // A starting range for the hidden bars; OnOK replaces it with the number of chosen
            // steps before they are shown.
            bar->SetRange(5);
            bar->SetValue(0);
        }
    return true;
}

bool CTidyawayDlg::Checked(int id) const
{
    auto* box = Control<wxCheckBox>(id);
    return box && box->GetValue();
}

std::string CTidyawayDlg::StepText() const
{
    auto* text = Control(IDC_TIDYAWAY_STEP_TEXT);
    return text ? text->GetLabel().ToStdString() : std::string();
}

int CTidyawayDlg::StartedBarValue() const
{
    auto* bar = Control<ui::ProgressBar>(IDC_TIDYAWAY_STARTED);
    // -1 tells a missing control from a bar that stands at 0.
    return bar ? bar->GetValue() : -1;
}

int CTidyawayDlg::SucceededBarValue() const
{
    auto* bar = Control<ui::ProgressBar>(IDC_TIDYAWAY_SUCCEEDED);
    return bar ? bar->GetValue() : -1;
}

int CTidyawayDlg::BarRange() const
{
    // Reading one bar is enough, since OnInitDialog and OnOK give both the same range.
    auto* bar = Control<ui::ProgressBar>(IDC_TIDYAWAY_STARTED);
    return bar ? bar->GetRange() : -1;
}

bool CTidyawayDlg::ConfirmUserDataRemoval()
{
    const std::string text = "\nLes Shows de " + m_folders.userDataFolder + " seront supprimés.";
    // The message dialog returns 1 for OK, so Cancel counts as a refusal.
    return ShowUninstallMessage(this, text, tooldialogs::TOOLMSG_WARNING, true) == 1;
}

void CTidyawayDlg::OnOK()
{
    // The waits during the run dispatch events, so OK could come in again and start a second run
    // inside the first.
    if (m_busy)
        return;
    const bool userData = Checked(IDC_TIDYAWAY_USER_DATA);
    // A refusal returns before anything has changed: the window stays open with its boxes as they
    // were, and the user can choose again.
    if (userData && !ConfirmUserDataRemoval())
        return;
    // Kept in a member because RunStep reads it again in step 1 to decide who removes the policy.
    m_flags = UninstallStepFlags(Checked(IDC_TIDYAWAY_DRIVERS), userData);
    const int count = ChosenStepCount(m_flags);
    for (int id : {IDC_TIDYAWAY_STARTED, IDC_TIDYAWAY_SUCCEEDED})
        if (auto* bar = Control<ui::ProgressBar>(id)) {
            bar->SetRange(count);
            bar->SetValue(0);
        }
    // Has to be set before the first pumped wait below, which may already deliver another OK or
    // Cancel. It is not reset, as the dialog closes at the end of the run.
    m_busy = true;
    ShowRunControls();
    platform::WaitPumping(kStartWaitMs);
    UninstallRunHooks hooks;
    // The hooks capture this and are local to the call, so they are meant for use during
    // RunUninstallSteps and not after it.
    hooks.run = [this](int step) { return RunStep(step); };
    hooks.begin = [this](int step, int) { BeginUninstallStep(step); };
    hooks.end = [this](int step, int) { EndUninstallStep(step); };
    hooks.fail = [this](int step) { FailUninstallStep(step); };
    const UninstallRunResult result = RunUninstallSteps(m_flags, hooks);
    m_failedStep = result.failedStep;
    m_finished = true;
    if (result.ok)
        ShowUninstallMessage(this, UNINSTALL_DONE_TEXT, tooldialogs::TOOLMSG_WARNING);
    else
        ShowUninstallMessage(this, UNINSTALL_ERROR_TEXT, tooldialogs::TOOLMSG_ERROR);
    // Closes with IDOK after a failed run too; FailedStep() tells the two apart.
    EndDialog(ui::IDOK);
}

void CTidyawayDlg::OnCancel()
{
    // Returns without closing, so a run in progress cannot lose its window halfway through a
    // removal.
    if (m_busy)
        return;
    ShowUninstallMessage(this, UNINSTALL_CANCELLED_TEXT, tooldialogs::TOOLMSG_WARNING);
    EndDialog(ui::IDCANCEL);
}

void CTidyawayDlg::ShowRunControls()
{
    for (int id : kRunControls)
        if (auto* control = Control(id))
            control->Show();
    // Takes away the buttons, but Escape and the close box need none, so the m_busy checks are
    // still required.
    for (int id : {ui::IDOK, ui::IDCANCEL})
        if (auto* button = Control(id))
            button->Hide();
}

void CTidyawayDlg::SetStepPicture(int bitmapId)
{
    if (auto* picture = Control<wxStaticBitmap>(IDC_TIDYAWAY_STEP_PICTURE)) {
        picture->SetBitmap(ui::LoadBitmapResource(Resources(), bitmapId));
        picture->Refresh();
        // Paints at once instead of at the next paint event, because the removal that follows may
        // keep the thread from handling events.
        picture->Update();
    }
}

void CTidyawayDlg::SetStepText(const char* text)
{
    if (auto* control = Control(IDC_TIDYAWAY_STEP_TEXT))
        control->SetLabel(wxString::FromUTF8(text));
}

void CTidyawayDlg::StepBar(int id)
{
    // Moves by one because OnOK set the range to the count of chosen steps: with three chosen,
    // each call moves the bar a third of its length.
    if (auto* bar = Control<ui::ProgressBar>(id))
        bar->SetValue(bar->GetValue() + 1);
}

void CTidyawayDlg::BeginUninstallStep(int step)
{
    ++m_started;
    SetStepPicture(IDB_TIDYAWAY_RUNNING);
    // Steps count from 1 and the text table from 0, so step 1 reads entry 0. A step of 0 would
    // read before the table.
    SetStepText(UNINSTALL_STEP_TEXTS[step - 1].running);
    ReportStep(step, "begin", "");
    // The text appears 200 ms before the bar moves, and the removal itself starts no sooner than
    // 600 ms after that.
    platform::WaitPumping(kBeginTextWaitMs);
    StepBar(IDC_TIDYAWAY_STARTED);
    platform::WaitPumping(kBeginBarWaitMs);
}

void CTidyawayDlg::EndUninstallStep(int step)
{
    ++m_succeeded;
    StepBar(IDC_TIDYAWAY_SUCCEEDED);
    SetStepPicture(IDB_TIDYAWAY_DONE);
    SetStepText(UNINSTALL_STEP_TEXTS[step - 1].success);
    ReportStep(step, "end", "");
    platform::WaitPumping(kEndWaitMs);
    // Clears picture and text between steps, so that two steps in a row are seen as separate.
    SetStepPicture(IDB_TIDYAWAY_IDLE);
    SetStepText("");
    platform::WaitPumping(kEndWaitMs);
}

void CTidyawayDlg::FailUninstallStep(int step)
{
    // Neither bar nor counter moves here: the failed step stays counted as started but not
    // succeeded, and its picture and text remain behind the error message.
    SetStepPicture(IDB_TIDYAWAY_FAILED);
    SetStepText(UNINSTALL_STEP_TEXTS[step - 1].error);
}

bool CTidyawayDlg::RunStep(int step)
{
    RemovalResult result;
    // Each case does one step's removal and leaves its outcome in result. The numbers are the same
    // 1-based ones that index UNINSTALL_STEP_TEXTS, so a new step needs its case and its texts
    // together.
    switch (step) {
    case 1:
        // Kitbench's virtual WiFi network first: none, or no NetworkManager, leaves nothing to do.
        if (kitbench::DeleteHostedNetwork() == kitbench::WifiResult::DeletionError) {
            // Ends step 1 before the policy is touched, and with ok false the whole run stops
            // here.
            result = RemovalResult{false, 0, "the virtual WiFi network's profile could not be removed"};
            break;
        }
        // The helper's action goes here unless the drivers' step takes it away with the rule.
        result = (m_flags & UNINSTALL_STEP_DRIVERS)
                     ? RemovalResult{true, 0, {}}
                     : RunHelperRemovals(m_places.pkexec, m_places.helper, {{"remove-policy", m_places.policy}});
        break;
    case 2:
        result = RemoveSettingsStep(m_folders.dataHome, m_places.mimeUpdater);
        break;
    case 3:
        result = RemoveMenuAndDesktopEntries(m_folders);
        break;
    case 4:
        // The policy is looked up at this moment, not at the start. Without the drivers' step,
        // step 1 has already had it removed; with that step chosen, it normally still exists and
        // is left for step 5.
        result = RemoveProgramFilesStep(m_folders, Exists(m_places.policy));
        break;
    case 5:
        // Rule and policy go to the helper in one call, the rule first. This is the removal that
        // step 1 leaves to the drivers' step.
        result = RunHelperRemovals(m_places.pkexec, m_places.helper,
                                   {{"remove-ftdi-rule", m_places.ftdiRule}, {"remove-policy", m_places.policy}});
        break;
    case 6:
        result = RemoveUserDataStep(m_folders);
        break;
    default:
        break;
    }
    // The failure is reported here because the fail hook is given the step's number but not the
    // reason.
    if (!result.ok)
        ReportStep(step, "fail", result.error);
    return result.ok;
}

bool CTidyawayDlg::OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors)
{
    return HandleDialogCtlColor(colors, control, kind, CTLFLAG_ALL, nullptr);
}

int RunTidyaway()
{
    if (!CreateColorBrushes()) {
        // Releases the table after a failed creation as well, as do the other ways out of this
        // function.
        TheColorBrushTable().Release();
        return 1;
    }
    // Without resolved folders there is nothing the steps could work on, so the program ends
    // before a window opens.
    const auto folders = ResolveUninstallFolders(CurrentUninstallFolderSources());
    if (!folders) {
        tooldialogs::ReportToolLine("box", "error", START_ERROR_TEXT);
        wxMessageBox(wxString::FromUTF8(START_ERROR_TEXT), TIDYAWAY_CAPTION, wxOK | wxICON_ERROR);
        TheColorBrushTable().Release();
        return 1;
    }
    {
        // The inner block destroys the dialog before the brush table is released, so the window is
        // gone before the brushes its colour handling uses.
        CTidyawayDlg dialog(*folders, CurrentTidyawayPlaces(*folders));
        if (dialog.Create(nullptr))
            dialog.RunModal();
    }
    TheColorBrushTable().Release();
    // 0 means that the start checks passed; a cancelled run or a failed step also ends here and is
    // told to the user by message.
    return 0;
}

}  // namespace tidyaway

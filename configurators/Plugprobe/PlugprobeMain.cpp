/*
 * Leads the operator through a chain of modal boxes to a working USB-DMX interface. RunLoop
 * repeats plug in, wait, check and probe until the device opens, the operator declines or the
 * helper cannot be run; on the way it may have the udev rule installed. PlugprobeMain turns the
 * outcome into the exit code, after offering the report whatever happened. The FTDI layer is
 * loaded anew for the probe in each round and again for the report, so nothing of it is shared
 * between them. In test mode the wait window also writes lines that a test can follow.
 */
#include "configurators/Plugprobe/PlugprobeMain.h"

#include "configurators/Plugprobe/FtdiDeviceNode.h"
#include "configurators/Plugprobe/FtdiProbe.h"
#include "configurators/Plugprobe/PlugprobeResources.h"
#include "configurators/Plugprobe/UsbDmxReport.h"
#include "engines/ftdi/FtdiDriver.h"
#include "platform/Process.h"
#include "platform/PumpedWait.h"
#include "platform/UserFolders.h"
#include "toolshared/dialogs/ToolDialogResources.h"
#include "toolshared/dialogs/ToolMessageDialog.h"
#include "ui/TemplateDialog.h"
#include "ui/WindowMessages.h"

#include <wx/statbmp.h>
#include <wx/utils.h>

#include <unistd.h>

#include <memory>

namespace plugprobe {

namespace {

using tooldialogs::TOOLMSG_ERROR;
using tooldialogs::TOOLMSG_INFO;
using tooldialogs::TOOLMSG_OK;
using tooldialogs::TOOLMSG_OK_CANCEL;
using tooldialogs::TOOLMSG_WARNING;
using tooldialogs::TOOLMSG_YES_NO;

constexpr const char* kPlugInText = "Branchez l'interface USB-DMX au port USB,\npuis cliquez sur [OK].";
constexpr const char* kNotFoundText =
    "Interface USB-DMX introuvable ou erreur de driver.\nVoulez-vous réinstaller les drivers ?";
constexpr const char* kUnplugText = "Débranchez l'interface USB-DMX du port USB,\npuis cliquez sur [OK].";
constexpr const char* kInterruptedText = "La procédure a été interrompue.";
constexpr const char* kDriversErrorText = "Erreur : drivers";
constexpr const char* kReportQuestionText = "Voulez-vous générer un fichier-rapport d'erreurs ?";
constexpr const char* kLibraryErrorText = "Erreur : libftdi1.";
constexpr const char* kWriteErrorText = "Erreur : écriture fichier.";
constexpr const char* kReportWrittenText = "fichier-rapport généré sur le bureau.";
constexpr const char* kWaitText = "Détection d'interface en cours ...\nAttendez ...";
// pkexec waits for the operator's password; half an hour bounds a forgotten prompt.
constexpr int kHelperLimitMs = 30 * 60 * 1000;

// Gives back the id of the button that closed the box. Callers compare it with the one consenting
// button, so Escape or any other way out counts as a refusal.
int Box(const std::string& text, int kind, int buttons)
{
    tooldialogs::ToolMessageRequest request;
    request.text = text;
    request.caption = PLUGPROBE_CAPTION;
    request.kind = kind;
    request.buttons = buttons;
    return tooldialogs::RunToolMessageDialog(nullptr, request);
}

// The wait window ignores every input: Enter, Escape and a close request leave it as it is (it is
// not disabled, which would grey its text and icon out).
class WaitWindow : public ui::TemplateDialog {
public:
    WaitWindow()
    {
        // A veto is allowed only when CanVeto says so, hence the test. The event is not skipped,
        // so the default handling, which would destroy the window, does not run.
        Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) {
            if (event.CanVeto())
                event.Veto();
        });
    }

protected:
    void OnOK() override {}
    void OnCancel() override {}

    // Text and icon are filled in before the base class finishes the set-up. A control missing
    // from the template is passed over, and so is an icon that does not load.
    bool OnInitDialog() override
    {
        if (wxWindow* text = Control(IDC_PLUGPROBE_WAIT_TEXT))
            text->SetLabel(wxString::FromUTF8(kWaitText));
        if (auto* icon = Control<wxStaticBitmap>(IDC_PLUGPROBE_WAIT_ICON)) {
            wxIcon picture = ui::LoadIconResource(Resources(), IDI_PLUGPROBE);
            if (picture.IsOk())
                icon->SetIcon(picture);
        }
        return ui::TemplateDialog::OnInitDialog();
    }
};

// In test mode, the icon's place on the screen once the window is there: "place:1000:x,y,w,h".
void ReportIconPlace(WaitWindow& window)
{
    if (!tooldialogs::ToolTestMode())
        return;
    wxWindow* icon = window.Control(IDC_PLUGPROBE_WAIT_ICON);
    // The place is read only once the window is on the screen. Events are pumped for at most 2000
    // ms meanwhile; if the window does not show by then, no line is written and the run goes on.
    if (!icon || !platform::WaitPumping(2000, [&] { return window.IsShownOnScreen(); }))
        return;
    const wxRect place = icon->GetScreenRect();
    tooldialogs::ReportToolLine("place", "1000",
                                std::to_string(place.x) + "," + std::to_string(place.y) + "," +
                                    std::to_string(place.width) + "," + std::to_string(place.height));
}

// The wait window for the settling time: shown and painted, but every input is ignored, under the
// wait cursor.
void ShowWaitWindow()
{
    // On the heap, because a wx window that was created is ended with Destroy, which may put off
    // the deletion until its events are handled. One that was never created is deleted directly
    // below.
    auto* window = new WaitWindow();
    const bool made = window->CreateFromTemplate(nullptr, Resources(), IDD_PLUGPROBE_WAIT);
    if (made) {
        window->Show();
        tooldialogs::ReportToolLine("wait", "130", kWaitText);
        ReportIconPlace(*window);
    }
    wxBeginBusyCursor();
    // Events are pumped during the 5000 ms so that the window gets painted. The wait takes place
    // even when the window could not be made, since the interface needs the time to settle either
    // way.
    platform::WaitPumping(PLUGPROBE_WAIT_MS);
    wxEndBusyCursor();
    if (made)
        window->Destroy();
    else
        delete window;
}

// Our udev rule through the privileged helper; false when the helper could not be started.
bool InstallUdevRule(const PlugprobeSetting& setting)
{
    std::vector<std::string> args;
    if (!setting.asRoot)
        args.push_back("/usr/bin/pkexec");
    args.push_back(setting.helperPath);
    args.push_back("ftdi-rule");
    // The first argument is what gets started: pkexec for an ordinary user, as in pkexec, helper,
    // ftdi-rule, or the helper itself for root. Testing it first avoids a start that cannot
    // succeed.
    if (access(args[0].c_str(), X_OK) != 0)
        return false;
    int exitCode = platform::PROCESS_STILL_ACTIVE;
    return platform::RunHiddenProcess(args, kHelperLimitMs, exitCode);
}

// Failed has already shown its error box, while Interrupted still gets one from PlugprobeMain;
// both end with exit code 1.
enum class Outcome { Opened, Interrupted, Failed };

// Returns the outcome so that a caller can show the error and leave the loop in one statement.
Outcome Fail(const char* text)
{
    Box(text, TOOLMSG_ERROR, TOOLMSG_OK);
    return Outcome::Failed;
}

// Each round begins with the plug-in box. Only a Yes to the retry question or a finished rule
// installation leads to another round; every other path returns.
Outcome RunLoop(const PlugprobeSetting& setting)
{
    for (;;) {
        if (Box(kPlugInText, TOOLMSG_INFO, TOOLMSG_OK_CANCEL) != ui::IDOK)
            return Outcome::Interrupted;
        ShowWaitWindow();
        std::string dateAndVersion, description;
        const bool found = CheckFtdiDeviceNode(setting.root, dateAndVersion);
        // The probe runs even when the node check has failed, but its result counts only together
        // with found: a device that opens without an accepted node is still told as not found.
        const bool probed = ProbeFtdiDevices(description);
        if (found) {
            if (probed) {
                Box(FoundBoxText(dateAndVersion, true, description), TOOLMSG_INFO, TOOLMSG_OK);
                return Outcome::Opened;
            }
            if (Box(FoundBoxText(dateAndVersion, false, description), TOOLMSG_WARNING, TOOLMSG_YES_NO) != ui::IDYES)
                return Outcome::Interrupted;
            continue;
        }
        if (Box(kNotFoundText, TOOLMSG_WARNING, TOOLMSG_YES_NO) != ui::IDYES)
            return Outcome::Interrupted;
        // The box has only an OK button, so its answer is not looked at. The interface is
        // unplugged before the rule goes in because udev applies a rule when a device is added,
        // which plugging in again in the next round brings about.
        Box(kUnplugText, TOOLMSG_INFO, TOOLMSG_OK);
        if (!InstallUdevRule(setting))
            return Fail(kDriversErrorText);
    }
}

}  // namespace

// root stays empty and so means the machine's own paths. The helper is taken from the program's
// own folder, and an effective user id of 0 makes pkexec needless.
PlugprobeSetting MachineSetting()
{
    PlugprobeSetting setting;
    setting.helperPath = platform::ExecutableFolder() + "/brevantor-syshelper";
    setting.asRoot = geteuid() == 0;
    return setting;
}

std::string FoundBoxText(const std::string& dateAndVersion, bool probed, const std::string& description)
{
    // dateAndVersion brings its own line feed, so the sentence after it starts on a new line.
    // description is used only when probed is true; otherwise four dashes stand in its place.
    std::string text = "1 device found\nType : USB Serial Converter\nManufacturer : FTDI\nDate(s) / Version(s) :\n" +
                       dateAndVersion + "L'interface USB-DMX a été correctement installée.\n\n";
    if (probed)
        return text + "Device :\n" + description + "\nL'interface USB-DMX a été correctement détectée.";
    return text + "Device :\n----\nErreur de détection de l'interface USB-DMX.\n\nVoulez-vous recommencer le test ?";
}

void OfferUsbDmxReport(const PlugprobeSetting& setting)
{
    if (Box(kReportQuestionText, TOOLMSG_WARNING, TOOLMSG_YES_NO) != ui::IDYES)
        return;
    // load owns the driver, and the sources get only its bare pointer, so load has to live until
    // the report is built.
    ftdi::FtdiLoad load = ftdi::LoadFtdiDriver();
    if (load.result != ftdi::FtdiLoadResult::Loaded || !load.driver) {
        Box(kLibraryErrorText, TOOLMSG_ERROR, TOOLMSG_OK);
        return;
    }
    const UsbDmxReportSources sources = MachineReportSources(load.driver.get(), setting.root);
    const std::string body = BuildUsbDmxReport(sources);
    // The date line comes from the same sources as the body, so the opening and closing dates of
    // the report agree. A result of 0 means that the file was written.
    if (WriteUsbDmxReport(platform::UserDesktopFolder(), body, sources.dateLine) != 0)
        Box(kWriteErrorText, TOOLMSG_ERROR, TOOLMSG_OK);
    else
        Box(kReportWrittenText, TOOLMSG_INFO, TOOLMSG_OK);
}

// The exit code depends on the loop's outcome alone: a report that is declined or cannot be
// written does not change it.
int PlugprobeMain(const PlugprobeSetting& setting)
{
    const Outcome outcome = RunLoop(setting);
    if (outcome == Outcome::Interrupted)
        Box(kInterruptedText, TOOLMSG_WARNING, TOOLMSG_OK);
    OfferUsbDmxReport(setting);
    return outcome == Outcome::Opened ? 0 : 1;
}

}  // namespace plugprobe

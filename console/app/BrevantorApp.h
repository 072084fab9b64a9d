#pragma once
// The console program's application object: the whole start-up before the message loop
// (InitInstance), and everything after it (ExitInstance): records freed, engine stopped, the exit
// dialog, the two window positions saved and the exit action carried out.
#include "console/app/records/StartupRecords.h"
#include "console/desktop/DesktopGlobals.h"
#include "platform/InstanceLock.h"
#include "ui/TemplateDialog.h"
#include "ui/UiApp.h"

#include <cstdint>
#include <string>

// The exit dialog: the product name and version for 1.7 seconds while the console ends.
class CApplExitDialog : public ui::TemplateDialog {
public:
    static constexpr int TEMPLATE_ENTRY = 0;
    static constexpr int SHOW_MS = 1700;
    explicit CApplExitDialog(const char* versionText);
    // Its title: "Brevantor    -    v " and the program's version text.
    std::string TitleText() const;

protected:
    bool OnInitDialog() override;
    // The ground and texts in the console's dialog colours (scheme 0), as thirty other dialogs.
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;
    void OnDestroy(wxWindowDestroyEvent& event);

private:
    std::string m_versionText;
};

class CBrevantorApp : public ui::UiApp {
public:
    // The start-up, steps 1 to 25; true lets the message loop run, false ends at once (the code in
    // ConsoleErrorCode).
    bool InitInstance();
    // Everything after the loop (or after a failed start); loopResult is the loop's own result.
    // Returns the process's end code: loopResult when nonzero, else ConsoleErrorCode.
    int ExitInstance(int loopResult);
    // The show sender's and receiver's result, handed to the main dialog when it exists.
    static void OnShowTransferResult(uint64_t wParam, uint64_t lParam);
    // What the start-up filled, for the whole run.
    const StartupRecords& Records() const { return m_records; }
    const DesktopValues& Desktop() const { return m_desktop; }

private:
    bool Fail(int32_t code);
    bool FailAndShut(int32_t code);

    // The start-up's steps, in their order; each false has set ConsoleErrorCode.
    void OpenConsoleEndpoint();
    bool CheckInstallation();
    bool TakeInstanceLock();
    bool CreateWaitTimer();
    bool CountMidiDevices();
    bool LoadScreenResources();
    bool OpenAudioMeters();
    bool BuildLookAndEnvironment();
    bool EndStaleEngine();
    bool RunStartDialog();
    bool CheckStoreAndDisplay();
    bool LoadPicturesAndSounds();
    bool ApplyPriorities();
    bool CreateDesktop();
    bool InitialiseSystemLibrary();
    bool RunSplash();
    bool AllocateGlobalRecords();
    bool RunSystemInitialisation();
    bool CreateConsoleDialog();

    // The exit's steps, in their order.
    void ReleaseConsoleAndRecords();
    void ReleaseSystemLibrary();
    void ReportErrorCode();
    bool EndedEarly();
    void CheckTemporaryFolder();
    void CloseDesktopFrame();
    void ShowExitDialog();
    void ReleaseLook();
    void SaveWindowPositions();
    void ReleaseScreenPack();
    void RunExitAction();

    StartupRecords m_records;
    DesktopValues m_desktop;
    platform::InstanceLock m_instanceLock;
    CApplExitDialog* m_exitDialog = nullptr;
};

// The name of the single-instance lock.
inline constexpr const char* INSTANCE_LOCK_NAME = "BrevantorInstanceMutex";

// Runs the console: the application object from start-up to exit; the process exit status.
int RunBrevantor(int argc, char** argv);

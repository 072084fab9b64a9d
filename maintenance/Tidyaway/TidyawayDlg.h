#pragma once
// Tidyaway's window: two options, then the chosen steps run one after the other with a picture, a
// text and two bars (steps begun, steps done); the first failing step ends the run. Once the run has
// begun nothing stops it: Cancel, Escape and the close box do nothing.
#include "maintenance/Tidyaway/UninstallFolders.h"
#include "maintenance/Tidyaway/UninstallRun.h"
#include "ui/TemplateDialog.h"

#include <string>

namespace tidyaway {

inline constexpr char TIDYAWAY_CAPTION[] = "Brevantor Uninstaller    -    v. 12.0.0.0";
inline constexpr char START_ERROR_TEXT[] = "Erreur système.\nLe programme va s'arrêter.";
inline constexpr char UNINSTALL_ERROR_TEXT[] = "Erreur de désinstallation.\nLe programme va s'arrêter.";
inline constexpr char UNINSTALL_DONE_TEXT[] = "La désinstallation s'est terminée avec succès.";
inline constexpr char UNINSTALL_CANCELLED_TEXT[] = "La désinstallation a été annulée.\nLe programme va s'arrêter.";

// What the steps reach outside the folders: the programs they start and the system files the helper
// removes (the tests point these at their own folders and stand-ins).
struct TidyawayPlaces {
    std::string pkexec;       // empty: the privileged removals fail
    std::string helper;       // brevantor-syshelper of the install
    std::string mimeUpdater;  // update-mime-database; empty: not run
    std::string ftdiRule;     // the udev rule remove-ftdi-rule takes away
    std::string policy;       // the helper's polkit action remove-policy takes away
};

// The places of the running program: the programs found on PATH, the helper beside the uninstaller.
TidyawayPlaces CurrentTidyawayPlaces(const UninstallFolders& folders);

// Shows the message dialog with the uninstaller's caption and pictures; kind 1 information, 2
// warning, 3 error. Returns the button pressed (1 OK, 2 Cancel).
int ShowUninstallMessage(wxWindow* owner, const std::string& text, int kind, bool withCancel = false);

class CTidyawayDlg : public ui::TemplateDialog {
public:
    CTidyawayDlg(UninstallFolders folders, TidyawayPlaces places);
    bool Create(wxWindow* parent);

    // What the window shows, for the tests.
    bool Busy() const { return m_busy; }
    int StepsStarted() const { return m_started; }
    int StepsSucceeded() const { return m_succeeded; }
    int FailedStep() const { return m_failedStep; }
    bool Finished() const { return m_finished; }
    std::string StepText() const;
    int StartedBarValue() const;
    int SucceededBarValue() const;
    int BarRange() const;

    void BeginUninstallStep(int step);
    void EndUninstallStep(int step);
    void FailUninstallStep(int step);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;

private:
    bool RunStep(int step);
    bool ConfirmUserDataRemoval();
    void ShowRunControls();
    void SetStepPicture(int bitmapId);
    void SetStepText(const char* text);
    void StepBar(int id);
    bool Checked(int id) const;

    UninstallFolders m_folders;
    TidyawayPlaces m_places;
    unsigned m_flags = 0;
    int m_started = 0;
    int m_succeeded = 0;
    int m_failedStep = 0;
    bool m_busy = false;
    bool m_finished = false;
};

// The whole program: the start checks, then the window run modally. The exit code: 0, or 1 when
// the start failed.
int RunTidyaway();

}  // namespace tidyaway

#pragma once
// "Outputs / Dimmers": the modal window that holds the DMX output while it is open. Every output
// sends the level the window keeps for it instead of the playback's; the operator sets a test
// level on one output, sends full, half or zero, and patches the selected output to another
// channel on the spot. A refresh thread of its own, woken by the console's display refresh,
// fills the shown page; the grid paints it.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "console/screen/DialogLook.h"
#include "console/setup/OutDimmerRefresh.h"
#include "console/patchedit/PatchWindowHold.h"
#include "console/setup/OutDimmersModel.h"
#include "ui/WindowHandle.h"

class CQZNXOutDimmerView;
class CNXSpinButtonCtrl;
class wxTextCtrl;

// What the window is opened with.
struct OutDimmersSetting {
    PatchTargets targets;
    std::atomic<int32_t>* autoSaveArmed = nullptr;
    int32_t autoSaveEnabled = 0;
    // The program settings whose byte 3437 holds this window's spin speed (null: Slow, not kept).
    ProgramSetup2035* programSetup = nullptr;
    ui::WindowHandle mainDialog = ui::kNoWindow;  // told of a speed change (768, lParam 1)
    // The playback ticks run so far: a patch change's pause waits for one (null: its longest).
    const std::atomic<uint64_t>* ticksRun = nullptr;
    // The refresh thread's nice value (none: the opener's).
    std::optional<int> refreshNice;
};

class COutDimmersDialog : public CConsoleDialog {
public:
    static const int TEMPLATE_ENTRY;
    static constexpr int HELP_PAGE = 3;  // F1: "Circuits.html"

    explicit COutDimmersDialog(const OutDimmersSetting& setting);
    ~COutDimmersDialog() override;

    OutDimmersModel& Model() { return m_model; }
    CQZNXOutDimmerView* Grid() const { return m_grid; }
    wxTextCtrl* LevelField() const;
    CNXSpinButtonCtrl* Spin() const;
    OutDimmerRefresh& Refresh() { return m_refresh; }
    // The spin's acceleration as the stored speed gives it (SpinAccelTables row).
    const SpinAccelStep* SpinAcceleration() const { return m_acceleration; }
    // The speed menu's choice (32849..32851), as the menu gives it.
    void ChooseSpeed(int commandId);
    // Refused entries flashed so far, and whether the speed menu is up now.
    int Flashes() const { return m_flashes; }
    bool SpeedMenuOpen() const { return m_menuOpen; }
    bool Reloading() const { return m_reloading; }

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;
    void OnCancel() override;
    void OnMessage(ui::UiMessageEvent& event) override;

private:
    bool MakeGrid();
    bool StartRefresh();
    void PlaceSpin();
    void OnCommandText();
    void PatchSelected(int channel);
    void SendField();
    void SendLevel(int level);
    void ShowField(int value);
    int FieldNumber() const;
    void Select(int output);
    void Page(bool forward);
    void ToggleDefault();
    void SpinStep(int64_t step);
    void ShowSpeedMenu();
    void UpdateView();
    void Flash();
    void Close();
    void TellTestMode(const std::string& line) const;
    void TellChannelCellPlace() const;

    OutDimmersSetting m_setting;
    OutDimmersModel m_model;
    OutDimmerRefresh m_refresh;
    PatchWindowHold m_hold;
    CQZNXOutDimmerView* m_grid = nullptr;
    const SpinAccelStep* m_acceleration = SpinAccelTables[SPIN_SPEED_SLOW];
    int64_t m_spinHeldSinceMs = -1;
    bool m_opened = false;
    bool m_reloading = false;
    bool m_menuOpen = false;
    int m_flashes = 0;
};

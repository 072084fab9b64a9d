#pragma once
// One submaster strip on screen (CSubMasterX): its header, fader, master button, name label and
// speed control over the strip model of console/masters. The window reads what it shows from the
// model and hands it every input; it never writes the strip's layer itself.
#include "console/masters/MasterXButton.h"
#include "console/masters/strips/SubMasterStrips.h"
#include "console/screen/ChildPanel.h"
#include "console/setup/OutDimmersModel.h"
#include "console/views/submasters/SubMasterXHeader.h"

#include <atomic>
#include <cstdint>
#include <functional>

class CFxSlider;
class CNXSpinButtonCtrl;
class SubMasterPanelHost;

// Text colour of the name label of a Solo strip.
inline constexpr uint32_t SUBMASTER_SOLO_LABEL = 0xF0F0F0;
// The strip's grey frame.
inline constexpr uint32_t SUBMASTER_FRAME = 0x808080;

// Sub-codes a strip takes (WM_CONSOLE_COMMAND to the strip window).
inline constexpr uint64_t STRIP_CMD_PLACE_SPEED = 32;
inline constexpr uint64_t STRIP_CMD_HEADER_RIGHT_DOWN = 163;
inline constexpr uint64_t STRIP_CMD_HEADER_LEFT_DOWN = 164;

class CSubMasterX : public CChildPanel {
public:
    CSubMasterX(SubMasterStrip& model, SubMasterPanelHost& host) : m_model(model), m_host(host) {}

    // Made at the placement rectangle (screen coordinates) as strip index of parent; false when
    // the template, the header or a control is missing (the window is then gone).
    bool CreateAt(const ui::ResourceSource& pack, int templateId, const wxRect& screenRect, int index,
                  wxWindow* parent);
    int Index() const { return m_index; }
    SubMasterStrip& Model() { return m_model; }

    // Everything the strip shows, read again from the model (user-interface thread).
    void RefreshFromModel();
    // The sub-codes of the table the strip serves; any other is ignored.
    void OnConsoleCommand(uint64_t subCode, int64_t lParam);
    // The speed control's right click: the Slow / Medium / Fast menu at the cursor.
    void ChooseSpeedAcceleration();
    // A menu choice (ID_SPIN_SPEED_SLOW..FAST): the acceleration taken, the program setting's
    // strip speed written and the setting's save asked for. False for another id.
    bool ChooseSpeed(int commandId);
    // Enables the name label, frame, fader and master button.
    void EnableControls(bool enable);

    // The header's popup: filled from the strip, run, its action applied, then CONSOLE_CMD_FADER_RELEASED
    // posted to the strip (the visible editor refreshed). Nothing without a show or a pack.
    void RunPopup();
    // The popup's loaders: 1 when the strip took the new content, 0 (the strip as it was, but for
    // Load Effect, which stops the strip's effect or sequence first) otherwise.
    int LoadCueLevels();
    int PickEffect();
    int PickVirtualSeq();
    int PickSubContent();
    // Called on the user-interface thread once each dialog the strip runs modally is up, inside
    // its modal loop (window tests drive the dialogs from it); null in the console.
    std::function<void(ui::TemplateDialog& dialog, int templateId)> whenDialogShown;

    CQZNXSubMasterXHeader* Header() const { return m_header; }
    CFxSlider* Fader() const;
    CMasterXButton* Button() const;
    CNXSpinButtonCtrl* SpeedControl() const;
    wxWindow* NameLabel() const;
    int SpeedPosition() const { return m_speedPosition; }
    const SpinAccelStep* SpeedAcceleration() const { return m_acceleration; }
    const SubMasterStripView& View() const { return m_view; }
    // True while the speed menu is up (any thread may ask).
    bool SpeedMenuOpen() const { return m_menuOpen.load(std::memory_order_acquire); }

protected:
    bool OnInitPage() override;
    void OnMessage(ui::UiMessageEvent& event) override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;
    void PaintClient(wxDC& dc) override;

private:
    void PlaceSpeedControl();
    void SpeedStep(int64_t delta);
    void ShowLabel();
    void ShowButtonMode();
    void ShowSpeedControl();
    int RunDialog(ui::TemplateDialog& dialog, int templateId);
    void MarkEdited();

    SubMasterStrip& m_model;
    SubMasterPanelHost& m_host;
    int m_index = -1;
    CQZNXSubMasterXHeader* m_header = nullptr;
    wxRect m_speedPlace;
    int m_speedPosition = 100;
    int64_t m_spinHeldSinceMs = -1;
    const SpinAccelStep* m_acceleration = SpinAccelTables[0];
    SubMasterStripView m_view{};
    bool m_viewRead = false;
    std::atomic<bool> m_menuOpen{false};
};

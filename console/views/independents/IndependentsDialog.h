#pragma once
// "Independents Masters": the floating window of the eight independents, one panel each (name
// label, level cell, fader, flash/toggle button), over the desktop frame. The panels show the
// independents' model (console/masters/IndependentMasters.h) and give it their operator's input;
// while the window exists the model sends its outside commands through them (IndependentPanelLink).
#include "console/masters/IndependentMasters.h"
#include "console/masters/MasterXButton.h"
#include "console/screen/DialogLook.h"
#include "console/screen/SliderControls.h"
#include "ui/FrameView.h"
#include "ui/OwnedWindows.h"
#include "ui/TemplateDialog.h"
#include "ui/WindowHandle.h"

#include <wx/font.h>
#include <wx/gdicmn.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace ui {
class ResourceSource;
}
class wxTextCtrl;

// Sub-codes a panel answers (WM_CONSOLE_COMMAND).
inline constexpr uint64_t INDEP_CMD_FADER = 192;  // lParam: percent
inline constexpr uint64_t INDEP_CMD_POPUP = 194;
// Its popup menu.
enum IndependentMenuId : int {
    ID_INDEP_NAME = 32899,
    ID_INDEP_FLASH_TOGGLE = 32900,
    ID_INDEP_CLEAR = 32901,
    ID_INDEP_CAPTURE = 32902,
    ID_INDEP_RELEASE = 32903,
};
// The level cell's colour (0x00BBGGRR) and the first edit target of the independents.
inline constexpr uint32_t INDEP_CELL_COLOUR = 0xFF0070;

// What the panels reach beyond the model; the host fills them. A missing one does nothing.
struct IndependentsCalls {
    // The channel grid edits a layer (code 20 + index), then the grid is told (8711).
    std::function<void(int code, int copy)> setEditTarget;
    std::function<void(uint32_t subCode, int64_t lParam)> postToMainDialog;
    // The open show (null: none).
    std::function<ShowObject*()> show;
    // The console keys' flag, off while the name is typed.
    std::atomic<bool>* consoleKeysEnabled = nullptr;
    // Held by the module while the model lives. A top-level window is deleted at the next idle
    // time, after the module may have gone: its handlers then do nothing.
    std::weak_ptr<void> alive;
};

class CIndepMasterX;

// The level cell: black, framed and lettered in the cell colour, with an inner frame in toggle
// mode. A left click edits the independent's layer, a right click opens the panel's menu.
class CQZNXIndepMasterXHeader : public ui::CoalescingView {
public:
    bool CreateOverPlaceholder(CIndepMasterX* panel, wxWindow* placeholder, uint8_t index);
    // 0 shows nothing, 100 "FF", any other "%02d".
    void SetLevel(int level);
    int Level() const { return m_level; }
    void SetToggleFrame(bool on);
    bool ToggleFrame() const { return m_toggleFrame; }
    static wxString LevelText(int level);

protected:
    void DrawFrame(wxDC& dc) override;

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);

    CIndepMasterX* m_panel = nullptr;
    uint8_t m_index = 0;
    int m_level = 0;
    bool m_toggleFrame = false;
    wxFont m_font;
};

// The independent's fader: 0 at the top, 100 at the bottom, the percent 100 - position. Only a
// press on the thumb starts a drag, and only a drag tells the panel (192); the wheel moves the
// thumb alone.
class CIndepMstSlider : public OwnerDrawnTrackbar {
public:
    void SetOwnerPanel(ui::WindowHandle panel) { m_owner = panel; }
    bool Dragging() const { return m_dragging; }
    int Maximum() const { return m_maximum; }

protected:
    bool BeforeMouse(wxMouseEvent& event) override;
    void AfterMouse(wxMouseEvent& event) override;

private:
    ui::WindowHandle m_owner = ui::kNoWindow;
    bool m_dragging = false;
    int m_maximum = 100;
    int m_lastPosted = -1;
};

class CIndepMasterX : public ui::TemplatePage, public IndependentPanelLink {
public:
    CIndepMasterX(IndependentMasters& model, const IndependentsCalls& calls, int index);
    ~CIndepMasterX() override;
    // The panel from its template over the placeholder of the window.
    bool Create(const ui::ResourceSource& pack, int placeholderId, wxWindow* parent);
    int Index() const { return m_index; }

    CQZNXIndepMasterXHeader* Cell() const { return m_cell; }
    CIndepMstSlider* Fader() const;
    CMasterXButton* Button() const;
    wxString LabelText() const;
    wxString NameTip() const;

    // The model's record loaded or cleared, and the panel shown from it.
    void LoadRecord(const IndependentRecord& record);
    void ClearPanel();
    void SetLevel(int percent);
    void UpdateNameLabel();
    void RefreshButtonState();
    // The menu at the cell's bottom-left corner; the command chosen is run.
    void ShowPopupMenu();
    void RunMenuCommand(int id);
    void CaptureSelectedChannels();
    void ReleaseSelectedChannels();
    void EditName();
    void SetToggleMode(bool on);
    void ClearIndependent();
    // A click on the level cell.
    void EditLayer();

    // IndependentPanelLink.
    void PressButton() override;
    void ReleaseButton() override;
    void MoveFader(int percent) override;

protected:
    bool OnInitPage() override;
    void OnMessage(ui::UiMessageEvent& event) override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;

private:
    void OnLatched();
    void OnReleased();
    void PlaceThumb(int percent);
    void ShowButtonMode();
    bool Alive() const { return !m_calls.alive.expired(); }
    ShowObject* OpenShow() const;

    IndependentMasters& m_model;
    IndependentsCalls m_calls;  // a copy: the window may outlive the module
    int m_index;
    int m_placeholderId = 0;
    const ui::ResourceSource* m_pack = nullptr;
    CQZNXIndepMasterXHeader* m_cell = nullptr;
    wxString m_label;
};

class CIndependentsDialog : public CConsoleDialog {
public:
    CIndependentsDialog(IndependentMasters& model, const IndependentsCalls& calls);
    ~CIndependentsDialog() override;
    // The modeless window over parent, at position (screen), not shown; false when it cannot be
    // made (a panel or the frame failed).
    bool Create(wxWindow* parent, const ui::ResourceSource& pack, const wxPoint& position);
    CIndepMasterX* Panel(int index) const { return m_panels[index]; }
    void LoadFromShow(const ShowObject& show);
    // Where the minimised window asks to be: the parent's client area's bottom right.
    wxPoint MinimisedPlace() const;

protected:
    bool OnInitDialog() override;
    void OnCancel() override;

private:
    void OnIconize(wxIconizeEvent& event);
    void OnMove(wxMoveEvent& event);
    void OnDestroyEvent(wxWindowDestroyEvent& event);
    void TellLevelEditor() const;
    bool Alive() const { return !m_calls.alive.expired(); }

    IndependentMasters& m_model;
    IndependentsCalls m_calls;  // a copy: the window may outlive the module
    const ui::ResourceSource* m_pack = nullptr;
    wxPoint m_position;
    std::array<CIndepMasterX*, INDEPENDENT_LAYERS> m_panels{};
    ui::MinimisedPlacement m_minimisedPlacement;
};

// The name editor: one 8-character field at the panel's corner; the console keys are off while
// it is open.
class CIndepMstNameDialog : public ui::TemplateDialog {
public:
    CIndepMstNameDialog(const char* name, std::atomic<bool>* consoleKeys);
    ~CIndepMstNameDialog() override;
    wxTextCtrl* Field() const;
    // The text typed (Windows-1252, at most 8 characters) once OK ended it.
    const char* Name() const { return m_name; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    char m_name[9]{};
    std::atomic<bool>* m_consoleKeys;
};

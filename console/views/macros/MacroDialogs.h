#pragma once
// The macro panel and the macro editor. The panel ("Macros") shows eight of the show's 64 macros as
// buttons: a click starts the macro, the colour says whether it is ready (red) or running (green),
// the tooltip gives its shortcut key, and "<<" / ">>" page eight at a time. A right click on a
// button opens the editor ("Macro Editor") for its macro, modally: name, command lines, key and
// the enabled box, then Record, Delete or Execute Now (which hands the edited copy over to be run
// without storing it).
#include "console/records/ShowRecords.h"
#include "console/screen/DialogLook.h"
#include "ui/OwnerDrawControls.h"
#include "ui/WindowHandle.h"

#include <wx/gdicmn.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class wxToolTip;
namespace ui {
class ResourceSource;
}

inline constexpr int MACRO_COUNT = 64;
inline constexpr int MACRO_PAGE_BUTTONS = 8;
inline constexpr int MACRO_LAST_PAGE_INDEX = MACRO_COUNT - MACRO_PAGE_BUTTONS;  // 56
inline constexpr int MACRO_NAME_CHARS = 20;
inline constexpr int MACRO_TEXT_CHARS = 511;
inline constexpr int MACRO_KEY_F9 = 120;
inline constexpr int MACRO_HELP_PAGE = 20;
// The console command the panel takes to refresh its eight buttons (an editor ended with OK).
inline constexpr uint64_t CONSOLE_CMD_MACRO_PANEL_REFRESH = 1280;
// The panel's tooltip: one tool over the client area, shown after 100 ms for 3 s.
inline constexpr int MACRO_TOOL_ID = 107;
inline constexpr int MACRO_TOOLTIP_INITIAL_MS = 100;
inline constexpr int MACRO_TOOLTIP_POP_MS = 3000;

// The face colours of a macro's state (0x00BBGGRR): none for 0, red for ready, green for running.
inline constexpr uint32_t MACRO_READY_COLOUR = 0x0000FF;
inline constexpr uint32_t MACRO_RUNNING_COLOUR = 0x00FF00;

// "[F9]" .. "[F12]" for the keys 120..123; empty for no key or another value.
std::string MacroKeyText(int32_t key);
// The key of a key-list entry: 0 (the empty entry) then 120..123.
int32_t MacroKeyOfEntry(int entry);
// The key-list entry of a key: 1..4 for 120..123, else 0.
int MacroEntryOfKey(int32_t key);

// What the panel and the editor need of the console, given by their opener.
struct MacroCalls {
    // The show's 64 macros (null: no show open).
    std::function<MacroRecord*()> macros;
    // Starts a macro by the console's one start rule (only when it is ready and none is pending).
    std::function<bool(MacroRecord*)> start;
    // The show's change protocol after a macro was stored or deleted.
    std::function<void()> markModified;
    // Where the editor's Execute Now, and both windows' close notices, are posted.
    ui::WindowHandle mainDialog = ui::kNoWindow;
};

// One of the panel's eight buttons: the macro number it stands for and the face its macro's state
// gives it (the default face, red or green).
class CMacroButton : public ui::OwnerDrawButton {
public:
    int Macro() const { return m_macro; }
    void SetMacro(int macro) { m_macro = macro; }
    // The face of a state (0 default, 1 red, 2 green); repaints when it changed.
    void SetState(int32_t state);
    int32_t ShownState() const { return m_state; }
    // The face colour shown (0x00BBGGRR), or -1 for the default face.
    int64_t FaceColour() const;

protected:
    void DrawButton(wxDC& dc, unsigned state) override;

private:
    int m_macro = 1;
    int32_t m_state = 0;
};

class CMacroDialog : public CConsoleDialog {
public:
    // firstIndex: the first shown macro's index (0, 8, .. 56), kept by the caller across openings
    // of one show.
    CMacroDialog(MacroCalls calls, int* firstIndex);
    ~CMacroDialog() override;

    // The modeless panel over owner, its bottom-right corner at ownerRect's (screen coordinates);
    // false when it cannot be made.
    bool Create(wxWindow* owner, const ui::ResourceSource& pack, const wxRect& ownerRect);

    // The buttons' macro numbers and labels from the first shown index, then Refresh.
    void Renumber();
    // Every button's name and face from its macro.
    void RefreshButtons();
    // The run of macro has started or ended: its button, when on the page shown, takes its state's
    // face. A macro that is not one of the show's 64 (the editor's copy) changes nothing.
    void ShowRunningMacro(const MacroRecord* macro);
    // The tooltip text of button i (0..7): its key, empty for no key; nothing for a macro off.
    std::string ToolTipText(int button) const;

    int FirstIndex() const { return *m_firstIndex; }
    CMacroButton* Button(int i) const;
    const wxRect& ButtonRect(int i) const { return m_buttonRects[static_cast<size_t>(i)]; }
    // The editor of a button's macro, run modally; what it returns.
    int EditMacro(int button);

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnMessage(ui::UiMessageEvent& event) override;
    void OnOK() override;
    void OnCancel() override;

private:
    MacroRecord* MacroAt(int index) const;
    void Page(int step);
    void UpdateToolTip(const wxPoint& at);
    void OnDestroyEvent(wxWindowDestroyEvent& event);
    void OnDestroy();

    MacroCalls m_calls;
    int* m_firstIndex;
    wxRect m_ownerRect;
    std::array<wxRect, MACRO_PAGE_BUTTONS> m_buttonRects{};
    int m_toolButton = -2;  // the button the tooltip's text is for; -2 none yet
    const ui::ResourceSource* m_pack = nullptr;
    bool m_destroyed = false;
};

class CMacroEditDialog : public CKeysOffDialog {
public:
    static const int TEMPLATE_ID;

    // macro: 1..64, its record among calls.macros().
    CMacroEditDialog(MacroCalls calls, int macro);

    const MacroRecord& Working() const { return m_working; }
    // The working record rebuilt from the fields, as Record stores it and Execute Now runs it.
    void BuildFromFields(MacroRecord& out) const;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;

private:
    MacroRecord* Stored() const;
    void ApplyEnabledRule();
    void Delete();
    void ExecuteNow();

    MacroCalls m_calls;
    int m_macro;
    MacroRecord m_working{};
};

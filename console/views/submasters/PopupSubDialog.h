#pragma once
// A strip's settings popup (a right click on its header): name, fade times and preset level, the
// button's Flash / Toggle and Add / Solo, AutoStart, REC Excl and Modulator, and the "Load ..."
// menu that replaces the strip's content. Run modally on its strip's stack for one use; the strip
// applies the action it ends with. Console keys are off while it is open.
#include "console/screen/DialogLook.h"

#include <atomic>
#include <cstdint>

class CXPOPUPEditTextCtrl;
class wxCheckBox;
class wxListBox;

// What the popup ended with.
enum SubPopupAction : int32_t {
    SUBPOPUP_NONE = 0,           // also Cancel
    SUBPOPUP_APPLY_STATE = 1,    // double click in Add / Solo
    SUBPOPUP_LOAD_VIEW = 2,      // "Load View"
    SUBPOPUP_LOAD_CUE = 3,       // "Load Cue"
    SUBPOPUP_LOAD_EFFECT = 4,    // "Load Effect"
    SUBPOPUP_CLEAR = 5,          // "Clear SubMaster"
    SUBPOPUP_SET_PARAMS = 6,     // "Set Params"
    SUBPOPUP_APPLY_BUTTON = 8,   // double click in Flash / Toggle
    SUBPOPUP_LOAD_VSEQ = 9,      // "Load VSeq"
    SUBPOPUP_LOAD_CONTENT = 10,  // "Load SubContent"
};

// The "Load ..." menu's commands.
inline constexpr int ID_SUBPOPUP_LOAD_VIEW = 32867;
inline constexpr int ID_SUBPOPUP_LOAD_CUE = 32868;
inline constexpr int ID_SUBPOPUP_LOAD_EFFECT = 32869;
inline constexpr int ID_SUBPOPUP_LOAD_VSEQ = 32870;
inline constexpr int ID_SUBPOPUP_LOAD_CONTENT = 32871;
inline constexpr int ID_SUBPOPUP_CLEAR = 32872;

// The action of a "Load ..." menu command; SUBPOPUP_NONE for any other.
SubPopupAction SubPopupActionOfCommand(int command);

// The popup's top-left corner (screen): above the header by the character height and its own
// height, at its left less the character width; below the header when that would not stay under
// the desktop's top.
wxPoint SubPopupPlacement(const wxRect& header, const wxSize& character, int popupHeight, int desktopTop);

class CPopupSubDialog : public CKeysOffDialog {
public:
    static const int TEMPLATE_ID;
    static constexpr int HELP_PAGE = 8;

    CPopupSubDialog();

    // Set by the caller before the popup is made; the results after it ended with OK.
    int32_t action = SUBPOPUP_NONE;
    uint32_t state = 0;
    wxRect headerRect;  // screen
    char name[9] = {};
    char defaultName[9] = {};
    uint16_t presetLevel = 0;
    uint16_t fadeIn = 0;   // ticks (tenths)
    uint16_t fadeOut = 0;  // ticks (tenths)
    // The show's default crossfade time (tenths), which AutoStart gives both fade times.
    uint16_t defaultCrossfade = 0;

    CXPOPUPEditTextCtrl* NameField() const;
    CXPOPUPEditTextCtrl* FadeInField() const;
    CXPOPUPEditTextCtrl* FadeOutField() const;
    CXPOPUPEditTextCtrl* LevelField() const;
    wxListBox* ButtonModeList() const;
    wxListBox* MixModeList() const;
    wxCheckBox* Check(int id) const;
    // True while the "Load ..." menu is up (any thread may ask).
    bool LoadMenuOpen() const { return m_menuOpen.load(std::memory_order_acquire); }
    // The popup whose "Load ..." menu is up, null when none (any thread may ask).
    static bool AnyLoadMenuOpen() { return s_menusOpen.load(std::memory_order_acquire) > 0; }

    // A choice of the "Load ..." menu, as the menu gives it.
    void ChooseLoadCommand(int command);
    void OnAutoStartClicked();

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;

private:
    void RunLoadMenu();
    void Finish(int32_t chosen);

    std::atomic<bool> m_menuOpen{false};
    static std::atomic<int> s_menusOpen;
};

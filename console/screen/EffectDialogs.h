#pragma once
// The two modal dialogs around the show's effects: "Add new effect ..." names a new effect or
// copies an existing one under a new name, "Effects List" picks an effect (to edit, or for a
// submaster strip) and deletes effects. Each is built on its caller's stack for one run; the
// results outlive it. Both take the console's keys while open and give them back at their end.
#include "console/screen/DialogLook.h"
#include "ui/WindowHandle.h"

#include <cstdint>

struct EffectRecord;
struct ShowObject;
namespace ui {
class ResourceSource;
}

// The quick-help page of the three effect windows ("Effets").
inline constexpr int EFFECT_DIALOGS_HELP_PAGE = 11;
// The longest effect name the chooser takes (the record keeps 12 characters and the terminator).
inline constexpr int EFFECT_NAME_CHARS = 12;

// What the effect dialogs need of the console: the show and the primitives that change its
// effect table (the show files' AddEffect, DeleteEffect and FindEffectByName, which a view
// hands over), its message boxes and where the list's deletions are told
// (CONSOLE_CMD_EFFECT_DELETED to the main dialog). A missing primitive refuses its command.
struct EffectDialogServices {
    ShowObject* show = nullptr;
    const ui::ResourceSource* pack = nullptr;  // the chooser opens the list from it
    int (*errorBox)(const char* text) = nullptr;
    ui::WindowHandle mainDialog = ui::kNoWindow;
    int (*addEffect)(ShowObject& show, const EffectRecord& effect, int& added) = nullptr;
    int (*deleteEffect)(ShowObject& show, int index) = nullptr;
    int (*findEffectByName)(const ShowObject& show, const char* name) = nullptr;
};

// Why a typed name is refused, as the chooser shows it; null when the name is taken. A name is
// invalid when its first character is below "!" (empty, a blank, a control character), and taken
// when an effect of the show already has it (case-sensitive).
const char* EffectNameRefusal(const EffectDialogServices& services, const char* name);

class CEffectsDialog : public CConsoleDialog {
public:
    static const int TEMPLATE_ENTRY;  // the pack's dialog table entry

    explicit CEffectsDialog(const EffectDialogServices& services);
    ~CEffectsDialog() override;

    // Results at OK: the typed name (Windows-1252) and the copy's index, -1 for a new effect.
    char name[13] = {};
    int32_t source = -1;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;

private:
    void LoadAsNew();
    void Refuse(const char* text);
    void OnDestroyEvent(wxWindowDestroyEvent& event);
    void OnDestroy();

    EffectDialogServices m_services;
    bool m_open = false;
};

inline constexpr int EFFECT_LIST_PICK = 1;            // pick only: "Delete" hidden
inline constexpr int EFFECT_LIST_PICK_OR_DELETE = 2;  // pick or delete

class CEffectListDialog : public CConsoleDialog {
public:
    static const int TEMPLATE_ENTRY;  // the pack's dialog table entry

    explicit CEffectListDialog(const EffectDialogServices& services);
    ~CEffectListDialog() override;

    // Set by the caller before the dialog runs.
    int32_t use = EFFECT_LIST_PICK_OR_DELETE;
    // Results at OK: the chosen index and record inside the show's table; -1 and null for none.
    int32_t chosen = -1;
    const EffectRecord* chosenEffect = nullptr;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;

private:
    void FillList();
    void TellPlacesInTestMode() const;
    void DeleteSelected();
    void OnDestroyEvent(wxWindowDestroyEvent& event);
    void OnDestroy();

    EffectDialogServices m_services;
    bool m_open = false;
};

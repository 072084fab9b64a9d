#pragma once
// The effects' module: the main buttons "New ..." (1044) and "List ..." (1050) run the effect
// chooser or the effects list modally over the main dialog and open the effect editor on the
// result, over the desktop frame. While the editor is open the two buttons are grey and the
// channel header shows "Effect"; the editor gives both back at its end. Neither button does
// anything while "Chk" or "Bal" holds the level save area.
#include "console/views/ViewModule.h"
#include "console/screen/EffectDialogs.h"
#include "console/views/effects/EffectEditDialog.h"

#include <span>

namespace ui {
class ResourceSource;
}

class EffectsModule : public ViewModule {
public:
    // pack and screenSizeClass: the main dialog's, read when a window is made.
    EffectsModule(ConsoleContext& context, const ui::ResourceSource* const& pack, const int& screenSizeClass);

    const char* Name() const override { return "Effect editor"; }
    // The editor over place.parent (the desktop frame) on the effect named by the last opening;
    // null when it cannot be made.
    wxWindow* Make(const ViewPlace& place) override;
    std::span<const int> ButtonIds() const override;
    void OnButton(int id) override;

    // The two commands as the buttons give them.
    void OnEffectNew();
    void OnEffectList();
    CEffectEditDialog* Editor() const;

private:
    bool EffectCommandsAllowed() const;
    void OpenEditor(int mode, int index, const char* name);
    void NotifyLevelEditor() const;
    EffectDialogServices Services() const;

    const ui::ResourceSource* const& m_pack;
    const int& m_screenSizeClass;
    int m_mode = EFFECT_EDIT_NEW;
    int m_index = -1;
    char m_name[32] = {};
};

/*
 * Runs the two effect commands of the main dialog and owns the way from a button to an open effect
 * editor. A button leads to a modal chooser or list, whose result goes through OpenEditor into the
 * module's mode, index and name, and Make builds the editor from those members. They must
 * therefore be stored before Make runs. Once the editor stands, the buttons are disabled and the
 * shared effect mode is set. Both commands end by notifying the main dialog, whether or not an
 * editor was opened.
 */
#include "console/views/effects/EffectsModule.h"

#include "console/context/ConsoleContext.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/ShowObject.h"
#include "console/showfile/EffectPrimitives.h"
#include "screenpack/FacepackIds.h"
#include "ui/TemplateDialog.h"
#include "ui/UiThread.h"

#include <cstdio>
#include <cstring>

using namespace facepack;

namespace {

constexpr int kEffectButtons[] = {IDC_MAIN_NEW, IDC_MAIN_LIST};

}  // namespace

EffectsModule::EffectsModule(ConsoleContext& context, const ui::ResourceSource* const& pack, const int& screenSizeClass)
    : ViewModule(context), m_pack(pack), m_screenSizeClass(screenSizeClass)
{
}

std::span<const int> EffectsModule::ButtonIds() const
{
    // The same array lists the buttons that OpenEditor disables, so an id added here is greyed
    // too.
    return kEffectButtons;
}

CEffectEditDialog* EffectsModule::Editor() const
{
    // The cast gives null when there is no window, so callers must test the result.
    return dynamic_cast<CEffectEditDialog*>(Window());
}

void EffectsModule::OnButton(int id)
{
    if (id == IDC_MAIN_NEW)
        OnEffectNew();
    else if (id == IDC_MAIN_LIST)
        OnEffectList();
}

EffectDialogServices EffectsModule::Services() const
{
    // The bundle is filled anew for each command, so a dialog gets the show and pack that are
    // current when it opens.
    const ConsoleContext& context = Context();
    EffectDialogServices services;
    services.show = context.Show();
    services.pack = m_pack;
    services.errorBox = context.boxes.errorBox;
    services.mainDialog = context.TheMainDialog != nullptr ? ui::HandleOf(context.TheMainDialog) : ui::kNoWindow;
    services.addEffect = &AddEffect;
    services.deleteEffect = &DeleteEffect;
    services.findEffectByName = &FindEffectByName;
    return services;
}

// "Chk" and "Bal" keep the edit levels in the save area the editor uses.
bool EffectsModule::EffectCommandsAllowed() const
{
    const ConsoleContext& context = Context();
    // Both commands rely on these tests: they dereference the pack and the show and use the main
    // dialog without checking again.
    return m_pack != nullptr && context.Show() != nullptr && context.TheMainDialog != nullptr &&
           context.CheckMode.load() == 0 && context.BalMode.load() == 0;
}

void EffectsModule::OnEffectNew()
{
    if (EffectCommandsAllowed()) {
        // Kept in a local because the show pointer is needed again after the chooser closes.
        const EffectDialogServices services = Services();
        CEffectsDialog chooser(services);
        if (chooser.CreateFromTemplate(Context().TheMainDialog, *m_pack, IDD_ADD_EFFECT) &&
            chooser.RunModal() == ui::IDOK) {
            // A negative source means a new effect under the name from the chooser. Otherwise
            // source is an index into the show's effects, and that effect is opened for
            // modification.
            if (chooser.source < 0) {
                OpenEditor(EFFECT_EDIT_NEW, -1, chooser.name);
            } else {
                const EffectRecord& copy = services.show->effects[chooser.source];
                // The extra zeroed byte ends the string even when the name fills its whole field
                // with no terminator.
                char effectName[sizeof copy.name + 1] = {};
                std::memcpy(effectName, copy.name, sizeof copy.name);
                OpenEditor(EFFECT_EDIT_MODIFY, chooser.source, effectName);
            }
        }
    }
    NotifyLevelEditor();
}

void EffectsModule::OnEffectList()
{
    // This may be null. It is dereferenced in the condition below only after EffectCommandsAllowed
    // has tested it.
    ShowObject* show = Context().Show();
    if (EffectCommandsAllowed() && show->effectCount.load() > 0) {
        CEffectListDialog list(Services());
        // In this use the list can also delete, so an OK alone is not enough: the index and the
        // record pointer are checked before the name is read.
        list.use = EFFECT_LIST_PICK_OR_DELETE;
        if (list.CreateFromTemplate(Context().TheMainDialog, *m_pack, IDD_EFFECTS_LIST) &&
            list.RunModal() == ui::IDOK && list.chosen >= 0 && list.chosenEffect != nullptr) {
            char effectName[sizeof list.chosenEffect->name + 1] = {};
            std::memcpy(effectName, list.chosenEffect->name, sizeof list.chosenEffect->name);
            OpenEditor(EFFECT_EDIT_MODIFY, list.chosen, effectName);
        }
    }
    NotifyLevelEditor();
}

void EffectsModule::OpenEditor(int mode, int index, const char* name)
{
    // Make takes only a place, so the mode, index and name reach it through these members.
    m_mode = mode;
    m_index = index;
    // A null name becomes an empty one, and a name longer than 31 characters is cut to fit.
    std::snprintf(m_name, sizeof m_name, "%s", name != nullptr ? name : "");
    ui::TemplatePage* mainDialog = Context().TheMainDialog;
    wxWindow* frame = mainDialog->GetParent();
    // If no editor could be made, return before touching the buttons or the effect mode; otherwise
    // they would stay locked with no editor to give them back.
    if (Make({frame, wxID_ANY, wxDefaultPosition, wxDefaultSize}) == nullptr)
        return;
    for (int id : kEffectButtons)
        if (wxWindow* button = mainDialog->Control(id))
            button->Enable(false);
    // Set before the caller's NotifyLevelEditor, so that the refresh already sees the effect mode.
    Context().EffectMode.store(1);
}

wxWindow* EffectsModule::Make(const ViewPlace& place)
{
    // An earlier window goes first, even if the checks below then stop a new one from being made.
    DestroyWindow();
    ConsoleContext& context = Context();
    ui::TemplatePage* mainDialog = context.TheMainDialog;
    if (m_pack == nullptr || mainDialog == nullptr)
        return nullptr;
    // The tick steps the editor's test run through the context's hook.
    context.ConnectEffectTestRun();
    EffectEditorSetting setting;
    setting.context = &context;
    setting.pack = m_pack;
    setting.screenSizeClass = m_screenSizeClass;
    setting.mainDialog = ui::HandleOf(mainDialog);
    auto* editor = new CEffectEditDialog(setting);
    // The editor gets its mode, index, name and owner rectangle before Create, so they are in
    // place while its window is being built.
    editor->mode = m_mode;
    editor->effectIndex = m_index;
    std::snprintf(editor->name, sizeof editor->name, "%s", m_name);
    editor->ownerRect = mainDialog->GetScreenRect();
    if (!editor->Create(place.parent)) {
        // SetWindow has not been called yet, so the half-made editor must be destroyed here.
        editor->Destroy();
        return nullptr;
    }
    SetWindow(editor);
    return editor;
}

// The channel grid, its header and the level editor see the effect mode and channels (64, sent:
// they are drawn before the command returns).
void EffectsModule::NotifyLevelEditor() const
{
    if (ui::TemplatePage* mainDialog = Context().TheMainDialog)
        ui::SendUiMessage(ui::HandleOf(mainDialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_REFRESH_LEVEL_EDITOR, 0);
}

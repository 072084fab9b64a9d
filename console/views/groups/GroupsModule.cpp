#include "console/views/groups/GroupsModule.h"

#include "console/context/ConsoleContext.h"
#include "ui/TemplateDialog.h"

GroupsModule::GroupsModule(ConsoleContext& context, const ui::ResourceSource* const& pack)
    : ViewModule(context), m_pack(pack)
{
}

GroupsModule::~GroupsModule()
{
    m_link.reset();
    DestroyWindow();
}

wxWindow* GroupsModule::Make(const ViewPlace& place)
{
    DestroyWindow();
    if (m_pack == nullptr)
        return nullptr;
    // A new link for each editor: one still waiting for its destruction keeps the old one to itself.
    m_link = std::make_shared<GroupEditorLink>(GroupEditorLink{Context(), *m_pack, m_calls});
    ui::TemplatePage* mainDialog = Context().TheMainDialog;
    auto* editor = new CGroupDialog(m_link, mainDialog != nullptr ? ui::HandleOf(mainDialog) : ui::kNoWindow,
                                    wxRect(place.pos, place.size));
    if (!editor->Create(place.parent)) {
        editor->Destroy();
        return nullptr;
    }
    SetWindow(editor);
    return editor;
}

CGroupDialog* GroupsModule::Editor() const
{
    return dynamic_cast<CGroupDialog*>(Window());
}

void GroupsModule::OnShowSetUp()
{
    if (CGroupDialog* editor = Editor())
        editor->RefillList();
}

// The show may still be attached while its close is told: the list empties whatever it holds.
void GroupsModule::OnShowClosed()
{
    if (CGroupDialog* editor = Editor())
        editor->ClearList();
}

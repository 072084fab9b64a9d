#pragma once
// The Groups Editor's module: "Groups" makes the editor again over the desktop frame, on the main
// dialog's window rectangle. Every show set up or closed fills its list again. The editor never
// outlives the module: the module destroys it as it goes and drops the link the editor reads the
// show and the host through.
#include "console/views/ViewModule.h"
#include "console/views/groups/GroupDialog.h"

#include <memory>

namespace ui {
class ResourceSource;
}

class GroupsModule : public ViewModule {
public:
    // pack: the main dialog's screen pack, read when a window is made (null: none is made).
    GroupsModule(ConsoleContext& context, const ui::ResourceSource* const& pack);
    ~GroupsModule() override;

    const char* Name() const override { return "Groups"; }
    void SetCalls(GroupEditorCalls calls) { m_calls = std::move(calls); }
    // An editor over place.parent (the desktop frame), placed by the rectangle place.pos, place.size
    // (screen coordinates of the main dialog's window).
    wxWindow* Make(const ViewPlace& place) override;
    CGroupDialog* Editor() const;

    void OnShowSetUp() override;
    void OnShowClosed() override;

private:
    const ui::ResourceSource* const& m_pack;
    GroupEditorCalls m_calls;
    std::shared_ptr<GroupEditorLink> m_link;
};

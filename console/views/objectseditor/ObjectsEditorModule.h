#pragma once
// The Objects Editor's module: it owns the main dialog's "Editor" button and runs the editor, a
// modal window made on the show for each request and gone when it ends; the module keeps no window.
#include "console/views/ViewModule.h"
#include "console/views/objectseditor/ObjectsEditorDialog.h"

#include <functional>

namespace ui {
class ResourceSource;
}

// What the module asks of the main dialog: the editor's calls, and the opening (its hold of the
// output around the run) that the button starts.
struct ObjectsEditorModuleCalls {
    ObjectsEditorCalls editor;
    std::function<void()> open;
};

class ObjectsEditorModule : public ViewModule {
public:
    // pack and screenSizeClass: the main dialog's, read when the editor is made.
    ObjectsEditorModule(ConsoleContext& context, const ui::ResourceSource* const& pack, const int& screenSizeClass);

    const char* Name() const override { return "Objects Editor"; }
    wxWindow* Make(const ViewPlace& place) override;
    std::span<const int> ButtonIds() const override;
    void OnButton(int id) override;

    void SetCalls(ObjectsEditorModuleCalls calls) { m_calls = std::move(calls); }
    // Runs the editor over owner with startRow selected and the grid in gridMode; the dialog's
    // result, IDCANCEL when there is no show or pack or the window could not be made.
    int RunEditor(wxWindow* owner, int startRow, int gridMode);
    // The editor while it runs (null otherwise).
    CCueListEditorDialog* OpenEditor() const { return m_open; }

private:
    const ui::ResourceSource* const& m_pack;
    const int& m_screenSizeClass;
    ObjectsEditorModuleCalls m_calls;
    CCueListEditorDialog* m_open = nullptr;
};

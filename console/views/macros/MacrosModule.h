#pragma once
// The macro panel's module: the main dialog's "Macro" command (32904) makes the panel again over
// the desktop frame, its bottom-right corner on the channel grid's, and has the level editor
// refreshed. The module keeps the first shown macro for the open show (0 at each set-up, never
// saved) and follows the runner: ShowRunningMacro, and every display refresh, repaint a button
// whose macro changed state.
#include "console/views/ViewModule.h"
#include "console/views/macros/MacroDialogs.h"

#include <cstdint>
#include <functional>
#include <span>

namespace ui {
class ResourceSource;
}

// The main dialog's menu command that opens the panel.
inline constexpr int IDM_MACRO_PANEL = 32904;

class MacrosModule : public ViewModule {
public:
    // pack: the main dialog's screen pack, read when the window is made (null: none is made).
    MacrosModule(ConsoleContext& context, const ui::ResourceSource* const& pack);
    ~MacrosModule() override;

    const char* Name() const override { return "Macros"; }
    wxWindow* Make(const ViewPlace& place) override;
    std::span<const int> ButtonIds() const override;
    void OnButton(int id) override;
    void OnShowSetUp() override;
    void OnShowClosed() override;
    void OnDisplayRefresh() override;

    // What the opener runs after the panel is shown: the visible level editor refreshed.
    void SetEditorRefresh(std::function<void()> refresh) { m_refreshEditor = std::move(refresh); }
    // How a macro is started (default: the console's one start rule).
    void SetStart(std::function<bool(MacroRecord*)> start) { m_start = std::move(start); }

    // The command: the panel made again over the desktop frame, then the editor refreshed.
    void OpenPanel();
    // User-interface thread: the runner started or ended macro.
    void ShowRunningMacro(const MacroRecord* macro);

    CMacroDialog* Panel() const;
    int FirstIndex() const { return m_firstIndex; }

private:
    MacroCalls Calls();

    const ui::ResourceSource* const& m_pack;
    std::function<void()> m_refreshEditor;
    std::function<bool(MacroRecord*)> m_start;
    int m_firstIndex = 0;
    bool m_runShown = false;
};

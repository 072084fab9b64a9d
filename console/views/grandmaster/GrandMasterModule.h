#pragma once
// The grand master panel's module: CONSOLE_CMD_GRAND_MASTER_PANEL opens the panel at the main
// window's top-right corner with the live states (an open one is destroyed first), and
// ApplyCommand is the one way in for the grand-master words of the macros, MIDI, the network and
// the remote control. CONSOLE_CMD_GRAND_MASTER itself stays the main dialog's transport command.
#include "console/views/ViewModule.h"
#include "console/views/grandmaster/GrandMasterDialog.h"

#include <cstdint>
#include <functional>
#include <span>

namespace ui {
class ResourceSource;
}

class GrandMasterModule : public ViewModule {
public:
    // pack: the main dialog's screen pack, read when the window is made (null: none is made).
    GrandMasterModule(ConsoleContext& context, const ui::ResourceSource* const& pack);
    ~GrandMasterModule() override;

    const char* Name() const override { return "Grand master"; }
    // The panel over place.parent (the desktop frame), shown; its place is the main window's corner.
    wxWindow* Make(const ViewPlace& place) override;
    std::span<const uint64_t> SubCodes() const override;
    void OnConsoleCommand(uint64_t subCode, int64_t lParam) override;

    // What the opener runs after the panel is shown: the visible level editor refreshed.
    void SetEditorRefresh(std::function<void()> refresh) { m_refreshEditor = std::move(refresh); }

    // The main dialog's command: the panel made again over the desktop frame with the live
    // states, then the editor refreshed.
    void OpenPanel();
    // Any thread. On the user-interface thread the word goes through the open panel (which shows
    // it and posts it) or, with the panel closed, straight to the transport. From another thread
    // it is queued with the transport's commands and runs so, in order, on the user-interface
    // thread; false when the queue stayed full.
    bool ApplyCommand(int32_t word);

    CGrandMasterDialog* Panel() const;

private:
    void ApplyOnUiThread(int32_t word);

    const ui::ResourceSource* const& m_pack;
    std::function<void()> m_refreshEditor;
};

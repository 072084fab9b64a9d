#pragma once
// A page of the cue step editor, and a pane of the objects editor's cue actions popup: a child
// window made from its own template and laid over its host's placeholder. The host sets the cue
// index and the hooks before the window is made; the page keeps its edits until the host writes
// them (OK / Apply) or drops them with the window.
#include "ui/TemplateDialog.h"

#include <cstdint>
#include <functional>

struct ShowObject;
struct CueRecord;
class PlaybackGuard;

// What every page reads of its host.
struct CueSheetPageEnv {
    ShowObject* show = nullptr;                  // the open show (null: none, the page stays empty)
    PlaybackGuard* guard = nullptr;              // the transport's guard: show writes are made between ticks
    std::function<void()> applyHost;             // Enter in the page: the host's OK / Apply
    std::function<void()> cancelHost;            // the page cancels its whole host (ChannelsTime's Escape)
    int (*warnBox)(const char* text) = nullptr;  // the console's warning box (null: none shown)
};

class CueSheetPage : public ui::TemplatePage {
public:
    CueSheetPageEnv env;
    // The edited cue's index in the show's cue list, set before the window is made.
    int32_t cueIndex = 0;
    // 0 after the page's set-up; 1 once Escape reached the page (or, for the pages that need a cue,
    // when the index names none): the host's Error page then stands in for it.
    int32_t unavailable = 0;

    // A button of the page as a click gives it.
    void RunCommand(int id) { OnCommand(id, ui::BN_CLICKED); }

protected:
    // Enter anywhere on the page runs the host's OK / Apply (when it has one); Escape marks the page
    // unavailable. Bound by the pages' set-up.
    void BindPageKeys();
    // The warning box of the host (text in Windows-1252).
    int WarnBox(const char* text) const;
    // The edited cue, or null when the index names none (or there is no show).
    CueRecord* EditedCue() const;
};

#pragma once
// The cue step editor's module: 4224 (a double click on a cue's "Seq" cell) opens the panel on its
// Main page, 4225 (the cue's "A" cell) on the page of the cue's actions. Nothing opens without a
// show, during a fade, pause or manual crossfade, or for cue 0; an open panel goes first (its edits
// are dropped). The panel goes with the show it edits.
#include "console/views/ViewModule.h"

#include <functional>

#include <wx/gdicmn.h>

namespace ui {
class ResourceSource;
}
class CXCueViewParamSheet;

class CueStepEditorModule : public ViewModule {
public:
    // pack: the main dialog's screen pack, read when the panel opens (null: nothing opens).
    CueStepEditorModule(ConsoleContext& context, const ui::ResourceSource* const& pack);
    ~CueStepEditorModule() override;

    const char* Name() const override { return "Cue step editor"; }
    // Where the panel's corner goes: the cue list's anchor rectangle of the clicked row (screen).
    void SetAnchor(std::function<wxRect()> anchor) { m_anchor = std::move(anchor); }
    // The panel on the clicked cue's Main page, when it may open.
    wxWindow* Make(const ViewPlace& place) override;
    CXCueViewParamSheet* Panel() const;

    // The page 4225 opens on for a cue: 2 with automatic submaster actions, else 3 with MIDI
    // messages, else 4 with network messages, else 2.
    static int ActionsPageOf(const struct CueRecord& cue);
    // Opens the panel on page (0..4) when the console allows it; the panel, or null.
    CXCueViewParamSheet* Open(int page);

    std::span<const uint64_t> SubCodes() const override;
    void OnConsoleCommand(uint64_t subCode, int64_t lParam) override;
    void OnShowClosed() override;

private:
    const ui::ResourceSource* const& m_pack;
    std::function<wxRect()> m_anchor;
};

#pragma once
// The independents' module: it keeps the eight independents' model for the whole run, makes their
// window over the desktop frame (hidden at start, minimised by the second start-up phase), loads
// the panels from every show set up and empties them when a show closes. Keys, MIDI, the network,
// the remote control and macros reach the independents through Masters(), window or none.
#include "console/views/ViewModule.h"
#include "console/views/independents/IndependentsDialog.h"

#include <memory>

namespace ui {
class ResourceSource;
}

class IndependentsModule : public ViewModule {
public:
    // pack: the main dialog's screen pack, read when the window is made (null: none is made).
    IndependentsModule(ConsoleContext& context, const ui::ResourceSource* const& pack);
    ~IndependentsModule() override;

    const char* Name() const override { return "Independents"; }
    void SetCalls(IndependentsCalls calls);
    // The window over place.parent at place.pos (the parent's client coordinates), hidden unless
    // place.shown; an earlier one is destroyed first.
    wxWindow* Make(const ViewPlace& place) override;
    CIndependentsDialog* Window() const;
    // The model; null until the console core is there.
    IndependentMasters* Masters();

    void OnShowSetUp() override;
    void OnShowClosed() override;
    // The window minimised (the second start-up phase, the frame's minimise) or shown again.
    void Minimise();
    void Restore();
    // Minimised by the window manager, or asked to be (a display without one keeps it shown).
    bool Minimised() const;

private:
    const ui::ResourceSource* const& m_pack;
    IndependentsCalls m_calls;
    std::unique_ptr<IndependentMasters> m_masters;
    bool m_minimiseAsked = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

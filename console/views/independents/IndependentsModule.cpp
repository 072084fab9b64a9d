/*
 * Owns the independents' model and ties its window to the life of the shows. The model is made on
 * first need and outlasts the windows, each of which gets a copy of the host's calls when it is
 * made. Show events go through the window's panels if there is one, so that display and model
 * change together, and straight to the model otherwise.
 */
#include "console/views/independents/IndependentsModule.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "ui/OwnedWindows.h"
#include "ui/ResourceModule.h"

IndependentsModule::IndependentsModule(ConsoleContext& context, const ui::ResourceSource* const& pack)
    : ViewModule(context), m_pack(pack)
{
}

// The window goes before the model it refers to. Dropping m_alive then expires the weak pointer in
// the window's copy of the calls, so handlers that run before its delayed deletion do nothing.
IndependentsModule::~IndependentsModule()
{
    DestroyWindow();
    m_alive.reset();
}

// Fills in what the host left out and adds the life token. A window already made keeps its older
// copy.
void IndependentsModule::SetCalls(IndependentsCalls calls)
{
    m_calls = std::move(calls);
    m_calls.alive = m_alive;
    if (!m_calls.show)
        m_calls.show = [this] { return Context().Show(); };
    if (m_calls.consoleKeysEnabled == nullptr)
        m_calls.consoleKeysEnabled = &Context().ConsoleKeysEnabled;
}

IndependentMasters* IndependentsModule::Masters()
{
    // Null while there is no transport; a later call tries again.
    if (!m_masters && Context().transport != nullptr)
        m_masters = std::make_unique<IndependentMasters>(*Context().transport);
    return m_masters.get();
}

CIndependentsDialog* IndependentsModule::Window() const
{
    return dynamic_cast<CIndependentsDialog*>(ViewModule::Window());
}

wxWindow* IndependentsModule::Make(const ViewPlace& place)
{
    DestroyWindow();
    IndependentMasters* masters = Masters();
    if (masters == nullptr || m_pack == nullptr || place.parent == nullptr)
        return nullptr;
    // An empty show call means SetCalls has not run, so its defaults and the life token are put in
    // now.
    if (!m_calls.show)
        SetCalls(m_calls);
    auto* window = new CIndependentsDialog(*masters, m_calls);
    if (!window->Create(place.parent, *m_pack, place.parent->ClientToScreen(place.pos))) {
        window->Destroy();
        return nullptr;
    }
    window->Show(place.shown);
    SetWindow(window);
    return window;
}

void IndependentsModule::OnShowSetUp()
{
    ShowObject* show = Context().Show();
    IndependentMasters* masters = Masters();
    if (show == nullptr || show->independents == nullptr || masters == nullptr)
        return;
    if (CIndependentsDialog* window = Window()) {
        window->LoadFromShow(*show);
        return;
    }
    for (int i = 0; i < INDEPENDENT_LAYERS; ++i)
        masters->LoadRecord(i, show->independents[i]);
}

void IndependentsModule::OnShowClosed()
{
    IndependentMasters* masters = Masters();
    if (masters == nullptr)
        return;
    CIndependentsDialog* window = Window();
    for (int i = 0; i < INDEPENDENT_LAYERS; ++i) {
        if (window != nullptr && window->Panel(i) != nullptr)
            window->Panel(i)->ClearPanel();
        else
            masters->ClearPanel(i);
    }
}

void IndependentsModule::Minimise()
{
    if (CIndependentsDialog* window = Window()) {
        window->Show();
        ui::MinimiseOwnedWindow(window);
        // Remembered apart from the window's own state, because without a window manager the
        // window never becomes iconic.
        m_minimiseAsked = true;
    }
}

void IndependentsModule::Restore()
{
    m_minimiseAsked = false;
    if (CIndependentsDialog* window = Window()) {
        window->Iconize(false);
        ui::RestoreOwnedWindow(window);
        window->Show();
        window->Raise();
    }
}

bool IndependentsModule::Minimised() const
{
    CIndependentsDialog* window = Window();
    return window != nullptr && (window->IsIconized() || m_minimiseAsked);
}

/*
 * Puts the macro panel on screen when its button is pressed and keeps it in step with the show and
 * the macro runner. The button leads through OpenPanel() to Make(), which replaces a window
 * already there. The panel gets callbacks instead of the show itself and shares m_firstIndex with
 * the module by pointer. State changes arrive through the run hook set in Make() and through a
 * comparison at each display refresh.
 */
#include "console/views/macros/MacrosModule.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/masters/MacroStart.h"
#include "console/records/ShowObject.h"
#include "screenpack/FacepackIds.h"
#include "ui/TemplateDialog.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kMacroButtons[] = {IDM_MACRO_PANEL};

}  // namespace

// pack is kept as a reference to the caller's pointer, so a pack assigned later is seen by the
// next Make(); that pointer variable must outlive the module.
MacrosModule::MacrosModule(ConsoleContext& context, const ui::ResourceSource* const& pack)
    : ViewModule(context), m_pack(pack)
{
}

MacrosModule::~MacrosModule()
{
    // The hook's function captures this, so it is replaced by an empty one before the module goes
    // away.
    if (m_runShown)
        SetMacroRunShown({});
    DestroyWindow();
}

std::span<const int> MacrosModule::ButtonIds() const
{
    return kMacroButtons;
}

void MacrosModule::OnButton(int id)
{
    if (id == IDM_MACRO_PANEL)
        OpenPanel();
}

CMacroDialog* MacrosModule::Panel() const
{
    return dynamic_cast<CMacroDialog*>(Window());
}

MacroCalls MacrosModule::Calls()
{
    MacroCalls calls;
    ConsoleContext& context = Context();
    // The show is looked up at each call, so a panel left open across a change of show does not
    // get the old macro array from here.
    calls.macros = [&context]() -> MacroRecord* {
        ShowObject* show = context.Show();
        return show != nullptr ? show->macros : nullptr;
    };
    calls.start = [this](MacroRecord* macro) {
        // A start set by SetStart() wins outright; without one and without a transport the macro
        // is not started and the answer is false.
        if (m_start)
            return m_start(macro);
        CueTransport* transport = Context().transport;
        return transport != nullptr && StartMacro(*transport, macro);
    };
    calls.markModified = [&context] {
        if (ShowObject* show = context.Show())
            MarkShowModified(*show);
    };
    if (ui::TemplatePage* mainDialog = context.TheMainDialog)
        calls.mainDialog = ui::HandleOf(mainDialog);
    return calls;
}

wxWindow* MacrosModule::Make(const ViewPlace& place)
{
    DestroyWindow();
    if (m_pack == nullptr || place.parent == nullptr)
        return nullptr;
    wxRect owner;
    if (ui::TemplatePage* mainDialog = Context().TheMainDialog) {
        if (wxWindow* grid = mainDialog->Control(facepack::IDC_MAIN_CHANNEL_GRID))
            owner = grid->GetScreenRect();
        else
            owner = mainDialog->GetScreenRect();
    }
    auto* panel = new CMacroDialog(Calls(), &m_firstIndex);
    if (!panel->Create(place.parent, *m_pack, owner)) {
        panel->Destroy();
        return nullptr;
    }
    SetWindow(panel);
    // The runner's starts and ends reach the panel from here on (the call finds no panel once it
    // is closed).
    if (!m_runShown) {
        SetMacroRunShown([this](const MacroRecord* macro) { ShowRunningMacro(macro); });
        m_runShown = true;
    }
    if (place.shown)
        panel->Show();
    // For the tests that drive the console from outside.
    if (std::getenv("BREVANTOR_TEST_MODE"))
        std::fprintf(stderr, "macros:open:%d\n", m_firstIndex);
    return panel;
}

void MacrosModule::OpenPanel()
{
    ui::TemplatePage* mainDialog = Context().TheMainDialog;
    wxWindow* frame = mainDialog != nullptr ? mainDialog->GetParent() : nullptr;
    if (Make({frame, wxID_ANY, wxDefaultPosition, wxDefaultSize}) != nullptr && m_refreshEditor)
        m_refreshEditor();
}

void MacrosModule::OnShowSetUp()
{
    m_firstIndex = 0;
    if (CMacroDialog* panel = Panel())
        panel->Renumber();
}

void MacrosModule::OnShowClosed()
{
    if (CMacroDialog* panel = Panel())
        panel->RefreshButtons();
}

void MacrosModule::OnDisplayRefresh()
{
    CMacroDialog* panel = Panel();
    ShowObject* show = Context().Show();
    if (panel == nullptr || show == nullptr || show->macros == nullptr)
        return;
    for (int i = 0; i < MACRO_PAGE_BUTTONS; ++i) {
        // With m_firstIndex 20, button 3 is compared with record 23, so a whole page of records
        // must follow m_firstIndex.
        const MacroRecord& macro = show->macros[m_firstIndex + i];
        CMacroButton* button = panel->Button(i);
        if (button != nullptr && button->ShownState() != LoadMacroState(macro))
            panel->ShowRunningMacro(&macro);
    }
}

void MacrosModule::ShowRunningMacro(const MacroRecord* macro)
{
    if (CMacroDialog* panel = Panel())
        panel->ShowRunningMacro(macro);
}

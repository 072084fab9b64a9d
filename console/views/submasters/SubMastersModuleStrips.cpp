// The pages module's half that owns the 16 strips: their model (the bank), the panel over the
// main dialog's placeholder, the host the strips reach the console through, and the hooks the
// tick and the transport call into them.
#include "console/views/submasters/SubMastersModule.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/core/PlaybackClock.h"
#include "console/core/PlaybackGuard.h"
#include "console/masters/strips/SubMasterStrips.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/ShowObject.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/SliderControls.h"
#include "console/setup/NetworkFeedback.h"
#include "console/views/submasters/SubMasterPanelHost.h"
#include "console/views/submasters/SubMasterX.h"
#include "console/views/submasters/SubMasterXMainView.h"
#include "platform/MessageNumbers.h"
#include "screenpack/FacepackIds.h"
#include "ui/TemplateDialog.h"
#include "ui/UiThread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// What the strips reach of the console: the main dialog's queue and edit target, the page header
// (through the module), the program settings and the auto-save gate of the context.
class SubMastersStripHost : public SubMasterPanelHost {
public:
    SubMastersStripHost(ConsoleContext& context, SubMastersModule& module, const SubMasterPageCalls& calls)
        : m_context(context), m_module(module), m_calls(calls)
    {
    }
    void SetEditTarget(int code, int copy) override
    {
        if (m_calls.setEditTarget)
            m_calls.setEditTarget(code, copy);
    }
    void PostToMainDialog(uint32_t subCode, int64_t lParam) override
    {
        if (m_context.TheMainDialog != nullptr)
            ui::PostUiMessage(ui::HandleOf(m_context.TheMainDialog), WM_CONSOLE_COMMAND, subCode, lParam);
    }
    void SetPageState(uint8_t state) override { m_module.MarkPage(state); }
    // The show's own change protocol: the flag set and the notice posted to the show's window
    // (the status line, which marks SAVE and starts the auto-save).
    void MarkShowModified() override
    {
        if (ShowObject* show = m_context.Show())
            ::MarkShowModified(*show);
    }
    ProgramSetup2035* ProgramSetup() override { return m_context.programSetup; }
    std::atomic<int32_t>* HeaderClickPending() override { return &m_context.HeaderClickPending; }
    std::atomic<int32_t>* AutoSaveArmed() override { return &m_context.AutoSaveArmed; }
    int32_t AutoSaveSetting() override { return m_context.AutoSave; }
    ShowObject* Show() override { return m_context.Show(); }
    const ui::ResourceSource* Pack() override { return pack != nullptr ? *pack : nullptr; }
    TextBoxFn ErrorBox() override { return m_context.boxes.errorBox; }

    // The model's services: one context for the redraw request and the network feedback.
    StripRedrawPost redrawPost;
    CueTransport* transport = nullptr;
    const ui::ResourceSource* const* pack = nullptr;
    static void RequestRedraw(void* host)
    {
        StripRedrawPost::Request(&static_cast<SubMastersStripHost*>(host)->redrawPost);
    }
    static void SendFeedback(void* host, int32_t code, uint8_t number, uint8_t value)
    {
        if (CueTransport* to = static_cast<SubMastersStripHost*>(host)->transport)
            SendNetworkFeedback(*to, code, number, value, 0, 0);
    }

private:
    ConsoleContext& m_context;
    SubMastersModule& m_module;
    const SubMasterPageCalls& m_calls;
};

namespace {

// The clock gives every tick hook the one context the console shares (the console context); the
// strips' bank is found through it.
void StepContextStrips(void* context)
{
    if (SubMasterBank* bank = static_cast<ConsoleContext*>(context)->subMasterBank)
        SubMasterBank::TickHook(bank);
}

bool TestMode()
{
    const char* mode = std::getenv("BREVANTOR_TEST_MODE");
    return mode != nullptr && std::strcmp(mode, "1") == 0;
}

}  // namespace

SubMastersModule::SubMastersModule(ConsoleContext& context, const ui::ResourceSource* const& pack)
    : ViewModule(context), m_pack(pack)
{
}

SubMastersModule::~SubMastersModule()
{
    DestroyWindow();
    // The panel (a child of the main dialog) goes before the model it draws.
    DeletePanel();
}

// Now, neither at the end of a wait that pumps (where a window's destruction is put off otherwise)
// nor with the main dialog's other children: the panel draws the model and posts through the host,
// and both go with this module. The pointer is set only while the panel's own destruction has not
// begun (its destroy event clears it), even when the main dialog around it is already going.
void SubMastersModule::DeletePanel()
{
    CSubMasterXMainView* panel = m_panelWindow;
    m_panelWindow = nullptr;
    delete panel;
}

CSubMasterXMainView* SubMastersModule::Strips() const
{
    return m_panelWindow;
}

wxWindow* SubMastersModule::MakeStrips(wxWindow* place, wxWindow* parent)
{
    CueTransport* transport = Context().transport;
    if (place == nullptr || parent == nullptr || transport == nullptr || m_pack == nullptr)
        return nullptr;
    if (!m_bank) {
        m_bank = std::make_unique<SubMasterBank>(*transport);
        m_stripHost = std::make_unique<SubMastersStripHost>(Context(), *this, m_calls);
        m_stripHost->transport = transport;
        m_stripHost->pack = &m_pack;
        SubMasterServices services;
        services.context = m_stripHost.get();
        services.requestRedraw = &SubMastersStripHost::RequestRedraw;
        services.sendNetworkFeedback = &SubMastersStripHost::SendFeedback;
        m_bank->SetServices(services);
    }
    auto* panel = new CSubMasterXMainView(*m_bank, *m_stripHost, m_stripHost->redrawPost);
    if (!panel->CreateAt(*m_pack, facepack::IDD_SUBMASTER_PAGE, place->GetScreenRect(), parent)) {
        panel->Destroy();
        return nullptr;
    }
    // A strip that cannot be made destroys the panel.
    const ui::WindowHandle handle = ui::HandleOf(panel);
    if (panel->CreateStrips() != 1) {
        if (wxWindow* left = ui::WindowFromHandle(handle))
            ui::DestroyWindow(left);
        return nullptr;
    }
    m_panelWindow = panel;
    panel->Bind(wxEVT_DESTROY, [this, panel, alive = std::weak_ptr<bool>(m_alive)](wxWindowDestroyEvent& event) {
        event.Skip();
        if (!alive.expired() && event.GetEventObject() == panel && m_panelWindow == panel)
            m_panelWindow = nullptr;
    });
    m_stripHost->redrawPost.panel.store(handle, std::memory_order_release);
    // The marks made while the strips were built: the first request after them is the panel's.
    m_bank->TakeRedrawMarks();
    m_bank->TakePageMark();
    SetStripCalls({
        [this](int strip, const SubMasterSlot& slot) {
            if (CSubMasterXMainView* strips = Strips(); strips != nullptr && m_bank) {
                m_bank->Strip(strip).LoadSlot(slot);
                if (CSubMasterX* window = strips->Strip(strip))
                    window->RefreshFromModel();
            }
        },
        [this](int strip, SubMasterSlot& slot) {
            if (m_bank)
                m_bank->Strip(strip).SaveSlot(slot);
        },
        [this] { ClearStrips(); },
        [this] {
            uint16_t mask = 0;
            if (m_bank)
                for (int i = 0; i < SUBMASTER_STRIPS; ++i) {
                    SubMasterStripView view;
                    m_bank->Strip(i).ReadView(view);
                    if ((view.state & SUBSTATE_REC_EXCL) != 0)
                        mask |= static_cast<uint16_t>(1u << i);
                }
            return mask;
        },
        [this] {
            if (CSubMasterXMainView* strips = Strips())
                strips->RefreshStripLabels();
        },
        [this](int strip) {
            if (!m_bank || strip < 0 || strip >= SUBMASTER_STRIPS)
                return false;
            const bool changed = m_bank->Strip(strip).NotifyLevelsEdited();
            if (CSubMasterXMainView* strips = Strips())
                if (CSubMasterX* window = strips->Strip(strip))
                    window->RefreshFromModel();
            return changed;
        },
    });
    // The tick's and the transport's hooks, between ticks.
    {
        TransportAccess access(transport->Guard());
        Context().subMasterBank = m_bank.get();
        if (PlaybackClock* clock = Context().clock) {
            if (clock->hooks.context == nullptr || clock->hooks.context == &Context()) {
                clock->hooks.context = &Context();
                clock->hooks.submasterStrips = &StepContextStrips;
            }
        }
        TransportServices& services = transport->Services();
        services.context = panel;
        services.runCueSubMasterActions = &CSubMasterXMainView::CueActionsHook;
        m_hooked = true;
    }
    return panel;
}

void SubMastersModule::DetachStrips()
{
    if (m_hooked && Context().transport != nullptr)
        UnhookStrips();
    // The panel draws the model and posts through the host: it goes first, while they are there
    // (the toolkit would delete it with the main dialog, after this module).
    DeletePanel();
}

void SubMastersModule::UnhookStrips()
{
    CueTransport& transport = *Context().transport;
    TransportAccess access(transport.Guard());
    if (PlaybackClock* clock = Context().clock)
        if (clock->hooks.submasterStrips == &StepContextStrips)
            clock->hooks.submasterStrips = nullptr;
    Context().subMasterBank = nullptr;
    TransportServices& services = transport.Services();
    if (services.runCueSubMasterActions == &CSubMasterXMainView::CueActionsHook) {
        services.runCueSubMasterActions = nullptr;
        services.context = nullptr;
    }
    m_hooked = false;
}

// The meter thread finds the bank between ticks, under the guard its owner sets and clears it in.
void SubMastersModule::AudioLevelHook(void* consoleContext, int level)
{
    auto* context = static_cast<ConsoleContext*>(consoleContext);
    if (context == nullptr || context->transport == nullptr)
        return;
    TransportAccess access(context->transport->Guard());
    if (context->subMasterBank != nullptr)
        SubMasterBank::AudioLevelHook(context->subMasterBank, level);
}

void SubMastersModule::SoundToLightHook(void* consoleContext)
{
    auto* context = static_cast<ConsoleContext*>(consoleContext);
    if (context == nullptr || context->transport == nullptr)
        return;
    TransportAccess access(context->transport->Guard());
    if (context->subMasterBank != nullptr)
        SubMasterBank::SoundToLightHook(context->subMasterBank);
}

void SubMastersModule::EnableStrips(bool enable)
{
    if (CSubMasterXMainView* strips = Strips())
        strips->EnableStrips(enable);
}

void SubMastersModule::ClearStrips()
{
    if (CSubMasterXMainView* strips = Strips())
        strips->ClearAllStrips();
    else if (m_bank)
        m_bank->ClearAll();
}

// An effect or a sequence saved or deleted: the strips playing it follow.
void SubMastersModule::OnStripContentCommand(uint64_t subCode, int64_t lParam)
{
    if (TestMode()) {
        std::fprintf(stderr, "strips:%llu:%lld\n", static_cast<unsigned long long>(subCode),
                     static_cast<long long>(lParam));
        std::fflush(stderr);
    }
    if (!m_bank)
        return;
    const int index = static_cast<int>(lParam);
    switch (subCode) {
    case CONSOLE_CMD_EFFECT_CHANGED:
        m_bank->OnEffectSaved(index);
        break;
    case CONSOLE_CMD_EFFECT_DELETED:
        m_bank->OnEffectDeleted(index);
        break;
    case CONSOLE_CMD_VSEQ_CHANGED:
        m_bank->OnSequenceChanged(index);
        break;
    case CONSOLE_CMD_VSEQ_DELETED:
        m_bank->OnSequenceDeleted(index);
        break;
    default:
        return;
    }
    if (CSubMasterXMainView* strips = Strips())
        for (int i = 0; i < SUBMASTER_STRIPS; ++i)
            if (CSubMasterX* window = strips->Strip(i))
                window->RefreshFromModel();
}

namespace {

void PrintStripPlace(const char* name, const std::string& key, const wxRect& place)
{
    std::fprintf(stderr, "%s:%s:%d:%d:%d:%d\n", name, key.c_str(), place.x, place.y, place.width, place.height);
}

}  // namespace

void SubMastersModule::PrintStripPlaces() const
{
    const CSubMasterXMainView* panel = Strips();
    if (!TestMode() || panel == nullptr)
        return;
    for (int i = 0; i < SUBMASTER_STRIPS; ++i) {
        const CSubMasterX* strip = panel->Strip(i);
        if (strip == nullptr)
            continue;
        if (const CFxSlider* fader = strip->Fader()) {
            const wxRect thumb = fader->GetThumbRect();
            for (int position : {0, 40, 50, 95, 100}) {
                const wxPoint at = fader->ClientToScreen(wxPoint(thumb.x, fader->CoordinateOf(position)));
                PrintStripPlace("strip-thumb", std::to_string(i) + ":" + std::to_string(position),
                                wxRect(at.x, at.y, thumb.width, 1));
            }
        }
        if (const wxWindow* button = strip->Button())
            PrintStripPlace("strip-button", std::to_string(i), button->GetScreenRect());
        if (const wxWindow* label = strip->NameLabel())
            PrintStripPlace("strip-label", std::to_string(i), label->GetScreenRect());
        if (const wxWindow* header = strip->Header())
            PrintStripPlace("strip-header", std::to_string(i), header->GetScreenRect());
    }
    if (const wxWindow* start = panel->StartButton())
        PrintStripPlace("strip-start", "0", start->GetScreenRect());
    if (const wxWindow* pause = panel->PauseButton())
        PrintStripPlace("strip-pause", "0", pause->GetScreenRect());
    std::fflush(stderr);
}

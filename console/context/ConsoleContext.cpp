#include "console/context/ConsoleContext.h"

#include "console/core/CueTransport.h"
#include "console/core/PlaybackGuard.h"
#include "console/core/PlaybackClock.h"
#include "console/records/ProgramSetupRecords.h"
#include "console/records/ShowObject.h"
#include "ui/UiApp.h"

#include <wx/utils.h>
#include <wx/thread.h>

#include <vector>

namespace {

// The key flags of the contexts there are, the latest last (contexts are made and ended on the
// user-interface thread).
std::vector<std::atomic<bool>*>& LiveKeyFlags()
{
    static std::vector<std::atomic<bool>*> flags;
    return flags;
}

}  // namespace

ConsoleContext::ConsoleContext(std::atomic<int32_t>& quitPosted) : QuitPosted(quitPosted)
{
    LiveKeyFlags().push_back(&ConsoleKeysEnabled);
    if (auto* app = dynamic_cast<ui::UiApp*>(wxTheApp))
        app->UseConsoleKeysFlag(&ConsoleKeysEnabled);
}

ConsoleContext::~ConsoleContext()
{
    // The application must never be left reading the flag of a context that is gone.
    std::vector<std::atomic<bool>*>& flags = LiveKeyFlags();
    std::erase(flags, &ConsoleKeysEnabled);
    if (auto* app = dynamic_cast<ui::UiApp*>(wxTheApp))
        app->UseConsoleKeysFlag(flags.empty() ? nullptr : flags.back());
}

ShowObject* ConsoleContext::Show() const
{
    return transport != nullptr ? transport->Show() : nullptr;
}

bool ConsoleContext::ShowChangeInProgress() const
{
    return transport != nullptr && transport->Guard().ShowChangeInProgress();
}

void ConsoleContext::BeginShowChange()
{
    if (transport != nullptr)
        transport->Guard().BeginShowChange();
}

void ConsoleContext::EndShowChange()
{
    if (transport != nullptr)
        transport->Guard().EndShowChange();
}

void ConsoleContext::SetPlaybackSpeed(int position)
{
    if (clock != nullptr)
        WriteTickSpeed(clock->tickDivider, position);
}

bool ConsoleContext::SoundsOn() const
{
    return programSetup != nullptr && (programSetup->sound & SOUND_ON) != 0;
}

void ConsoleContext::PlaySound(StartupSound sound) const
{
    if (SoundsOn() && soundPlayer != nullptr)
        soundPlayer(sound);
}

namespace {

void StepContextEffectTestRun(void* context)
{
    static_cast<ConsoleContext*>(context)->EffectTestRun.Tick();
}

// The pointer's screen position for the random step order's seed; only the user-interface thread
// of a running toolkit asks the window system.
bool PointerPosition(int* x, int* y)
{
    if (wxTheApp == nullptr || !wxThread::IsMain())
        return false;
    wxGetMousePosition(x, y);
    return true;
}

}  // namespace

void ConsoleContext::ConnectEffectTestRun()
{
    if (clock == nullptr || live == nullptr)
        return;
    EffectTestRun.Attach(clock, live);
    CEffCounterRANDSRT::SetPointerSource(&PointerPosition);
    // Between ticks: the tick reads its hooks without a lock.
    TransportAccess access(clock->Transport().Guard());
    if (clock->hooks.context != nullptr && clock->hooks.context != this)
        return;
    clock->hooks.context = this;
    clock->hooks.effectTestRun = &StepContextEffectTestRun;
}

void ConsoleContext::DisconnectEffectTestRun()
{
    if (clock == nullptr || live == nullptr)
        return;
    EffectTestRun.Close();
    TransportAccess access(clock->Transport().Guard());
    if (clock->hooks.effectTestRun == &StepContextEffectTestRun)
        clock->hooks.effectTestRun = nullptr;
    if (clock->hooks.context == this && clock->hooks.submasterStrips == nullptr &&
        clock->hooks.recorderClock == nullptr)
        clock->hooks.context = nullptr;
}

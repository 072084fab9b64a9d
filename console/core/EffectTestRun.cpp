/*
 * Plays a private copy of an effect into the live state's effect layer and hands the edit layer
 * back as it was found. Start builds the copy, the player and the first row, then raises the
 * clock's flag; from then on Tick advances the player and reports step changes through the
 * published step and the pending flag, which TakeStepToSelect lowers again. The calls that change
 * the player or the layers take the playback guard first, while Tick takes none itself.
 * SaveEditLayer must come before the first WriteToEditLayer, because Close restores only what was
 * saved.
 */
#include "console/core/EffectTestRun.h"

#include <algorithm>
#include <cstring>

#include "console/core/PlaybackClock.h"
#include "console/core/PlaybackGuard.h"
#include "console/records/LiveOutputState.h"

void EffectTestRun::Attach(PlaybackClock* clock, LiveOutputState* live)
{
    m_clock = clock;
    m_live = live;
}

void EffectTestRun::TickHook(void* testRun)
{
    static_cast<EffectTestRun*>(testRun)->Tick();
}

void EffectTestRun::SetStepWindow(ConsoleWindow window, uint32_t message, uint64_t wParam)
{
    m_stepMessage.store(message, std::memory_order_relaxed);
    m_stepWParam.store(wParam, std::memory_order_relaxed);
    // Stored last with release: a tick that loads this window with acquire also sees the message
    // and wParam stored before it.
    m_stepWindow.store(window, std::memory_order_release);
}

PlaybackGuard* EffectTestRun::Guard() const
{
    return m_clock ? &m_clock->Transport().Guard() : nullptr;
}

// All four level arrays, the percent and the positions of the effect layer to zero. Inside the
// guard: the tick writes the layer and merges its source.
void EffectTestRun::ClearEffectLayer()
{
    LevelLayer& layer = m_live->effectLayer;
    // The memset wipes the whole struct, so the scaled flag is carried across it.
    const int32_t scaled = layer.scaled;
    std::memset(&layer, 0, sizeof layer);
    layer.scaled = scaled;
}

bool EffectTestRun::Start(const EffectRecord& working, const EffectTestSettings& settings)
{
    if (!m_clock || !m_live)
        return false;
    const int steps = std::min<int>(settings.stepCount, EFFECT_MAX_STEPS);
    if (steps <= 0)
        return false;
    TransportAccess access(*Guard());
    // A test run still going ends first; no tick is inside its step while we hold the guard.
    m_clock->effectTestRunOn.store(0, std::memory_order_release);
    ClearEffectLayer();
    std::memcpy(&m_effect, &working, sizeof m_effect);
    m_effect.stepCount = static_cast<uint8_t>(steps);
    m_effect.mode = static_cast<uint8_t>((settings.order & EFFECT_ORDER_MASK) | (settings.soft ? EFFECT_MODE_SOFT : 0));
    // Out-of-range speeds are pulled in, not refused: 0 plays at 1, 250 at 100.
    m_effect.speed = static_cast<uint16_t>(std::clamp<int>(settings.speed, 1, 100));
    LoadEffectPlayer(m_player, m_effect);
    WriteEffectPlayerRow(m_player, m_effect, m_live->effectLayer);
    // Set here as well as in Tick, so the owner can read the starting row before any tick; in
    // inverted order that is the last step, not 0.
    m_publishedStep.store(m_player.current, std::memory_order_release);
    m_postPending.store(0, std::memory_order_release);
    // Raised last, so a tick that sees the flag finds the player and its first row complete.
    m_clock->effectTestRunOn.store(1, std::memory_order_release);
    return true;
}

void EffectTestRun::Stop()
{
    if (!m_clock || !m_live)
        return;
    TransportAccess access(*Guard());
    m_clock->effectTestRunOn.store(0, std::memory_order_release);
    ClearEffectLayer();
    ClearEffectPlayer(m_player);
    m_postPending.store(0, std::memory_order_release);
}

bool EffectTestRun::Running() const
{
    return m_clock && m_clock->effectTestRunOn.load(std::memory_order_acquire) != 0 &&
           m_player.counter.Get() != nullptr;
}

int EffectTestRun::TakeStepToSelect()
{
    // Lowered before the read: the other way round, a step published in between would find the
    // post still pending and go unannounced.
    m_postPending.store(0, std::memory_order_release);
    return m_publishedStep.load(std::memory_order_acquire);
}

void EffectTestRun::SaveEditLayer()
{
    if (!m_clock || !m_live)
        return;
    TransportAccess access(*Guard());
    LevelLayer* layer = m_live->editLayer.load(std::memory_order_acquire);
    // Stored even when null, so Close then restores nothing; otherwise Close writes to this layer,
    // even if the live pointer has moved on.
    m_savedLayer = layer;
    if (!layer)
        return;
    std::memcpy(m_savedSource, layer->source, CONSOLE_CHANNELS);
    std::memcpy(m_savedOutput, layer->output, CONSOLE_CHANNELS);
    std::memcpy(m_live->savedEditLevels, layer->scaled ? layer->output : layer->source, CONSOLE_CHANNELS);
}

void EffectTestRun::WriteToEditLayer(const EffectRecord& working, const uint8_t* levels)
{
    if (!m_clock || !m_live)
        return;
    static const uint8_t zeroLevels[EFFECT_MAX_CHANNELS] = {};
    TransportAccess access(*Guard());
    LevelLayer* layer = m_live->editLayer.load(std::memory_order_acquire);
    if (!layer)
        return;
    WriteEffectStepToLayer(*layer, working.channels, levels ? levels : zeroLevels, EffectPlayableChannels(working));
}

void EffectTestRun::Close()
{
    if (!m_clock || !m_live)
        return;
    // Held across Stop and the restore so no tick falls between them. Stop takes the guard again,
    // so it must admit nested access from one thread.
    TransportAccess access(*Guard());
    Stop();
    if (!m_savedLayer)
        return;
    // Both halves back: on a scaled layer (a submaster at its fader) the step levels written to
    // the source would otherwise play at the next fader move.
    LevelLayer& layer = *m_savedLayer;
    std::memcpy(layer.source, m_savedSource, CONSOLE_CHANNELS);
    std::memcpy(layer.output, m_savedOutput, CONSOLE_CHANNELS);
    // Forgotten once restored, so a second Close cannot put old levels over newer ones.
    m_savedLayer = nullptr;
}

void EffectTestRun::Tick()
{
    // The clock calls only while the flag is set; a test run stopped meanwhile has no counter.
    if (!m_live || !m_player.counter.Get())
        return;
    const bool changed = StepEffectPlayerByTime(m_player, m_effect, m_live->effectLayer);
    if (!changed)
        return;
    m_publishedStep.store(m_player.current, std::memory_order_release);
    const ConsoleWindow window = m_stepWindow.load(std::memory_order_acquire);
    // The window is tested first, so without one the pending flag stays 0 and a window set later
    // still gets its first post.
    if (window && m_postPending.exchange(1, std::memory_order_acq_rel) == 0)
        PostConsoleMessage(window, m_stepMessage.load(std::memory_order_relaxed),
                           m_stepWParam.load(std::memory_order_relaxed), m_player.current);
}

/*
 * Plays the submaster strips: each one scales its own layer of channel levels by a fader, a button
 * or a timed fade, and fills that layer from stored levels, an effect or a virtual sequence. A
 * loaded slot first waits as pending and goes live through CheckActivation, at once or when the
 * old content is down. The bank passes playback ticks, audio levels and beats on to its strips and
 * gathers redraw marks for the window side. State is shared under the transport's guard, which
 * these methods take again inside one another, so it must allow nesting on one thread.
 */
#include "console/masters/strips/SubMasterStrips.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/core/PlaybackGuard.h"
#include "console/records/ShowObject.h"

namespace {

// Top of the percent scale. Fader positions run the other way, position = FULL - level, so level
// 100 is position 0.
constexpr int FULL = 100;

// Whole numbers of a fade's double, as the fader shows them.
int RoundLevel(double value)
{
    // Adding a half before the cast rounds levels of 0 and above to the nearest whole: 49.5 gives
    // 50, 49.4 gives 49.
    return static_cast<int>(value + 0.5);
}

int ClampPercent(int value)
{
    return std::clamp(value, 0, FULL);
}

// A text field of the slot (9 bytes, perhaps without NUL) into a strip's name: at most 8 characters.
void CopyName(char (&to)[9], const char* from, size_t size)
{
    // The whole target is zeroed first and its last byte is left out of the copy, so the name ends
    // in NUL even when the source fills all nine bytes.
    std::memset(to, 0, sizeof to);
    const size_t limit = std::min(size, sizeof to - 1);
    for (size_t i = 0; i < limit && from[i] != '\0'; ++i)
        to[i] = from[i];
}

// The way back from SaveAndClearLayer. The layer's percent is not part of it.
void RestoreSavedLayer(LevelLayer& layer)
{
    std::memcpy(layer.output, layer.savedOutput, CONSOLE_CHANNELS);
    std::memcpy(layer.source, layer.savedSource, CONSOLE_CHANNELS);
}

// The first channel with a source level, CONSOLE_CHANNELS when none.
int FirstLevel(const LevelLayer& layer)
{
    // Looks at the source and not the output, so a strip pulled down to 0 still counts as holding
    // levels.
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        if (layer.source[c] != 0)
            return c;
    }
    return CONSOLE_CHANNELS;
}

}  // namespace

// There is one saved copy per layer: saving again before RestoreSavedLayer would put the zeros of
// the first call over the levels to bring back.
void SaveAndClearLayer(LevelLayer& layer)
{
    std::memcpy(layer.savedOutput, layer.output, CONSOLE_CHANNELS);
    std::memcpy(layer.savedSource, layer.source, CONSOLE_CHANNELS);
    std::memset(layer.output, 0, CONSOLE_CHANNELS);
    std::memset(layer.source, 0, CONSOLE_CHANNELS);
}

// Keeps the unscaled levels in source and derives output from them at the layer's present percent:
// 255 at 50 % is 127.5 + 0.5, so 128. A layer that is not scaled gets its source alone.
void WriteSubMasterLevels(const uint8_t* levels, LevelLayer& layer)
{
    std::memcpy(layer.source, levels, CONSOLE_CHANNELS);
    if (!layer.scaled)
        return;
    const double percent = layer.percent;
    for (int c = 0; c < CONSOLE_CHANNELS; ++c)
        layer.output[c] = static_cast<uint8_t>(static_cast<int>(levels[c] * percent / 100.0 + 0.5));
}

bool TransparentSubsLoadOn(const ShowObject& show)
{
    return show.setup.transparentSubsLoad != 0;
}

// ---------------------------------------------------------------------------------------------
// One strip

ShowObject* SubMasterStrip::Show() const
{
    // May be null while no show is open, so the callers test it before use.
    return m_bank->Transport().Show();
}

LevelLayer& SubMasterStrip::OwnLayer()
{
    return m_bank->Live().subMasterLayers[m_index];
}

const LevelLayer& SubMasterStrip::Layer() const
{
    return m_bank->Live().subMasterLayers[m_index];
}

// The mark is set by a solo press and by a plain flash press alike, not by solo alone. While it is
// set, ScaleOwnLayer leaves the layer as the press put it.
bool SubMasterStrip::Held() const
{
    return m_bank->Live().soloMarks[m_index] != 0;
}

void SubMasterStrip::SetHeld(bool held)
{
    m_bank->Live().soloMarks[m_index] = held ? 1 : 0;
}

void SubMasterStrip::Redraw()
{
    m_bank->MarkRedraw(1u << m_index);
}

// A fader moved while the button is held changes the fader and header but not the output; the
// release then scales the layer to m_level.
void SubMasterStrip::ScaleOwnLayer(int level)
{
    if (!Held())
        ScaleLevelLayer(OwnLayer(), level);
}

// Turns the level into a position: level 30 stands at 70. Neither the layer nor m_level changes
// here, so callers that want those moved must do it themselves.
void SubMasterStrip::MoveFader(int level)
{
    m_faderPosition = static_cast<uint8_t>(FULL - ClampPercent(level));
    Redraw();
}

// Rebuilds the header flags from m_state and the layer, so it has to run after a change to either.
// The pending flag is carried over, and the has-levels flag comes from the layer, whatever m_state
// says.
void SubMasterStrip::RefreshHeader()
{
    LevelLayer& layer = OwnLayer();
    const int first = FirstLevel(layer);
    layer.rescalePosition = first;
    uint32_t flags = (m_headerFlags & SUBHEADER_PENDING) | (m_state & ~SUBHEADER_HAS_LEVELS);
    if (first < CONSOLE_CHANNELS)
        flags |= SUBHEADER_HAS_LEVELS;
    m_headerFlags = flags;
    Redraw();
}

void SubMasterStrip::RefreshHeader(int level)
{
    m_headerLevel = static_cast<uint8_t>(ClampPercent(level));
    RefreshHeader();
}

// A named strip shows as much of its name as fits, an unnamed one a star if its layer holds
// levels, else nothing. The result depends on name and layer, so both must be in place before the
// call.
void SubMasterStrip::RefreshLabel()
{
    std::memset(m_label, 0, sizeof m_label);
    if (m_name[0] != '\0')
        std::memcpy(m_label, m_name, std::min<size_t>(std::strlen(m_name), sizeof m_label - 1));
    else if (FirstLevel(Layer()) < CONSOLE_CHANNELS)
        m_label[0] = '*';
    Redraw();
}

// True when the edit took the last level from an unnamed strip, so that its star went out. The old
// label has to be read before RefreshLabel overwrites it.
bool SubMasterStrip::RefreshLabelAfterEdit()
{
    TransportAccess access(m_bank->Transport().Guard());
    const bool wasStar = m_name[0] == '\0' && std::strcmp(m_label, "*") == 0;
    RefreshLabel();
    return wasStar && m_label[0] == '\0';
}

// Stops the effect and sequence and drops their working copies, but leaves the name, the state
// bits, the times and the layer's levels to the caller. A timed fade is not stopped either.
void SubMasterStrip::ResetContent()
{
    m_effectRunning = 0;
    std::memset(&m_effect, 0, sizeof m_effect);
    ClearEffectPlayer(m_player);
    std::memset(&m_player.table, 0, sizeof m_player.table);
    m_player.row = 0;
    m_player.current = 0;
    m_player.next = 0;
    m_speedVisible = 0;
    m_sequenceRunning = 0;
    m_sequence = nullptr;
    m_buttonSequenceColours = 0;
    // LoadSlot and the direct loaders set this again from the fader position, which is kept.
    m_level = 0;
    m_buttonToggle = 0;
    Redraw();
}

// Unlike the loaders' plain clearing of source and output, this also sets the percent to 0, so
// levels written afterwards give no output until the layer is scaled again.
void SubMasterStrip::ClearOwnLayer()
{
    LevelLayer& layer = OwnLayer();
    std::memset(layer.output, 0, CONSOLE_CHANNELS);
    std::memset(layer.source, 0, CONSOLE_CHANNELS);
    std::memset(layer.savedOutput, 0, CONSOLE_CHANNELS);
    std::memset(layer.savedSource, 0, CONSOLE_CHANNELS);
    layer.percent = 0.0;
    layer.savedPercent = 0.0;
}

void SubMasterStrip::CheckActivation()
{
    ShowObject* show = Show();
    if (!show || !m_pending)
        return;
    if (TransparentSubsLoadOn(*show) && (RoundLevel(Layer().percent) & 0xFF) != 0)
        return;
    ActivateContent();
}

// MIDI gets the level on its 0..127 scale, the network the percent itself: level 50 is 63.5, sent
// as 64 by MIDI and as 50 by the network. Strip numbers on the network start at 1.
void SubMasterStrip::SendLevelFeedback(int level)
{
    m_bank->QueueMidiFeedback(0xB0, static_cast<uint8_t>(SUBMASTER_MIDI_NOTE_FIRST + m_index),
                              static_cast<uint8_t>(RoundLevel(level * 127.0 / 100.0)));
    m_bank->SendNetworkFeedback(NETFB_SUBMASTER_VOLUME, static_cast<uint8_t>(m_index + 1), static_cast<uint8_t>(level));
}

// Points the strip at a sequence without starting it; a button press does that. With no show or an
// index past the table the pointer stays null, yet the index is kept, so SaveSlot still returns
// it.
void SubMasterStrip::AttachSequence(uint16_t index)
{
    m_sequenceIndex = index;
    m_sequence = nullptr;
    ShowObject* show = Show();
    if (!show || !show->virtualSeqs || index >= show->virtualSeqCount.load(std::memory_order_acquire) ||
        index >= MAX_VIRTUAL_SEQS)
        return;
    // A pointer into the show's table and not a copy: when the table closes up after a deletion,
    // LowerContentAbove has to aim it again.
    m_sequence = &show->virtualSeqs[index];
    m_sequenceFrame = 0;
    m_buttonSequenceColours = 1;
    m_buttonToggle = 1;
    Redraw();
}

// Puts the slot in waiting, then tries to make it live. If the old content must fade first, the
// fader keeps its place and the slot waits for a later CheckActivation.
void SubMasterStrip::LoadSlot(const SubMasterSlot& slot)
{
    TransportAccess access(m_bank->Transport().Guard());
    m_pendingSlot = slot;
    m_pending = 1;
    m_headerFlags |= SUBHEADER_PENDING;
    Redraw();
    CheckActivation();
    // Has to follow the activation, which zeroes both m_level and the layer's percent. The new
    // content then comes up at the level where the fader already stands.
    m_level = static_cast<uint8_t>(FULL - m_faderPosition);
    SetFaderLevel(m_level);
}

// Returns what the strip would store: the waiting slot if there is one, else the live content. The
// never-stored bit is taken off in both cases.
void SubMasterStrip::SaveSlot(SubMasterSlot& out) const
{
    TransportAccess access(m_bank->Transport().Guard());
    if (m_pending) {
        // What waits to become live is what the strip holds for the page: storing never writes
        // the old content into the page being loaded.
        CopyName(out.name, m_pendingSlot.name, sizeof m_pendingSlot.name);
        std::memcpy(out.levels, m_pendingSlot.levels, CONSOLE_CHANNELS);
        out.state = m_pendingSlot.state & ~static_cast<uint32_t>(SUBSTATE_NEVER_STORED);
        out.presetLevel = m_pendingSlot.presetLevel;
        out.fadeInTicks = m_pendingSlot.fadeInTicks;
        out.fadeOutTicks = m_pendingSlot.fadeOutTicks;
        out.contentNumber = m_pendingSlot.contentNumber;
        return;
    }
    std::memcpy(out.name, m_name, sizeof out.name);
    out.state = m_state & ~static_cast<uint32_t>(SUBSTATE_NEVER_STORED);
    out.presetLevel = m_presetLevel;
    out.fadeInTicks = m_fadeInTicks;
    out.fadeOutTicks = m_fadeOutTicks;
    // When both kind bits are set the effect wins, so the sequence index is used only with the
    // sequence bit alone. LoadEffect and AttachSequence are chosen by the same rule.
    out.contentNumber = (m_state & SUBSTATE_VSEQ) && !(m_state & SUBSTATE_EFFECT) ? m_sequenceIndex : m_contentNumber;
    // The source levels are stored, not the scaled output, so a page saved with the fader at 50
    // keeps its full levels.
    std::memcpy(out.levels, Layer().source, CONSOLE_CHANNELS);
}

// Empties the live content and the waiting slot together, so nothing comes up later by itself. The
// name ends empty; callers that want the default name copy it in afterwards and refresh the label
// again.
void SubMasterStrip::ClearContent(bool markEdited)
{
    ResetContent();
    m_state = 0;
    ClearOwnLayer();
    m_presetLevel = FULL;
    m_fadeInTicks = 0;
    m_fadeOutTicks = 0;
    m_contentNumber = 0;
    m_sequenceIndex = 0;
    std::memset(m_name, 0, sizeof m_name);
    RefreshLabel();
    m_pending = 0;
    std::memset(&m_pendingSlot, 0, sizeof m_pendingSlot);
    m_headerFlags &= ~SUBHEADER_PENDING;
    // ClearAll and the end of an autostop pass false, so they leave the page and the show
    // unmarked. A strip whose last cue action is the autostop one is not marked even when asked.
    if (markEdited && m_lastCueAction != SUBCUE_ACTION_ASTOP) {
        m_bank->MarkPage(STRIP_PAGE_MARK_EDITED);
        if (ShowObject* show = Show())
            MarkShowModified(*show);
    }
    m_contentEdited = 0;
    RefreshHeader();
}

void SubMasterStrip::ClearSlot()
{
    TransportAccess access(m_bank->Transport().Guard());
    ClearContent(true);
}

// Replaces all state bits and derives the header and the button's toggle from them, so a toggle
// set earlier by hand or by AttachSequence is lost.
void SubMasterStrip::SetStateFlags(uint32_t state)
{
    TransportAccess access(m_bank->Transport().Guard());
    const uint32_t old = m_state;
    m_state = state;
    RefreshHeader();
    m_buttonToggle = (state & SUBSTATE_TOGGLE) ? 1 : 0;
    // A strip that stops being a modulator gets no more audio levels, so it is brought to 0 here
    // and does not stay at the last one.
    if ((old & SUBSTATE_MODULATOR) && !(state & SUBSTATE_MODULATOR)) {
        ScaleOwnLayer(0);
        MoveFader(0);
        RefreshHeader(0);
    }
}

// Makes the waiting slot the live content: the old is wiped, the fields are copied, the effect,
// sequence or levels are loaded, then the header and label are drawn from the result.
void SubMasterStrip::ActivateContent()
{
    TransportAccess access(m_bank->Transport().Guard());
    if (!m_pending)
        return;
    ResetContent();
    ClearOwnLayer();
    // A reference into m_pendingSlot, read until the end of the method, so none of the calls below
    // may clear that slot.
    const SubMasterSlot& slot = m_pendingSlot;
    CopyName(m_name, slot.name, sizeof slot.name);
    m_presetLevel = slot.presetLevel;
    m_fadeInTicks = slot.fadeInTicks;
    m_fadeOutTicks = slot.fadeOutTicks;
    m_contentNumber = slot.contentNumber;
    // One stored number goes to both fields; the state bits decide which of the two is used.
    m_sequenceIndex = slot.contentNumber;
    SetStateFlags(slot.state);
    if (slot.state & SUBSTATE_EFFECT)
        LoadEffect();
    else if (slot.state & SUBSTATE_VSEQ)
        AttachSequence(slot.contentNumber);
    else
        WriteSubMasterLevels(slot.levels, OwnLayer());
    // Needed a second time because AttachSequence turns the button's toggle on; this puts it back
    // to the slot's own bit.
    SetStateFlags(slot.state);
    RefreshHeader();
    RefreshLabel();
    m_headerFlags &= ~SUBHEADER_PENDING;
    m_lastCueAction = 0;
    m_pending = 0;
    m_contentEdited = 0;
    Redraw();
}

// If the number is outside the table, the strip keeps its effect bit and number but nothing runs,
// since ResetContent has already cleared the running flag.
void SubMasterStrip::LoadEffect()
{
    TransportAccess access(m_bank->Transport().Guard());
    const ShowObject* show = Show();
    const int n = m_contentNumber;
    if (!show || !show->effects || n >= show->effectCount.load(std::memory_order_acquire) || n >= MAX_EFFECTS)
        return;
    // The strip plays its own copy. A change to the show's effect reaches it through
    // OnEffectSaved, and SetEffectSpeed changes the copy alone.
    m_effect = show->effects[n];
    m_speed = m_effect.speed;
    LoadEffectPlayer(m_player, m_effect);
    m_speedVisible = 1;
    std::snprintf(m_speedCaption, sizeof m_speedCaption, "%d", m_speed);
    m_effectRunning = 1;
    m_player.row = 0;
    // Writes the first row now, so the effect's start is in the layer before the first tick.
    WriteEffectPlayerRow(m_player, m_effect, OwnLayer());
    Redraw();
}

// Makes the fade rows between the player's current and next step from the strip's own copy of the
// effect, and starts again at the first row.
void SubMasterStrip::BuildStepFrames()
{
    TransportAccess access(m_bank->Transport().Guard());
    BuildEffectFadeTable(m_player.table, m_effect.stepLevels, m_player.current, m_player.next,
                         (m_effect.mode & EFFECT_MODE_SOFT) != 0, m_effect.stepTimes, m_effect.speed, m_player.clock);
    m_player.row = 0;
}

// Tap-tempo and audio effects move on by beats, the others by time. OnPlaybackTick leaves the
// beat-driven ones out, so they advance only when the bank's beat calls reach this method.
void SubMasterStrip::StepEffect()
{
    TransportAccess access(m_bank->Transport().Guard());
    if (!m_effectRunning)
        return;
    if (m_effect.mode & (EFFECT_MODE_TAP_TEMPO | EFFECT_MODE_AUDIO))
        StepEffectPlayerOnBeat(m_player, m_effect, OwnLayer());
    else
        StepEffectPlayerByTime(m_player, m_effect, OwnLayer());
}

void SubMasterStrip::SetEffectSpeed(uint16_t speed)
{
    TransportAccess access(m_bank->Transport().Guard());
    m_speed = speed;
    m_effect.speed = speed;
    const int current = m_player.current;
    // A step outside the table or a zero time counts as 1, which keeps the division below defined.
    uint32_t time = current >= 0 && current < EFFECT_MAX_STEPS ? m_effect.stepTimes[current] : 1;
    if (time == 0)
        time = 1;
    // A step time of 4 at speed 50 gives EFFECT_ROW_SPAN / 4 x 50 / 100, an eighth of the span.
    // Speed 0 is counted as 1 here so the effect still creeps on, though the caption shows 0.
    m_player.clock.increment =
        EFFECT_ROW_SPAN / static_cast<double>(time) * static_cast<double>(std::clamp<int>(speed, 1, FULL)) / 100.0;
    std::snprintf(m_speedCaption, sizeof m_speedCaption, "%d", speed);
    Redraw();
}

// The activation check comes after the scaling, because arriving at 0 is what lets a waiting slot
// in.
void SubMasterStrip::SetLevel(uint8_t level)
{
    TransportAccess access(m_bank->Transport().Guard());
    SetFaderLevel(level);
    CheckActivation();
}

// Moves layer, fader and header together but leaves m_level, the level a flash release returns to,
// and sends no feedback. ApplyFaderPosition is the one that does both.
void SubMasterStrip::SetFaderLevel(uint8_t level)
{
    TransportAccess access(m_bank->Transport().Guard());
    const int v = ClampPercent(level);
    ScaleOwnLayer(v);
    MoveFader(v);
    RefreshHeader(v);
}

// Takes a position, not a level: 0 is full. The timed fade is cancelled first, since its next tick
// would otherwise pull the fader away again.
void SubMasterStrip::ApplyFaderPosition(int position)
{
    TransportAccess access(m_bank->Transport().Guard());
    m_fadeState = SUBFADE_IDLE;
    m_faderPosition = static_cast<uint8_t>(ClampPercent(position));
    m_level = static_cast<uint8_t>(FULL - m_faderPosition);
    ScaleOwnLayer(m_level);
    RefreshHeader(m_level);
    SendLevelFeedback(m_level);
    CheckActivation();
}

void SubMasterStrip::OnButtonLatched()
{
    TransportAccess access(m_bank->Transport().Guard());
    m_buttonLatched = 1;
    m_bank->QueueMidiFeedback(0x90, static_cast<uint8_t>(SUBMASTER_MIDI_NOTE_FIRST + m_index), 64);
    m_bank->SendNetworkFeedback(NETFB_SUBMASTER_ON, static_cast<uint8_t>(m_index + 1), 0);
    OnMasterPressed();
}

void SubMasterStrip::OnButtonReleased()
{
    TransportAccess access(m_bank->Transport().Guard());
    m_buttonLatched = 0;
    m_bank->QueueMidiFeedback(0x80, static_cast<uint8_t>(SUBMASTER_MIDI_NOTE_FIRST + m_index), 64);
    m_bank->SendNetworkFeedback(NETFB_SUBMASTER_OFF, static_cast<uint8_t>(m_index + 1), 0);
    OnMasterReleased();
}

// A toggle button goes on with one press and off with the next; any other latches on the press and
// relies on ReleaseButton to let go.
void SubMasterStrip::PressButton()
{
    TransportAccess access(m_bank->Transport().Guard());
    if (m_buttonToggle && m_buttonLatched)
        OnButtonReleased();
    else
        OnButtonLatched();
}

// False for a toggle button, whose release means nothing: it stays latched until it is pressed
// again.
bool SubMasterStrip::ReleaseButton()
{
    TransportAccess access(m_bank->Transport().Guard());
    if (m_buttonToggle)
        return false;
    OnButtonReleased();
    return true;
}

// Has three ways to act on the state bits, solo before autostart: solo blacks out the other
// strips, autostart begins a timed fade to the preset level, and anything else flashes the layer
// to full while held.
void SubMasterStrip::OnMasterPressed()
{
    TransportAccess access(m_bank->Transport().Guard());
    LiveOutputState& live = m_bank->Live();
    if (m_state & SUBSTATE_SOLO) {
        // With this setting solo also darkens the cue, fade, manual and effect levels. They are
        // set aside so that the release can bring them back.
        if (live.soloOnXout.load(std::memory_order_relaxed)) {
            SaveAndClearLayer(live.currentCueLayer);
            SaveAndClearLayer(live.fadeOutputLayer);
            std::memcpy(live.manualSpare, live.manualResult, CONSOLE_CHANNELS);
            std::memset(live.manualResult, 0, CONSOLE_CHANNELS);
            SaveAndClearLayer(live.effectLayer);
        }
        for (int j = 0; j < SUBMASTER_STRIPS; ++j) {
            if (j == m_index)
                continue;
            // The percent must be noted before the scaling to 0, as the release reads it to return
            // each strip to its level.
            live.subMasterLayers[j].savedPercent = live.subMasterLayers[j].percent;
            ScaleLevelLayer(live.subMasterLayers[j], 0);
        }
        // Scaled before the held mark is set, since ScaleOwnLayer does nothing once the strip is
        // held.
        ScaleOwnLayer(FULL);
        SetHeld(true);
        live.soloActive.store(1, std::memory_order_relaxed);
        RefreshHeader(FULL);
    } else if (m_state & SUBSTATE_AUTOSTART) {
        // The fade starts where the fader stands, so a press in the middle of a fade carries on
        // from there without a jump.
        m_level = static_cast<uint8_t>(FULL - m_faderPosition);
        m_fadeStart = m_fadeCurrent = m_level;
        m_fadeTarget = std::min<int>(m_presetLevel, FULL);
        m_cueFlags =
            static_cast<uint16_t>((m_cueFlags & ~SUBCUE_FADE_DOWNWARDS) |
                                  (m_fadeStart > m_fadeTarget ? SUBCUE_FADE_DOWNWARDS : 0) | SUBCUE_AUTO_CYCLE);
        // Signed step per tick: from 20 to 80 in 30 ticks it is 2, from 80 to 20 it is -2. A time
        // of 0 counts as one tick.
        m_fadeStep = (m_fadeTarget - m_fadeStart) / std::max<int>(m_fadeInTicks, 1);
        m_fadeState = SUBFADE_IN;
        if (m_sequence) {
            m_sequenceFrame = 0;
            m_sequenceRunning = 1;
        }
        Redraw();
    } else {
        ScaleOwnLayer(FULL);
        SetHeld(true);
        if (m_sequence) {
            m_sequenceFrame = 0;
            m_sequenceRunning = 1;
        }
        RefreshHeader(FULL);
    }
    CheckActivation();
}

// Undoes the branch that the press took, chosen by the same state bits: the set-aside levels
// return, or a fade to 0 begins, or the layer drops back to m_level.
void SubMasterStrip::OnMasterReleased()
{
    TransportAccess access(m_bank->Transport().Guard());
    LiveOutputState& live = m_bank->Live();
    if (m_state & SUBSTATE_SOLO) {
        const int v = m_level;
        if (live.soloOnXout.load(std::memory_order_relaxed)) {
            RestoreSavedLayer(live.currentCueLayer);
            RestoreSavedLayer(live.fadeOutputLayer);
            RestoreSavedLayer(live.effectLayer);
            std::memcpy(live.manualResult, live.manualSpare, CONSOLE_CHANNELS);
        }
        for (int j = 0; j < SUBMASTER_STRIPS; ++j) {
            // The saved percent is cut to a whole number: 49.6 comes back as 49.
            if (j != m_index)
                ScaleLevelLayer(live.subMasterLayers[j], static_cast<int>(live.subMasterLayers[j].savedPercent));
        }
        SetHeld(false);
        live.soloActive.store(0, std::memory_order_relaxed);
        ScaleLevelLayer(OwnLayer(), v);
        RefreshHeader(v);
    } else if (m_state & SUBSTATE_AUTOSTART) {
        m_level = static_cast<uint8_t>(FULL - m_faderPosition);
        m_fadeStart = m_fadeCurrent = m_level;
        m_fadeTarget = 0.0;
        // Here the step is positive and the tick subtracts it: level 60 over 30 ticks is 2 a tick.
        m_fadeStep = static_cast<double>(m_level) / std::max<int>(m_fadeOutTicks, 1);
        m_fadeState = SUBFADE_OUT;
        Redraw();
    } else {
        // The mark has to go first, or ScaleOwnLayer would skip the layer and leave it at full.
        SetHeld(false);
        ScaleOwnLayer(m_level);
        if (m_sequence)
            m_sequenceRunning = 0;
        RefreshHeader(m_level);
    }
    CheckActivation();
}

// Content put in by hand replaces a slot still waiting; left there, that slot would go live at a
// later CheckActivation and overwrite it.
void SubMasterStrip::EnterContentEdited()
{
    m_contentEdited = 1;
    m_pending = 0;
    std::memset(&m_pendingSlot, 0, sizeof m_pendingSlot);
    m_headerFlags &= ~SUBHEADER_PENDING;
}

// The layer keeps its percent, so the new levels come out at the present fader level at once.
// Name, preset level and times stay as they were.
void SubMasterStrip::LoadLevelsDirect(const uint8_t (&levels)[CONSOLE_CHANNELS])
{
    TransportAccess access(m_bank->Transport().Guard());
    ResetContent();
    m_level = static_cast<uint8_t>(FULL - m_faderPosition);
    m_state &= ~static_cast<uint32_t>(SUBSTATE_EFFECT | SUBSTATE_VSEQ);
    WriteSubMasterLevels(levels, OwnLayer());
    EnterContentEdited();
    RefreshHeader();
    RefreshLabel();
}

void SubMasterStrip::LoadEffectDirect(uint16_t effectIndex)
{
    TransportAccess access(m_bank->Transport().Guard());
    ResetContent();
    m_level = static_cast<uint8_t>(FULL - m_faderPosition);
    // Cleared before the load, so if the effect number is outside the table the strip goes dark
    // and does not keep its old levels.
    std::memset(OwnLayer().source, 0, CONSOLE_CHANNELS);
    std::memset(OwnLayer().output, 0, CONSOLE_CHANNELS);
    m_state = (m_state & ~static_cast<uint32_t>(SUBSTATE_VSEQ)) | SUBSTATE_EFFECT;
    m_contentNumber = effectIndex;
    LoadEffect();
    // ResetContent turned the toggle off, so it is taken from the state again. LoadSequenceDirect
    // has no such line: its toggle stays on, as AttachSequence sets it.
    m_buttonToggle = (m_state & SUBSTATE_TOGGLE) ? 1 : 0;
    EnterContentEdited();
    RefreshHeader();
    RefreshLabel();
}

void SubMasterStrip::LoadSequenceDirect(uint16_t sequenceIndex)
{
    TransportAccess access(m_bank->Transport().Guard());
    ResetContent();
    m_level = static_cast<uint8_t>(FULL - m_faderPosition);
    std::memset(OwnLayer().source, 0, CONSOLE_CHANNELS);
    std::memset(OwnLayer().output, 0, CONSOLE_CHANNELS);
    m_state = (m_state & ~static_cast<uint32_t>(SUBSTATE_EFFECT)) | SUBSTATE_VSEQ;
    m_contentNumber = sequenceIndex;
    AttachSequence(sequenceIndex);
    EnterContentEdited();
    RefreshHeader();
    RefreshLabel();
}

// Null counts as an empty name; the label then falls back to the star or to nothing.
void SubMasterStrip::SetName(const char* name)
{
    TransportAccess access(m_bank->Transport().Guard());
    CopyName(m_name, name ? name : "", name ? std::strlen(name) : 0);
    RefreshLabel();
}

// A fade already under way keeps its target and step, which were worked out when it began; the new
// values count from the next press or release.
void SubMasterStrip::SetPresetAndTimes(uint8_t presetLevel, uint16_t fadeInTicks, uint16_t fadeOutTicks)
{
    TransportAccess access(m_bank->Transport().Guard());
    m_presetLevel = static_cast<uint8_t>(std::min<int>(presetLevel, FULL));
    m_fadeInTicks = fadeInTicks;
    m_fadeOutTicks = fadeOutTicks;
    Redraw();
}

void SubMasterStrip::SetLastCueAction(uint8_t action)
{
    TransportAccess access(m_bank->Transport().Guard());
    m_lastCueAction = action;
}

void SubMasterStrip::SetCueFlags(uint16_t flags)
{
    TransportAccess access(m_bank->Transport().Guard());
    m_cueFlags = flags;
}

// True for the first edit since the content was loaded or cleared, false for those after it, so a
// caller can act once per load.
bool SubMasterStrip::NotifyLevelsEdited()
{
    TransportAccess access(m_bank->Transport().Guard());
    if (m_contentEdited)
        return false;
    RefreshHeader();
    m_buttonToggle = (m_state & SUBSTATE_TOGGLE) ? 1 : 0;
    m_contentEdited = 1;
    return true;
}

// ClearContent leaves the name empty, so the default name is copied after it and the label made
// anew. Then the state bits go, and with them the header flags drawn from them.
void SubMasterStrip::ClearDeletedContent()
{
    TransportAccess access(m_bank->Transport().Guard());
    ClearContent(true);
    std::memcpy(m_name, m_defaultName, sizeof m_name);
    RefreshLabel();
    SetStateFlags(0);
    m_lastCueAction = 0;
    m_cueFlags &= static_cast<uint16_t>(~SUBCUE_AUTO_CYCLE);
}

// Follows a deletion in the show's table: with entry 3 gone, a strip on 5 moves to 4 and one on 2
// stays. DeleteContent sends strips whose live content is the deleted entry to ClearDeletedContent
// instead.
void SubMasterStrip::LowerContentAbove(uint32_t kind, uint16_t deleted)
{
    TransportAccess access(m_bank->Transport().Guard());
    const bool effect = kind == SUBSTATE_EFFECT;
    const bool holds =
        effect ? (m_state & SUBSTATE_EFFECT) != 0 : (m_state & SUBSTATE_VSEQ) != 0 && !(m_state & SUBSTATE_EFFECT);
    if (holds) {
        if (effect && m_contentNumber > deleted) {
            --m_contentNumber;  // the running copy plays on
        } else if (!effect && m_sequenceIndex > deleted) {
            // The table closed up: the sequence this strip plays now sits one lower.
            --m_sequenceIndex;
            m_contentNumber = m_sequenceIndex;
            if (m_sequence) {
                ShowObject* show = Show();
                // The old address now holds the next sequence, so the pointer moves down with the
                // index.
                m_sequence = show && show->virtualSeqs ? &show->virtualSeqs[m_sequenceIndex] : nullptr;
                if (!m_sequence)
                    m_sequenceRunning = 0;
            }
        }
    }
    // The waiting slot has its own kind and number, which may differ from the live ones, so it is
    // corrected separately.
    if (m_pending) {
        const uint32_t state = m_pendingSlot.state;
        const bool pendingHolds =
            effect ? (state & SUBSTATE_EFFECT) != 0 : (state & SUBSTATE_VSEQ) != 0 && !(state & SUBSTATE_EFFECT);
        if (pendingHolds && m_pendingSlot.contentNumber > deleted)
            --m_pendingSlot.contentNumber;
        else if (pendingHolds && m_pendingSlot.contentNumber == deleted) {
            // As the stored slots are reset: the default name, nothing to play.
            std::memset(&m_pendingSlot, 0, sizeof m_pendingSlot);
            std::memcpy(m_pendingSlot.name, m_defaultName, sizeof m_pendingSlot.name);
            m_pendingSlot.presetLevel = FULL;
        }
    }
}

// One tick of the strip: effect row, then sequence frame, then fade. The fade comes last so that
// it scales the levels just written.
void SubMasterStrip::OnPlaybackTick()
{
    TransportAccess access(m_bank->Transport().Guard());
    if (m_effectRunning && !(m_effect.mode & (EFFECT_MODE_TAP_TEMPO | EFFECT_MODE_AUDIO)))
        StepEffectPlayerByTime(m_player, m_effect, OwnLayer());
    if (m_sequenceRunning && m_sequence) {
        const int count = std::min<int32_t>(m_sequence->frameCount, VSEQ_MAX_FRAMES);
        if (count <= 0) {
            m_sequenceRunning = 0;
        } else {
            // The sequence is read in place and may have become shorter since the last tick; a
            // frame past its end starts again at 0.
            if (m_sequenceFrame < 0 || m_sequenceFrame >= count)
                m_sequenceFrame = 0;
            WriteSubMasterLevels(m_sequence->frames[m_sequenceFrame], OwnLayer());
            if (m_sequenceFrame < count - 1) {
                ++m_sequenceFrame;
            } else {
                m_sequenceFrame = 0;
                // Mode 0 plays once: with three frames it shows 0, 1, 2 and stops, the last frame
                // staying in the layer. Other modes go round.
                if (m_sequence->mode == 0)
                    m_sequenceRunning = 0;
            }
        }
    }
    switch (m_fadeState) {
    case SUBFADE_IN:
    case SUBFADE_OUT: {
        int level;
        if (m_fadeState == SUBFADE_IN) {
            m_fadeCurrent += m_fadeStep;
            // The direction flag picks the comparison, as a downward fade passes its target from
            // above. From 0 to 100 in 3 ticks the levels are 33, 67 and 100, the last taken from
            // the target itself so that no rounding error stays.
            const bool done =
                (m_cueFlags & SUBCUE_FADE_DOWNWARDS) ? m_fadeCurrent <= m_fadeTarget : m_fadeCurrent >= m_fadeTarget;
            if (done) {
                level = RoundLevel(m_fadeTarget);
                // The strip rests in this state at its preset level until a release, a fader move
                // or ClearAll changes it, and AnyFadeRunning counts it as running until then.
                m_fadeState = SUBFADE_IN_DONE;
            } else {
                level = RoundLevel(m_fadeCurrent);
            }
        } else {
            m_fadeCurrent -= m_fadeStep;
            if (m_fadeCurrent <= 0.0) {
                level = 0;
                m_fadeState = SUBFADE_OUT_DONE;
            } else {
                level = RoundLevel(m_fadeCurrent);
            }
        }
        level = ClampPercent(level);
        ScaleOwnLayer(level);
        MoveFader(level);
        RefreshHeader(level);
        break;
    }
    // Runs on the tick after the one that reached 0, so the dark layer stands for a tick before
    // the content is removed.
    case SUBFADE_OUT_DONE:
        if (m_lastCueAction == SUBCUE_ACTION_ASTOP) {
            ClearContent(false);
            std::memcpy(m_name, m_defaultName, sizeof m_name);
            RefreshLabel();
            SetStateFlags(0);
            m_lastCueAction = 0;
            m_bank->MarkPage(STRIP_PAGE_MARK_CUE_CHANGED);
        }
        m_cueFlags &= static_cast<uint16_t>(~SUBCUE_AUTO_CYCLE);
        m_fadeState = SUBFADE_IDLE;
        // An autostopped strip has just lost its state bits, so this holds only for a sequence
        // that stays loaded.
        if ((m_state & SUBSTATE_VSEQ) && !(m_state & SUBSTATE_EFFECT))
            m_sequenceRunning = 1;
        Redraw();
        break;
    default:
        break;
    }
}

// Copies all fields under one hold of the guard, so the window draws a single moment and no
// half-loaded strip.
void SubMasterStrip::ReadView(SubMasterStripView& out) const
{
    TransportAccess access(m_bank->Transport().Guard());
    std::memcpy(out.name, m_name, sizeof out.name);
    std::memcpy(out.label, m_label, sizeof out.label);
    out.state = m_state;
    out.headerFlags = m_headerFlags;
    out.headerLevel = m_headerLevel;
    out.faderPosition = m_faderPosition;
    out.level = m_level;
    out.presetLevel = m_presetLevel;
    out.fadeInTicks = m_fadeInTicks;
    out.fadeOutTicks = m_fadeOutTicks;
    out.contentNumber = (m_state & SUBSTATE_VSEQ) && !(m_state & SUBSTATE_EFFECT) ? m_sequenceIndex : m_contentNumber;
    out.fadeState = m_fadeState;
    out.pending = static_cast<uint8_t>(m_pending != 0);
    out.buttonLatched = m_buttonLatched;
    out.buttonToggle = m_buttonToggle;
    out.buttonSequenceColours = m_buttonSequenceColours;
    out.effectRunning = m_effectRunning;
    out.sequenceRunning = m_sequenceRunning;
    out.speedVisible = m_speedVisible;
    out.lastCueAction = m_lastCueAction;
    out.speed = m_speed;
    out.cueFlags = m_cueFlags;
    std::memcpy(out.speedCaption, m_speedCaption, sizeof out.speedCaption);
    out.contentEdited = m_contentEdited;
}

// ---------------------------------------------------------------------------------------------
// The bank

SubMasterBank::SubMasterBank(CueTransport& transport) : m_transport(transport)
{
    for (int i = 0; i < STRIPS; ++i) {
        SubMasterStrip& strip = m_strips[i];
        // Strips reach the guard, the layers and the feedback through this pointer, so the bank
        // must stay at one address while it lives.
        strip.m_bank = this;
        strip.m_index = i;
        std::snprintf(strip.m_defaultName, sizeof strip.m_defaultName, "Sub %d", i + 1);
        std::memcpy(strip.m_name, strip.m_defaultName, sizeof strip.m_name);
        std::memcpy(strip.m_label, strip.m_name, 3);
    }
}

void SubMasterBank::SetServices(const SubMasterServices& services)
{
    TransportAccess access(m_transport.Guard());
    m_services = services;
}

void SubMasterBank::TickHook(void* bank)
{
    // The hooks get the bank as a bare pointer, which has to be the address of a SubMasterBank for
    // this cast to hold.
    static_cast<SubMasterBank*>(bank)->OnPlaybackTick();
}

void SubMasterBank::AudioLevelHook(void* bank, int level)
{
    static_cast<SubMasterBank*>(bank)->ApplyAudioLevel(level);
}

void SubMasterBank::SoundToLightHook(void* bank)
{
    static_cast<SubMasterBank*>(bank)->StepSoundToLight();
}

void SubMasterBank::OnPlaybackTick()
{
    // A pause freezes effects by time, sequences and fades alike where they stand. Beat steps,
    // audio levels and fader moves do not pass through here and go on.
    if (Paused())
        return;
    TransportAccess access(m_transport.Guard());
    for (SubMasterStrip& strip : m_strips)
        strip.OnPlaybackTick();
}

// Drives the modulator strips alone. m_level is left as it was, and a held strip keeps its layer
// while its fader and header follow the audio.
void SubMasterBank::ApplyAudioLevel(int level)
{
    TransportAccess access(m_transport.Guard());
    const int v = ClampPercent(level);
    for (SubMasterStrip& strip : m_strips) {
        if (!(strip.m_state & SUBSTATE_MODULATOR))
            continue;
        strip.ScaleOwnLayer(v);
        strip.MoveFader(v);
        strip.RefreshHeader(v);
    }
}

void SubMasterBank::StepSoundToLight()
{
    TransportAccess access(m_transport.Guard());
    for (SubMasterStrip& strip : m_strips) {
        if (strip.m_effectRunning && (strip.m_effect.mode & EFFECT_MODE_AUDIO))
            strip.StepEffect();
    }
}

void SubMasterBank::StepTapTempo()
{
    TransportAccess access(m_transport.Guard());
    for (SubMasterStrip& strip : m_strips) {
        if (strip.m_effectRunning && (strip.m_effect.mode & EFFECT_MODE_TAP_TEMPO))
            strip.StepEffect();
    }
}

// The flag is atomic because it is set and read without the guard.
void SubMasterBank::SetPaused(bool paused)
{
    if (paused)
        m_panelFlags.fetch_or(STRIPS_PAUSED, std::memory_order_acq_rel);
    else
        m_panelFlags.fetch_and(~STRIPS_PAUSED, std::memory_order_acq_rel);
    MarkRedraw(STRIP_REDRAW_ALL);
}

bool SubMasterBank::Paused() const
{
    return (m_panelFlags.load(std::memory_order_acquire) & STRIPS_PAUSED) != 0;
}

bool SubMasterBank::AnyFadeRunning() const
{
    TransportAccess access(m_transport.Guard());
    for (const SubMasterStrip& strip : m_strips) {
        if (strip.m_fadeState != SUBFADE_IDLE)
            return true;
    }
    return false;
}

void SubMasterBank::ClearAll()
{
    TransportAccess access(m_transport.Guard());
    LiveOutputState& live = Live();
    // Each strip ends as a fresh one with its default name, without any edited mark on page or
    // show. Its fade and button are reset here because ClearContent does not touch them.
    for (SubMasterStrip& strip : m_strips) {
        strip.ClearContent(false);
        std::memcpy(strip.m_name, strip.m_defaultName, sizeof strip.m_name);
        strip.RefreshLabel();
        strip.SetStateFlags(0);
        strip.m_fadeState = SUBFADE_IDLE;
        strip.m_cueFlags = 0;
        strip.m_lastCueAction = 0;
        strip.m_buttonLatched = 0;
        live.soloMarks[strip.m_index] = 0;
    }
    live.soloActive.store(0, std::memory_order_relaxed);
    MarkRedraw(STRIP_REDRAW_ALL);
}

// Renews the strips that play the changed entry, as an effect is held as a copy and a sequence's
// frame position must start again.
void SubMasterBank::ReloadContent(uint32_t stateBit, int index)
{
    if (index < 0)
        return;
    TransportAccess access(m_transport.Guard());
    for (SubMasterStrip& strip : m_strips) {
        const bool effect = (strip.m_state & SUBSTATE_EFFECT) != 0;
        if (stateBit == SUBSTATE_EFFECT ? !effect : (effect || !(strip.m_state & SUBSTATE_VSEQ)))
            continue;
        // Saving the strip into a slot and loading it back keeps name, times and state, and
        // follows the normal path: with transparent loading the old copy plays until the strip is
        // down.
        SubMasterSlot slot{};
        strip.SaveSlot(slot);
        if (slot.contentNumber == index)
            strip.LoadSlot(slot);
    }
}

// Each strip goes one of two ways: the one playing the deleted entry is emptied, the rest get
// their numbers, live and waiting, moved down. A negative index does nothing.
void SubMasterBank::DeleteContent(uint32_t stateBit, int index)
{
    if (index < 0)
        return;
    TransportAccess access(m_transport.Guard());
    for (SubMasterStrip& strip : m_strips) {
        const bool effect = (strip.m_state & SUBSTATE_EFFECT) != 0;
        const bool holds = stateBit == SUBSTATE_EFFECT ? effect : (!effect && (strip.m_state & SUBSTATE_VSEQ) != 0);
        const int number = stateBit == SUBSTATE_EFFECT ? strip.m_contentNumber : strip.m_sequenceIndex;
        if (holds && number == index)
            strip.ClearDeletedContent();
        else
            strip.LowerContentAbove(stateBit, static_cast<uint16_t>(index));
    }
}

void SubMasterBank::OnEffectSaved(int index)
{
    ReloadContent(SUBSTATE_EFFECT, index);
}

void SubMasterBank::OnSequenceChanged(int index)
{
    ReloadContent(SUBSTATE_VSEQ, index);
}

void SubMasterBank::OnEffectDeleted(int index)
{
    DeleteContent(SUBSTATE_EFFECT, index);
}

void SubMasterBank::OnSequenceDeleted(int index)
{
    DeleteContent(SUBSTATE_VSEQ, index);
}

uint32_t SubMasterBank::TakeRedrawMarks()
{
    // Read and reset in one step, so a mark set at the same moment is either returned now or kept
    // for the next call.
    return m_redrawMarks.exchange(0, std::memory_order_acq_rel);
}

uint32_t SubMasterBank::TakePageMark()
{
    return m_pageMark.exchange(STRIP_PAGE_MARK_NONE, std::memory_order_acq_rel);
}

void SubMasterBank::MarkRedraw(uint32_t marks)
{
    // Asks for a redraw only when no mark was waiting: marks 4 and then 8 lead to one request, and
    // TakeRedrawMarks later returns 12.
    const uint32_t before = m_redrawMarks.fetch_or(marks, std::memory_order_acq_rel);
    if (before == 0 && marks != 0 && m_services.requestRedraw)
        m_services.requestRedraw(m_services.context);
}

void SubMasterBank::MarkPage(uint32_t mark)
{
    // Stored before the redraw mark, so the window finds it when it wakes. One mark is kept: a
    // newer one replaces a mark not yet taken.
    m_pageMark.store(mark, std::memory_order_release);
    MarkRedraw(STRIP_REDRAW_PAGE_HEADER);
}

void SubMasterBank::QueueMidiFeedback(uint8_t status, uint8_t data1, uint8_t data2)
{
    if (!m_transport.Show())
        return;
    if ((m_transport.midiStatusFlags.load(std::memory_order_relaxed) & MIDI_STATUS_FEEDBACK) != MIDI_STATUS_FEEDBACK)
        return;
    const MidiShortMessage message{status, data1, data2};
    m_transport.QueueMidiFeedback(&message, 1);
}

void SubMasterBank::SendNetworkFeedback(int32_t code, uint8_t number, uint8_t value)
{
    if (m_transport.networkFeedbackOn.load(std::memory_order_relaxed) && m_services.sendNetworkFeedback)
        m_services.sendNetworkFeedback(m_services.context, code, number, value);
}

// Leaves the layer's levels, the name and the state bits, so the last frame stays in the layer
// although nothing plays.
void SubMasterStrip::StopContent()
{
    TransportAccess access(m_bank->Transport().Guard());
    ResetContent();
}

void SubMasterStrip::ReadViewLevels(uint8_t (&out)[CONSOLE_CHANNELS]) const
{
    TransportAccess access(m_bank->Transport().Guard());
    LiveOutputState& live = m_bank->Live();
    // These are the levels the editor is aimed at, the stage's or the edited layer's, and not this
    // strip's own layer. With no layer to edit all channels read 0.
    const LevelLayer* layer =
        live.editTarget.load() == EDIT_TARGET_STAGE ? &live.grandMasterLayer : live.editLayer.load();
    if (layer == nullptr) {
        std::memset(out, 0, CONSOLE_CHANNELS);
        return;
    }
    std::memcpy(out, layer->scaled ? layer->output : layer->source, CONSOLE_CHANNELS);
}

/*
 * Turns button, fader, MIDI and key input for the independent masters into scaling of their level
 * layers, and keeps each master's name, flags and captured channels in step with the show. MIDI
 * and key input reduce to press, release or level commands in ApplyCommand. A call from another
 * thread is packed into one word, posted through the transport and unpacked by RunQueued. On the
 * user-interface thread a command goes to the master's linked panel if there is one, otherwise it
 * changes the state here. The panel's level is kept apart from the held flag, so a held master
 * runs at full and falls back to its fader level afterwards.
 */
#include "console/masters/IndependentMasters.h"

#include "console/core/CueTransport.h"
#include "console/core/PlaybackGuard.h"
#include "console/showfile/IndependentPrimitives.h"

#include <algorithm>
#include <cstring>

namespace {

bool ValidIndex(int index)
{
    return index >= 0 && index < INDEPENDENT_LAYERS;
}

bool IndependentEdited(const LiveOutputState& live)
{
    return live.editTarget.load() >= EDIT_TARGET_INDEPENDENT_FIRST;
}

// Copies at most eight characters and fills the rest with zeros, so the name is always terminated;
// a null source gives an empty name. The target is cleared first, so the source must not be the
// target itself.
void CopyName(char (&to)[9], const char* from)
{
    std::memset(to, 0, sizeof to);
    if (from != nullptr)
        std::strncpy(to, from, sizeof to - 1);
}

void RunIndependentCommand(void* context, int32_t word)
{
    static_cast<IndependentMasters*>(context)->RunQueued(word);
}

}  // namespace

// Packs a call into one word, one byte per field from the top: entry, index, kind, value. Index 2,
// kind 1 and value 50 give 0x020132 in the low 24 bits. RunQueued takes it apart in the same
// layout, so the two must change together.
int32_t IndependentWord(IndependentEntry entry, int index, uint8_t kind, uint8_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(entry) << 24 | static_cast<uint32_t>(index & 0xFF) << 16 |
                                static_cast<uint32_t>(kind) << 8 | value);
}

// The constructing thread is remembered as the user-interface thread, so the object must be
// created there.
IndependentMasters::IndependentMasters(CueTransport& transport)
    : m_transport(transport), m_uiThread(std::this_thread::get_id())
{
    m_transport.Services().independentsContext = this;
    m_transport.Services().applyIndependentCommand = &RunIndependentCommand;
}

IndependentMasters::~IndependentMasters()
{
    // The function goes before its context, the reverse of the constructor, so a set function
    // never stands beside a cleared context.
    m_transport.Services().applyIndependentCommand = nullptr;
    m_transport.Services().independentsContext = nullptr;
}

bool IndependentMasters::OnUiThread() const
{
    return std::this_thread::get_id() == m_uiThread;
}

// Neither this nor Layer checks the range; their callers here test ValidIndex first.
bool IndependentMasters::Held(int index) const
{
    return m_transport.Live().independentHeldFlags[index].load() != 0;
}

LevelLayer& IndependentMasters::Layer(int index)
{
    return m_transport.Live().independentLayers[index];
}

// A null link returns the master to the windowless path. The link is not deleted here, so whoever
// owns it must unset it before it goes away.
void IndependentMasters::SetLink(int index, IndependentPanelLink* link)
{
    if (ValidIndex(index))
        m_links[index] = link;
}

// An index out of range or an unknown kind counts as handled and returns true; otherwise only a
// post can return false.
bool IndependentMasters::ApplyCommand(int index, uint8_t kind, uint8_t value)
{
    if (!ValidIndex(index))
        return true;
    // Panel state and links are reached only past this point, so a call from another thread is
    // queued rather than run here.
    if (!OnUiThread())
        return m_transport.PostCommand(
            {TransportOp::Independent, 0.0f, 0, IndependentWord(IndependentEntry::Command, index, kind, value)});
    IndependentPanelLink* link = m_links[index];
    switch (kind) {
    case INDEP_COMMAND_PRESS:
        if (link != nullptr)
            link->PressButton();
        else
            PressWithoutWindow(index);
        return true;
    case INDEP_COMMAND_RELEASE:
        if (link != nullptr)
            link->ReleaseButton();
        else
            ReleaseWithoutWindow(index);
        return true;
    case INDEP_COMMAND_LEVEL: {
        // The value is a raw byte, so 200 is cut to 100.
        const int percent = std::min<int>(value, 100);
        if (link != nullptr)
            link->MoveFader(percent);
        else
            SetLevel(index, percent, false);
        return true;
    }
    default:
        return true;
    }
}

bool IndependentMasters::ApplyMidiCommand(int index, uint8_t kind, uint8_t value)
{
    switch (kind) {
    case INDEP_MIDI_NOTE_ON:
        return ApplyCommand(index, INDEP_COMMAND_PRESS, 0);
    case INDEP_MIDI_NOTE_OFF:
        return ApplyCommand(index, INDEP_COMMAND_RELEASE, 0);
    case INDEP_MIDI_CONTROL:
        // Rounds 0..127 to the nearest percent: 127 gives 100, and 64 gives 50.39, which becomes
        // 50. Values above 127 are cut first.
        return ApplyCommand(index, INDEP_COMMAND_LEVEL,
                            static_cast<uint8_t>(std::min<int>(value, 127) * 100 / 127.0 + 0.5));
    default:
        return true;
    }
}

bool IndependentMasters::ApplyKeyCommand(int index, uint8_t keyState, bool firstPress)
{
    if (!ValidIndex(index))
        return true;
    // Posted before the toggle flag is read, so the repeat test below runs on the user-interface
    // thread. The first-press mark travels in the value byte.
    if (!OnUiThread())
        return m_transport.PostCommand({TransportOp::Independent, 0.0f, 0,
                                        IndependentWord(IndependentEntry::Key, index, keyState, firstPress ? 1 : 0)});
    if (keyState == INDEP_KEY_DOWN) {
        // An auto-repeated down would flip a toggle on every repeat.
        if (!firstPress && (m_panels[index].flags & INDEPENDENT_TOGGLE))
            return true;
        return ApplyCommand(index, INDEP_COMMAND_PRESS, 0);
    }
    // The release is passed on for toggles too; without a window, ReleaseWithoutWindow ignores it
    // for them.
    if (keyState == INDEP_KEY_UP)
        return ApplyCommand(index, INDEP_COMMAND_RELEASE, 0);
    return true;
}

// Both targets check the thread again, so this has to run on the user-interface thread for the
// command to be applied and not posted once more.
void IndependentMasters::RunQueued(int32_t word)
{
    // The mask drops the sign bits that the shift of a signed word can bring in.
    const auto entry = static_cast<IndependentEntry>((word >> 24) & 0xFF);
    const int index = (word >> 16) & 0xFF;
    const auto kind = static_cast<uint8_t>((word >> 8) & 0xFF);
    const auto value = static_cast<uint8_t>(word & 0xFF);
    switch (entry) {
    case IndependentEntry::Command:
        ApplyCommand(index, kind, value);
        return;
    case IndependentEntry::Key:
        ApplyKeyCommand(index, kind, value != 0);
        return;
    }
}

// Returns true when the press left the master on, false when it switched a latched toggle off.
bool IndependentMasters::PressWithoutWindow(int index)
{
    IndependentPanelState& panel = m_panels[index];
    if ((panel.flags & INDEPENDENT_TOGGLE) && panel.state == INDEP_STATE_ON) {
        Unlatch(index);
        return false;
    }
    Latch(index);
    return true;
}

void IndependentMasters::ReleaseWithoutWindow(int index)
{
    if (m_panels[index].flags & INDEPENDENT_TOGGLE)
        return;
    Unlatch(index);
}

void IndependentMasters::Rescale(int index, int percent)
{
    TransportAccess access(m_transport.Guard());
    ScaleLevelLayer(Layer(index), percent);
}

// A negative percent keeps the stored level and only applies it again, as LoadRecord does with -1.
void IndependentMasters::SetLevel(int index, int percent, bool feedback)
{
    if (!ValidIndex(index))
        return;
    IndependentPanelState& panel = m_panels[index];
    if (percent >= 0)
        panel.level = std::min(percent, 100);
    // While held, the layer stays at full and the new level is only remembered; Unlatch applies
    // it.
    if (!Held(index))
        Rescale(index, panel.level);
    if (feedback)
        QueueLevelFeedback(index);
}

void IndependentMasters::QueueLevelFeedback(int index)
{
    const int32_t midi = m_transport.midiStatusFlags.load(std::memory_order_relaxed);
    // All bits of the feedback mask must be set, not just one of them.
    if (m_transport.Show() == nullptr || (midi & MIDI_STATUS_FEEDBACK) != MIDI_STATUS_FEEDBACK)
        return;
    // Rounds percent to 0..127: 50 gives 63.5 and is sent as 64, which ApplyMidiCommand turns back
    // into 50.
    const MidiShortMessage message{MIDI_CONTROL_CHANGE, static_cast<uint8_t>(INDEPENDENT_CONTROLLER_FIRST + index),
                                   static_cast<uint8_t>(m_panels[index].level * 127 / 100.0 + 0.5)};
    m_transport.QueueMasterFeedback(&message, 1);
}

// Leaves the panel's level alone so that Unlatch can return to it: a fader at 40 goes to 100 on
// the press and back to 40 on the release. A second press while held does not rescale.
void IndependentMasters::Latch(int index)
{
    if (!ValidIndex(index))
        return;
    m_panels[index].state = INDEP_STATE_ON;
    if (!Held(index))
        Rescale(index, 100);
    m_transport.Live().independentHeldFlags[index].store(1);
}

void IndependentMasters::Unlatch(int index)
{
    if (!ValidIndex(index))
        return;
    m_panels[index].state = INDEP_STATE_OFF;
    m_transport.Live().independentHeldFlags[index].store(0);
    Rescale(index, m_panels[index].level);
}

void IndependentMasters::LoadRecord(int index, const IndependentRecord& record)
{
    if (!ValidIndex(index))
        return;
    IndependentPanelState& panel = m_panels[index];
    char name[9];
    // The record's name may fill all its bytes, so it is terminated in a local copy before being
    // treated as a string.
    std::memcpy(name, record.name, sizeof name);
    name[8] = '\0';
    CopyName(panel.name, name);
    panel.flags = record.flags;
    {
        TransportAccess access(m_transport.Guard());
        SetIndependentLevels(m_transport.Live(), index, record.levels);
        // A show change zeroes the layers: one held on through it goes back to full.
        if (Held(index))
            ScaleLevelLayer(Layer(index), 100);
    }
    // Called after the guard's scope has ended, because Rescale takes the guard itself. The fader
    // level survives the load, and feedback is sent only for a master with a panel.
    SetLevel(index, -1, m_links[index] != nullptr);
}

void IndependentMasters::ClearPanel(int index)
{
    if (!ValidIndex(index))
        return;
    IndependentPanelState& panel = m_panels[index];
    CopyName(panel.name, nullptr);
    panel.flags = 0;
    panel.state = INDEP_STATE_OFF;
    {
        TransportAccess access(m_transport.Guard());
        std::memset(Layer(index).source, 0, sizeof Layer(index).source);
        // The held flag must be down before SetLevel below, which would otherwise skip the rescale
        // to zero.
        m_transport.Live().independentHeldFlags[index].store(0);
    }
    SetLevel(index, 0, m_links[index] != nullptr);
}

// Judged by the stored source level, not the scaled output, so an independent whose fader is at
// zero still holds its channels.
bool IndependentMasters::OtherIndependentHolds(int index, int channel) const
{
    const LiveOutputState& live = m_transport.Live();
    for (int other = 0; other < INDEPENDENT_LAYERS; ++other)
        if (other != index && live.independentLayers[other].source[channel] != 0)
            return true;
    return false;
}

// Writes only channels marked as independent; the others stay zero in the record. The mark is
// shared by all independents, so a channel captured by another one is stored with this layer's own
// source level. Both callers hold the guard.
void IndependentMasters::StoreFromMarks(int index, ShowObject* show)
{
    IndependentRecord record{};
    std::memcpy(record.name, m_panels[index].name, sizeof record.name);
    m_panels[index].flags |= INDEPENDENT_STORED;
    record.flags = m_panels[index].flags;
    const LiveOutputState& live = m_transport.Live();
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
        if (LoadChannelFlags(live, ch) & CHF_INDEPENDENT)
            record.levels[ch] = live.independentLayers[index].source[ch];
    if (show != nullptr)
        StoreIndependent(*show, index, record);
}

bool IndependentMasters::CaptureSelectedChannels(int index, ShowObject* show)
{
    LiveOutputState& live = m_transport.Live();
    if (!ValidIndex(index) || !IndependentEdited(live))
        return false;
    TransportAccess access(m_transport.Guard());
    // Marks come first because StoreFromMarks records only marked channels; the selection is
    // dropped last, as it decides which ones get marked.
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
        if (LoadChannelFlags(live, ch) & CHF_SELECTED)
            SetChannelFlagBits(live, ch, CHF_INDEPENDENT);
    StoreFromMarks(index, show);
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
        ClearChannelFlagBits(live, ch, CHF_SELECTED);
    return true;
}

bool IndependentMasters::ReleaseSelectedChannels(int index, ShowObject* show)
{
    LiveOutputState& live = m_transport.Live();
    if (!ValidIndex(index) || !IndependentEdited(live))
        return false;
    TransportAccess access(m_transport.Guard());
    LevelLayer& layer = Layer(index);
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        if (!(LoadChannelFlags(live, ch) & CHF_SELECTED))
            continue;
        // Zeroed before the store below, so a channel that stays marked for another independent is
        // recorded as 0 for this one.
        layer.source[ch] = 0;
        if (layer.scaled)
            layer.output[ch] = 0;
        // Another independent still driving the channel keeps it captured.
        if (!OtherIndependentHolds(index, ch))
            ClearChannelFlagBits(live, ch, CHF_INDEPENDENT);
    }
    StoreFromMarks(index, show);
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
        ClearChannelFlagBits(live, ch, CHF_SELECTED);
    return true;
}

void IndependentMasters::ClearIndependent(int index, ShowObject* show)
{
    if (!ValidIndex(index))
        return;
    LiveOutputState& live = m_transport.Live();
    IndependentPanelState& panel = m_panels[index];
    {
        TransportAccess access(m_transport.Guard());
        LevelLayer& layer = Layer(index);
        // Runs before the source levels are wiped, since they tell which marks belong to this
        // layer. A channel another independent also drives keeps its mark.
        for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
            if ((LoadChannelFlags(live, ch) & CHF_INDEPENDENT) && layer.source[ch] != 0 &&
                !OtherIndependentHolds(index, ch))
                ClearChannelFlagBits(live, ch, CHF_INDEPENDENT);
        std::memset(layer.output, 0, sizeof layer.output);
        std::memset(layer.source, 0, sizeof layer.source);
        std::memset(layer.savedOutput, 0, sizeof layer.savedOutput);
        std::memset(layer.savedSource, 0, sizeof layer.savedSource);
        layer.percent = 0.0;
        layer.savedPercent = 0.0;
    }
    CopyName(panel.name, nullptr);
    // Only the toggle flag is dropped, unlike ClearPanel, which clears them all; the remaining
    // flags go into the emptied record.
    panel.flags &= ~INDEPENDENT_TOGGLE;
    if (show != nullptr && show->independents != nullptr) {
        IndependentRecord record{};
        record.flags = panel.flags;
        StoreIndependent(*show, index, record);
    }
}

void IndependentMasters::SetToggleMode(int index, bool on, ShowObject* show)
{
    if (!ValidIndex(index))
        return;
    IndependentPanelState& panel = m_panels[index];
    panel.flags = on ? panel.flags | INDEPENDENT_TOGGLE : panel.flags & ~INDEPENDENT_TOGGLE;
    if (show != nullptr && show->independents != nullptr) {
        show->independents[index].flags = panel.flags;
        MarkShowModified(*show);
    }
}

// The name is cut to eight characters, so "Submaster" becomes "Submaste"; null clears it. The
// show's copy is taken from the panel and so is cut the same way.
void IndependentMasters::SetName(int index, const char* text, ShowObject* show)
{
    if (!ValidIndex(index))
        return;
    IndependentPanelState& panel = m_panels[index];
    CopyName(panel.name, text);
    if (show != nullptr && show->independents != nullptr) {
        std::memcpy(show->independents[index].name, panel.name, sizeof panel.name);
        MarkShowModified(*show);
    }
}

// Gives the first three characters of the name ("Front" shows as "Fro"), a star for an unnamed
// master with a nonzero source level, or an empty label.
void IndependentMasters::LabelText(int index, char (&label)[4])
{
    std::memset(label, 0, sizeof label);
    if (!ValidIndex(index))
        return;
    LevelLayer& layer = Layer(index);
    int first = 0;
    while (first < CONSOLE_CHANNELS && layer.source[first] == 0)
        ++first;
    // Written whether or not the name is used; it equals CONSOLE_CHANNELS when no channel has a
    // level.
    layer.sparePosition = first;
    if (m_panels[index].name[0] != '\0')
        std::strncpy(label, m_panels[index].name, 3);
    else if (first < CONSOLE_CHANNELS)
        label[0] = '*';
}

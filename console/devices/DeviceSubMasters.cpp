/*
 * Keeps the show's table of device submaster entries and plays the snap of one panel as a small
 * state machine. Apply takes a copy of an entry, Start loads the delay and sustain counters, and
 * each Tick then counts the delay down, writes the override during the sustain, and at last holds
 * the snap or finishes it. Release only sets a flag, which a later Tick acts on. The entry copy
 * and the counters are plain members, so these operations must not overlap a step; header, lit
 * state and flags are atomics that the painter may read meanwhile. Changes are stored first and
 * the redraw is requested after them.
 */
#include "console/devices/DeviceSubMasters.h"

#include <cstdio>
#include <cstring>

#include "console/devices/SnapTables.h"

namespace {

bool EntryIndexInside(const ShowObject& show, int index)
{
    return show.deviceSubMasters && index >= 0 && index < show.deviceSubMasterCount && index < MAX_DEVICE_SUBMASTERS;
}

constexpr double COUNTDOWN_START = 10.0;
constexpr uint8_t COUNTDOWN_MARK = 10;  // drawn "d"
constexpr uint8_t LEVEL_FULL = 100;     // drawn "FF"

}  // namespace

bool StoreDeviceSubMasterEntry(ShowObject& show, int index, const DeviceSubMasterEntry& entry)
{
    if (!EntryIndexInside(show, index))
        return false;
    show.deviceSubMasters[index] = entry;
    MarkShowModified(show);
    return true;
}

bool LoadDeviceSubMasterEntry(const ShowObject& show, int index, DeviceSubMasterEntry& entry)
{
    if (!EntryIndexInside(show, index))
        return false;
    entry = show.deviceSubMasters[index];
    return true;
}

bool DeleteDeviceSubMasterEntry(ShowObject& show, int index)
{
    if (!EntryIndexInside(show, index))
        return false;
    // The slot is emptied in place: the other entries keep their index and the show's count stays
    // the same.
    std::memset(&show.deviceSubMasters[index], 0, sizeof(DeviceSubMasterEntry));
    MarkShowModified(show);
    return true;
}

// The remainder keeps the text to one digit whatever the byte holds, so it fits the buffer; 10
// itself has already been drawn as the mark.
void FormatSnapHeaderCountdown(const DeviceSnapHeader& header, char (&text)[4])
{
    text[0] = '\0';
    if (!(header.flags & SNAPHEADER_COUNTDOWN) || header.countdown == 0)
        return;
    if (header.countdown == COUNTDOWN_MARK)
        std::snprintf(text, sizeof(text), "d");
    else
        std::snprintf(text, sizeof(text), "%d", header.countdown % 10);
}

// Levels below full take two digits, so 5 gives "05"; from 100 on the text is "FF", which keeps it
// within the buffer.
void FormatSnapHeaderLevel(const DeviceSnapHeader& header, char (&text)[4])
{
    text[0] = '\0';
    if (header.level == 0)
        return;
    if (header.level >= LEVEL_FULL)
        std::snprintf(text, sizeof(text), "FF");
    else
        std::snprintf(text, sizeof(text), "%02d", header.level);
}

DeviceSnapRun::DeviceSnapRun(int index) : m_index(index)
{
}

DeviceSnapRun::~DeviceSnapRun()
{
    // Must come before the members go away, since Detach waits for a step that may still be using
    // them.
    if (m_stepper)
        m_stepper->Detach(m_index);
}

// A negative level or countdown means keep the present value; flags are replaced in each call.
void DeviceSnapRun::SetHeader(int32_t flags, int level, int countdown)
{
    m_headerFlags.store(flags, std::memory_order_release);
    if (level >= 0)
        m_level.store(uint8_t(level), std::memory_order_release);
    if (countdown >= 0)
        m_countdown.store(uint8_t(countdown), std::memory_order_release);
}

// False means either a refused entry or a sound one that is not auto-run; Empty() tells the two
// apart.
bool DeviceSnapRun::Apply(const DeviceSubMasterEntry& entry)
{
    if (entry.kind != DEVSUB_SNAP || !SnapRecordIsSound(entry.snap)) {
        Clear();
        return false;
    }
    m_entry = entry;
    m_snapSound = true;
    const int32_t copy =
        (entry.flags & DEVSUB_TOGGLE ? SNAPHEADER_TOGGLE : 0) | (entry.flags & DEVSUB_AUTORUN ? SNAPHEADER_AUTORUN : 0);
    m_headerCopy.store(copy, std::memory_order_release);
    m_empty.store(false, std::memory_order_release);
    m_countdownValue = COUNTDOWN_START;
    // The countdown falls from 10 to 0 over the delay: 50 ticks give 0.2 a tick. A zero delay gets
    // step 0 instead of a division by zero.
    m_countdownStep = entry.snap.delay ? COUNTDOWN_START / entry.snap.delay : 0.0;
    SetHeader(copy | SNAPHEADER_COUNTDOWN, -1, COUNTDOWN_MARK);
    const bool autoRun = (entry.flags & DEVSUB_AUTORUN) != 0;
    if (autoRun)
        m_lit.store(true, std::memory_order_release);
    RequestRedraw();
    return autoRun;
}

// Finish needs the snap copy to release the override, so a snap already written must be finished
// before this zeroes the entry.
void DeviceSnapRun::Clear()
{
    std::memset(&m_entry, 0, sizeof(m_entry));
    m_snapSound = false;
    m_delay = m_sustain = 0;
    m_delayTicks = m_sustainTicks = -1;
    m_channelIndex = -1;
    m_countdownValue = m_countdownStep = 0.0;
    m_runFlags.store(0, std::memory_order_release);
    m_headerCopy.store(0, std::memory_order_release);
    SetHeader(0, 0, 0);
    m_lit.store(false, std::memory_order_release);
    m_empty.store(true, std::memory_order_release);
    RequestRedraw();
}

bool DeviceSnapRun::Start()
{
    if (Empty())
        return false;
    int32_t flags = m_entry.flags & DEVSUB_AUTORUN ? SNAPRUN_AUTORUN : 0;
    // Storing rather than merging drops a released flag left from an earlier run.
    m_runFlags.store(flags, std::memory_order_release);
    if (m_entry.kind != DEVSUB_SNAP || !m_snapSound)
        return false;
    m_delay = m_entry.snap.delay;
    m_sustain = m_entry.snap.sustain;
    m_channelIndex = m_entry.snap.channel > 0 ? m_entry.snap.channel - 1 : -1;
    // A phase of length 0 gets -1, which Tick skips. The countdown value and step are not set
    // here; they come from Apply or the last Finish.
    m_delayTicks = m_delay ? m_delay : -1;
    m_sustainTicks = m_sustain ? m_sustain : -1;
    m_lit.store(true, std::memory_order_release);
    RequestRedraw();
    return true;
}

bool DeviceSnapRun::Release()
{
    if (Empty())
        return false;
    m_lit.store(true, std::memory_order_release);
    // The override is not touched here: the next Tick sees the flag and calls Finish, unless the
    // run is auto-run, which plays to its end first.
    m_runFlags.fetch_or(SNAPRUN_RELEASED, std::memory_order_acq_rel);
    RequestRedraw();
    return true;
}

void DeviceSnapRun::DelayStep()
{
    m_countdownValue -= m_countdownStep;
    // Adding 0.5 rounds to the nearest digit: with a delay of 20 the step is 0.5, so the value
    // goes 9.5, 9.0, 8.5 and the digits are 10, 9, 9.
    int digit = int(m_countdownValue + 0.5);
    // A negative digit would make SetHeader keep the old one, so it is held at 0.
    if (digit < 0)
        digit = 0;
    if (digit > COUNTDOWN_MARK)
        digit = COUNTDOWN_MARK;
    SetHeader(m_headerCopy.load(std::memory_order_acquire) | SNAPHEADER_COUNTDOWN, -1, digit);
    RequestRedraw();
    --m_delayTicks;
}

void DeviceSnapRun::SustainStep(ConsoleStore& store)
{
    WriteSnapOverride(store);
    --m_sustainTicks;
}

// With delay 2 and sustain 3, steps 1 and 2 count down and steps 3 to 5 write the override. Step 6
// finishes an auto-run snap; otherwise it writes once more and holds.
bool DeviceSnapRun::Tick(ConsoleStore& store)
{
    const int32_t flags = m_runFlags.load(std::memory_order_acquire);
    if (flags & SNAPRUN_AUTORUN) {
        // An auto-run snap plays through whatever the button does.
        if (m_delayTicks > 0)
            DelayStep();
        else if (m_sustainTicks > 0)
            SustainStep(store);
        else {
            Finish(store);
            return false;
        }
        return true;
    }
    // Tested before the counters, so a release during the delay or sustain cuts the run short.
    if (flags & SNAPRUN_RELEASED) {
        Finish(store);
        return false;
    }
    if (m_delayTicks > 0) {
        DelayStep();
        return true;
    }
    if (m_sustainTicks > 0) {
        SustainStep(store);
        return true;
    }
    // Held until the release.
    WriteSnapOverride(store);
    // False stops the timer while the override stays written and the button lit; after Release,
    // the next Tick finishes the run.
    m_runFlags.fetch_and(~SNAPRUN_RELEASED, std::memory_order_acq_rel);
    return false;
}

void DeviceSnapRun::Finish(ConsoleStore& store)
{
    m_runFlags.fetch_and(~SNAPRUN_RELEASED, std::memory_order_acq_rel);
    // Released whatever the channel word says: what was written must not stay behind.
    if (m_snapSound)
        ReleaseSnapOverride(store, m_entry.snap);
    const int32_t copy = m_headerCopy.load(std::memory_order_acquire);
    m_countdownValue = COUNTDOWN_START;
    // Value and step are made ready here for the next Start of the same entry.
    m_countdownStep = m_delay ? COUNTDOWN_START / m_delay : 0.0;
    SetHeader(copy | SNAPHEADER_COUNTDOWN, 0, COUNTDOWN_MARK);
    m_lit.store(false, std::memory_order_release);
    RequestRedraw();
}

void DeviceSnapRun::WriteSnapOverride(ConsoleStore& store)
{
    if (m_snapSound)
        ::WriteSnapOverride(store, m_entry.snap);
    // The header copy lacks the countdown bit, so the digit disappears as "FF" appears.
    SetHeader(m_headerCopy.load(std::memory_order_acquire), LEVEL_FULL, -1);
    RequestRedraw();
}

// Assigning the whole word also drops the auto-run and countdown bits from the header. The entry
// copy is unchanged, so Start still follows the entry's own auto-run flag.
void DeviceSnapRun::SetToggle(bool toggle)
{
    const int32_t copy = toggle ? SNAPHEADER_TOGGLE : 0;
    m_headerCopy.store(copy, std::memory_order_release);
    m_headerFlags.store(copy, std::memory_order_release);
    RequestRedraw();
}

DeviceSnapHeader DeviceSnapRun::Header() const
{
    DeviceSnapHeader header;
    header.flags = m_headerFlags.load(std::memory_order_acquire);
    header.level = m_level.load(std::memory_order_acquire);
    header.countdown = m_countdown.load(std::memory_order_acquire);
    return header;
}

void DeviceSnapRun::SetRedrawHook(RedrawHook hook, void* context)
{
    // Unset hook first, context first when setting: a poster never pairs a hook with another's
    // context. Detach the run from its clock before unsetting, so that no step is posting.
    if (!hook)
        m_hook.store(nullptr, std::memory_order_release);
    m_hookContext.store(context, std::memory_order_release);
    m_hook.store(hook, std::memory_order_release);
    // A mark left from before would keep the new hook from ever being called, as RequestRedraw
    // posts only when none is pending.
    m_redrawPending.store(false, std::memory_order_release);
}

// Take the mark before reading the header: a change after the take then posts again and is not
// lost.
bool DeviceSnapRun::TakeRedraw()
{
    return m_redrawPending.exchange(false, std::memory_order_acq_rel);
}

void DeviceSnapRun::RequestRedraw()
{
    // The exchange returns the old mark, so of several changes before the next TakeRedraw only the
    // first calls the hook.
    if (m_redrawPending.exchange(true, std::memory_order_acq_rel))
        return;
    RedrawHook hook = m_hook.load(std::memory_order_acquire);
    if (hook)
        hook(m_hookContext.load(std::memory_order_acquire), m_index);
}

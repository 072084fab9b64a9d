/*
 * Edits the show's patch in place: which channel each of the 512 dimmers belongs to, with what
 * maximum level and curve. Typed commands and grid marks build a selection, a current channel and
 * an anchor; Connect, Disconnect and SetDimmerParams then read those marks and write the entries.
 * Patch writes happen inside a PatchChangeAccess scope, and channel edits go on to
 * AfterPatchChange, which rebuilds the marks and the live check. TakeSnapshot has to run first,
 * since the comparison at close and RestorePrevious work from its copies.
 */
#include "console/setup/PatchEditorModel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "console/core/DevicePlayback.h"
#include "console/setup/DevicePatchBackup.h"

namespace {

constexpr int USER_CURVE = 4;
constexpr int SETUP_EDITOR_CHANNEL = 24;
constexpr int SETUP_LIVE_CHECK = 28;

// Copies bytes with memcpy, so neither alignment nor aliasing rules matter. The offset is not
// checked: T must have the width stored there, int16_t at 24 and int32_t at 28.
template <class T> T ReadAt(const SetupShow& setup, int offset)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&setup) + offset, sizeof value);
    return value;
}

template <class T> void WriteAt(SetupShow& setup, int offset, T value)
{
    std::memcpy(reinterpret_cast<uint8_t*>(&setup) + offset, &value, sizeof value);
}
constexpr int NO_NUMBER = -1;  // a number typed too long for the field

DimmerCurveTable& UserCurve(ShowObject& show)
{
    return show.curves[USER_CURVE];
}

// A whole number of at most nine digits (anything longer is out of range anyway), 0 when empty.
int TypedNumber(const std::string& digits)
{
    if (digits.size() > 9)
        return NO_NUMBER;
    int value = 0;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return NO_NUMBER;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool InGrid(int number)
{
    return number >= 1 && number <= PATCH_GRID_CELLS;
}

}  // namespace

// Rounds to the nearest percent, so several levels share one: 128 gives 50.2 and shows 50, while 1
// gives 0.39 and shows 0.
int MaxLevelPercent(uint8_t maxLevel)
{
    return static_cast<int>(std::lround(maxLevel * 100.0 / 255.0));
}

// Rounds half up: 50 gives 127.5 + 0.5 and so 128. The clamp comes first because anything above
// 100 would not fit the byte.
uint8_t MaxLevelOfPercent(long long percent)
{
    const long long p = std::clamp<long long>(percent, 0, 100);
    return static_cast<uint8_t>(p * 255.0 / 100.0 + 0.5);
}

// Checks each number alone first, so several fields can be refused at once, and only then how they
// relate.
PatchGroupCheck CheckPatchGroup(int first, int last, int firstDimmer, bool withDimmer)
{
    PatchGroupCheck check;
    check.first = !InGrid(first);
    check.last = !InGrid(last);
    check.dimmer = withDimmer && !InGrid(firstDimmer);
    if (!check.Accepted())
        return check;
    // A run has two channels at least.
    if (first >= last) {
        check.first = check.last = true;
        return check;
    }
    // The sum is the dimmer the last channel lands on: channels 1 to 8 from dimmer 505 end at 512
    // and pass, from 506 they end at 513 and are refused.
    check.dimmer = withDimmer && last - first + firstDimmer > PATCH_GRID_CELLS;
    return check;
}

int PatchEditorChannelOf(const SetupShow& setup)
{
    return ReadAt<int16_t>(setup, SETUP_EDITOR_CHANNEL);
}

void SetPatchEditorChannel(SetupShow& setup, int channelIndex)
{
    WriteAt<int16_t>(setup, SETUP_EDITOR_CHANNEL, static_cast<int16_t>(channelIndex));
}

int LiveCheckOf(const SetupShow& setup)
{
    return ReadAt<int32_t>(setup, SETUP_LIVE_CHECK);
}

void SetLiveCheck(SetupShow& setup, int on)
{
    WriteAt<int32_t>(setup, SETUP_LIVE_CHECK, on ? 1 : 0);
}

PatchEditorModel::PatchEditorModel(const PatchTargets& targets) : m_targets(targets)
{
}

void PatchEditorModel::TakeSnapshot()
{
    ShowObject& show = Show();
    std::memcpy(show.savedPatch, show.patch, sizeof(PatchEntry) * PATCH_ENTRY_COUNT);
    show.savedUserCurve = UserCurve(show);
    m_modifiedAtOpening = show.modified.load();
}

// Compares bytes rather than tracking edits, so a change that was undone by hand counts as
// unchanged. Device records are not compared.
int PatchEditorModel::IsPatchUnchanged() const
{
    ShowObject& show = Show();
    return std::memcmp(show.savedPatch, show.patch, sizeof(PatchEntry) * PATCH_ENTRY_COUNT) == 0 &&
           std::memcmp(&show.savedUserCurve, &UserCurve(show), sizeof(DimmerCurveTable)) == 0;
}

// Device edits lie outside the comparison, so deviceChanged blocks the reset by itself. A show
// already modified at opening keeps its flag and gives false even when nothing changed.
bool PatchEditorModel::RestoreModifiedIfUnchanged()
{
    if (deviceChanged || !IsPatchUnchanged())
        return false;
    Show().modified.store(m_modifiedAtOpening);
    return m_modifiedAtOpening == 0;
}

// MakeCurrent clears the bit everywhere before setting it, so at most one cell carries it and the
// first hit is the answer.
int PatchEditorModel::CurrentChannel() const
{
    for (int i = 0; i < PATCH_GRID_CELLS; ++i) {
        if (channelMarks[i] & CHANNEL_MARK_CURRENT)
            return i;
    }
    return -1;
}

void PatchEditorModel::MakeCurrent(int channelIndex)
{
    for (uint8_t& mark : channelMarks)
        mark &= ~CHANNEL_MARK_CURRENT;
    if (channelIndex < 0 || channelIndex >= PATCH_GRID_CELLS)
        return;
    channelMarks[channelIndex] |= CHANNEL_MARK_CURRENT;
    channelPage = PageOf(channelIndex);
}

// Drops the old selection along with the old channel's marks, but leaves the anchor alone. A
// negative index changes nothing. The page ends at that of the highest dimmer found, or stays put
// when there is none.
void PatchEditorModel::ShowChannelDimmers(int channelIndex)
{
    if (channelIndex < 0)
        return;
    for (uint8_t& mark : dimmerMarks)
        mark &= ~(DIMMER_MARK_SELECTED | DIMMER_MARK_OF_CHANNEL);
    const PatchEntry* patch = Show().patch;
    for (int i = 0; i < PATCH_GRID_CELLS; ++i) {
        if (patch[i].channel == channelIndex + 1) {
            dimmerMarks[i] |= DIMMER_MARK_OF_CHANNEL;
            dimmerPage = PageOf(i);
        }
    }
}

void PatchEditorModel::SelectChannelDimmers(int channelIndex)
{
    ShowChannelDimmers(channelIndex);
    for (int i = 0; i < PATCH_GRID_CELLS; ++i) {
        if (dimmerMarks[i] & DIMMER_MARK_OF_CHANNEL) {
            dimmerMarks[i] |= DIMMER_MARK_SELECTED;
            anchor = i;
        }
    }
}

void PatchEditorModel::ClearDimmerSelection()
{
    for (uint8_t& mark : dimmerMarks)
        mark &= ~DIMMER_MARK_SELECTED;
    anchor = -1;
}

// Rebuilds the patched bit from the patch. The device bit is only added here, so code that removes
// devices has to clear it first, as ClearAll and SetOneToOne do.
void PatchEditorModel::RefreshChannelMarks()
{
    for (uint8_t& mark : channelMarks)
        mark &= ~CHANNEL_MARK_PATCHED;
    const PatchEntry* patch = Show().patch;
    for (int i = 0; i < PATCH_GRID_CELLS; ++i) {
        const int channel = patch[i].channel;
        if (channel < 1 || channel > PATCH_GRID_CELLS)
            continue;
        channelMarks[channel - 1] |=
            patch[i].flags ? (CHANNEL_MARK_PATCHED | CHANNEL_MARK_DEVICE) : CHANNEL_MARK_PATCHED;
    }
}

void PatchEditorModel::RefreshDimmerMarks()
{
    const PatchEntry* patch = Show().patch;
    for (int i = 0; i < PATCH_GRID_CELLS; ++i) {
        if (patch[i].channel != 0)
            dimmerMarks[i] |= DIMMER_MARK_PATCHED;
        else
            dimmerMarks[i] &= ~DIMMER_MARK_PATCHED;
    }
}

std::string PatchEditorModel::ChannelDimmersText(int channel) const
{
    std::string text = " ";
    const PatchEntry* patch = Show().patch;
    for (int i = 0; i < PATCH_GRID_CELLS; ++i) {
        if (patch[i].channel == channel)
            text += std::to_string(i + 1) + ",  ";
    }
    if (text.size() < 3 + 3)
        return "";
    // Cuts the comma and two spaces after the last number.
    text.resize(text.size() - 3);
    return text;
}

// With a live console its channel flags decide; otherwise the show's own records do, where a
// missing table counts as no device. The index is not checked here.
bool PatchEditorModel::ChannelHoldsDevice(int channelIndex) const
{
    if (m_targets.live)
        return LoadChannelFlags(*m_targets.live, channelIndex) & CHF_DEVICE;
    return Show().devices && Show().devices[channelIndex].channel != 0;
}

// Runs after the caller's access scope has closed, since the two live check steps open their own.
// ResetLiveCheck must come before RunLiveCheck, or it would wipe the level just set.
void PatchEditorModel::AfterPatchChange(int channelIndex)
{
    ClearDimmerSelection();
    ShowChannelDimmers(channelIndex);
    RefreshChannelMarks();
    RefreshDimmerMarks();
    ResetLiveCheck();
    RunLiveCheck(channelIndex);
    MarkShowModified(Show());
}

void PatchEditorModel::ResetLiveCheck()
{
    if (!m_targets.live)
        return;
    PatchChangeAccess access(m_targets.guard);
    LevelLayer& layer = m_targets.live->effectLayer;
    std::memset(layer.output, 0, sizeof layer.output);
    std::memset(layer.source, 0, sizeof layer.source);
    std::memset(layer.savedOutput, 0, sizeof layer.savedOutput);
    std::memset(layer.savedSource, 0, sizeof layer.savedSource);
    layer.percent = 0;
    layer.savedPercent = 0;
}

void PatchEditorModel::RunLiveCheck(int channelIndex)
{
    if (!m_targets.live || channelIndex < 0 || channelIndex >= CONSOLE_CHANNELS || !LiveCheckOf(Show().setup))
        return;
    PatchChangeAccess access(m_targets.guard);
    LevelLayer& layer = m_targets.live->effectLayer;
    layer.source[channelIndex] = Show().setup.defaultLevel;
    // Rounded to the nearest level: source 200 at 50 percent gives 100.5, stored as 100. Right
    // after ResetLiveCheck the percent is 0, so this writes 0.
    if (layer.scaled)
        layer.output[channelIndex] = static_cast<uint8_t>(layer.source[channelIndex] * layer.percent / 100.0 + 0.5);
}

// The negative case must come first, because ChannelHoldsDevice uses the index unchecked.
PatchOutcome PatchEditorModel::RefusedForChannel(int current) const
{
    if (current < 0)
        return {PatchRefusal::NoCurrentChannel, 0};
    if (ChannelHoldsDevice(current))
        return {PatchRefusal::ChannelHoldsDevice, 0};
    return {};
}

// Replaces the channel's dimmers with the selected ones. The refusals come before the first write,
// so a refused call leaves the patch as it was; with nothing selected the channel ends up without
// dimmers.
PatchOutcome PatchEditorModel::Connect()
{
    const int current = CurrentChannel();
    if (const PatchOutcome refused = RefusedForChannel(current); refused.refusal != PatchRefusal::None)
        return refused;
    PatchEntry* patch = Show().patch;
    for (int i = 0; i < PATCH_GRID_CELLS; ++i) {
        if ((dimmerMarks[i] & DIMMER_MARK_SELECTED) && patch[i].flags == PATCH_FLAG_DEVICE)
            return {PatchRefusal::DimmerIsDevice, i + 1};
    }
    {
        // Both loops share one access scope, so playback cannot catch the channel between its old
        // and new dimmers. Clearing goes first: a selected dimmer already on this channel is
        // zeroed and then set again, while the other order would lose it.
        PatchChangeAccess access(m_targets.guard);
        for (int i = 0; i < PATCH_GRID_CELLS; ++i) {
            if (patch[i].channel == current + 1)
                patch[i].channel = 0;
        }
        for (int i = 0; i < PATCH_GRID_CELLS; ++i) {
            if (dimmerMarks[i] & DIMMER_MARK_SELECTED) {
                patch[i].channel = static_cast<int16_t>(current + 1);
                patch[i].flags = 0;
            }
        }
    }
    AfterPatchChange(current);
    return {};
}

PatchOutcome PatchEditorModel::Disconnect()
{
    const int current = CurrentChannel();
    if (const PatchOutcome refused = RefusedForChannel(current); refused.refusal != PatchRefusal::None)
        return refused;
    PatchEntry* patch = Show().patch;
    {
        PatchChangeAccess access(m_targets.guard);
        for (int i = 0; i < PATCH_GRID_CELLS; ++i) {
            // Selected dimmers that belong to other channels keep their patch.
            if ((dimmerMarks[i] & DIMMER_MARK_SELECTED) && patch[i].channel == current + 1) {
                patch[i].channel = 0;
                patch[i].flags = 0;
            }
        }
    }
    AfterPatchChange(current);
    return {};
}

bool PatchEditorModel::RangeHoldsDevice(int first, int last) const
{
    for (int channel = first; channel <= last; ++channel) {
        if (ChannelHoldsDevice(channel - 1))
            return true;
    }
    return false;
}

PatchOutcome PatchEditorModel::PatchChannelRange(int first, int last, int firstDimmer)
{
    if (!CheckPatchGroup(first, last, firstDimmer, true).Accepted())
        return {PatchRefusal::RangeRefused, 0};
    if (RangeHoldsDevice(first, last))
        return {PatchRefusal::ChannelHoldsDevice, 0};
    PatchEntry* patch = Show().patch;
    for (int d = firstDimmer; d <= firstDimmer + last - first; ++d) {
        if (patch[d - 1].flags == PATCH_FLAG_DEVICE)
            return {PatchRefusal::DimmerIsDevice, d};
    }
    {
        PatchChangeAccess access(m_targets.guard);
        // Each pass clears only its own channel, so dimmers written by earlier passes survive an
        // overlap. From a one-to-one patch, channels 1 to 3 onto dimmer 2 and up: 1 moves to
        // dimmer 2, 2 to 3 and 3 to 4, which leaves dimmer 1 free.
        for (int channel = first; channel <= last; ++channel) {
            for (int i = 0; i < PATCH_GRID_CELLS; ++i) {
                if (patch[i].channel == channel)
                    patch[i].channel = 0;
            }
            PatchEntry& dimmer = patch[firstDimmer + channel - first - 1];
            dimmer.channel = static_cast<int16_t>(channel);
            dimmer.flags = 0;
        }
    }
    MakeCurrent(first - 1);
    AfterPatchChange(first - 1);
    return {};
}

PatchOutcome PatchEditorModel::UnpatchChannelRange(int first, int last)
{
    // The 0 only fills the dimmer argument, which is not checked here. A single channel is
    // refused, since first must be below last.
    if (!CheckPatchGroup(first, last, 0, false).Accepted())
        return {PatchRefusal::RangeRefused, 0};
    if (RangeHoldsDevice(first, last))
        return {PatchRefusal::ChannelHoldsDevice, 0};
    PatchEntry* patch = Show().patch;
    {
        PatchChangeAccess access(m_targets.guard);
        for (int i = 0; i < PATCH_GRID_CELLS; ++i) {
            if (patch[i].channel >= first && patch[i].channel <= last)
                patch[i].channel = 0;
        }
    }
    MakeCurrent(first - 1);
    AfterPatchChange(first - 1);
    return {};
}

// With nothing selected both outputs keep what the caller put in them.
bool PatchEditorModel::LoadSelectedParams(int& percent, int& curve) const
{
    bool any = false;
    const PatchEntry* patch = Show().patch;
    for (int i = 0; i < PATCH_GRID_CELLS; ++i) {
        if (dimmerMarks[i] & DIMMER_MARK_SELECTED) {
            percent = MaxLevelPercent(patch[i].maxLevel);
            curve = patch[i].curve;
            any = true;
        }
    }
    return any;
}

void PatchEditorModel::SetDimmerParams(long long typedPercent, int curve)
{
    const uint8_t maxLevel = MaxLevelOfPercent(typedPercent);
    const uint8_t chosen = static_cast<uint8_t>(curve >= 0 && curve < DIMMER_CURVE_COUNT ? curve : 0);
    PatchEntry* patch = Show().patch;
    {
        PatchChangeAccess access(m_targets.guard);
        for (int i = 0; i < PATCH_GRID_CELLS; ++i) {
            if (dimmerMarks[i] & DIMMER_MARK_SELECTED) {
                patch[i].maxLevel = maxLevel;
                patch[i].curve = chosen;
            }
        }
    }
    // No marks are rebuilt, since level and curve do not affect which dimmers are patched.
    MarkShowModified(Show());
}

void PatchEditorModel::DefaultDimmerParams()
{
    SetDimmerParams(100, 0);
}

void PatchEditorModel::ClearAll()
{
    {
        PatchChangeAccess access(m_targets.guard);
        ClearPatch(Show());
        ClearAllDevices(m_targets);
    }
    // Takes out the current and device bits too, which RefreshChannelMarks would leave standing.
    std::fill(std::begin(channelMarks), std::end(channelMarks), 0);
    ShowChannelDimmers(0);
    ClearDimmerSelection();
    RefreshChannelMarks();
    RefreshDimmerMarks();
    MarkShowModified(Show());
}

void PatchEditorModel::SetOneToOne()
{
    {
        PatchChangeAccess access(m_targets.guard);
        PatchOneToOne(Show());
        ClearAllDevices(m_targets);
    }
    for (uint8_t& mark : channelMarks)
        mark &= ~CHANNEL_MARK_DEVICE;
    ClearDimmerSelection();
    RefreshChannelMarks();
    RefreshDimmerMarks();
    MarkShowModified(Show());
}

// Holds the access scope to the end, so patch, curve and devices change as one step for playback.
// The marks are not rebuilt here.
bool PatchEditorModel::RestorePrevious(const std::string& backupPath)
{
    ShowObject& show = Show();
    PatchChangeAccess access(m_targets.guard);
    std::memcpy(show.patch, show.savedPatch, sizeof(PatchEntry) * PATCH_ENTRY_COUNT);
    UserCurve(show) = show.savedUserCurve;
    // Leaves before InstallShowDevices, so a failed backup does not touch the live devices.
    if (!RestoreDevicePatchBackup(backupPath, show))
        return false;
    if (m_targets.store && m_targets.live)
        InstallShowDevices(*m_targets.store, *m_targets.live, show.devices, show.deviceParkLevels, show.devicesState);
    return true;
}

void PatchEditorModel::SelectDimmer(int dimmer)
{
    dimmerMarks[dimmer] |= DIMMER_MARK_SELECTED;
    anchor = dimmer;
    dimmerPage = PageOf(dimmer);
}

// Takes the whole field after each change. Digits only collect; the first other character is the
// command and the text before it its number, so "12T" runs T with 12, index 11.
PatchCommandResult PatchEditorModel::ApplyCommandText(const std::string& text)
{
    PatchCommandResult result;
    if (text.empty())
        return result;
    const char last = static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())));
    if (std::isdigit(static_cast<unsigned char>(last)))
        return result;
    result.emptyField = true;
    const int n = TypedNumber(text.substr(0, text.size() - 1));
    const bool needsNumber = std::strchr("*D+-/T.C,", last) != nullptr;
    // Past this check index lies within 0 to 511 for the commands that use it; A and U ignore it.
    if (needsNumber && !InGrid(n)) {
        result.flash = true;
        return result;
    }
    const int index = n - 1;
    switch (last) {
    case '*':
    case 'D':
        ClearDimmerSelection();
        SelectDimmer(index);
        result.selectionChanged = true;
        break;
    case '+':
        if (anchor >= 0) {
            SelectDimmer(index);
            result.selectionChanged = true;
        }
        break;
    case '-':
        // The anchor stays even when its own dimmer is taken out, so a range can still start
        // there.
        if (dimmerMarks[index] & DIMMER_MARK_SELECTED) {
            dimmerMarks[index] &= ~DIMMER_MARK_SELECTED;
            dimmerPage = PageOf(index);
            result.selectionChanged = true;
        }
        break;
    case '/':
    case 'T':
        if (anchor >= 0) {
            // Works in both directions and keeps what was selected: 5*12T3T selects 5 to 12, then
            // 3 to 12 from anchor 12, and leaves the anchor at 3.
            for (int i = std::min(anchor, index); i <= std::max(anchor, index); ++i)
                dimmerMarks[i] |= DIMMER_MARK_SELECTED;
            SelectDimmer(index);
            result.selectionChanged = true;
        }
        break;
    case 'A':
        SelectChannelDimmers(CurrentChannel());
        result.selectionChanged = true;
        break;
    case 'U':
        ClearDimmerSelection();
        dimmerPage = 0;
        result.selectionChanged = true;
        break;
    case '.':
    case 'C':
        MakeCurrent(index);
        // Drops the selection but not the anchor: after 200D140C, typing 150T selects 150 to 200.
        ShowChannelDimmers(index);
        result.channelChanged = true;
        break;
    case ',':
        MakeCurrent(index);
        ShowChannelDimmers(index);
        result.channelChanged = true;
        result.openDevice = index;
        break;
    default:
        break;
    }
    return result;
}

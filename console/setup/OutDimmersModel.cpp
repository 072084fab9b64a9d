/*
 * Holds the logic of the output test window: number parsing, spin steps, cell colours and texts,
 * and the model that drives the output override. Open takes a patch snapshot, loads the override
 * from the last frame and selects an output; Wheel, Spin and ToggleDefault then pass through
 * SendAndShow to Send, which writes one override level. Close switches the override off and
 * compares the patch with the snapshot. Writes to the override levels and the patch are made under
 * PatchChangeAccess, while the on/off flag is an atomic store.
 */
#include "console/setup/OutDimmersModel.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Byte offset into SetupShow. The value is moved with memcpy, so neither its alignment nor its
// type in the record matters.
constexpr int SETUP_OUT_DIMMER_SELECTED = 1696;
constexpr long long NOT_A_NUMBER = -1;

// Decimal digits only, refused (NOT_A_NUMBER) when empty, anything else or past 32 bits.
long long ReadDecimal(const std::string& digits)
{
    if (digits.empty())
        return NOT_A_NUMBER;
    long long value = 0;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return NOT_A_NUMBER;
        value = value * 10 + (c - '0');
        // Tested after each digit, so value stays below 43 billion and a long text cannot overflow
        // it.
        if (value > 0xFFFFFFFFLL)
            return NOT_A_NUMBER;
    }
    return value;
}

std::string Formatted(const char* format, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

SpinSpeed SpinSpeedOfByte(uint8_t stored)
{
    return stored <= SPIN_SPEED_FAST ? static_cast<SpinSpeed>(stored) : SPIN_SPEED_SLOW;
}

const SpinAccelStep* SpinAccelTableOf(uint8_t stored)
{
    return SpinAccelTables[SpinSpeedOfByte(stored)];
}

uint32_t SpinIncrementAfter(uint8_t stored, uint32_t heldSeconds)
{
    const SpinAccelStep* table = SpinAccelTableOf(stored);
    uint32_t increment = table[0].increment;
    // Keeps the last step already reached, so a hold beyond the final step stays at its increment.
    // Fast held for 5 seconds passes the steps 0 to 5 and gives 12.
    for (int k = 0; k < SPIN_ACCEL_STEPS && table[k].seconds <= heldSeconds; ++k)
        increment = table[k].increment;
    return increment;
}

bool ChooseOutDimmerSpeed(ProgramSetup2035& setup, int commandId)
{
    if (commandId < ID_SPIN_SPEED_SLOW || commandId > ID_SPIN_SPEED_FAST)
        return false;
    // Relies on the three ids being consecutive and in SpinSpeed order: 32850 - 32849 = 1, Medium.
    setup.outputsViewSpeed = static_cast<uint8_t>(commandId - ID_SPIN_SPEED_SLOW);
    return true;
}

int CheckedOutDimmerSpeedItem(const ProgramSetup2035& setup)
{
    return ID_SPIN_SPEED_SLOW + SpinSpeedOfByte(setup.outputsViewSpeed);
}

int OutDimmerSelectedOf(const SetupShow& setup)
{
    int32_t output;
    std::memcpy(&output, reinterpret_cast<const uint8_t*>(&setup) + SETUP_OUT_DIMMER_SELECTED, sizeof output);
    return output >= -1 && output < OUT_DIMMER_CELLS ? output : -1;
}

void SetOutDimmerSelected(SetupShow& setup, int output)
{
    const int32_t value = output >= 0 && output < OUT_DIMMER_CELLS ? output : -1;
    std::memcpy(reinterpret_cast<uint8_t*>(&setup) + SETUP_OUT_DIMMER_SELECTED, &value, sizeof value);
}

uint8_t OutDimmerOverrideLevel(const PatchEntry& entry, const DimmerCurveTable* curves, long long typed)
{
    // The typed value wraps instead of clamping: 300 is 256 + 44 and sends 44.
    const int level = static_cast<int>(static_cast<unsigned long long>(typed) & 0xFF);
    const int curve = entry.curve < DIMMER_CURVE_COUNT ? entry.curve : 0;
    const uint8_t curved = curves ? curves[curve].levels[level] : static_cast<uint8_t>(level);
    // The maximum limits the level after the curve, not the typed value before it.
    return std::min(curved, entry.maxLevel);
}

OutDimmerCommand ReadOutDimmerCommand(const std::string& text)
{
    OutDimmerCommand command;
    if (text.empty())
        return command;
    const char last = static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())));
    // A trailing digit returns the default command, Typing, so nothing is carried out until a
    // command character follows.
    if (std::isdigit(static_cast<unsigned char>(last)))
        return command;
    // A command character alone leaves no digits; the resulting -1 fails both range tests below
    // and makes the field flash.
    const long long n = ReadDecimal(text.substr(0, text.size() - 1));
    switch (last) {
    case '*':
    case 'D':
        command.kind = OutDimmerCommandKind::Select;
        command.flash = n < 1 || n > OUT_DIMMER_CELLS;
        break;
    case '.':
    case 'C':
        command.kind = OutDimmerCommandKind::Patch;
        // Unlike Select, 0 is in range here, as it removes the patch.
        command.flash = n < 0 || n > OUT_DIMMER_CELLS;
        break;
    default:
        command.kind = OutDimmerCommandKind::Empty;
        return command;
    }
    command.number = command.flash ? 0 : static_cast<int>(n);
    return command;
}

long long OutDimmerFieldNumber(const std::string& text)
{
    return text.empty() ? 0 : ReadDecimal(text);
}

OutCellColours OutCellColoursOf(const PatchEntry& entry, bool selected)
{
    // The whole flags value must match, so an entry with further flags set does not count as a
    // device.
    const bool device = entry.flags == PATCH_FLAG_DEVICE;
    const bool patched = device || entry.channel > 0;
    OutCellColours c{};
    if (selected) {
        c.numberFill = 0x0000C0;
        c.numberText = 0x00FFFF;
    } else if (device) {
        c.numberFill = 0xD08888;
        c.numberText = 0xFFFFFF;
    } else if (patched) {
        c.numberFill = 0x707070;
        c.numberText = 0xE0E0E0;
    } else {
        c.numberFill = 0x404040;
        c.numberText = 0x909090;
    }
    c.levelFill = 0;
    c.channelFill = 0x800000;
    c.levelText = selected ? 0x0000FF : patched ? 0xC0C0C0 : 0x909090;
    c.channelText = selected ? 0x00FFFF : patched ? 0xD0D0D0 : 0xC0C0C0;
    return c;
}

std::string OutCellNumberText(int output)
{
    return Formatted("%03d", output);
}

std::string OutCellLevelText(uint8_t level)
{
    return level ? Formatted("%03d", level) : std::string();
}

std::string OutCellChannelText(int channel)
{
    return channel > 0 ? Formatted("%d", channel) : std::string();
}

bool OverrideReloadGap::Over(int64_t nowMs, uint64_t tickCount) const
{
    const int64_t elapsed = nowMs - m_startMs;
    // Without a new tick the gap goes on past the minimum: at 250 ms with the same tick it is not
    // over, at 2000 ms it is.
    return elapsed >= kLongestMs || (elapsed >= kMinimumMs && tickCount != m_startTick);
}

OutDimmersModel::OutDimmersModel(const PatchTargets& targets) : m_targets(targets), m_snapshot(targets)
{
}

int OutDimmersModel::Open()
{
    m_snapshot.TakeSnapshot();
    m_defaultState = 0;
    m_previousLevel = 0;
    // Must come before Select, which returns the selected output's level from the override just
    // loaded.
    ReloadOverride();
    return Select(OutDimmerSelectedOf(Show().setup));
}

int OutDimmersModel::Close()
{
    SuspendOverride();
    SetOutDimmerSelected(Show().setup, m_selected);
    // The modified flag is restored only if the patch is unchanged. When either step fails, the
    // flag as it stands decides between 1 and -1.
    if (m_snapshot.IsPatchUnchanged() && m_snapshot.RestoreModifiedIfUnchanged())
        return 0;
    return Show().modified.load() ? 1 : -1;
}

int OutDimmersModel::Select(int output)
{
    std::memset(m_selection, 0, sizeof m_selection);
    // Cleared before the range check, so an output out of range leaves nothing selected; the page
    // then stays where it was.
    m_selected = -1;
    if (output < 0 || output >= OUT_DIMMER_CELLS)
        return 0;
    m_selection[output] = 1;
    m_selected = output;
    m_page = PatchEditorModel::PageOf(output);
    return m_targets.live ? m_targets.live->outputOverrideLevels[output] : 0;
}

bool OutDimmersModel::Send(long long typed)
{
    if (m_selected < 0 || typed < 0 || !m_targets.live)
        return false;
    // Worked out before the guard is taken, which then covers a single byte write.
    const uint8_t level = OutDimmerOverrideLevel(Show().patch[m_selected], Show().curves, typed);
    PatchChangeAccess access(m_targets.guard);
    m_targets.live->outputOverrideLevels[m_selected] = level;
    return true;
}

int OutDimmersModel::SendAndShow(int level)
{
    // Clamped before Send masks to 8 bits: 250 + 13 = 263 becomes 255, where the mask alone would
    // give 7. The result of Send is ignored, so the field still moves with nothing selected.
    level = std::clamp(level, 0, 255);
    Send(level);
    return level;
}

int OutDimmersModel::Wheel(int field, int wheelDelta, bool ctrl)
{
    const int step = ctrl ? 2 : Show().setup.defaultLevelStep;
    return SendAndShow(field + (wheelDelta > 0 ? step : -step));
}

int OutDimmersModel::Spin(int field, int positionDelta)
{
    return SendAndShow(field - positionDelta);
}

int OutDimmersModel::ToggleDefault(int field)
{
    if (m_defaultState == 0) {
        // Remembers the field as shown, so the second press brings this number back whatever the
        // field holds by then.
        m_previousLevel = field;
        m_defaultState = 1;
        return SendAndShow(Show().setup.defaultLevel);
    }
    m_defaultState = 0;
    return SendAndShow(m_previousLevel);
}

bool OutDimmersModel::PatchSelected(int channel)
{
    if (m_selected < 0)
        return false;
    {
        PatchChangeAccess access(m_targets.guard);
        Show().patch[m_selected].channel = static_cast<int16_t>(channel);
    }
    MarkShowModified(Show());
    return true;
}

void OutDimmersModel::SuspendOverride()
{
    if (m_targets.live)
        m_targets.live->outputOverrideOn.store(0);
}

void OutDimmersModel::ReloadOverride()
{
    if (!m_targets.live)
        return;
    PatchChangeAccess access(m_targets.guard);
    std::memcpy(m_targets.live->outputOverrideLevels, m_targets.live->outputFrame, DMX_FRAME_OUTPUTS);
    // Switched on last, so that whoever sees the override on finds the new levels and not those of
    // an earlier opening.
    m_targets.live->outputOverrideOn.store(1);
}

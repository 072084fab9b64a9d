/*
 * Writes preview levels straight into the store's current frame and keeps what is needed to undo
 * them. ChooseDevice copies the device's kinds and frame indexes into members, and later previews
 * and the restore work from that copy, so each byte returns to the output it came from even if the
 * device record changes meanwhile. The saved bytes lie in the store's save area, and m_saved tells
 * whether they are still owed to the frame.
 */
#include "console/core/PalettePreview.h"

#include <algorithm>

static_assert(sizeof(DeviceLevelBlock::saveArea) >= DEVICE_MAX_PARAMETERS, "one saved byte per parameter");

PalettePreview::PalettePreview(ConsoleStore& store, PlaybackGuard& guard) : m_store(store), m_guard(guard)
{
}

PalettePreview::~PalettePreview()
{
    GoBlind();
}

int PalettePreview::ParameterCount() const
{
    return std::min(m_parameterCount, DEVICE_MAX_PARAMETERS);
}

// The caller already holds the guard. Clearing m_saved makes a second call do nothing.
void PalettePreview::RestoreLocked()
{
    if (!m_saved)
        return;
    uint8_t* frame = m_store.currentLevels.levels;
    const uint8_t* saved = m_store.currentLevels.saveArea;
    // Last first: of two parameters on one output, the first one's byte is the one saved first.
    for (int j = ParameterCount() - 1; j >= 0; --j)
        if (m_outputs[j] >= 0)
            frame[m_outputs[j]] = saved[j];
    m_saved = false;
}

bool PalettePreview::ChooseDevice(int channelIndex)
{
    const TransportAccess access(m_guard);
    // Must come before the new save, which overwrites the same area; rechoosing the same device
    // would otherwise save its previewed levels.
    if (m_live)
        RestoreLocked();
    m_live = true;
    if (channelIndex < 0 || channelIndex >= CONSOLE_CHANNELS) {
        m_device = -1;
        m_parameterCount = 0;
        return false;
    }
    const LiveDeviceRecord& device = m_store.devices[channelIndex];
    m_device = channelIndex;
    // A record with channel 0 gets no parameters: the choice succeeds but writes nothing.
    m_parameterCount = device.channel != 0 ? std::min<int>(device.parameterCount, DEVICE_MAX_PARAMETERS) : 0;
    for (int j = 0; j < m_parameterCount; ++j) {
        m_kinds[j] = device.parameters[j].kind;
        const bool inFrame = device.universe <= 1 && device.addresses[j] < UNIVERSE_OUTPUTS;
        // With 512 outputs a universe, address 10 in universe 1 becomes 522.
        m_outputs[j] = static_cast<int16_t>(inFrame ? device.universe * UNIVERSE_OUTPUTS + device.addresses[j] : -1);
    }
    uint8_t* frame = m_store.currentLevels.levels;
    uint8_t* saved = m_store.currentLevels.saveArea;
    for (int j = 0; j < m_parameterCount; ++j)
        saved[j] = m_outputs[j] >= 0 ? frame[m_outputs[j]] : 0;
    m_saved = true;
    for (int j = 0; j < m_parameterCount; ++j)
        if (m_outputs[j] >= 0)
            frame[m_outputs[j]] = 0;
    return true;
}

void PalettePreview::GoBlind()
{
    if (!m_live)
        return;
    const TransportAccess access(m_guard);
    RestoreLocked();
    m_live = false;
}

void PalettePreview::PreviewPairs(const uint8_t* kinds, const uint8_t* values, int count, bool openIntensity)
{
    if (!m_live || m_device < 0 || !kinds || !values)
        return;
    const int pairs = std::clamp(count, 0, PALETTE_PREVIEW_PAIRS);
    const TransportAccess access(m_guard);
    uint8_t* frame = m_store.currentLevels.levels;
    const int parameters = ParameterCount();
    // Opened before the pairs, so a pair of kind 2 with 128 replaces the 255.
    if (openIntensity)
        for (int j = 0; j < parameters; ++j)
            if (m_outputs[j] >= 0 && m_kinds[j] >= 1 && m_kinds[j] <= 3)
                frame[m_outputs[j]] = 255;
    for (int i = 0; i < pairs; ++i) {
        if (kinds[i] == 0)
            continue;
        for (int j = 0; j < parameters; ++j)
            if (m_outputs[j] >= 0 && m_kinds[j] == kinds[i])
                frame[m_outputs[j]] = values[i];
    }
}

/*
 * Fills one DMX frame per call by the chosen mode and keeps the counters from which the next call
 * goes on. Dynamic, RGB and odd/even share one rising level, so a change between them continues
 * the ramp. The address helpers turn the node's text into four fields and back into the target.
 */
#include "fleetscope/ArtnetChase.h"

#include "fleetscope/records/AddressFields.h"

namespace fleetscope {

uint8_t UniverseByte(int subnet, int uni)
{
    // Both values have to be 0 to 15: subnet 1 and uni 2 give 18 (0x12), 15 and 15 give 255.
    return static_cast<uint8_t>(subnet * 16 + uni);
}

std::string TargetText(const std::array<std::string, 4>& fields)
{
    return fields[0] + "." + fields[1] + "." + fields[2] + "." + fields[3];
}

std::array<std::string, 4> TargetFields(const std::string& addressText)
{
    if (addressText.empty())
        return {"255", "255", "255", "255"};
    return EntriesFromAddressText(addressText);
}

bool ChaseGenerator::Fill(const ChaseControls& controls, int& shownLevel)
{
    switch (controls.mode) {
    case CHASE_USER_DEFINED:
        for (std::size_t c = 0; c < m_frame.size(); ++c)
            m_frame[c] = static_cast<uint8_t>(controls.levels[c]);
        return false;
    case CHASE_STATIC:
        m_frame.fill(static_cast<uint8_t>(controls.sliderValue));
        return false;
    case CHASE_DYNAMIC:
        // The counter stands at 256 after level 255 was shown; it is wrapped here, before use, so
        // each ramp takes 256 calls.
        if (m_risingLevel > 255)
            m_risingLevel = 0;
        m_frame.fill(static_cast<uint8_t>(m_risingLevel));
        shownLevel = m_risingLevel++;
        return true;
    case CHASE_RUN:
        m_frame.fill(0);
        if (m_chasePosition >= DMX_CHANNELS)
            m_chasePosition = 0;
        // The position runs from 0 to 511 and the channel is one higher, so entry 0 stays dark.
        m_frame[m_chasePosition + 1] = static_cast<uint8_t>(controls.sliderValue);
        ++m_chasePosition;
        return false;
    case CHASE_RGB:
        m_frame.fill(0);
        // The end of a ramp moves on to the next colour: phase 1 lights channels 1, 4, 7 and so
        // on, phase 2 starts at 2, phase 3 at 3.
        if (m_risingLevel > 255) {
            m_risingLevel = 0;
            ++m_rgbPhase;
        }
        if (m_rgbPhase > 3)
            m_rgbPhase = 1;
        for (int c = m_rgbPhase; c <= DMX_CHANNELS; c += 3)
            m_frame[c] = static_cast<uint8_t>(m_risingLevel);
        shownLevel = m_risingLevel++;
        return true;
    case CHASE_ODD_EVEN:
        if (m_risingLevel > 255)
            m_risingLevel = 0;
        if (m_fallingLevel < 0)
            m_fallingLevel = 255;
        // The last pair, k = 255, sets channels 511 and 512.
        for (int k = 0; k < 256; ++k) {
            m_frame[2 * k + 1] = static_cast<uint8_t>(m_fallingLevel);
            m_frame[2 * k + 2] = static_cast<uint8_t>(m_risingLevel);
        }
        shownLevel = m_risingLevel++;
        --m_fallingLevel;
        return true;
    default:
        return false;
    }
}

}  // namespace fleetscope

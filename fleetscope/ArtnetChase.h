#pragma once
// The Art-Net test sender's frames without a window: the modes of its list, the values the
// window publishes for the sending thread, and the generator that fills a frame by mode and keeps
// the chase counters.
#include <array>
#include <cstdint>
#include <string>

namespace fleetscope {

enum ChaseMode : int {
    CHASE_USER_DEFINED = 0,
    CHASE_STATIC = 1,
    CHASE_DYNAMIC = 2,
    CHASE_RUN = 3,
    CHASE_RGB = 4,
    CHASE_ODD_EVEN = 5,
};

inline constexpr std::array<const char*, 6> CHASE_MODE_ENTRIES = {
    "User Defined (Top DMX Faders)",
    "Set all to Static (Same Value on all)",
    "Set all to Dynamic",
    "Run Chase ",
    "Set as RGB (Cycles between Red,Green,Blue)",
    "Set all as Dnyamic by odd/even address ",
};

inline constexpr int DMX_CHANNELS = 512;
// Entry c is channel c; entry 0 is never sent.
using DmxFrame = std::array<uint8_t, DMX_CHANNELS + 1>;
using DmxLevels = std::array<uint16_t, DMX_CHANNELS + 1>;

// What the sending thread reads of the window, published whole at each change.
struct ChaseControls {
    int mode = CHASE_USER_DEFINED;
    int subnet = 0;
    int uni = 0;
    std::array<std::string, 4> addressFields{"255", "255", "255", "255"};
    DmxLevels levels{};
    int sliderValue = 0;
};

// Subnet x 16 + Uni, as the sub-universe byte.
uint8_t UniverseByte(int subnet, int uni);
// The four fields joined with dots.
std::string TargetText(const std::array<std::string, 4>& fields);
// An address text split at its dots into the four fields; "255" in each without one.
std::array<std::string, 4> TargetFields(const std::string& addressText);

class ChaseGenerator {
public:
    // Fills the frame for the mode; true when the level slider is to show the rising level, which
    // is then in shownLevel. Any other mode leaves the frame as it was.
    bool Fill(const ChaseControls& controls, int& shownLevel);
    const DmxFrame& Frame() const { return m_frame; }
    void ClearFrame() { m_frame.fill(0); }

private:
    DmxFrame m_frame{};
    int m_chasePosition = 0;
    int m_risingLevel = 0;
    int m_fallingLevel = 255;
    int m_rgbPhase = 1;
};

}  // namespace fleetscope

#pragma once
// The window-free side of the node firmware procedures: the image check, the reading of a
// firmware file, the plan of the blocks each procedure sends, the waits and the progress values
// the dialogs may show. The procedures themselves (MainDialog) only walk these.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nodemanager/NodeProtocol.h"

namespace fleetscope {

inline constexpr std::size_t FIRMWARE_BLOCK_BYTES = nodemanager::NODE_FIRMWARE_BLOCK_DATA;
// Block numbers are 16 bits: a 65,537th block would wrap onto block 0.
inline constexpr std::size_t FIRMWARE_MAX_BLOCKS = 65536;
inline constexpr std::size_t FIRMWARE_MAX_BYTES = FIRMWARE_MAX_BLOCKS * FIRMWARE_BLOCK_BYTES;
// The Rev. B board's flash: its images are 128 KB at most, and an image of exactly this size is a
// Rev. B image, which the older board must not take.
inline constexpr std::size_t REVB_IMAGE_BYTES = 131072;

// CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection, no final exclusive-or).
uint16_t FirmwareCrc(const uint8_t* bytes, std::size_t length);
// An image ends with the big-endian CRC of the bytes before it, so the CRC of all of it is 0.
bool IsValidFirmwareImage(const uint8_t* bytes, std::size_t length);

enum class FirmwareProcedure { RevB, Ode, Recovery };

struct FirmwareBlock {
    uint16_t number = 0;
    uint8_t kind = 0;        // nodemanager::BLOCK_KIND_*
    std::size_t offset = 0;  // into the image
    std::size_t length = 0;  // image bytes carried (256, or fewer in the short last block)
};

// The blocks a procedure sends for an image of size bytes, in order. Rev. B: the full blocks
// only (bytes past the last full block are not sent). ODE and recovery: the full blocks, then a
// short block numbered after the last full one when the size is not a multiple of 256.
std::vector<FirmwareBlock> FirmwareBlockPlan(FirmwareProcedure procedure, std::size_t size);
// The 256 data bytes of a block packet; the bytes past the image are 0.
std::array<uint8_t, FIRMWARE_BLOCK_BYTES> BlockData(const std::vector<uint8_t>& image, const FirmwareBlock& block);

// ---- Waits ----------------------------------------------------------------------------------
// A wait is a count of steps; a step sleeps its length, then dispatches pending events once.
enum class FirmwareWait {
    RevBReadiness,
    RevBPause,  // the fixed pause after the Rev. B handshake
    RevBBlock,
    RevBRestart,
    OdeReadiness,
    OdeBlock,
    OdeRestart,
    RecoveryBlock,
    RecoveryPowerOn,  // one step per send of block 0 while the node is off
};

struct FirmwareWaitEntry {
    FirmwareWait wait;
    FirmwareProcedure procedure;
    const char* name;
    int steps;
    int stepMs;
};

inline constexpr std::array<FirmwareWaitEntry, 9> FIRMWARE_WAITS = {{
    {FirmwareWait::RevBReadiness, FirmwareProcedure::RevB, "readiness", 2000, 15},
    {FirmwareWait::RevBPause, FirmwareProcedure::RevB, "pause", 1, 2500},
    {FirmwareWait::RevBBlock, FirmwareProcedure::RevB, "block", 2500, 15},
    {FirmwareWait::RevBRestart, FirmwareProcedure::RevB, "restart", 2000, 15},
    {FirmwareWait::OdeReadiness, FirmwareProcedure::Ode, "readiness", 10000, 1},
    {FirmwareWait::OdeBlock, FirmwareProcedure::Ode, "block", 2500, 1},
    {FirmwareWait::OdeRestart, FirmwareProcedure::Ode, "restart", 2000, 1},
    {FirmwareWait::RecoveryBlock, FirmwareProcedure::Recovery, "block", 62500, 25},
    {FirmwareWait::RecoveryPowerOn, FirmwareProcedure::Recovery, "power-on", 1280000, 200},
}};

const FirmwareWaitEntry& WaitOf(FirmwareWait wait);

// The test-mode cap on a wait's steps (BREVANTOR_NODE_WAIT_LIMIT).
inline constexpr const char* NODE_WAIT_LIMIT_VARIABLE = "BREVANTOR_NODE_WAIT_LIMIT";
// The steps a wait runs: the table's, or in test mode the limit's when it is a number from 1
// below them. The fixed pause is not a wait for an answer and keeps its length.
int WaitSteps(FirmwareWait wait, bool testMode, const char* limitText);

// ---- Progress -------------------------------------------------------------------------------
// A progress dialog's maximum is at least 1, and a value is shown within 0 and the maximum.
int ProgressMaximum(int maximum);
int ProgressValue(int value, int maximum);

// ---- The file ---------------------------------------------------------------------------------
// Reads a firmware file once: a regular file of at most FIRMWARE_MAX_BYTES, wholly read.
// Nothing for anything else (a FIFO, a device, a folder, a larger file, a read error).
std::optional<std::vector<uint8_t>> ReadFirmwareFile(const std::string& path);

// What a procedure makes of an image before anything is sent.
enum class ImageVerdict { Accepted, Invalid, RevBTooLarge, RevBImageOnOde };
// image null: the file could not be read as a firmware file. An ODE update or a recovery refuses
// an image under one block as invalid (its CRC of nothing would pass).
ImageVerdict CheckFirmwareImage(FirmwareProcedure procedure, const std::vector<uint8_t>* image);

}  // namespace fleetscope

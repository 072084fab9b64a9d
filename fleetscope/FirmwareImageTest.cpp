// The image check, the firmware file's reading, the block plans, the waits and the progress values.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fleetscope/FirmwareImage.h"

namespace fleetscope {
namespace {

using nodemanager::BLOCK_KIND_FIRST;
using nodemanager::BLOCK_KIND_LAST;
using nodemanager::BLOCK_KIND_NEXT;

// size bytes of a counting pattern whose last two bytes are the CRC of the rest.
std::vector<uint8_t> Image(std::size_t size)
{
    // The CRC is stored high byte first, as the check expects. Sizes 0 and 1 have no room for one
    // and keep the bare pattern. Because FirmwareCrc itself makes the ending, these images can't
    // reveal a wrong polynomial; the test of the known check value does that.
    std::vector<uint8_t> image(size);
    for (std::size_t i = 0; i < size; ++i)
        image[i] = static_cast<uint8_t>(i * 7 + 3);
    if (size >= 2) {
        const uint16_t crc = FirmwareCrc(image.data(), size - 2);
        image[size - 2] = static_cast<uint8_t>(crc >> 8);
        image[size - 1] = static_cast<uint8_t>(crc);
    }
    return image;
}

// 0x31C3 is the published check value of this CRC for the nine ASCII digits; the length of 9
// leaves out the string's terminating zero.
TEST(FirmwareImage, TheCrcIsXmodem)
{
    const char* check = "123456789";
    EXPECT_EQ(FirmwareCrc(reinterpret_cast<const uint8_t*>(check), 9), 0x31C3);
}

struct ValidityRow {
    const char* name;
    std::vector<uint8_t> image;
    bool valid;
};

// One flipped bit in the stored CRC must be noticed, and so must a cut, after which the last two
// bytes are ordinary pattern bytes. The empty row records that zero bytes pass, which is why
// CheckFirmwareImage has a size rule of its own.
TEST(FirmwareImage, AnImageIsValidWhenItEndsWithTheCrcOfTheRest)
{
    std::vector<uint8_t> changed = Image(1000);
    changed.back() ^= 0x01;
    std::vector<uint8_t> cut = Image(1000);
    cut.resize(900);
    const ValidityRow rows[] = {
        {"whole", Image(1000), true},
        {"rev. B size", Image(REVB_IMAGE_BYTES), true},
        {"last byte changed", changed, false},
        {"100 bytes cut", cut, false},
        {"empty (the CRC of nothing)", {}, true},
    };
    for (const ValidityRow& row : rows)
        EXPECT_EQ(IsValidFirmwareImage(row.image.data(), row.image.size()), row.valid) << row.name;
}

struct PlanRow {
    const char* name;
    FirmwareProcedure procedure;
    std::size_t size;
    // Left empty for long plans; the loop then checks only the first, last and middle kinds.
    std::vector<uint8_t> kinds;  // of every block, when short enough to list
    std::size_t count;
    std::size_t lastLength;
};

// The sizes sit on both sides of a block boundary: 768 is exactly three blocks, while 1000 leaves
// 232 bytes that ODE and recovery send and Rev. B drops. The largest row ends at block number
// 65535, the last that fits in 16 bits.
TEST(FirmwareImage, EachProcedureHasItsBlockPlan)
{
    const PlanRow rows[] = {
        {"rev. B 128 KB", FirmwareProcedure::RevB, 131072, {}, 512, 256},
        {"rev. B drops the bytes past its full blocks", FirmwareProcedure::RevB, 131073, {}, 512, 256},
        {"rev. B under a block", FirmwareProcedure::RevB, 200, {}, 0, 0},
        {"rev. B 1000 bytes", FirmwareProcedure::RevB, 1000, {0, 1, 2}, 3, 256},
        {"ODE 1000 bytes", FirmwareProcedure::Ode, 1000, {0, 1, 1, 2}, 4, 232},
        {"ODE 768 bytes", FirmwareProcedure::Ode, 768, {0, 1, 2}, 3, 256},
        {"recovery 1000 bytes", FirmwareProcedure::Recovery, 1000, {0, 1, 1, 2}, 4, 232},
        {"ODE at the block number's end", FirmwareProcedure::Ode, FIRMWARE_MAX_BYTES, {}, 65536, 256},
    };
    for (const PlanRow& row : rows) {
        const std::vector<FirmwareBlock> plan = FirmwareBlockPlan(row.procedure, row.size);
        ASSERT_EQ(plan.size(), row.count) << row.name;
        for (std::size_t i = 0; i < plan.size(); ++i) {
            EXPECT_EQ(plan[i].number, i) << row.name;
            EXPECT_EQ(plan[i].offset, i * 256) << row.name;
            if (!row.kinds.empty()) {
                EXPECT_EQ(plan[i].kind, row.kinds[i]) << row.name << " block " << i;
            }
        }
        // front() and back() below are undefined on an empty plan, which the 200-byte Rev. B row
        // produces.
        if (plan.empty())
            continue;
        EXPECT_EQ(plan.front().kind, BLOCK_KIND_FIRST) << row.name;
        EXPECT_EQ(plan.back().kind, BLOCK_KIND_LAST) << row.name;
        EXPECT_EQ(plan.back().length, row.lastLength) << row.name;
        // Written as i + 1 < size so that a plan of one block skips the loop; ASSERT stops at the
        // first wrong kind instead of reporting thousands.
        for (std::size_t i = 1; i + 1 < plan.size(); ++i)
            ASSERT_EQ(plan[i].kind, BLOCK_KIND_NEXT) << row.name << " block " << i;
    }
}

// 1000 bytes fill three blocks up to offset 768, so the fourth carries 232 image bytes and 24
// zeros.
TEST(FirmwareImage, TheShortBlockCarriesTheImagesLastBytesThenZeros)
{
    const std::vector<uint8_t> image = Image(1000);
    const FirmwareBlock last = FirmwareBlockPlan(FirmwareProcedure::Ode, image.size()).back();
    const auto data = BlockData(image, last);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 232, image.begin() + 768));
    EXPECT_TRUE(std::all_of(data.begin() + 232, data.end(), [](uint8_t b) { return b == 0; }));
}

struct WaitRow {
    FirmwareWait wait;
    int steps;
    int stepMs;
};

// Repeats the table's numbers on purpose, so that a changed entry in FIRMWARE_WAITS fails here.
// Each wait must also keep its full steps when a limit is given outside test mode, or when test
// mode has no limit.
TEST(FirmwareImage, TheWaitsAreTheProceduresFixedWaits)
{
    const WaitRow rows[] = {
        {FirmwareWait::RevBReadiness, 2000, 15},       {FirmwareWait::RevBPause, 1, 2500},
        {FirmwareWait::RevBBlock, 2500, 15},           {FirmwareWait::RevBRestart, 2000, 15},
        {FirmwareWait::OdeReadiness, 10000, 1},        {FirmwareWait::OdeBlock, 2500, 1},
        {FirmwareWait::OdeRestart, 2000, 1},           {FirmwareWait::RecoveryBlock, 62500, 25},
        {FirmwareWait::RecoveryPowerOn, 1280000, 200},
    };
    for (const WaitRow& row : rows) {
        EXPECT_EQ(WaitOf(row.wait).steps, row.steps) << WaitOf(row.wait).name;
        EXPECT_EQ(WaitOf(row.wait).stepMs, row.stepMs) << WaitOf(row.wait).name;
        EXPECT_EQ(WaitSteps(row.wait, false, "3"), row.steps) << "the limit is for test mode only";
        EXPECT_EQ(WaitSteps(row.wait, true, nullptr), row.steps);
    }
}

struct LimitRow {
    FirmwareWait wait;
    const char* limit;
    int steps;
};

// Values below 1, above the table's steps or with trailing characters fall back to the full wait:
// "12x" gives 2500, not 12. The pause has a single step, so its row expects 1 whether or not a
// limit is applied.
TEST(FirmwareImage, TestModesLimitOnlyShortensAWait)
{
    const LimitRow rows[] = {
        {FirmwareWait::RecoveryBlock, "40", 40}, {FirmwareWait::OdeBlock, "1", 1},
        {FirmwareWait::OdeBlock, "0", 2500},     {FirmwareWait::OdeBlock, "-5", 2500},
        {FirmwareWait::OdeBlock, "99999", 2500}, {FirmwareWait::OdeBlock, "12x", 2500},
        {FirmwareWait::OdeBlock, "", 2500},      {FirmwareWait::RevBPause, "1", 1},
        {FirmwareWait::RecoveryPowerOn, "7", 7},
    };
    for (const LimitRow& row : rows)
        EXPECT_EQ(WaitSteps(row.wait, true, row.limit), row.steps) << WaitOf(row.wait).name << " " << row.limit;
}

struct ProgressRow {
    int value, maximum, shownValue, shownMaximum;
};

// The row 25 of 4 shows 4, and -3 shows 0. With a maximum of 0, the maximum becomes 1, so a value
// of 1 is still shown as 1.
TEST(FirmwareImage, AProgressValueStaysWithinItsMaximum)
{
    const ProgressRow rows[] = {
        {1, 25, 1, 25}, {25, 4, 4, 4}, {1, 0, 1, 1}, {0, 0, 0, 1}, {-3, 10, 0, 10},
    };
    for (const ProgressRow& row : rows) {
        EXPECT_EQ(ProgressValue(row.value, row.maximum), row.shownValue) << row.value << "/" << row.maximum;
        EXPECT_EQ(ProgressMaximum(row.maximum), row.shownMaximum) << row.maximum;
    }
}

// Gives each test a fresh folder and removes it afterwards with whatever was made inside, the FIFO
// included.
class FirmwareFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/firmware-file-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = m_folder + "/" + name;
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the path is handed to a reader.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
    // Grows an empty file to the wanted size, the added bytes reading as zeros, so the size limit
    // can be tested without building a buffer of that size here.
    std::string Sized(const std::string& name, std::size_t size)
    {
        const std::string path = Write(name, {});
        std::filesystem::resize_file(path, size);
        return path;
    }
    std::string m_folder;
};

// Covers the limit from the accepted side: a file of exactly FIRMWARE_MAX_BYTES is still read. One
// byte more is refused in the next test.
TEST_F(FirmwareFile, ARegularFileIsReadWhole)
{
    const std::vector<uint8_t> image = Image(1000);
    const auto bytes = ReadFirmwareFile(Write("image.bin", image));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, image);
    const auto largest = ReadFirmwareFile(Sized("largest.bin", FIRMWARE_MAX_BYTES));
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->size(), FIRMWARE_MAX_BYTES);
}

// The FIFO has no writer, so a blocking open would hang the test here. The folder and /dev/zero
// can be opened but aren't regular files, and the missing path fails at the open itself.
TEST_F(FirmwareFile, WhatIsNotABoundedRegularFileIsNotRead)
{
    const std::string fifo = m_folder + "/fifo.bin";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string paths[] = {fifo, Sized("too-large.bin", FIRMWARE_MAX_BYTES + 1), m_folder,
                                 m_folder + "/missing.bin", "/dev/zero"};
    for (const std::string& path : paths)
        EXPECT_FALSE(ReadFirmwareFile(path)) << path;
}

struct VerdictRow {
    const char* name;
    FirmwareProcedure procedure;
    std::size_t size;
    ImageVerdict verdict;
};

// Image gives every row a matching CRC, so the differing verdicts come from size and procedure
// alone. 131072 bytes is accepted by Rev. B and recovery but refused by ODE. An empty Rev. B image
// is accepted although its plan has no blocks.
TEST(FirmwareImage, EachProcedureRefusesWhatItCannotSend)
{
    const VerdictRow rows[] = {
        {"rev. B 128 KB", FirmwareProcedure::RevB, 131072, ImageVerdict::Accepted},
        {"rev. B above 128 KB", FirmwareProcedure::RevB, 131073, ImageVerdict::RevBTooLarge},
        {"rev. B empty keeps its count box", FirmwareProcedure::RevB, 0, ImageVerdict::Accepted},
        {"ODE given a rev. B image", FirmwareProcedure::Ode, 131072, ImageVerdict::RevBImageOnOde},
        {"ODE 1000 bytes", FirmwareProcedure::Ode, 1000, ImageVerdict::Accepted},
        {"ODE empty", FirmwareProcedure::Ode, 0, ImageVerdict::Invalid},
        {"ODE under a block", FirmwareProcedure::Ode, 200, ImageVerdict::Invalid},
        {"recovery 128 KB", FirmwareProcedure::Recovery, 131072, ImageVerdict::Accepted},
        {"recovery empty", FirmwareProcedure::Recovery, 0, ImageVerdict::Invalid},
        {"recovery under a block", FirmwareProcedure::Recovery, 200, ImageVerdict::Invalid},
        {"recovery one block", FirmwareProcedure::Recovery, 256, ImageVerdict::Accepted},
    };
    for (const VerdictRow& row : rows) {
        const std::vector<uint8_t> image = Image(row.size);
        EXPECT_EQ(CheckFirmwareImage(row.procedure, &image), row.verdict) << row.name;
    }
    // 1000 bytes is a size ODE accepts in the table above, so the flipped bit alone causes this
    // refusal. The null pointer stands for a file that ReadFirmwareFile didn't return.
    std::vector<uint8_t> changed = Image(1000);
    changed[10] ^= 0x80;
    EXPECT_EQ(CheckFirmwareImage(FirmwareProcedure::Ode, &changed), ImageVerdict::Invalid);
    EXPECT_EQ(CheckFirmwareImage(FirmwareProcedure::RevB, nullptr), ImageVerdict::Invalid);
}

}  // namespace
}  // namespace fleetscope

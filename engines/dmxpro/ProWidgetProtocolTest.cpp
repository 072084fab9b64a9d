/*
 * Checks the conversion between microseconds and one-byte widget units, the bytes of the messages
 * that the Make functions build, and which parameter replies are accepted. The messages are
 * compared through a byte pointer to the packed structs, so a changed field order, padding or
 * default shows up as a differing byte.
 */
#include "engines/dmxpro/ProWidgetProtocol.h"

#include <gtest/gtest.h>

#include <vector>

namespace dmxpro {
namespace {

TEST(ProWidgetProtocol, TimesConvertToWidgetUnitsAndBack)
{
    // The 176 us row sits just below a rounding step: 176 / 10.67 + 0.5 = 16.995 truncates to 16,
    // while a unit of 10.66 would already give 17. For 5000 us the sum is 469, which wrapped into
    // one byte would come out as 213.
    struct Case {
        const char* name;
        int32_t microseconds;
        uint8_t units;
    } toUnits[] = {
        {"break 100 us: 9.87 is sent as 9", 100, 9},
        {"mark-after-break 10 us is sent as 1", 10, 1},
        {"176 us", 176, 16},
        {"0 us", 0, 0},
        {"a negative time is sent as 0", -50, 0},
        {"a time beyond one byte is sent as 255, not wrapped", 5000, 255},
    };
    for (const Case& c : toUnits) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MicrosToWidgetUnits(c.microseconds), c.units);
    }
    // The round trip loses precision: 100 us goes out as 9 units and comes back as 96 us.
    EXPECT_EQ(WidgetUnitsToMicros(9), 96);  // 96.53
    EXPECT_EQ(WidgetUnitsToMicros(1), 11);  // 11.17
    EXPECT_EQ(WidgetUnitsToMicros(0), 0);
}

TEST(ProWidgetProtocol, MessagesHaveTheirWireBytes)
{
    const ProDmxMessage dmx = MakeProDmxMessage();
    const auto* d = reinterpret_cast<const uint8_t*>(&dmx);
    // The length 513 is 0x0201, so its low byte 01 comes first.
    EXPECT_EQ(std::vector<uint8_t>(d, d + 5), (std::vector<uint8_t>{0x7E, 0x06, 0x01, 0x02, 0x00}));
    EXPECT_EQ(d[517], 0xE7);

    const ProParamsMessage params = MakeProParamsMessage();
    const auto* p = reinterpret_cast<const uint8_t*>(&params);
    EXPECT_EQ(std::vector<uint8_t>(p, p + sizeof params), (std::vector<uint8_t>{0x7E, 0x04,  // start, label 4
                                                                                0x05, 0x00,  // data length 5
                                                                                0x00, 0x00,  // no user configuration
                                                                                0x09,        // break, units
                                                                                0x01,        // mark-after-break, units
                                                                                0x28,        // rate 40
                                                                                0xE7}));

    const ProParamsRequest request = MakeProParamsRequest();
    const auto* r = reinterpret_cast<const uint8_t*>(&request);
    // The length 2 covers just the two configuration size bytes; the last zero follows the end
    // byte.
    EXPECT_EQ(std::vector<uint8_t>(r, r + sizeof request),
              (std::vector<uint8_t>{0x7E, 0x03, 0x02, 0x00, 0x00, 0x00, 0xE7, 0x00}));
}

TEST(ProWidgetProtocol, AParameterReplyIsTakenOnlyWhole)
{
    const std::vector<uint8_t> good = {0x7E, 0x03, 0x05, 0x00, 0x44, 0x01, 0x09, 0x01, 0x28, 0xE7};
    // The four refused ten-byte rows each differ from good in one byte, so each pins one check.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool accepted;
    } cases[] = {
        {"a whole reply", good, true},
        {"the end byte is not 0xE7", {0x7E, 0x03, 0x05, 0x00, 0x44, 0x01, 0x09, 0x01, 0x28, 0x00}, false},
        {"the start byte is missing", {0x00, 0x03, 0x05, 0x00, 0x44, 0x01, 0x09, 0x01, 0x28, 0xE7}, false},
        {"another label", {0x7E, 0x05, 0x05, 0x00, 0x44, 0x01, 0x09, 0x01, 0x28, 0xE7}, false},
        {"another data length", {0x7E, 0x03, 0x06, 0x00, 0x44, 0x01, 0x09, 0x01, 0x28, 0xE7}, false},
        {"cut off after four bytes", {0x7E, 0x03, 0x05, 0x00}, false},
        {"nothing read", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProParamsReply reply{};
        // data() of an empty vector may be null, so the size must be checked before a byte is
        // read.
        EXPECT_EQ(ParseProParamsReply(c.bytes.data(), c.bytes.size(), reply), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(reply.firmware, 0x0144);
            EXPECT_EQ(reply.breakUnits, 9);
            EXPECT_EQ(reply.markAfterBreakUnits, 1);
            EXPECT_EQ(reply.rate, 40);
        }
    }
}

}  // namespace
}  // namespace dmxpro

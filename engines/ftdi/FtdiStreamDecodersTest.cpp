/*
 * Feeds hand-made call logs and byte streams to the decoders, so times, breaks and damaged
 * messages are exact and no driver is needed. Call and Frame build the log entries, and the last
 * test covers the text form of a log line.
 */
#include "engines/ftdi/FtdiStreamDecoders.h"

#include <gtest/gtest.h>

namespace ftdi {
namespace {

// The device index becomes the only argument, which is the one the decoders filter on.
FtdiLoggedCall Call(uint64_t ns, const char* name, std::vector<uint8_t> data = {}, int64_t device = 0,
                    FtdiStatus status = FtdiStatus::Ok)
{
    return {ns, 1, name, status, {device}, std::move(data)};
}

std::vector<uint8_t> Frame(uint8_t level)
{
    return std::vector<uint8_t>(513, level);
}

TEST(OpenDmxStreamTest, BreakMarkAfterBreakAndPeriodComeFromTheCallTimes)
{
    // Times are in nanoseconds. The first break lasts 1,176,000 - 1,000,000 = 176,000 and its mark
    // 1,188,000 - 1,176,000 = 12,000. The period runs from break start to break start: 51,000,000
    // - 1,000,000.
    std::vector<FtdiLoggedCall> calls = {
        Call(1'000'000, "SetBreakOn"),  Call(1'176'000, "SetBreakOff"),  Call(1'188'000, "Write", Frame(1)),
        Call(51'000'000, "SetBreakOn"), Call(51'200'000, "SetBreakOff"), Call(51'212'000, "Write", Frame(2)),
    };
    OpenDmxStream stream = RebuildOpenDmxStream(calls);
    ASSERT_EQ(stream.frames.size(), 2u);
    EXPECT_EQ(stream.frames[0].breakNs, 176'000u);
    EXPECT_EQ(stream.frames[0].markAfterBreakNs, 12'000u);
    EXPECT_EQ(stream.frames[1].breakNs, 200'000u);
    EXPECT_EQ(stream.frames[1].slots, Frame(2));
    EXPECT_EQ(stream.PeriodsNs(), std::vector<uint64_t>{50'000'000});
}

TEST(OpenDmxStreamTest, WritesWithoutBreakFailedCallsAndOtherDevicesAreNotFrames)
{
    std::vector<FtdiLoggedCall> calls = {
        Call(10, "Write", Frame(9)),  // no break before it
        Call(20, "SetBreakOn"),
        Call(30, "SetBreakOff"),
        Call(40, "Write", Frame(7), 1),                 // another device
        Call(50, "Write", {}, 0, FtdiStatus::IoError),  // failed write
        Call(60, "Write", Frame(3)),                    // the frame
        Call(70, "Write", Frame(4)),                    // a second write after one break
        Call(80, "SetBreakOn", {}, 0, FtdiStatus::IoError),
        Call(90, "SetBreakOff"),  // no break was started
        Call(95, "Write", Frame(5)),
    };
    OpenDmxStream stream = RebuildOpenDmxStream(calls);
    ASSERT_EQ(stream.frames.size(), 1u);
    EXPECT_EQ(stream.frames[0].slots, Frame(3));
    // The break ended at 30 and the frame was written at 60. The other device's write at 40 and
    // the failed one at 50 did not use up the break.
    EXPECT_EQ(stream.frames[0].markAfterBreakNs, 30u);
    // These are the writes at 10, 70 and 95. The last one counts because the failed SetBreakOn at
    // 80 leaves the SetBreakOff at 90 with nothing to end.
    EXPECT_EQ(stream.writesWithoutBreak, 3u);
}

// One input stream with the labels, skipped bytes and tail state expected from it.
struct ProCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> labels;
    size_t skipped;
    bool truncated;
};

TEST(ProWidgetMessagesTest, OnlyWellFormedMessagesAreFound)
{
    // In the missing end marker row, the first start claims one data byte, finds 0x7E where the
    // end should be and is dropped. Five bytes are skipped up to the second start, whose length 5
    // runs past the stream, so its six bytes make 11.
    const ProCase cases[] = {
        {"one parameter request with its trailing zero", {0x7E, 3, 2, 0, 0, 0, 0xE7, 0x00}, {3}, 1, false},
        {"noise before a message", {0x01, 0x02, 0x7E, 6, 1, 0, 0, 0xE7}, {6}, 2, false},
        {"oversized length is skipped, the next message found",
         {0x7E, 6, 0xFF, 0xFF, 0x7E, 4, 0, 0, 0xE7},
         {4},
         4,
         false},
        {"end byte inside the data does not end the message", {0x7E, 6, 3, 0, 0xE7, 0xE7, 0x10, 0xE7}, {6}, 0, false},
        {"wrong end byte drops that start", {0x7E, 6, 1, 0, 0x00, 0x55, 0x7E, 3, 0, 0, 0xE7}, {3}, 6, false},
        {"missing end marker at the end of the stream", {0x7E, 6, 1, 0, 0x00, 0x7E, 6, 5, 0, 1, 2}, {}, 11, true},
        {"header cut short", {0x7E, 4, 0, 0, 0xE7, 0x7E, 6}, {4}, 2, true},
        {"empty stream", {}, {}, 0, false},
    };
    for (const ProCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProWidgetParse parse = ParseProWidgetMessages(c.bytes);
        std::vector<uint8_t> labels;
        for (const auto& message : parse.messages)
            labels.push_back(message.label);
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(parse.skippedBytes, c.skipped);
        EXPECT_EQ(parse.truncatedTail, c.truncated);
    }
}

TEST(ProWidgetMessagesTest, DmxMessageCarriesStartCodeAndLevels)
{
    // The length is low byte first: 0x01 + 0x02 * 256 = 513.
    std::vector<uint8_t> bytes = {0x7E, 6, 0x01, 0x02};  // label 6, 513 bytes of data
    bytes.push_back(0);                                  // start code
    for (int i = 0; i < 512; ++i)
        bytes.push_back(static_cast<uint8_t>(i));
    bytes.push_back(0xE7);
    ProWidgetParse parse = ParseProWidgetMessages(bytes);
    ASSERT_EQ(parse.messages.size(), 1u);
    ASSERT_EQ(parse.messages[0].data.size(), 513u);
    EXPECT_EQ(parse.messages[0].data[0], 0);
    // The start code shifts levels by one, so index 512 holds the loop's value 511, cut to 255 in
    // a byte.
    EXPECT_EQ(parse.messages[0].data[512], 511 & 0xFF);
}

TEST(ProWidgetMessagesTest, WrittenBytesJoinSuccessfulWritesOfOneDevice)
{
    std::vector<FtdiLoggedCall> calls = {
        Call(1, "Write", {0x7E, 4}), Call(2, "Write", {0x99}, 1),    Call(3, "Write", {0x55}, 0, FtdiStatus::IoError),
        Call(4, "Read", {0x11}),     Call(5, "Write", {0, 0, 0xE7}),
    };
    // The message is split over the writes at 1 and 5. Bytes from the other device, the failed
    // write and the Read must not end up between the halves.
    EXPECT_EQ(WrittenBytes(calls), (std::vector<uint8_t>{0x7E, 4, 0, 0, 0xE7}));
}

TEST(FtdiCallLogTest, LinesRoundTripAndDamagedLinesAreRefused)
{
    // Includes a time beyond 32 bits, a negative argument, and a zero byte in front of the data,
    // which a careless number format would lose.
    FtdiLoggedCall entry{123456789012345ull, 42, "Write", FtdiStatus::IoError, {0, 513, -1}, {0x00, 0xAB, 0xFF}};
    FtdiLoggedCall back;
    ASSERT_TRUE(ParseFtdiLogLine(FormatFtdiLogLine(entry), back));
    EXPECT_EQ(back.monotonicNs, entry.monotonicNs);
    EXPECT_EQ(back.pid, 42);
    EXPECT_EQ(back.call, "Write");
    EXPECT_EQ(back.status, FtdiStatus::IoError);
    EXPECT_EQ(back.args, entry.args);
    EXPECT_EQ(back.data, entry.data);
    // Damage in turn: an empty line, a missing last field, a time that is no number, an empty
    // argument between commas, an odd count of hex digits, and digits that are not hex.
    for (const char* bad :
         {"", "1 2 Open 0 -", "x 2 Open 0 - -", "1 2 Open 0 1,,2 -", "1 2 Open 0 - abc", "1 2 Open 0 - zz"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseFtdiLogLine(bad, back));
    }
}

}  // namespace
}  // namespace ftdi

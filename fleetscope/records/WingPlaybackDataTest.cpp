/*
 * Pins the bit layout of the wing map and the helpers built on it, entirely in memory. Single
 * entries come first, then typed channels, then the default map byte by byte. The later tests
 * change chosen entries of a map to check the empty-map test, the duplicate list and the export,
 * whose bytes are imported again. The last one feeds the import buffers of various lengths.
 */
#include "fleetscope/records/WingPlaybackData.h"

#include <gtest/gtest.h>

#include <vector>

namespace fleetscope {
namespace {

TEST(WingPlaybackData, EntriesShowTheirChannelAndToggle)
{
    // 0x7E05 has bits 9 to 14 set above a 5 and still shows channel 6 as a flash. 0x0200 has bit 9
    // alone, so its channel bits are 0 and it shows 1.
    const struct {
        uint16_t entry;
        unsigned channel;
        bool toggle;
    } cases[] = {
        {0x8005, 6, true},    {0xFFFF, 512, true}, {0x0000, 1, false}, {0x7E05, 6, false},  // bits 9-14 ignored
        {0x01FF, 512, false}, {0x0200, 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayedChannel(c.entry), c.channel) << std::hex << c.entry;
        EXPECT_EQ(IsToggle(c.entry), c.toggle) << std::hex << c.entry;
    }
    EXPECT_EQ(ButtonEntry(6, true), 0x8005);
    EXPECT_EQ(ButtonEntry(512, false), 0x01FF);
    EXPECT_EQ(FaderEntry(1), 0x0000);
}

TEST(WingPlaybackData, ChannelEntriesTakeOneToFiveHundredTwelve)
{
    // Letters after a number end it, so "7abc" is 7, while "abc" and an empty text hold no number
    // and are refused. The limits are tried from both sides: 1 and 512 pass, 0 and 513 do not.
    const struct {
        const char* text;
        std::optional<unsigned> channel;
    } cases[] = {
        {"1", 1u},   {"512", 512u}, {" 12 ", 12u}, {"12\t", 12u}, {"7abc", 7u},  {"0", {}},
        {"513", {}}, {"abc", {}},   {"", {}},      {"-5", {}},    {"65537", {}},  // would read as 1 were it cut to a
                                                                                  // word
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadChannelEntry(c.text), c.channel) << '"' << c.text << '"';
}

TEST(WingPlaybackData, TheDefaultMapInItsBytes)
{
    const WingPlaybackBytes b = BytesOfWingPlayback(DefaultWingMap());
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 10);  // button 1 on channel 11, little-endian, flash
    EXPECT_EQ(b[2], 0);
    // Button n has its low byte at 2n - 1, so button 40 is at 79. Fader n has it at 79 + 2n, which
    // puts fader 10 at 99.
    EXPECT_EQ(b[79], 49);  // button 40 on channel 50
    EXPECT_EQ(b[80], 0);
    EXPECT_EQ(b[81], 0);  // fader 1 on channel 1
    EXPECT_EQ(b[99], 9);  // fader 10 on channel 10
    EXPECT_EQ(b[100], 0);
    EXPECT_EQ(FindDuplicateChannels(DefaultWingMap()), "");

    WingPlaybackData kept;
    kept.universe = 0x3C;
    // A toggle on channel 292. Auto Fill must replace the whole word, toggle bit included, as the
    // last check shows.
    kept.buttons[0].Set(0x8123);
    AutoFillChannels(kept);
    EXPECT_EQ(kept.universe, 0x3C) << "Auto Fill fills the channels only";
    EXPECT_FALSE(IsToggle(kept.buttons[0].Value()));
}

TEST(WingPlaybackData, AWingWithoutAMapReportsEveryButtonAsZeroOrAllOnes)
{
    WingPlaybackData empty;
    // Even positions get 0xFFFF and odd ones stay 0, so both empty values occur in one map.
    for (std::size_t i = 0; i < WING_BUTTONS; i += 2)
        empty.buttons[i].Set(0xFFFF);
    empty.faders[3].Set(7);  // faders do not count
    EXPECT_TRUE(HasNoButtonMap(empty));
    empty.buttons[39].Set(0x8000);  // channel 1 as a toggle is a map
    EXPECT_FALSE(HasNoButtonMap(empty));
    EXPECT_FALSE(HasNoButtonMap(DefaultWingMap()));
}

TEST(WingPlaybackData, DuplicatesAreListedOncePerOrderedPair)
{
    const struct {
        const char* what;
        // The second number is the stored entry, one less than the channel listed: 256 appears as
        // [257].
        std::vector<std::pair<std::size_t, uint16_t>> entries;  // entry 0-39 buttons, 40-49 faders
        const char* list;
    } cases[] = {
        // The default map uses channels 1 to 50: these lie above.
        {"a toggle and a flash on one channel", {{0, 0x8000 | 256}, {1, 256}}, "[257] [257] "},
        {"a button and a fader", {{2, 305}, {49, 305}}, "[306] [306] "},
        {"reserved bits do not hide a duplicate", {{0, 0x7E00 | 256}, {1, 256}}, "[257] [257] "},
        {"three on one channel", {{0, 336}, {1, 336}, {40, 336}}, "[337] [337] [337] [337] [337] [337] "},
        {"two pairs in entry order", {{0, 400}, {1, 450}, {2, 400}, {3, 450}}, "[401] [451] [401] [451] "},
    };
    // The list follows the outer entry, not the channel. With 400 on entries 0 and 2 and 450 on 1
    // and 3, the channels alternate as 401, 451, 401, 451. Three entries on one channel have two
    // partners each, hence six items.
    for (const auto& c : cases) {
        // Starting from a map without duplicates means that whatever is listed comes from the
        // row's own entries.
        WingPlaybackData data = DefaultWingMap();
        for (auto [entry, value] : c.entries) {
            if (entry < WING_BUTTONS)
                data.buttons[entry].Set(value);
            else
                data.faders[entry - WING_BUTTONS].Set(value);
        }
        EXPECT_EQ(FindDuplicateChannels(data), c.list) << c.what;
    }
}

TEST(WingPlaybackData, TheFileWritesUnusedBitsAsZeroAndKeepsChannelsAndToggles)
{
    WingPlaybackData data = DefaultWingMap();
    data.universe = 0x2A;
    // The same 0xFFFF is put in a button and in a fader because they are cleaned differently: the
    // button keeps bit 15 and becomes 0x81FF, the fader loses it and becomes 0x01FF. Both are then
    // expected low byte first.
    data.buttons[0].Set(0xFFFF);
    data.buttons[1].Set(0x8005);
    data.faders[0].Set(0xFFFF);
    const WingPlaybackBytes file = ExportPlaybackBytes(data);
    EXPECT_EQ(file[0], 0x2A);
    EXPECT_EQ(file[1], 0xFF);
    EXPECT_EQ(file[2], 0x81);
    EXPECT_EQ(file[81], 0xFF);
    EXPECT_EQ(file[82], 0x01);

    WingPlaybackData back;
    ASSERT_TRUE(ImportPlaybackBytes(file.data(), file.size(), back));
    // Compared by channel and toggle, not by bytes: data still holds 0xFFFF where the imported map
    // has 0x81FF.
    for (std::size_t i = 0; i < WING_BUTTONS; ++i) {
        EXPECT_EQ(DisplayedChannel(back.buttons[i].Value()), DisplayedChannel(data.buttons[i].Value())) << i;
        EXPECT_EQ(IsToggle(back.buttons[i].Value()), IsToggle(data.buttons[i].Value())) << i;
    }
    for (std::size_t i = 0; i < WING_FADERS; ++i)
        EXPECT_EQ(DisplayedChannel(back.faders[i].Value()), DisplayedChannel(data.faders[i].Value())) << i;
}

TEST(WingPlaybackData, AnImportTakesTheFirstOfWholeRecordsOnly)
{
    // Two records whose first bytes differ, so the universe after an import tells which one was
    // taken.
    std::vector<uint8_t> content(202, 0);
    content[0] = 0x11;
    content[101] = 0x22;
    const WingPlaybackData before = DefaultWingMap();
    const struct {
        std::size_t length;
        bool taken;
    } cases[] = {{101, true}, {202, true}, {0, false}, {100, false}, {102, false}, {201, false}};
    // A length of 201 contains one whole record and is still refused, because the rest is
    // incomplete. After a refusal the map must equal the default it started from.
    for (const auto& c : cases) {
        WingPlaybackData map = before;
        EXPECT_EQ(ImportPlaybackBytes(content.data(), c.length, map), c.taken) << c.length;
        EXPECT_EQ(map.universe, c.taken ? 0x11 : before.universe) << c.length;
        if (!c.taken) {
            EXPECT_TRUE(SameBytes(map, before)) << c.length;
        }
    }
}

}  // namespace
}  // namespace fleetscope

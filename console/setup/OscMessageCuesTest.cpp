// The cues' OSC entries as the message table loses a message or all of them.
#include "console/setup/OscMessageCues.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Entry {
    uint16_t kind;
    uint16_t index;
};

// Builds one cue per inner list. The entries go straight into the fixed array, so a list may hold
// at most CUE_NET_MESSAGES of them.
std::unique_ptr<CueRecord[]> CuesWith(const std::vector<std::vector<Entry>>& entries)
{
    auto cues = std::make_unique<CueRecord[]>(entries.size());
    for (size_t c = 0; c < entries.size(); ++c) {
        cues[c].netMessageCount = int32_t(entries[c].size());
        for (size_t i = 0; i < entries[c].size(); ++i)
            cues[c].netMessages[i] = {entries[c][i].kind, entries[c][i].index};
    }
    return cues;
}

// Trusts the cue's count, so it must not be called on a cue whose count was damaged on purpose.
std::vector<Entry> EntriesOf(const CueRecord& cue)
{
    std::vector<Entry> out;
    for (int i = 0; i < cue.netMessageCount; ++i)
        out.push_back({cue.netMessages[i].kind, cue.netMessages[i].oscIndex});
    return out;
}

// Vector comparison in the checks below needs this for its elements.
bool operator==(const Entry& a, const Entry& b)
{
    return a.kind == b.kind && a.index == b.index;
}

// GoogleTest finds this by its name and argument type, and a failed check then prints 512:3
// instead of raw bytes.
void PrintTo(const Entry& e, std::ostream* os)
{
    *os << e.kind << ":" << e.index;
}

struct RemoveCase {
    const char* name;
    std::vector<Entry> before;
    int removed;
    std::vector<Entry> after;
};

TEST(OscMessageCues, RemovingAMessageDropsItsEntriesAndLowersTheOnesAbove)
{
    // In the fourth row message 3 goes: its entry is dropped, 2 lies below and stays, and 5
    // becomes 4, which leaves 2 and 4 in their old order.
    const RemoveCase cases[] = {
        {"the only entry names it", {{512, 0}}, 0, {}},
        {"an entry above is lowered", {{512, 1}}, 0, {{512, 0}}},
        {"an entry below stays", {{512, 0}}, 1, {{512, 0}}},
        {"the entries behind move up", {{512, 3}, {512, 2}, {512, 5}}, 3, {{512, 2}, {512, 4}}},
        {"every entry naming it goes", {{512, 2}, {512, 2}, {512, 7}, {512, 2}}, 2, {{512, 6}}},
        {"kind 0 entries are not message names", {{0, 0}, {0, 4}, {512, 4}}, 0, {{0, 0}, {0, 4}, {512, 3}}},
    };
    for (const RemoveCase& row : cases) {
        SCOPED_TRACE(row.name);
        auto cues = CuesWith({row.before});
        // Has to be worked out before the removal, while the cue still holds the row's starting
        // entries. Only the row with an entry below the removed message expects 0.
        const bool changes = !(EntriesOf(cues[0]) == row.after) || row.before.size() != row.after.size();
        EXPECT_EQ(RemoveOscMessageFromCues(cues.get(), 1, row.removed), changes ? 1 : 0);
        EXPECT_EQ(EntriesOf(cues[0]), row.after);
        // The slots behind the new count must be zeroed, not left with copies of entries that
        // moved up.
        for (int i = cues[0].netMessageCount; i < CUE_NET_MESSAGES; ++i) {
            EXPECT_EQ(cues[0].netMessages[i].kind, 0);
            EXPECT_EQ(cues[0].netMessages[i].oscIndex, 0);
        }
    }
}

TEST(OscMessageCues, DeletingTheFirstOfTwoMessagesKeepsEachCueOnItsMessage)
{
    // Cue 1 sends message 0, cue 2 message 1; message 0 goes.
    auto cues = CuesWith({{}, {{512, 0}}, {{512, 1}}});
    // The result is 2 because cue 1 loses its entry and cue 2 has its index lowered from 1 to 0;
    // the empty cue 0 does not count.
    EXPECT_EQ(RemoveOscMessageFromCues(cues.get(), 3, 0), 2);
    EXPECT_EQ(cues[1].netMessageCount, 0);
    EXPECT_EQ(EntriesOf(cues[2]), (std::vector<Entry>{{512, 0}}));
}

TEST(OscMessageCues, DamagedCountsAreLeftAlone)
{
    auto cues = CuesWith({{{512, 0}}, {{512, 0}}});
    // One count lies above the array and one below zero; following either would index outside the
    // array or store a wrong count.
    cues[0].netMessageCount = 9;
    cues[1].netMessageCount = -1;
    EXPECT_EQ(RemoveOscMessageFromCues(cues.get(), 2, 0), 0);
    EXPECT_EQ(RemoveAllOscMessagesFromCues(cues.get(), 2), 0);
    EXPECT_EQ(cues[0].netMessageCount, 9);
    EXPECT_EQ(RemoveOscMessageFromCues(nullptr, 2, 0), 0);
}

TEST(OscMessageCues, ClearingTheTableDropsEveryMessageEntry)
{
    auto cues = CuesWith({{{512, 0}, {0, 3}, {512, 9}}, {{0, 1}}});
    // Only the first cue changes: its kind 0 entry moves to the front and keeps index 3, since
    // that number names no message.
    EXPECT_EQ(RemoveAllOscMessagesFromCues(cues.get(), 2), 1);
    EXPECT_EQ(EntriesOf(cues[0]), (std::vector<Entry>{{0, 3}}));
    EXPECT_EQ(EntriesOf(cues[1]), (std::vector<Entry>{{0, 1}}));
}

}  // namespace

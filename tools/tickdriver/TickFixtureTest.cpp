/*
 * Runs small fixture texts through TickFixture's Parse and Run and compares the printed frames
 * with expected levels. RunFixture serves the tests that expect success: it returns the output
 * split into lines, so index i holds tick i + 1. The tests of refused input call Parse and Run
 * themselves, because they need the error text. Two longer fixtures are read from files whose
 * paths come in as macros.
 */
#include "tools/tickdriver/TickFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>

namespace {

// Only EXPECT checks fit here, since a failed ASSERT returns without a value; after a failure the
// function goes on and returns whatever lines were printed.
std::vector<std::string> RunFixture(const std::string& text)
{
    TickFixture fixture;
    std::istringstream in(text);
    std::ostringstream out;
    std::string error;
    EXPECT_TRUE(fixture.Parse(in, error)) << error;
    EXPECT_TRUE(fixture.Run(out, error)) << error;
    std::vector<std::string> lines;
    std::istringstream frames(out.str());
    for (std::string line; std::getline(frames, line);)
        lines.push_back(line);
    return lines;
}

TEST(TickDriver, PrintsOneFrameOfTheShownOutputsPerTick)
{
    // Channel 1 climbs 255 / 30 = 8.5 a tick: 17 at tick 2, and 246.5 at tick 29, printed as 247.
    // Output 2 stays 0 because no cue sets it.
    const auto lines = RunFixture("cue 1 in 30 1@255\n"
                                  "show 1-2\n"
                                  "ticks 31\n"
                                  "at 1 go\n");
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[0], "tick 1: 9 0");  // 8.5 taken half up
    EXPECT_EQ(lines[1], "tick 2: 17 0");
    EXPECT_EQ(lines[28], "tick 29: 247 0");
    EXPECT_EQ(lines[29], "tick 30: 255 0");
    EXPECT_EQ(lines[30], "tick 31: 255 0") << "the cue stays on stage once the fade has ended";
}

TEST(TickDriver, WaitingCueFollowsByItself)
{
    // Only cue 1 gets a go. Ticks 2 and 3 use up the wait of 2, and cue 2 brings 200 at tick 4.
    const auto lines = RunFixture("cue 1 in 0 1@100\n"
                                  "cue 2 in 0 wait 2 1@200\n"
                                  "show 1-1\n"
                                  "ticks 5\n"
                                  "at 1 go\n");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "tick 1: 100");
    EXPECT_EQ(lines[1], "tick 2: 100");  // the wait counts down
    EXPECT_EQ(lines[2], "tick 3: 100");
    EXPECT_EQ(lines[3], "tick 4: 200");
}

TEST(TickDriver, BackReturnsToThePreviousCue)
{
    // Nothing precedes cue 1, so back leads to a dark stage: 200 falls by 100 a tick over 2 ticks,
    // starting in the tick of the command itself.
    const auto lines = RunFixture("back-time 2\n"
                                  "cue 1 in 0 1@200\n"
                                  "show 1-1\n"
                                  "ticks 4\n"
                                  "at 1 go\n"
                                  "at 2 back\n");
    EXPECT_EQ(lines[0], "tick 1: 200");
    EXPECT_EQ(lines[1], "tick 2: 100");
    EXPECT_EQ(lines[2], "tick 3: 0");
}

TEST(TickDriver, GrandMasterParkAndBlackoutApplyAtTheirTicks)
{
    // The master at 50 halves 200 to 100 and also scales the parked output: 255 becomes 127.5,
    // printed as 128. Blackout takes the parked output down too.
    const auto lines = RunFixture("sub 1 100 1@200\n"
                                  "show 1-2\n"
                                  "ticks 4\n"
                                  "at 2 gm 50\n"
                                  "at 3 park 2 255\n"
                                  "at 4 blackout on\n");
    EXPECT_EQ(lines[0], "tick 1: 200 0");
    EXPECT_EQ(lines[1], "tick 2: 100 0");
    EXPECT_EQ(lines[2], "tick 3: 100 128");
    EXPECT_EQ(lines[3], "tick 4: 0 0");
}

// The text of a fixture file; empty when it cannot be read.
std::string FixtureFile(const char* path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(TickDriver, ExampleFixtureRuns)
{
    const std::string text = FixtureFile(TICKDRIVER_EXAMPLE);
    ASSERT_FALSE(text.empty());
    const auto lines = RunFixture(text);
    ASSERT_EQ(lines.size(), 60u);
    EXPECT_EQ(lines[29], "tick 30: 255 85 193 128 180 0");
    EXPECT_EQ(lines[30], "tick 31: 255 94 200 128 180 0");
    EXPECT_EQ(lines[50], "tick 51: 128 128 100 128 90 100");
    EXPECT_EQ(lines[59], "tick 60: 0 0 0 0 0 0");
}

// GO during the fade into the last cue: the stage fades to nothing from where it stood, in the
// last cue's out time, and stays dark (the tool read past its cues there, and played garbage).
TEST(TickDriver, GoDuringTheFadeIntoTheLastCueFadesTheStageToNothing)
{
    const std::string text = FixtureFile(TICKDRIVER_LAST_FADE);
    ASSERT_FALSE(text.empty());
    const auto lines = RunFixture(text);
    ASSERT_EQ(lines.size(), 45u);
    // Counting from the printed levels, 116 falls 5.8 a tick over 20 ticks, giving 110.2 and so
    // 110; 90 falls 4.5, giving 85.5 and so 86.
    EXPECT_EQ(lines[19], "tick 20: 116 90");
    EXPECT_EQ(lines[20], "tick 21: 110 86") << "the fade leaves from the stage";
    int previous[2] = {255, 255};
    for (size_t i = 20; i < lines.size(); ++i) {
        int levels[2] = {-1, -1};
        // %*d reads the tick number without counting it, hence 2. The test must stop on a
        // mismatch, as levels left at -1 would pass the comparison below.
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "tick %*d: %d %d", &levels[0], &levels[1]), 2) << lines[i];
        for (int k = 0; k < 2; ++k) {
            EXPECT_LE(levels[k], previous[k]) << lines[i];
            previous[k] = levels[k];
        }
    }
    EXPECT_EQ(lines[39], "tick 40: 0 0");
    EXPECT_EQ(lines[44], "tick 45: 0 0");
}

// name becomes part of a test name, so it must be unique and hold only letters, digits or
// underscores; message is a fragment of the expected error.
struct BadLine {
    const char* name;
    const char* text;
    const char* message;
};

void PrintTo(const BadLine& row, std::ostream* os)
{
    *os << row.name << " (\"" << row.text << "\")";
}

class TickDriverRejects : public testing::TestWithParam<BadLine> {};

TEST_P(TickDriverRejects, NamesTheLineItCannotRead)
{
    TickFixture fixture;
    std::istringstream in(std::string("ticks 3\n") + GetParam().text + "\n");
    std::string error;
    EXPECT_FALSE(fixture.Parse(in, error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Rows, TickDriverRejects,
                         testing::Values(BadLine{"UnknownStatement", "fade 3", "not understood"},
                                         BadLine{"ChannelOutOfRange", "cue 1 513@10", "CH@LEVEL"},
                                         BadLine{"LevelOutOfRange", "cue 1 1@256", "CH@LEVEL"},
                                         BadLine{"TimeWithoutValue", "cue 1 in", "expected a time"},
                                         BadLine{"ChanBeforeItsCue", "chan 4 1 in 3", "no such cue"},
                                         BadLine{"OutputOutOfRange", "patch 1025 1", "output"},
                                         BadLine{"ShownRangeBackwards", "show 9-3", "FIRST-LAST"}),
                         [](const testing::TestParamInfo<BadLine>& info) { return std::string(info.param.name); });

TEST(TickDriver, UnknownCommandStopsTheRun)
{
    TickFixture fixture;
    // Parse accepts the unknown command; it is refused only when Run comes to its tick.
    std::istringstream in("ticks 3\nat 2 dance\n");
    std::ostringstream out;
    std::string error;
    ASSERT_TRUE(fixture.Parse(in, error));
    EXPECT_FALSE(fixture.Run(out, error));
    EXPECT_NE(error.find("tick 2"), std::string::npos) << error;
}

}  // namespace

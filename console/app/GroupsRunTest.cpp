// The Groups Editor of the installed console, played from outside (xdotool): a full table of 512
// groups refuses the 513th, "Level Select" brings a group's levels onto the stage (the engine's
// frames read by `enginectl watch`), a group holding a device is refused, Modify stores the
// selection into the group, and AutoClose closes the window after a select. SAVE writes the show,
// and `cmp -l` against the show opened finds only the modified group and the channels' flags.
#include "console/app/ConsoleRunTestSupport.h"
#include "console/app/ConsoleStartTestSupport.h"
#include "console/records/ShowRecords.h"
#include "screenpack/FacepackIds.h"
#include "tools/corerun/testsupport/DeviceShowBuilder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using consoletest::ConsoleSession;
using consoletest::EngineWatch;
using consoletest::WaitFor;
using consoletest::Xdotool;

constexpr int DEVICE_CHANNEL = 12;

class GroupsRunTest : public consoletest::TestModeConsoleTest<GroupsRunTest> {
public:
    static constexpr const char* MARK = "grp";
    static constexpr const char* FOLDER = "bv groups";

protected:
    // Cue 1, a PAR on 12 at outputs 100-103, and the table full: group 0 "Pair" (10 at 10, 200 at
    // 200), the others channel 1 alone.
    void SetUp() override
    {
        TestModeConsoleTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        device_show::DeviceShowBuilder builder;
        ASSERT_TRUE(builder.Ready());
        ASSERT_TRUE(builder.Patch(DEVICE_CHANNEL, "PAR RGB", 100));
        builder.AddCue(1.0f, 10);
        ShowObject& show = builder.show;
        ASSERT_NE(show.groups, nullptr);
        for (int i = 0; i < MAX_GROUPS; ++i) {
            GroupRecord& group = show.groups[i];
            std::memset(&group, 0, sizeof group);
            std::snprintf(group.name, sizeof group.name, "G%d", i);
            group.members[0] = 1;
        }
        GroupRecord& pair = show.groups[0];
        std::memset(&pair, 0, sizeof pair);
        std::snprintf(pair.name, sizeof pair.name, "Pair");
        pair.members[9] = pair.members[199] = 1;
        pair.levels[9] = 10;
        pair.levels[199] = 200;
        show.groupCount = MAX_GROUPS;
        showFile = consoletest::ShowAtStart(*site, builder, "Groups", BREVANTOR_VERSION_TEXT);
        ASSERT_FALSE(showFile.empty());
        opened = site->Root() + "/groups-opened.bvw";
        fs::copy_file(showFile, opened, fs::copy_options::overwrite_existing);
    }
    void Open(ConsoleSession& console, std::optional<EngineWatch>& watch)
    {
        ASSERT_GT(console.Pid(), 0);
        ASSERT_TRUE(console.WaitTransport(
            0, [](const consoletest::TransportLine& t) { return t.current == 0 && t.next == 1; }, 120000))
            << console.Err();
        ASSERT_TRUE(WaitFor([&] { return console.Place("editor-field:", facepack::IDC_CHANED_LEVEL, field); }, 30000))
            << console.Err();
        console.EndAnswering();
        watch.emplace(BuiltProgramFolder() + "/enginectl", site->Root() + "/groups-watch.out");
        ASSERT_TRUE(watch->Started());
    }
    bool TypeInField(ConsoleSession& console, const std::string& text, const std::string& key, const std::string& line)
    {
        return consoletest::TypeInField(console, field, text, key, line);
    }
    static std::string Button(int id) { return "groups:button:" + std::to_string(id) + ":"; }
    // A click into the Groups Editor, raised first: without a window manager a click into the main
    // window brings it over the editor.
    static bool ClickInEditor(ConsoleSession& console, const std::string& place, const std::string& line)
    {
        Xdotool("search --onlyvisible --name '^Groups Editor$' windowraise");
        return console.ClickFor(place, "click 1", line);
    }
    // The Groups Editor opened by its main button, its rows listed.
    bool OpenEditor(ConsoleSession& console, size_t rows)
    {
        const std::string line = "groups:rows:" + std::to_string(rows);
        const size_t seen = console.Lines(line).size();
        return console.Click(facepack::IDC_MAIN_GROUPS) &&
               WaitFor([&] { return console.Lines(line).size() > seen; }, 30000);
    }
    int field[4] = {};
    std::string showFile;
    std::string opened;
};

TEST_F(GroupsRunTest, AFullTableRefusesAGroupLevelSelectModifyAndAutoCloseReachTheSavedShow)
{
    ConsoleSession console(*site, {});
    std::optional<EngineWatch> watch;
    ASSERT_NO_FATAL_FAILURE(Open(console, watch));
    ASSERT_TRUE(OpenEditor(console, MAX_GROUPS)) << console.Err();

    // "Pair" clicked, then "Level Select": its members with its levels on the stage.
    ASSERT_TRUE(ClickInEditor(console, "groups:row:0:", "groups:select:plain:0")) << console.Err();
    ASSERT_TRUE(ClickInEditor(console, Button(facepack::IDC_GROUPS_LEVEL_SELECT), "groups:select:levels:0"))
        << console.Err();
    ASSERT_TRUE(watch->WaitForSlot(10, 10, 30000)) << watch->Out() << console.Err();
    ASSERT_TRUE(watch->WaitForSlot(200, 200, 30000)) << watch->Out() << console.Err();

    // The 513th group: its name asked, then refused.
    const char* const full = "box:error:Erreur.\\nCr\xC3\xA9"
                             "ation de groupe.";
    const size_t fulls = console.Lines(full).size();
    ASSERT_TRUE(ClickInEditor(console, Button(facepack::IDC_GROUPS_ADD), "groups:name-asked")) << console.Err();
    for (int attempt = 0; attempt < 5 && console.Lines(full).size() == fulls; ++attempt) {
        Xdotool("type --delay 60 'Extra'");
        Xdotool("key --clearmodifiers Return");
        WaitFor([&] { return console.Lines(full).size() > fulls; }, 5000);
    }
    ASSERT_GT(console.Lines(full).size(), fulls) << console.Err();
    ASSERT_TRUE(consoletest::CloseBox());

    // Channel 5 given 20 % alone, then added to the group's members selected with their levels
    // again: Modify stores the three.
    ASSERT_TRUE(TypeInField(console, "5.", "", "editor:command:5.")) << console.Err();
    ASSERT_TRUE(TypeInField(console, "20", "Return", "editor:levels:51")) << console.Err();
    ASSERT_TRUE(watch->WaitForSlot(5, 51, 30000)) << watch->Out() << console.Err();
    ASSERT_TRUE(ClickInEditor(console, Button(facepack::IDC_GROUPS_LEVEL_SELECT), "groups:select:levels:0"))
        << console.Err();
    ASSERT_TRUE(TypeInField(console, "5+", "", "editor:command:5+")) << console.Err();
    const char* const modified = "box:info:\\nGroupe modifi\xC3\xA9.";
    const size_t selects = console.Lines("groups:select:plain:0").size();
    ASSERT_TRUE(ClickInEditor(console, Button(facepack::IDC_GROUPS_MODIFY), modified)) << console.Err();
    ASSERT_TRUE(consoletest::CloseBox());
    // After its box, Modify selects the group again.
    ASSERT_TRUE(WaitFor([&] { return console.Lines("groups:select:plain:0").size() > selects; }, 30000))
        << console.Err();

    // The device's cell clicked, the device alone selected: no group of it.
    const char* const devices = "box:warn:\\nImpossible de grouper des Devices.";
    ASSERT_TRUE(console.ClickFor("cell-number:" + std::to_string(DEVICE_CHANNEL) + ":", "click 1", "grid:click:"))
        << console.Err();
    ASSERT_TRUE(ClickInEditor(console, Button(facepack::IDC_GROUPS_ADD), devices)) << console.Err();
    ASSERT_TRUE(consoletest::CloseBox());

    // AutoClose checked: "Select" closes the window.
    ASSERT_TRUE(ClickInEditor(console, Button(facepack::IDC_GROUPS_AUTOCLOSE), "groups:autoclose:1")) << console.Err();
    ASSERT_TRUE(ClickInEditor(console, Button(facepack::IDC_GROUPS_SELECT), "groups:closed")) << console.Err();

    const auto before = fs::last_write_time(showFile);
    ASSERT_TRUE(consoletest::SaveByButton(console, showFile, before)) << console.Err();
    EXPECT_EQ(console.Quit(), 0) << console.Err();

    const std::unique_ptr<device_show::DeviceShowBuilder> saved = consoletest::ReadSaved(showFile);
    ASSERT_NE(saved, nullptr) << showFile;
    ASSERT_EQ(saved->show.groupCount, MAX_GROUPS);
    const GroupRecord& pair = saved->show.groups[0];
    EXPECT_STREQ(pair.name, "Pair");
    for (int channel : {5, 10, 200})
        EXPECT_EQ(pair.members[channel - 1] & 1, 1) << channel;
    EXPECT_EQ(pair.levels[4], 51);
    EXPECT_EQ(pair.levels[9], 10);
    EXPECT_EQ(pair.levels[199], 200);
    EXPECT_EQ(pair.members[DEVICE_CHANNEL - 1] & 1, 0);

    // Byte for byte: only the group's levels and members and the channels' flags changed.
    const std::string savedCopy = site->Root() + "/groups-saved.bvw";
    fs::copy_file(showFile, savedCopy, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(consoletest::TakeWriteStamps(opened, savedCopy));
    const std::string file = consoletest::ReadAll(opened);
    const std::string pairBytes(reinterpret_cast<const char*>(&pair), offsetof(GroupRecord, levels));
    const size_t pairAt = file.find(pairBytes);
    ASSERT_NE(pairAt, std::string::npos) << "group 0 as the file holds it";
    const size_t flagsAt = consoletest::ChannelFlagsAt(file);
    ASSERT_NE(flagsAt, std::string::npos);
    const std::vector<size_t> differ =
        consoletest::DifferingOffsets(opened, savedCopy, site->Root() + "/groups-cmp.out");
    const std::vector<size_t> inPair = {pairAt + offsetof(GroupRecord, levels) + 4,
                                        pairAt + offsetof(GroupRecord, members) + 4};
    std::vector<size_t> pairChanges;
    for (size_t offset : differ) {
        const bool flags = offset >= flagsAt && offset < flagsAt + CONSOLE_CHANNELS * sizeof(int32_t);
        if (!flags)
            pairChanges.push_back(offset);
    }
    EXPECT_EQ(pairChanges, inPair) << consoletest::ReadAll(site->Root() + "/groups-cmp.out").substr(0, 2000);
}

}  // namespace

// The installed console run to its main dialog on DrivexV, with a virtual sequence recorded in it
// as an operator records one: the setup opened (its setup-menu row, sent as the menu will send
// it), a name typed, "New", the recorder's Start, GO, Stop after the fade, the editor's OK, SAVE.
// The engine's frames are read by `enginectl watch` beside the console; the saved show is compared
// byte for byte with the show saved before the recording plus the recorded sequence. The show: a
// one-to-one patch, cue 1 a 3.0 s fade of channel 1 to 255, a device on channel 12.
#include "console/app/ConsoleRunTestSupport.h"
#include "console/app/ConsoleStartTestSupport.h"
#include "console/app/records/StartupRecords.h"

#include "console/showfile/ShowFileIo.h"
#include "console/showfile/ShowSections.h"
#include "engines/common/TestFolders.h"
#include "platform/MessageNumbers.h"
#include "platform/ThreadMessage.h"
#include "screenpack/FacepackIds.h"
#include "tools/corerun/testsupport/DeviceShowBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using consoletest::AnswerBoxFor;
using consoletest::ConsoleSession;
using consoletest::EngineWatch;
using consoletest::ReadSaved;
using consoletest::SaveByButton;
using consoletest::TakeWriteStamps;
using consoletest::WaitFor;
using consoletest::Xdotool;

constexpr int GO = facepack::IDC_MAIN_GO;
constexpr uint64_t VSEQ_SETUP_ROW = 32790;  // setup menu: "Virtual Sequencer"
constexpr const char* SHOW_NAME = "VSeq";

bool BuildFixture(device_show::DeviceShowBuilder& builder)
{
    if (!builder.Ready() || !builder.Patch(12, "PAR RGB", 300))
        return false;
    builder.AddCue(1.0f, 30);
    builder.show.cues.load()[builder.show.cueCount.load() - 1].levels[0] = 255;
    return true;
}

// The show written as folder/name.bvw with its identity as it stands (its time stamps kept).
bool WriteShowAt(ShowObject& show, const std::string& folder, const std::string& name)
{
    SetupFoldersNVX folders{};
    platform::CopyToField(folders.showsFolder, sizeof folders.showsFolder, platform::Utf8ToCp1252(folder));
    return BuildShowPaths(name, folders) && WriteShowFile(show, folders) == 1;
}

std::string Bytes(const std::string& path)
{
    return consoletest::ReadAll(path);
}

class VSeqRunTest : public consoletest::ShowAtStartConsoleTest<VSeqRunTest> {
public:
    static constexpr const char* MARK = "p17r";
    static constexpr const char* FOLDER = "bv vseq";
    static constexpr const char* SHOW = SHOW_NAME;
    static bool BuildShow(device_show::DeviceShowBuilder& builder) { return BuildFixture(builder); }
};

// The channel-1 levels in the order the engine's frames changed them, from the `from`th frame on.
std::vector<int> ChannelOneChanges(const std::vector<int>& levels)
{
    std::vector<int> changes;
    for (int level : levels)
        if (changes.empty() || changes.back() != level)
            changes.push_back(level);
    return changes;
}

// 32790, "Seq1", "New": the recorder shows the name and "0:00.0"; Start, GO, Stop after the fade:
// the editor opens on the count of the ticks between the clicks, and the recorded frames carry the
// fade as the engine played it; OK announces the change; the show then saved is the show saved
// before with the one sequence added.
TEST_F(VSeqRunTest, ASequenceRecordedAgainstTheFadeHoldsTheEnginesFramesAndIsSaved)
{
    // SAVE is the save under test: the auto-save's own write, which the recorded sequence arms,
    // stays out of it.
    const std::string setup = site->UserMainFolder() + "/System/ApplData/ProgramSetup.bin";
    ASSERT_EQ(consoletest::RunQuiet({BuiltProgramFolder() + "/progsetup", setup, "set", "autoSave", "0"}), 0);
    ConsoleSession console(*site, {});
    ASSERT_GT(console.Pid(), 0);
    ASSERT_TRUE(WaitFor([&] { return console.ButtonsPlaced(); }, 120000)) << console.Err();
    ASSERT_TRUE(WaitFor([&] { return console.PlaceOf("header-bal:72:").has_value(); }, 30000)) << console.Err();
    console.EndAnswering();

    // The show as the console saves it, before anything is recorded.
    const std::string before = site->Root() + "/vseq-before.bvw";
    {
        const fs::file_time_type written = fs::last_write_time(showFile);
        ASSERT_TRUE(SaveByButton(console, showFile, written)) << console.Err();
        ASSERT_TRUE(WaitFor([&] { return !Bytes(showFile).empty(); }, 10000));
        fs::copy_file(showFile, before, fs::copy_options::overwrite_existing);
    }

    EngineWatch watch(BuiltProgramFolder() + "/enginectl", site->Root() + "/vseq-watch.out");
    ASSERT_TRUE(watch.Started());
    ASSERT_TRUE(WaitFor([&] { return watch.Out().find("frame ") != std::string::npos; }, 30000)) << watch.Out();

    // The setup, as its menu row will open it; "Seq1" typed, "New".
    ASSERT_TRUE(
        platform::PostThreadMessage(static_cast<uint32_t>(console.Pid()), WM_CONSOLE_COMMAND, VSEQ_SETUP_ROW, 0));
    ASSERT_TRUE(WaitFor([&] { return console.Has("vseq:setup:open"); }, 30000)) << console.Err();
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Virtual Sequencer Setup$' windowraise windowfocus --sync"));
    ASSERT_TRUE(Xdotool("mousemove " +
                        console.PlaceOf("vseq:place:" + std::to_string(facepack::IDC_VSEQ_SETUP_NAME) + ":")->Centre() +
                        " click 1"));
    ASSERT_TRUE(Xdotool("type --delay 60 'Seq1'"));
    ASSERT_TRUE(console.ClickFor("vseq:place:" + std::to_string(facepack::IDC_VSEQ_SETUP_NEW) + ":", "click 1",
                                 "vseq:recorder:open:"))
        << console.Err();
    EXPECT_EQ(console.Lines("vseq:recorder:open:").back(), "Seq1:0:00.0");
    ASSERT_TRUE(WaitFor([&] { return console.PlaceOf("vseq:recorder:start-button:").has_value(); }, 10000));
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Virtual Sequencer Recorder$' windowraise"));

    // Start, GO, the fade to its end at the engine, Stop.
    ASSERT_TRUE(console.ClickFor("vseq:recorder:start-button:", "click 1", "vseq:recorder:start")) << console.Err();
    const auto started = std::chrono::steady_clock::now();
    const size_t framesAtStart = watch.FrameCount();
    const size_t seen = console.Lines("transport:").size();
    ASSERT_TRUE(console.Click(GO));
    ASSERT_TRUE(console.WaitTransport(seen, [](const consoletest::TransportLine& t) { return t.current == 1; }))
        << console.Err();
    ASSERT_TRUE(WaitFor([&] { return !watch.Frames(1).empty() && watch.Frames(1).back()[0] == 255; }, 30000))
        << watch.Out();
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Virtual Sequencer Recorder$' windowraise"));
    ASSERT_TRUE(console.ClickFor("vseq:recorder:start-button:", "click 1", "vseq:recorder:stop")) << console.Err();
    const auto stopped = std::chrono::steady_clock::now();

    // The editor on the count of the ticks between the two clicks, 100 ms a tick; the clicks are
    // timed here, outside the console, so a few ticks either way.
    ASSERT_TRUE(WaitFor([&] { return !console.Lines("vseq-editor:open:").empty(); }, 30000)) << console.Err();
    int count = -1;
    ASSERT_EQ(std::sscanf(console.Lines("vseq-editor:open:").back().c_str(), "Count : %d", &count), 1);
    const double ticks = std::chrono::duration<double, std::milli>(stopped - started).count() / 100.0;
    EXPECT_NEAR(count, ticks, 4.0) << console.Lines("vseq-editor:open:").back();

    // OK: the modification box, then 2576 announced.
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Virtual Sequencer Editor$' windowraise windowfocus --sync"));
    ASSERT_TRUE(WaitFor([&] { return console.PlaceOf("vseq-editor:place:1:").has_value(); }, 10000));
    ASSERT_TRUE(Xdotool("mousemove " + console.PlaceOf("vseq-editor:place:1:")->Centre() + " click 1"));
    ASSERT_TRUE(WaitFor([&] { return !console.Lines("box:info:").empty(); }, 30000)) << console.Err();
    EXPECT_EQ(console.Lines("box:info:").back(), "Modification de s\xC3\xA9quence virtuelle termin\xC3\xA9"
                                                 "e.");
    ASSERT_TRUE(AnswerBoxFor(console, "vseq-editor:ok")) << console.Err();
    EXPECT_TRUE(WaitFor([&] { return !console.Lines("strips:2576:").empty(); }, 10000)) << console.Err();
    EXPECT_TRUE(WaitFor([] { return consoletest::ShownWindows("Virtual Sequencer Editor").empty(); }, 20000));

    // SAVE: the sequence in the file, its frames the engine's.
    const fs::file_time_type written = fs::last_write_time(showFile);
    ASSERT_TRUE(SaveByButton(console, showFile, written)) << console.Err();
    const std::unique_ptr<device_show::DeviceShowBuilder> saved = ReadSaved(showFile);
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->show.virtualSeqCount.load(), 1);
    const VirtualSeqRecord& sequence = saved->show.virtualSeqs[0];
    EXPECT_STREQ(sequence.name, "Seq1");
    EXPECT_EQ(sequence.frameCount, count);
    ASSERT_GT(sequence.frameCount, 0);
    std::vector<int> recorded;
    for (int f = 0; f < std::min(sequence.frameCount, VSEQ_MAX_FRAMES); ++f)
        recorded.push_back(sequence.frames[f][0]);
    std::vector<int> played;
    const std::vector<std::vector<int>> frames = watch.Frames(1);
    for (size_t i = framesAtStart > 0 ? framesAtStart - 1 : 0; i < frames.size(); ++i)
        played.push_back(frames[i][0]);
    EXPECT_EQ(recorded.back(), 255);
    EXPECT_EQ(ChannelOneChanges(recorded), ChannelOneChanges(played)) << watch.Out();
    // Every channel but the faded one stays dark in every frame.
    int lit = 0;
    for (int f = 0; f < std::min(sequence.frameCount, VSEQ_MAX_FRAMES); ++f)
        for (int ch = 1; ch < CONSOLE_CHANNELS; ++ch)
            lit += sequence.frames[f][ch] != 0;
    EXPECT_EQ(lit, 0);

    // Byte for byte: the show saved before with this one sequence added and the saving's time
    // stamps, as the show file layer writes it where the console wrote it (the file names its
    // own place).
    const std::unique_ptr<device_show::DeviceShowBuilder> expected = ReadSaved(before);
    ASSERT_NE(expected, nullptr);
    std::memcpy(&expected->show.virtualSeqs[0], &sequence, sizeof sequence);
    expected->show.virtualSeqCount.store(1);
    expected->show.identity = saved->show.identity;
    const std::string savedCopy = site->Root() + "/vseq-saved.bvw";
    fs::copy_file(showFile, savedCopy, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(WriteShowAt(expected->show, fs::path(showFile).parent_path().string(), SHOW_NAME));
    // The writer stamps the last write itself: those two times are the save's, taken from it.
    ASSERT_TRUE(TakeWriteStamps(showFile, savedCopy));
    const int differ = std::system(("cmp '" + showFile + "' '" + savedCopy + "'").c_str());
    EXPECT_EQ(differ, 0) << "the expected show against the saved one";

    EXPECT_EQ(console.Quit(), 0) << console.Err();
}

}  // namespace

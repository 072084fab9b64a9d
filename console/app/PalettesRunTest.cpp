// The installed console run to its main dialog on DrivexV, with the device palettes sheet used as
// an operator uses it: "Palettes ..." clicked, the devices chosen in the sheet's drop-down with
// the mouse and the arrow keys, a page opened and a parameter kind chosen in its drop-down, the
// sheet closed. The outputs are read in the engine's frames by `enginectl watch` beside the
// console. The show: a one-to-one patch; a PAR on channel 1 at outputs 1-5, a Spot on 2 at 11-14,
// a device on 3 at 21, 22 and 30 (a gap), a PAR on 4 at 23-27; device cue 1 with output 2 at 77,
// 30 at 99 and 23 at 55, cue 1 with channels 1-4 at 0.
#include "console/app/ConsoleRunTestSupport.h"
#include "console/app/ConsoleStartTestSupport.h"
#include "console/app/records/StartupRecords.h"

#include "engines/common/TestFolders.h"
#include "screenpack/FacepackIds.h"
#include "tools/corerun/testsupport/DeviceShowBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using consoletest::AnswerBoxFor;
using consoletest::ConsoleSession;
using consoletest::EngineWatch;
using consoletest::GoTo;
using consoletest::WaitFor;
using consoletest::Xdotool;

constexpr int SLOTS = 30;

// A device of these parameter kinds on channel, each parameter at its own output (1-based).
bool PatchDevice(device_show::DeviceShowBuilder& builder, int channel, const char* manufacturer, const char* model,
                 std::initializer_list<std::pair<uint8_t, int>> kindsAtOutputs)
{
    if (!builder.Patch(channel, "PAR RGB", 1))
        return false;
    ShowDeviceRecord& device = builder.show.devices[channel - 1];
    DeviceTemplateRecord& t = device.deviceTemplate;
    std::snprintf(t.manufacturer, sizeof t.manufacturer, "%s", manufacturer);
    std::snprintf(t.model, sizeof t.model, "%s", model);
    t.parameterCount = 0;
    for (const auto& [kind, output] : kindsAtOutputs) {
        device_show::SetParameter(t.parameters[t.parameterCount], kind, ParameterKindTable[kind].defaultFlags);
        device.addresses[t.parameterCount] = static_cast<uint16_t>(output - 1);
        ++t.parameterCount;
    }
    return true;
}

constexpr uint8_t SHUTTER = 1, DIMMER = 2, DIMMER_FINE = 3, RED = 4, GREEN = 6, BLUE = 8, AMBER = 12, GOBO = 23;

bool BuildPalettesFixture(device_show::DeviceShowBuilder& builder)
{
    if (!builder.Ready() ||
        !PatchDevice(builder, 1, "Acme", "PAR", {{DIMMER, 1}, {RED, 2}, {GREEN, 3}, {BLUE, 4}, {AMBER, 5}}) ||
        !PatchDevice(builder, 2, "Acme", "Spot", {{SHUTTER, 11}, {DIMMER, 12}, {GOBO, 13}, {RED, 14}}) ||
        !PatchDevice(builder, 3, "Acme", "Gap", {{DIMMER, 21}, {RED, 22}, {GREEN, 30}}) ||
        !PatchDevice(builder, 4, "Acme", "PAR", {{DIMMER, 23}, {RED, 24}, {GREEN, 25}, {BLUE, 26}, {AMBER, 27}}))
        return false;
    DeviceCueRecord& cue = builder.AddCue(1.0f, 0);
    device_show::DeviceShowBuilder::SetLevel(cue, 2, 77);
    device_show::DeviceShowBuilder::SetLevel(cue, 30, 99);
    device_show::DeviceShowBuilder::SetLevel(cue, 23, 55);
    return true;
}

class PalettesRunTest : public consoletest::ShowAtStartConsoleTest<PalettesRunTest> {
public:
    static constexpr const char* MARK = "p28r";
    static constexpr const char* FOLDER = "bv palettes";
    static constexpr const char* SHOW = "Palettes";
    static bool BuildShow(device_show::DeviceShowBuilder& builder) { return BuildPalettesFixture(builder); }
};

std::string SheetPlace(int id)
{
    return "palette-sheet:place:" + std::to_string(id) + ":";
}

// The newest frame's levels of the outputs (1-based) asked, once the watch has a frame.
std::vector<int> Outputs(const EngineWatch& watch, std::initializer_list<int> outputs)
{
    const std::vector<std::vector<int>> frames = watch.Frames(SLOTS);
    std::vector<int> levels;
    for (int output : outputs)
        levels.push_back(frames.empty() ? -1 : frames.back()[static_cast<size_t>(output - 1)]);
    return levels;
}

bool WaitOutputs(const EngineWatch& watch, std::initializer_list<int> outputs, const std::vector<int>& levels)
{
    return WaitFor([&] { return Outputs(watch, outputs) == levels; }, 20000);
}

// The visible top-level windows of the display (override-redirect popups included).
std::vector<std::string> MappedTopLevels()
{
    std::vector<std::string> ids;
    std::istringstream in(platform::testing::ShellOutput("xwininfo -root -children 2>/dev/null"));
    for (std::string line; std::getline(in, line);) {
        unsigned long id = 0;
        if (std::sscanf(line.c_str(), " 0x%lx", &id) != 1)
            continue;
        const std::string state = platform::testing::ShellOutput("xwininfo -id " + std::to_string(id) + " 2>/dev/null");
        if (state.find("Map State: IsViewable") != std::string::npos)
            ids.push_back(std::to_string(id));
    }
    return ids;
}

// A choice in a drop-down as the operator makes it: a click on the drop-down's arrow opens its
// list, the arrow keys move from the current entry, Return takes the entry. Done once a line
// starting with `line` is added.
bool ChooseInDropDown(ConsoleSession& console, const std::string& placePrefix, int moves, const std::string& line)
{
    const std::optional<consoletest::ScreenRect> place = console.PlaceOf(placePrefix);
    if (!place)
        return false;
    const size_t seen = console.Lines(line).size();
    const size_t before = MappedTopLevels().size();
    const std::string arrow = std::to_string(place->x + place->width - place->height / 2) + " " +
                              std::to_string(place->y + place->height / 2);
    if (!Xdotool("mousemove " + arrow + " click 1"))
        return false;
    // The list is a popup of its own on the screen.
    if (!WaitFor([&] { return MappedTopLevels().size() > before; }, 10000))
        return false;
    std::string keys;
    for (int i = 0; i < (moves < 0 ? -moves : moves); ++i)
        keys += moves < 0 ? " Up" : " Down";
    if (!keys.empty() && !Xdotool("key --clearmodifiers" + keys))
        return false;
    if (!Xdotool("key --clearmodifiers Return"))
        return false;
    return WaitFor([&] { return console.Lines(line).size() > seen; }, 10000);
}

// "Palettes ..." opens the sheet; the devices chosen in its drop-down darken their own outputs in
// the engine's frames and give them back, a neighbour beside a gap keeping its level; the Intensity
// page's kinds are chosen in their drop-down, the 16-bit one refused with its box; closing the sheet
// gives the device its outputs back.
TEST_F(PalettesRunTest, DevicesAndKindsChosenInTheDropDownsDriveTheEngineOutputs)
{
    ConsoleSession console(*site, {});
    ASSERT_GT(console.Pid(), 0);
    ASSERT_TRUE(WaitFor([&] { return console.ButtonsPlaced(); }, 120000)) << console.Err();
    ASSERT_TRUE(WaitFor([&] { return console.PlaceOf("header-bal:72:").has_value(); }, 30000)) << console.Err();
    console.EndAnswering();
    EngineWatch watch(BuiltProgramFolder() + "/enginectl", site->Root() + "/palettes-watch.out");
    ASSERT_TRUE(watch.Started());
    ASSERT_TRUE(GoTo(console, 1)) << console.Err();
    ASSERT_TRUE(WaitOutputs(watch, {2, 23, 30}, {77, 55, 99})) << watch.Out();

    // "Palettes ...": the sheet, Blind on the empty entry; the module owns the button.
    ASSERT_TRUE(console.Click(facepack::IDC_MAIN_PALETTES)) << console.Err();
    ASSERT_TRUE(consoletest::WaitForWindow("Device Palettes", 30000).has_value()) << console.Err();
    ASSERT_TRUE(WaitFor([&] { return console.Has("palette-sheet:open"); }, 30000)) << console.Err();
    EXPECT_FALSE(console.Has("slot:button:1033"));
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Device Palettes$' windowraise windowfocus --sync"));
    const std::string devices = SheetPlace(facepack::IDC_DEVPAL_DEVICE);

    // The PAR: its five outputs dark from the next frame; the empty entry: 77 on 2 again.
    ASSERT_TRUE(ChooseInDropDown(console, devices, 1, "palette-sheet:device:")) << console.Err();
    EXPECT_EQ(console.Lines("palette-sheet:device:").back(), "1");
    EXPECT_TRUE(WaitOutputs(watch, {1, 2, 3, 4, 5, 23, 30}, {0, 0, 0, 0, 0, 55, 99})) << watch.Out();
    ASSERT_TRUE(ChooseInDropDown(console, devices, -1, "palette-sheet:device:")) << console.Err();
    EXPECT_EQ(console.Lines("palette-sheet:device:").back(), "-1");
    EXPECT_TRUE(WaitOutputs(watch, {2, 23, 30}, {77, 55, 99})) << watch.Out();

    // The PAR then the Spot: the PAR's 77 back, the Spot's outputs dark.
    ASSERT_TRUE(ChooseInDropDown(console, devices, 1, "palette-sheet:device:")) << console.Err();
    EXPECT_TRUE(WaitOutputs(watch, {2}, {0})) << watch.Out();
    ASSERT_TRUE(ChooseInDropDown(console, devices, 1, "palette-sheet:device:")) << console.Err();
    EXPECT_EQ(console.Lines("palette-sheet:device:").back(), "2");
    EXPECT_TRUE(WaitOutputs(watch, {2, 11, 12, 13, 14}, {77, 0, 0, 0, 0})) << watch.Out();

    // The device with a gap: 21, 22 and 30 dark, the PAR on 4 beside the gap keeps 55 on 23; the
    // empty entry: 30 at 99 again.
    ASSERT_TRUE(ChooseInDropDown(console, devices, 1, "palette-sheet:device:")) << console.Err();
    EXPECT_EQ(console.Lines("palette-sheet:device:").back(), "3");
    EXPECT_TRUE(WaitOutputs(watch, {21, 22, 23, 30}, {0, 0, 55, 0})) << watch.Out();
    ASSERT_TRUE(ChooseInDropDown(console, devices, -3, "palette-sheet:device:")) << console.Err();
    EXPECT_EQ(console.Lines("palette-sheet:device:").back(), "-1");
    EXPECT_TRUE(WaitOutputs(watch, {2, 23, 30}, {77, 55, 99})) << watch.Out();

    // The PAR again, the Intensity page; in its drop-down "Dimmer" (after "Shutter/Strobe") makes
    // the working palette's first entry; "Dimmer Fine" after it is refused with its box.
    ASSERT_TRUE(ChooseInDropDown(console, devices, 1, "palette-sheet:device:")) << console.Err();
    EXPECT_TRUE(WaitOutputs(watch, {2}, {0})) << watch.Out();
    ASSERT_TRUE(console.ClickFor(SheetPlace(facepack::IDC_DEVPAL_SHOW_INTENSITY), "click 1", "palette-sheet:page:"))
        << console.Err();
    EXPECT_EQ(console.Lines("palette-sheet:page:").back(), std::to_string(facepack::IDC_DEVPAL_SHOW_INTENSITY));
    const std::string kinds = SheetPlace(facepack::IDC_DEVPAL_KIND);
    ASSERT_TRUE(ChooseInDropDown(console, kinds, 1, "palette-page:kind:")) << console.Err();
    EXPECT_EQ(console.Lines("palette-page:kind:").back(), std::to_string(DIMMER) + ":1");
    // The box is modal: the refusal is told once it is answered.
    ASSERT_TRUE(ChooseInDropDown(console, kinds, 1, "box:warn:")) << console.Err();
    EXPECT_EQ(console.Lines("box:warn:").back(), "\\nPalettes 16 bits non support\xC3\xA9"
                                                 "es.");
    ASSERT_TRUE(AnswerBoxFor(console, "palette-page:refused:")) << console.Err();
    EXPECT_EQ(console.Lines("palette-page:refused:").back(), std::to_string(DIMMER_FINE));
    EXPECT_EQ(console.Lines("palette-page:kind:").size(), 1u) << "the refused kind makes no entry";

    // Closed in Live: the PAR's outputs come back.
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Device Palettes$' windowraise windowfocus --sync"));
    ASSERT_TRUE(Xdotool("key --clearmodifiers Escape"));
    EXPECT_TRUE(WaitFor([] { return consoletest::ShownWindows("Device Palettes").empty(); }, 20000));
    EXPECT_TRUE(WaitOutputs(watch, {2, 23, 30}, {77, 55, 99})) << watch.Out();

    EXPECT_EQ(console.Quit(), 0) << console.Err();
}

}  // namespace

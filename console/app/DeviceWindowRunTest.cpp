// The device control window of the installed console on DrivexV, driven from outside: its key
// (91) posted as the main dialog's forwarder receives it, cues reached by a macro's GOTO (which
// moves the cues and leaves the device cues where they are), and the device frames the engine was
// handed read by `enginectl watch`.
// The show: a PAR on channel 1 (outputs 1-4), Spots on 2 (outputs 11-18) and 4 (41-48), a Wash on
// 3 (8-bit pan and tilt at 31-32, no dimmer); cues and device cues 1-3 named "A"-"C", the cues
// 1.0 s each, the device cues with times of their own (device cue 2 fades in 3.0 s); the Spot on 2
// pans to 60, 200 and 100 in device cues 1-3; the move "Circle" (4.0 s) on that Spot; macro 1
// "#GOTO 2" on F10, macro 2 "#GOTO 0" on F11.
#include "console/app/ConsoleRunTestSupport.h"
#include "console/app/ConsoleStartTestSupport.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/ConsoleStore.h"
#include "engines/common/TestFolders.h"
#include "platform/ThreadMessage.h"
#include "tools/corerun/testsupport/DeviceShowBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using consoletest::ConsoleSession;
using consoletest::EngineWatch;
using consoletest::TransportLine;
using consoletest::WaitFor;

constexpr const char* SHOW_NAME = "Devices";
constexpr int SPOT_PAN_SLOT = 12;  // the Spot on channel 2: outputs 11-18, pan the second
constexpr int DEVICE_CUE_PANS[] = {0, 60, 200, 100};
constexpr int64_t RELOC = 301;
// The console keys as the key hook posts them (82): the key code with its press flag, and the
// first-press flag of a key's first down (its repeats come without it).
constexpr int64_t KEY_PRESS = 0x80000;
constexpr int64_t KEY_FIRST = 0x800000;
constexpr int64_t KEY_F10 = 0x79;
constexpr int64_t KEY_F11 = 0x7A;

void SetMacro(MacroRecord& macro, const char* name, const char* text, int32_t key)
{
    std::memset(&macro, 0, sizeof macro);
    macro.state = MACRO_READY;
    macro.shortcutKey = key;
    std::strncpy(macro.name, name, sizeof macro.name - 1);
    std::strncpy(macro.text, text, sizeof macro.text - 1);
}

// A wash light: 8-bit pan and tilt, a colour wheel, no dimmer.
DeviceTemplateRecord WashTemplate()
{
    DeviceTemplateRecord t{};
    std::strcpy(t.manufacturer, "Acme");
    std::strcpy(t.model, "Wash 8");
    t.parameterCount = 3;
    device_show::SetParameter(t.parameters[0], 48, 0x106, 128);
    device_show::SetParameter(t.parameters[1], 50, 0x106, 128);
    device_show::SetParameter(t.parameters[2], 22, 0x106);
    return t;
}

bool BuildDeviceFixture(device_show::DeviceShowBuilder& builder)
{
    if (!builder.Ready() || !builder.Patch(1, "PAR RGB", 1) || !builder.Patch(2, "Spot 575", 11) ||
        !builder.Patch(4, "Spot 575", 41) || builder.show.macros == nullptr)
        return false;
    ShowObject& show = builder.show;
    ShowDeviceRecord& wash = show.devices[2];
    std::memset(&wash, 0, sizeof wash);
    wash.channel = 3;
    wash.deviceTemplate = WashTemplate();
    for (int p = 0; p < wash.deviceTemplate.parameterCount; ++p)
        wash.addresses[p] = static_cast<uint16_t>(30 + p);

    const int16_t deviceTimes[] = {0, 10, 30, 10};
    for (int n = 1; n <= 3; ++n) {
        DeviceCueRecord& deviceCue = builder.AddCue(static_cast<float>(n), 10);
        const char name[2] = {static_cast<char>('A' + n - 1), 0};
        std::snprintf(deviceCue.name, sizeof deviceCue.name, "%s", name);
        deviceCue.inTime = deviceTimes[n];
        device_show::DeviceShowBuilder::SetLevel(deviceCue, SPOT_PAN_SLOT, DEVICE_CUE_PANS[n] << 8, true);
        CueRecord& cue = show.cues.load()[show.cueCount.load() - 1];
        std::snprintf(cue.text, sizeof cue.text, "%s", name);
    }
    builder.AddMove(
        2, "Circle", 0, 40, 40, [](int i) { return static_cast<int>(128 + 100 * std::cos(i * 2 * M_PI / 40)) << 8; },
        [](int i) { return static_cast<int>(128 + 100 * std::sin(i * 2 * M_PI / 40)) << 8; });
    SetMacro(show.macros[0], "Two", "#GOTO 2", static_cast<int32_t>(KEY_F10));
    SetMacro(show.macros[1], "Zero", "#GOTO 0", static_cast<int32_t>(KEY_F11));
    return true;
}

// The window's key line "devwin-key:<lParam>:<active>:<next>:<state>".
struct KeyLine {
    long long lParam = -1;
    int active = -1, next = -1, state = -1;
};

class DeviceWindowRunTest : public consoletest::ShowAtStartConsoleTest<DeviceWindowRunTest> {
public:
    static constexpr const char* MARK = "p31r";
    static constexpr const char* FOLDER = "bv devices";
    static constexpr const char* SHOW = SHOW_NAME;
    static bool BuildShow(device_show::DeviceShowBuilder& builder) { return BuildDeviceFixture(builder); }

protected:
    // The console on the show at cue 0, the device window made, the engine watched from outside.
    void Open(ConsoleSession& console, std::optional<EngineWatch>& watch)
    {
        ASSERT_GT(console.Pid(), 0);
        ASSERT_TRUE(console.WaitTransport(
            0, [](const TransportLine& t) { return t.current == 0 && t.next == 1; }, 120000))
            << console.Err();
        ASSERT_TRUE(WaitFor([&] { return console.ButtonsPlaced(); }, 60000)) << console.Err();
        console.EndAnswering();
        watch.emplace(BuiltProgramFolder() + "/enginectl", site->Root() + "/devices-watch.out");
        ASSERT_TRUE(watch->Started());
    }
    static bool Post(ConsoleSession& console, uint64_t code, int64_t lParam)
    {
        return platform::PostThreadMessage(static_cast<uint32_t>(console.Pid()), WM_CONSOLE_COMMAND, code,
                                           static_cast<uint64_t>(lParam));
    }
    // The window's key posted as the console's 91 with lParam; the line it answered with.
    static std::optional<KeyLine> PressKey(ConsoleSession& console, int64_t lParam)
    {
        const size_t seen = console.Lines("devwin-key:").size();
        if (!Post(console, CONSOLE_CMD_DEVICE_CUES_KEY, lParam) ||
            !WaitFor([&] { return console.Lines("devwin-key:").size() > seen; }, 30000))
            return std::nullopt;
        KeyLine k;
        if (std::sscanf(console.Lines("devwin-key:").back().c_str(), "%lld:%d:%d:%d", &k.lParam, &k.active, &k.next,
                        &k.state) != 4)
            return std::nullopt;
        return k;
    }
    // A macro started by its F key, and the transport line of cue `cue` current waited for.
    static bool MacroGoTo(ConsoleSession& console, int64_t key, int cue)
    {
        const std::string line = "transport:0:" + std::to_string(cue) + ":";
        const size_t seen = console.Lines(line).size();
        return Post(console, CONSOLE_CMD_KEY, key | KEY_PRESS | KEY_FIRST) &&
               WaitFor([&] { return console.Lines(line).size() > seen; }, 30000);
    }
};

// The pan byte of the Spot on channel 2 in each frame from the `from`th on.
std::vector<int> PansFrom(const EngineWatch& watch, size_t from)
{
    std::vector<int> pans;
    const std::vector<std::vector<int>> frames = watch.Frames(SPOT_PAN_SLOT);
    for (size_t i = from; i < frames.size(); ++i)
        pans.push_back(frames[i][SPOT_PAN_SLOT - 1]);
    return pans;
}

// After a GOTO 2 (its end moves the device-cue indexes one on), the key with lParam 0 or 300
// changes nothing; with 301 ("Reloc") device cue 2 becomes next and fades in on its own 3.0 s
// (frames between the pan before and 200 on the wire, the fade longer than the cue's). Back at cue 0, Reloc
// resets the device cues to their start.
TEST_F(DeviceWindowRunTest, RelocAtCueTwoFadesToDeviceCueTwoOnItsOwnTimesAndAtCueZeroResets)
{
    ConsoleSession console(*site, {});
    std::optional<EngineWatch> watch;
    ASSERT_NO_FATAL_FAILURE(Open(console, watch));

    ASSERT_TRUE(MacroGoTo(console, KEY_F10, 2)) << console.Err();
    const std::optional<KeyLine> start = PressKey(console, 0);
    ASSERT_TRUE(start.has_value()) << console.Err();
    std::optional<KeyLine> key = PressKey(console, 300);
    ASSERT_TRUE(key.has_value()) << console.Err();
    EXPECT_EQ(key->active, start->active);
    EXPECT_EQ(key->next, start->next);
    EXPECT_EQ(key->state, DEVCUE_IDLE);

    const size_t before = watch->FrameCount();
    const std::vector<int> sofar = PansFrom(*watch, 0);
    const int from = sofar.empty() ? 0 : sofar.back();
    key = PressKey(console, RELOC);
    ASSERT_TRUE(key.has_value()) << console.Err();
    EXPECT_EQ(key->next, 2);
    EXPECT_TRUE(key->state & DEVCUE_GO) << key->state;
    ASSERT_TRUE(watch->WaitForSlot(SPOT_PAN_SLOT, DEVICE_CUE_PANS[2], 30000)) << watch->Out() << console.Err();
    const std::vector<int> pans = PansFrom(*watch, before);
    const std::vector<double> times = watch->TimesFrom(before);
    ASSERT_EQ(pans.size(), times.size());
    size_t first = pans.size(), last = pans.size();
    int between = 0;
    for (size_t i = 0; i < pans.size(); ++i) {
        if (pans[i] != from && first == pans.size())
            first = i;
        if (pans[i] == DEVICE_CUE_PANS[2] && last == pans.size())
            last = i;
        if (pans[i] > from && pans[i] < DEVICE_CUE_PANS[2])
            ++between;
    }
    ASSERT_LT(last, pans.size());
    EXPECT_GE(between, 3) << watch->Out();
    // Fading in on 3.0 s: well beyond the cue's own 1.0 s.
    const double fadeMs = times[last] - times[first > 0 ? first - 1 : 0];
    EXPECT_GT(fadeMs, 2000) << watch->Out();
    EXPECT_LT(fadeMs, 6000) << watch->Out();
    ASSERT_TRUE(console.WaitTransport(0, [](const TransportLine& t) { return t.current == 2; })) << console.Err();

    // At cue 0: reset, the devices' pan back at device cue 0's.
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::optional<KeyLine> idle = PressKey(console, 300);
            return idle && idle->active == 2 && idle->state == DEVCUE_IDLE;
        },
        30000))
        << console.Err();
    ASSERT_TRUE(MacroGoTo(console, KEY_F11, 0)) << console.Err();
    key = PressKey(console, RELOC);
    ASSERT_TRUE(key.has_value()) << console.Err();
    EXPECT_EQ(key->active, 0);
    EXPECT_EQ(key->next, 1);
    EXPECT_EQ(key->state, DEVCUE_IDLE);
    EXPECT_TRUE(watch->WaitForSlot(SPOT_PAN_SLOT, 0, 30000)) << watch->Out();
    EXPECT_EQ(console.Quit(), 0) << console.Err();
}

}  // namespace

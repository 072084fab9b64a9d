// The device crossfade's branch-free passes against a plain walk of the outputs one by one, in
// doubles, as the fade is defined: every tick of whole fades over random cues, times, delays and
// parked outputs must give the same frame, the same running values and the same countdowns, in
// both builds of the passes. Any faster arithmetic for the passes has to keep this test green.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "console/devices/DeviceCrossfade.h"
#include "console/devices/testsupport/TestDevices.h"
#include "console/records/TickPasses.h"

namespace {

// The tables one tick reads and writes, copied out of the store.
struct WalkTables {
    std::vector<uint8_t> frame;
    std::vector<double> current;
    std::vector<uint16_t> inTimes, outTimes, inDelays, outDelays;

    explicit WalkTables(const ConsoleStore& store)
        : frame(store.currentLevels.levels, store.currentLevels.levels + DEVICE_OUTPUTS),
          current(store.deviceFadeCurrent, store.deviceFadeCurrent + DEVICE_OUTPUTS),
          inTimes(store.inTimes, store.inTimes + DEVICE_OUTPUTS),
          outTimes(store.outTimes, store.outTimes + DEVICE_OUTPUTS),
          inDelays(store.inDelays, store.inDelays + DEVICE_OUTPUTS),
          outDelays(store.outDelays, store.outDelays + DEVICE_OUTPUTS)
    {
    }
};

uint8_t Rounded(double value)
{
    return static_cast<uint8_t>(static_cast<int>(value + 0.5));
}

// One tick of the per-output part of the fade, one output after another with plain branches.
void WalkOneTick(const ConsoleStore& store, WalkTables& t)
{
    const uint8_t* targets = store.incomingLevels.levels;
    auto parked = [&](int k) { return (store.devicesState[k].load() & DEVSTATE_PARKED) != 0; };
    auto put = [&](int k, uint8_t level) { t.frame[k] = parked(k) ? store.deviceParkLevels[k] : level; };
    for (int k = 0; k < DEVICE_OUTPUTS; ++k) {
        const double step = store.deviceFadeStep[k];
        const int32_t flags = store.deviceOutputFlags[k];
        if (step == 0) {
            uint16_t& inSide = t.inDelays[k] > 0 ? t.inDelays[k] : t.inTimes[k];
            uint16_t& outSide = t.outDelays[k] > 0 ? t.outDelays[k] : t.outTimes[k];
            inSide -= inSide > 0;
            outSide -= outSide > 0;
            continue;
        }
        const bool rising = step > 0;
        uint16_t& delay = rising ? t.inDelays[k] : t.outDelays[k];
        uint16_t& time = rising ? t.inTimes[k] : t.outTimes[k];
        if (delay > 0) {
            --delay;
            continue;
        }
        if (flags & DEVPARAM_SNAP) {
            put(k, targets[k]);
            continue;
        }
        t.current[k] += step;
        const double value = t.current[k];
        if (flags & DEVPARAM_16BIT_FINE) {
            const double target = targets[k - 1] * 256.0 + targets[k];
            const bool ahead = rising ? value < target : value > target;
            const int whole = ahead ? static_cast<int>(value + 0.5) : static_cast<int>(target);
            put(k - 1, static_cast<uint8_t>(whole >> 8));
            put(k, static_cast<uint8_t>(whole & 0xFF));
        } else {
            const bool ahead = rising ? value < targets[k] : value > targets[k];
            put(k, ahead ? Rounded(value) : targets[k]);
        }
        time -= time > 0;
    }
}

struct RandomFade {
    std::unique_ptr<ConsoleStore> store = std::make_unique<ConsoleStore>();
    std::unique_ptr<DeviceCueRecord> from = std::make_unique<DeviceCueRecord>();
    std::unique_ptr<DeviceCueRecord> to = std::make_unique<DeviceCueRecord>();
    SetupShow setup{};

    // Times and delays short enough that each fade runs to its end in the test, 0 included
    // (a time of 0 is an infinite step); every sixth output parked in some runs.
    RandomFade(unsigned seed, bool withParks)
    {
        std::mt19937 random(seed);
        InitConsoleStore(*store);
        for (int d = 0; d < 64; ++d)
            LayOutMovingLight(store->devices[d], d + 1, static_cast<uint16_t>(d / 32), (d % 32) * 16, 16,
                              random() % 4 == 0 ? DEVPARAM_SNAP : DEVPARAM_FADE, 10);
        auto small = [&](int most) { return static_cast<uint16_t>(random() % (most + 1)); };
        for (int k = 0; k < DEVICE_OUTPUTS; ++k) {
            from->levels[k] = static_cast<uint8_t>(random());
            // Some outputs keep their level: they rest and count both sides down.
            to->levels[k] = random() % 8 == 0 ? from->levels[k] : static_cast<uint8_t>(random());
            from->outTimes[k] = small(40);
            from->outDelays[k] = small(6);
            to->inTimes[k] = random() % 16 == 0 ? 0 : small(40);
            to->inDelays[k] = small(6);
            if (withParks && k % 6 == 0) {
                store->devicesState[k].store(DEVSTATE_PARKED);
                store->deviceParkLevels[k] = static_cast<uint8_t>(random());
            }
        }
        from->outTime = small(30);
        to->inTime = small(30);
        setup.defaultCrossfadeTime = 7;
        LoadDeviceCrossfadeOwnTimes(*store, from.get(), to.get(), setup);
        PrepareDeviceCrossfade(*store);
    }
};

struct WalkCase {
    unsigned seed;
    bool parks;
    bool avx2;
};

class PassesAgainstTheWalk : public testing::TestWithParam<WalkCase> {
protected:
    void TearDown() override { g_tickPassesAvx2Allowed.store(true); }
};

TEST_P(PassesAgainstTheWalk, EveryTickGivesTheSameOutputsValuesAndCountdowns)
{
    const WalkCase c = GetParam();
    g_tickPassesAvx2Allowed.store(c.avx2);
    RandomFade fade(c.seed, c.parks);
    ConsoleStore& store = *fade.store;
    WalkTables walk(store);
    int ticks = 0;
    for (int running = 1; running && ticks < 200; ++ticks) {
        WalkOneTick(store, walk);
        running = StepDeviceCrossfade(store);
        for (int k = 0; k < DEVICE_OUTPUTS; ++k) {
            ASSERT_EQ(int{store.currentLevels.levels[k]}, int{walk.frame[k]}) << "output " << k << " tick " << ticks;
            ASSERT_EQ(std::memcmp(&store.deviceFadeCurrent[k], &walk.current[k], sizeof(double)), 0)
                << "output " << k << " tick " << ticks;
            ASSERT_EQ(store.inTimes[k], walk.inTimes[k]) << "output " << k << " tick " << ticks;
            ASSERT_EQ(store.outTimes[k], walk.outTimes[k]) << "output " << k << " tick " << ticks;
            ASSERT_EQ(store.inDelays[k], walk.inDelays[k]) << "output " << k << " tick " << ticks;
            ASSERT_EQ(store.outDelays[k], walk.outDelays[k]) << "output " << k << " tick " << ticks;
        }
    }
    // The fade ran to its end, past every output's target.
    EXPECT_LT(ticks, 200);
    EXPECT_GT(ticks, 10);
}

std::vector<WalkCase> WalkCases()
{
    std::vector<WalkCase> cases;
    for (unsigned seed = 1; seed <= 6; ++seed)
        for (bool avx2 : {true, false})
            cases.push_back({seed, seed % 2 == 0, avx2});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(RandomFades, PassesAgainstTheWalk, testing::ValuesIn(WalkCases()),
                         [](const testing::TestParamInfo<WalkCase>& info) {
                             return "seed" + std::to_string(info.param.seed) + (info.param.parks ? "_parked" : "") +
                                    (info.param.avx2 ? "_avx2" : "_default");
                         });

}  // namespace

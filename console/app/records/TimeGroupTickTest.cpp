// The channel time-group operations beside the running playback clock: each one runs inside the
// transport's guard while GO and BACK fades between the two cues it writes run in the tick (the
// thread check runs this).
#include "console/showfile/TimeGroupOps.h"

#include <gtest/gtest.h>

#include <cstring>

#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackClock.h"
#include "platform/Timer.h"

namespace {

constexpr int kBlock = 64;  // channels of a group

// The groups of cue k agree with its time arrays: at most one group, its channels carry its in
// time, the others none.
void ExpectGroupsAgreeWithTimes(const CueRecord& cue, int k)
{
    ASSERT_LE(cue.timeGroupCount, 1) << k;
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        if (cue.timeGroupOf[c] == 0)
            EXPECT_EQ(cue.inTimes[c], 0) << k << ":" << c;
        else
            EXPECT_EQ(cue.inTimes[c], cue.timeGroups[0].inTime) << k << ":" << c;
    }
}

TEST(TimeGroupOpsTick, FiveHundredOperationsTakeTurnsWithGoAndBackFades)
{
    HeadlessConsole console;
    ASSERT_TRUE(console.Ready());
    // Channels 1-256 rise from cue 1 to cue 2 and from cue 2 to cue 3, each in three ticks; the
    // clock ticks at its fastest, so that fades start and end all along the operations.
    CueRecord* cues[3] = {console.AddCue(1.0f, 3), console.AddCue(2.0f, 3), console.AddCue(3.0f, 3)};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(cues[i], nullptr);
        std::memset(cues[i]->levels, 80 * (i + 1), 4 * kBlock);
    }
    console.Restart();
    SetTickSpeedPosition(console.Clock().tickDivider, 0);
    CueTransport& transport = console.Transport();
    LiveOutputState& live = console.Live();
    ASSERT_TRUE(console.StartThreads());

    // GO and BACK by turns between cues 1, 2 and 3; the operations write cue 2 (with cue 1's out
    // times) and cue 3 (with cue 2's), the pairs that the fades' ends load, without waiting for
    // the tick in between: only the guard keeps them apart.
    int changed = 0;
    int fades = 0;
    int besideAFade = 0;
    const uint64_t deadline = platform::MonotonicMicros() + 60'000'000;
    int i = 0;
    for (; (i < 500 || fades < 8) && platform::MonotonicMicros() < deadline; ++i) {
        if (live.transportState.load() == TRANSPORT_IDLE) {
            const int current = console.Show().currentCue.load();
            if (current <= 1 || (fades % 4 < 2 && current < 3))
                transport.OnGo();
            else
                transport.OnBack();
            ++fades;
        } else {
            ++besideAFade;
        }
        TimeGroupEdit edit{};
        edit.cue = 2 + (i / 3) % 2;
        edit.group = 0;
        std::strcpy(edit.record.name, "Stress");
        edit.record.inTime = static_cast<uint16_t>(1 + i % 7);
        edit.record.inDelay = static_cast<uint16_t>(i % 3);
        const int block = (i / 6) % 4;
        switch (i % 3) {
        case 0:
            edit.kind = TIME_GROUP_EDIT_ADD;
            std::memset(edit.mask + block * kBlock, 1, kBlock);
            break;
        case 1:
            edit.kind = TIME_GROUP_EDIT_MODIFY;
            std::memset(edit.mask + block * kBlock, 1, kBlock / 2);
            break;
        default:
            edit.kind = TIME_GROUP_EDIT_DELETE;
            break;
        }
        {
            TransportAccess access(transport.Guard());
            const int result = ApplyTimeGroupEdit(console.Show(), edit);
            // The crossfade pair is reloaded while the transport is idle only: a reload restarts
            // a running fade's times.
            if (result != 0 && live.transportState.load() == TRANSPORT_IDLE)
                transport.ReloadCuePair();
            changed += result;
        }
        // The operations are spread over the fades (about one a millisecond); the messages the
        // tick posts are taken now and then.
        const uint64_t next = platform::MonotonicMicros() + 1000;
        while (platform::MonotonicMicros() < next) {
        }
        if (i % 50 == 0)
            console.PumpMessages(0);
    }
    console.StopThreads();
    console.PumpMessages(0);

    EXPECT_GE(i, 500);
    EXPECT_EQ(changed, i);
    EXPECT_GE(fades, 8);
    EXPECT_GT(besideAFade, 0) << "no operation ran while a fade did";
    for (int k = 2; k <= 3; ++k)
        ExpectGroupsAgreeWithTimes(console.Show().cues.load()[k], k);
}

}  // namespace

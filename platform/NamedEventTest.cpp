/*
 * Checks the named event inside one process and against the peer program, which opens events by
 * name and answers through its exit code or a ready event. Wait(0) is the usual probe: it polls
 * without blocking and consumes a pending set, so a true followed by a false means exactly one
 * wake was there. Test and peer must agree on the suffixes .ready and .ev. A PeerReady has to be
 * created before its peer starts, because the peer only opens that event.
 */
#include "platform/NamedEvent.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>

#include "platform/LastError.h"
#include "platform/PlatformPeerPattern.h"
#include "platform/PlatformTestSupport.h"
#include "platform/Process.h"
#include "platform/SharedMemory.h"
#include "platform/Timer.h"

namespace platform {
namespace {

using test::PeerProgram;
using test::PeerReady;
using test::UniqueName;

TEST(NamedEvent, TwoSetsByAnotherProcessBeforeAWaitWakeExactlyOneWait)
{
    const std::string name = UniqueName("twice");
    NamedEvent ev;
    ASSERT_TRUE(ev.Create(name));
    ChildProcess peer;
    ASSERT_TRUE(peer.Spawn({PeerProgram(), "set-twice", name}));
    // Once the peer has ended, both sets are in the FIFO. They outlive the peer because ev holds
    // the FIFO open.
    ASSERT_TRUE(peer.Wait(10000));
    ASSERT_EQ(peer.ExitCode(), 0);
    EXPECT_TRUE(ev.Wait(0));
    EXPECT_FALSE(ev.Wait(0));
}

TEST(NamedEvent, ASetWakesOnlyOneOfTwoWaitingProcesses)
{
    const std::string name = UniqueName("one-waiter");
    NamedEvent ev;
    PeerReady ready;
    ASSERT_TRUE(ev.Create(name));
    ASSERT_TRUE(ready.Create(name));
    ChildProcess a, b;
    ASSERT_TRUE(ready.Start(a, {"wait", name, "20000"}));
    // The ready event resets itself when Start consumes it, so one PeerReady serves both peers in
    // turn.
    ASSERT_TRUE(ready.Start(b, {"wait", name, "20000"}));

    // A peer reports ready just before it waits. A set that lands in between is not lost, since
    // its byte stays in the FIFO.
    ASSERT_TRUE(ev.Set());
    // Whichever wakes first consumes the set; the other must still be waiting afterwards.
    const uint64_t start = MonotonicMicros();
    while (a.IsRunning() && b.IsRunning() && MonotonicMicros() - start < 10'000'000)
        SleepMicros(1000);
    // If neither peer ended within the 10 seconds, woken is b, still running, and the assertion
    // below fails. If both ended, other is b and its Wait returns true, which fails the test as
    // well.
    ChildProcess& woken = a.IsRunning() ? b : a;
    ChildProcess& other = a.IsRunning() ? a : b;
    ASSERT_FALSE(woken.IsRunning());
    EXPECT_EQ(woken.ExitCode(), 0);
    EXPECT_FALSE(other.Wait(200)) << "one set woke both waiters";
    EXPECT_FALSE(ev.Wait(0)) << "the woken waiter left the event set";

    // Shows that the other peer was still able to wake, and lets it end before the test does.
    ASSERT_TRUE(ev.Set());
    ASSERT_TRUE(other.Wait(10000));
    EXPECT_EQ(other.ExitCode(), 0);
}

TEST(NamedEvent, APeerKilledWithSigkillLeavesNothingThatBlocksTheNextStart)
{
    const std::string name = UniqueName("killed");
    PeerReady ready;
    ASSERT_TRUE(ready.Create(name));
    // The second pass starts a peer under the same name while the block and event of the killed
    // one still exist.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first start" : "start after SIGKILL");
        ChildProcess peer;
        ASSERT_TRUE(ready.Start(peer, {"create-and-hang", name})) << "peer could not create its block and event";
        // The peer marked its new block and set its new event once.
        SharedMemory block;
        NamedEvent ev;
        ASSERT_TRUE(block.Open(name, PEER_BLOCK_SIZE));
        ASSERT_TRUE(ev.Open(name + ".ev"));
        EXPECT_EQ(block.As<uint8_t>()[0], 0xEE);
        EXPECT_TRUE(ev.Wait(0));
        EXPECT_FALSE(ev.Wait(0));
        // SIGKILL runs no destructors, so the names stay behind for the next pass.
        peer.Kill(SIGKILL);
        ASSERT_TRUE(peer.Wait(10000));
        // A death by signal is reported as 128 plus the signal number: 137 for SIGKILL, which is
        // 9.
        EXPECT_EQ(peer.ExitCode(), 128 + SIGKILL);
    }
    // The creators were killed, and a handle that only opened the event does not remove its name,
    // so the test does it.
    SharedMemory::Remove(name);
    NamedEvent::Remove(name + ".ev");
}

TEST(NamedEvent, ACreateClearsASetLeftByAnEarlierRun)
{
    const std::string name = UniqueName("stale-set");
    NamedEvent first;
    ASSERT_TRUE(first.Create(name));
    first.Set();
    NamedEvent second;
    // Create unlinks the old FIFO and makes another. The set stays in the old one, which first
    // still holds open.
    ASSERT_TRUE(second.Create(name));
    EXPECT_FALSE(second.Wait(0));
}

TEST(NamedEvent, OpenFailsWhenNoEventOfThatNameExists)
{
    NamedEvent ev;
    EXPECT_FALSE(ev.Open(UniqueName("missing")));
    EXPECT_FALSE(ev.IsOpen());
    EXPECT_FALSE(ev.Set());
}

TEST(NamedEvent, ResetClearsAPendingSet)
{
    const std::string name = UniqueName("reset");
    NamedEvent setter, waiter;
    ASSERT_TRUE(setter.Create(name));
    ASSERT_TRUE(waiter.Open(name));
    setter.Set();
    waiter.Reset();
    EXPECT_FALSE(waiter.Wait(0));
}

TEST(NamedEvent, ASecondPollerFindsNothingToConsume)
{
    const std::string name = UniqueName("pollers");
    NamedEvent a, b;
    ASSERT_TRUE(a.Create(name));
    ASSERT_TRUE(b.Open(name));
    a.Set();
    // Both handles share one FIFO: b takes the byte, so a reads EAGAIN and returns false.
    EXPECT_TRUE(b.TryConsume());
    EXPECT_FALSE(a.TryConsume());
}

TEST(NamedEvent, ManySetsBeyondTheFifoCapacityStillCountAsOne)
{
    const std::string name = UniqueName("flood");
    NamedEvent ev;
    ASSERT_TRUE(ev.Create(name));
    // More sets than the 4096 bytes asked for, or the usual 64 KB of a pipe, can hold. Once the
    // FIFO is full, Set gets EAGAIN and still returns true, because the event is already set.
    for (int i = 0; i < 100000; ++i)
        ASSERT_TRUE(ev.Set());
    EXPECT_TRUE(ev.Wait(0));
    EXPECT_FALSE(ev.Wait(0));
}

TEST(NamedEvent, TheCreatorsCloseRemovesTheNameButNotANewerEventOfThatName)
{
    const std::string name = UniqueName("close");
    NamedEvent old, newer;
    ASSERT_TRUE(old.Create(name));
    ASSERT_TRUE(newer.Create(name));  // as a restarted engine would
    // The path now names the newer FIFO, whose inode differs from the one old recorded, so Close
    // leaves the file alone.
    old.Close();
    EXPECT_TRUE(NamedEvent::Exists(name));
    newer.Close();
    EXPECT_FALSE(NamedEvent::Exists(name));
}

TEST(NamedEvent, ExistsAndRemoveFollowTheEvent)
{
    const std::string name = UniqueName("exists");
    EXPECT_FALSE(NamedEvent::Exists(name));
    NamedEvent ev;
    ASSERT_TRUE(ev.Create(name));
    EXPECT_TRUE(NamedEvent::Exists(name));
    NamedEvent::Remove(name);
    EXPECT_FALSE(NamedEvent::Exists(name));
}

// A failure says why: the event's descriptor is swapped for /dev/null opened the wrong way round,
// so the write or the read the call makes is refused (EBADF), and that refusal is what is recorded.
TEST(NamedEvent, ASetOrConsumeThatFailsRecordsTheRefusedCall)
{
    // One failing attempt per row: wrongWay is the access mode that makes it fail, call the name
    // LastError must hold afterwards.
    struct Row {
        const char* name;
        int wrongWay;
        const char* call;
        bool (*attempt)(NamedEvent&);
    } rows[] = {
        {"Set", O_RDONLY, "write", [](NamedEvent& ev) { return ev.Set(); }},
        {"TryConsume", O_WRONLY, "read", [](NamedEvent& ev) { return ev.TryConsume(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NamedEvent ev;
        ASSERT_TRUE(ev.Create(UniqueName("refused")));
        const int wrong = open("/dev/null", row.wrongWay | O_CLOEXEC);
        ASSERT_GE(wrong, 0);
        // Replaces the FIFO under the same descriptor number, so ev notices nothing and still
        // closes that number itself.
        ASSERT_EQ(dup3(wrong, ev.ReadFd(), O_CLOEXEC), ev.ReadFd());
        close(wrong);
        // A stale record goes in first, so the checks below cannot pass on something recorded
        // earlier.
        FailBecause("earlier", "call", "stale");
        EXPECT_FALSE(row.attempt(ev));
        EXPECT_EQ(LastError().call, row.call);
        EXPECT_EQ(LastError().code, EBADF);
    }
    NamedEvent closed;
    FailBecause("earlier", "call", "stale");
    // No write happens on a closed handle, yet the refusal is recorded under the same call name.
    EXPECT_FALSE(closed.Set());
    EXPECT_EQ(LastError().call, "write");
}

}  // namespace
}  // namespace platform

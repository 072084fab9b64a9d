#include "platform/InstanceLock.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/RuntimeFolder.h"

#include "platform/NamedEvent.h"
#include "platform/PlatformTestSupport.h"
#include "platform/Process.h"

namespace platform {
namespace {

using test::PeerProgram;
using test::PeerReady;
using test::UniqueName;

TEST(InstanceLock, ASecondInstanceIsRefusedAndAfterKill9ANewOneStarts)
{
    const std::string name = UniqueName("single");
    PeerReady ready;
    ASSERT_TRUE(ready.Create(name));

    ChildProcess first;
    ASSERT_TRUE(ready.Start(first, {"hold-lock", name}));
    EXPECT_TRUE(InstanceLock::IsHeld(name));
    EXPECT_EQ(InstanceLock::HolderPid(name), first.Pid());

    ChildProcess second;
    ASSERT_TRUE(second.Spawn({PeerProgram(), "hold-lock", name}));
    ASSERT_TRUE(second.Wait(10000));
    EXPECT_EQ(second.ExitCode(), 2) << "the second instance was not refused";

    first.Kill(SIGKILL);
    ASSERT_TRUE(first.Wait(10000));
    EXPECT_FALSE(InstanceLock::IsHeld(name));

    ChildProcess third;
    ASSERT_TRUE(ready.Start(third, {"hold-lock", name})) << "a killed holder still blocks the next start";
    EXPECT_EQ(InstanceLock::HolderPid(name), third.Pid());
    third.Kill(SIGKILL);
    third.Wait(10000);
}

TEST(InstanceLock, AHolderReleasesItsLockForTheNextAcquire)
{
    const std::string name = UniqueName("release");
    InstanceLock a, b;
    ASSERT_TRUE(a.Acquire(name));
    EXPECT_FALSE(b.Acquire(name));
    a.Release();
    EXPECT_FALSE(InstanceLock::IsHeld(name));
    EXPECT_EQ(InstanceLock::HolderPid(name), 0);
    EXPECT_TRUE(b.Acquire(name));
}

// A released lock leaves no file in the runtime folder; a start that opened the file just before
// its holder removed it takes the lock on the folder's new file, never on the removed one, so that
// two holders can never both think they hold it.
TEST(InstanceLock, AReleasedLockLeavesNoFileAndAStartThatOpenedTheOldOneTakesTheNewOne)
{
    const std::string name = UniqueName("gone");
    const std::string path = ObjectPath(name, ".lock");
    InstanceLock a;
    ASSERT_TRUE(a.Acquire(name));
    const int early = open(path.c_str(), O_RDONLY | O_CLOEXEC);  // the later start's open
    ASSERT_GE(early, 0);
    a.Release();
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "the lock file stayed";
    ASSERT_EQ(flock(early, LOCK_EX | LOCK_NB), 0) << "the removed file is lockable by itself";
    InstanceLock b, c;
    ASSERT_TRUE(b.Acquire(name)) << "the lock on the removed file blocked the new one";
    EXPECT_FALSE(c.Acquire(name));
    close(early);
    b.Release();
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

// A holder takes the lock before it writes its pid, and a holder killed without a word leaves
// its pid in the file: whatever the file says at that moment, the holder is the one named.
TEST(InstanceLock, TheHolderIsNamedWhateverItsFileSays)
{
    struct Row {
        const char* name;
        const char* text;  // the file's text when the new holder has just taken the lock
    } rows[] = {
        {"empty, the pid not yet written", ""},
        {"the pid of a holder killed long ago", "4194000\n"},
        {"a pid half written", "12"},
        {"no number at all", "locked\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = UniqueName("holder");
        const std::string path = ObjectPath(name, ".lock");
        ASSERT_FALSE(path.empty());
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t holder = fork();
        ASSERT_GE(holder, 0);
        if (holder == 0) {
            // Takes the lock as a starting instance does, and stops before its pid is written.
            const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            const bool locked = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
            const ssize_t written = locked ? write(fd, row.text, strlen(row.text)) : -1;
            const char done = written == static_cast<ssize_t>(strlen(row.text)) ? 1 : 0;
            if (write(pipeFds[1], &done, 1) != 1)
                _exit(1);
            pause();
            _exit(0);
        }
        close(pipeFds[1]);
        char done = 0;
        const bool told = read(pipeFds[0], &done, 1) == 1;
        close(pipeFds[0]);
        EXPECT_TRUE(told && done == 1);
        EXPECT_TRUE(InstanceLock::IsHeld(name));
        EXPECT_EQ(InstanceLock::HolderPid(name), holder);
        kill(holder, SIGKILL);
        int status = 0;
        waitpid(holder, &status, 0);
        EXPECT_FALSE(InstanceLock::IsHeld(name));
        EXPECT_EQ(InstanceLock::HolderPid(name), 0);
    }
}

// Watching a lock (a console polling for its engine's start) never makes the start refused.
TEST(InstanceLock, WatchingTheLockNeverRefusesAStart)
{
    const std::string name = UniqueName("watched");
    std::atomic<bool> stop{false};
    std::thread watcher([&] {
        while (!stop.load()) {
            InstanceLock::IsHeld(name);
            InstanceLock::HolderPid(name);
        }
    });
    int refused = 0;
    for (int i = 0; i < 3000; ++i) {
        InstanceLock lock;
        if (!lock.Acquire(name))
            ++refused;
    }
    stop.store(true);
    watcher.join();
    EXPECT_EQ(refused, 0) << "starts refused while the lock was only watched";
}

}  // namespace
}  // namespace platform

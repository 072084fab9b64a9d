/*
 * Makes calls of several platform classes fail on purpose and checks the record each leaves
 * behind, both its object field and its text. A second test checks that a failure on one thread
 * leaves another thread's record alone.
 */
#include "platform/LastError.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "platform/InstanceLock.h"
#include "platform/NamedEvent.h"
#include "platform/PlatformTestSupport.h"
#include "platform/Process.h"
#include "platform/RuntimeFolder.h"
#include "platform/SharedMemory.h"

namespace platform {
namespace {

using test::UniqueName;

// A failing call tells which call failed, on what object, and why, for the caller's log line.
TEST(LastError, AFailedCallNamesItsObjectAndTheReason)
{
    const std::string missing = UniqueName("missing");
    const std::string small = UniqueName("small");
    // Holds 64 bytes under a name that exists, so that the row asking for 4096 fails on the size
    // and not on a missing block.
    SharedMemory smallBlock;
    ASSERT_TRUE(smallBlock.Create(small, 64));
    // No two neighbouring rows expect the same object: the first two share a name but differ in
    // the suffix, .event and .shm. A call that failed without recording anything would leave the
    // previous row's object and be caught.
    const struct {
        const char* name;
        std::function<bool()> call;
        std::string object;
        std::string reason;
    } rows[] = {
        {"event that nobody created",
         [&] {
             NamedEvent e;
             return e.Open(missing);
         },
         ObjectPath(missing, ".event"), std::strerror(ENOENT)},
        {"block that nobody created",
         [&] {
             SharedMemory b;
             return b.Open(missing, 64);
         },
         ObjectPath(missing, ".shm"), std::strerror(ENOENT)},
        {"block smaller than asked",
         [&] {
             SharedMemory b;
             return b.Open(small, 4096);
         },
         ObjectPath(small, ".shm"), "holds 64 bytes, 4096 expected"},
        {"program that does not exist",
         [] {
             ChildProcess c;
             return c.Spawn({"/nonexistent/DrivexQ"});
         },
         "/nonexistent/DrivexQ", std::strerror(ENOENT)},
        {"name with a slash",
         [] {
             InstanceLock l;
             return l.Acquire("a/b");
         },
         "a/b", "not a valid object name"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(row.call());
        EXPECT_EQ(LastError().object, row.object);
        const std::string text = LastErrorText();
        EXPECT_NE(text.find(row.object), std::string::npos) << text;
        // Searched for as a part, since the text also holds the name of the call, which the rows
        // leave open.
        EXPECT_NE(text.find(row.reason), std::string::npos) << text;
    }
}

TEST(LastError, EachThreadKeepsItsOwn)
{
    NamedEvent e;
    EXPECT_FALSE(e.Open(UniqueName("here")));
    // A copy, because LastError returns a reference to the live record.
    const std::string here = LastError().object;
    std::thread([] {
        SharedMemory b;
        EXPECT_FALSE(b.Open(UniqueName("there"), 8));
    }).join();
    // Checked after the join, when the other thread's failure has surely been recorded; a shared
    // record would now name that thread's block.
    EXPECT_EQ(LastError().object, here);
}

}  // namespace
}  // namespace platform

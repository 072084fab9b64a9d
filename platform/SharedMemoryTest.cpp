/*
 * Puts named blocks through real mappings: one test shares a block with a child process, while the
 * others let several SharedMemory objects in one process meet on the same name. Each test that
 * makes a block takes its name from UniqueName. Blocks left open at the end of a test go with the
 * destructors of their objects, so declaration order and the explicit Close calls decide who still
 * holds a name. MappingPermissions asks the kernel how a mapping was really made, which spares the
 * read-only test a faulting write.
 */
#include "platform/SharedMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/NamedEvent.h"
#include "platform/PlatformPeerPattern.h"
#include "platform/PlatformTestSupport.h"
#include "platform/Process.h"

namespace platform {
namespace {

using test::PeerProgram;
using test::UniqueName;

TEST(SharedMemory, TwoProcessesShareOneNamedBlockOf4096Bytes)
{
    const std::string name = UniqueName("block");
    SharedMemory block;
    NamedEvent done;
    ASSERT_TRUE(block.Create(name, PEER_BLOCK_SIZE));
    // The event exists and the pattern is written before the spawn, so the peer can find both
    // however fast it starts.
    ASSERT_TRUE(done.Create(name + ".done"));
    auto* bytes = block.As<uint8_t>();
    for (std::size_t i = 0; i < PEER_BLOCK_SIZE; ++i)
        bytes[i] = TestPattern(i);

    ChildProcess peer;
    ASSERT_TRUE(peer.Spawn({PeerProgram(), "block", name}));
    ASSERT_TRUE(peer.Wait(10000));
    ASSERT_EQ(peer.ExitCode(), 0) << "3 open failed, 4 our pattern not seen, 5 event failed";
    // The peer has already exited, so its signal must be there by now: a zero timeout checks that
    // without waiting.
    EXPECT_TRUE(done.Wait(0));
    for (std::size_t i = 0; i < PEER_BLOCK_SIZE; ++i)
        ASSERT_EQ(bytes[i], PeerPattern(i)) << "byte " << i;
}

TEST(SharedMemory, ANewBlockIsZeroFilledEvenOverAStaleOne)
{
    const std::string name = UniqueName("stale");
    SharedMemory first;
    ASSERT_TRUE(first.Create(name, 4096));
    // Marks a byte of the first block, which stays open: the mark would show up below if the
    // second Create took over the old contents.
    first.As<uint8_t>()[100] = 0xAB;
    SharedMemory second;  // as a restarted console would, while the old name still exists
    ASSERT_TRUE(second.Create(name, 4096));
    EXPECT_EQ(second.As<uint8_t>()[100], 0);
}

TEST(SharedMemory, OpenFailsWithoutABlockOrWhenTheBlockIsTooSmall)
{
    const std::string name = UniqueName("small");
    SharedMemory opener;
    EXPECT_FALSE(opener.Open(name, 4096));
    SharedMemory creator;
    ASSERT_TRUE(creator.Create(name, 1024));
    // The same opener is used after failures, so a refused Open must leave it fit for another try.
    // Here 4096 exceeds the 1024 bytes made.
    EXPECT_FALSE(opener.Open(name, 4096));
    EXPECT_TRUE(opener.Open(name, 1024));
}

// The permissions of the mapping that holds address, as /proc/self/maps gives them ("r--s").
std::string MappingPermissions(const void* address)
{
    std::ifstream maps("/proc/self/maps");
    const auto at = reinterpret_cast<uintptr_t>(address);
    for (std::string line; std::getline(maps, line);) {
        uintptr_t from = 0, to = 0;
        // Four flag characters and the NUL; %4s stops at that many.
        char permissions[5] = {};
        // The end address of a maps line is exclusive, hence at < to. An address in no range gives
        // an empty text, which matches no expected permissions.
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, permissions) == 3 && at >= from && at < to)
            return permissions;
    }
    return {};
}

TEST(SharedMemory, AReadOnlyOpenerSeesTheOwnersWritesThroughAMappingItCannotWrite)
{
    const std::string name = UniqueName("observer");
    SharedMemory reader;
    EXPECT_FALSE(reader.OpenReadOnly(name, 64));
    SharedMemory creator;
    ASSERT_TRUE(creator.Create(name, 64));
    ASSERT_TRUE(reader.OpenReadOnly(name, 64));
    // Written after the reader mapped the block, so seeing it proves shared memory and not a copy
    // taken at opening.
    creator.As<uint8_t>()[7] = 0x5A;
    EXPECT_EQ(reader.As<const uint8_t>()[7], 0x5A);
    // The last letter tells a shared mapping (s) from a private copy-on-write one (p).
    EXPECT_EQ(MappingPermissions(reader.Data()), "r--s");
    EXPECT_EQ(MappingPermissions(creator.Data()), "rw-s");
    EXPECT_FALSE(reader.OpenReadOnly(name, 128));
    // The reader is no owner: its close leaves the name.
    reader.Close();
    EXPECT_TRUE(SharedMemory::Exists(name));
}

TEST(SharedMemory, TheCreatorRemovesTheNameWhenItCloses)
{
    const std::string name = UniqueName("owner");
    SharedMemory creator;
    ASSERT_TRUE(creator.Create(name, 64));
    EXPECT_TRUE(SharedMemory::Exists(name));
    creator.Close();
    EXPECT_FALSE(SharedMemory::Exists(name));
}

TEST(SharedMemory, AnOldCreatorsCloseLeavesANewerBlockOfTheSameName)
{
    const std::string name = UniqueName("newer");
    SharedMemory old, newer;
    ASSERT_TRUE(old.Create(name, 64));
    ASSERT_TRUE(newer.Create(name, 64));
    // The second Create put a new file under the name, so the inode the old object remembers no
    // longer matches and its Close must leave the name alone.
    old.Close();
    EXPECT_TRUE(SharedMemory::Exists(name));
}

TEST(SharedMemory, NamesWithASlashAreRefused)
{
    SharedMemory block;
    EXPECT_FALSE(block.Create("../escape", 64));
    EXPECT_FALSE(block.Create("", 64));
}

}  // namespace
}  // namespace platform

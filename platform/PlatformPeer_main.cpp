// The other process of the platform tests: opens what the test created, acts on it, and reports
// through named events and its exit code, as an engine would with the console.
//
//   platform_peer block NAME            write the peer pattern over the 4096-byte block NAME, set NAME.done
//   platform_peer set-twice EVENT       set EVENT twice, then exit
//   platform_peer wait EVENT MS         set EVENT.ready, wait up to MS for EVENT; exit 0 woken, 1 not
//   platform_peer create-and-hang NAME  create block NAME, event NAME.ev (set), then set NAME.ready and hang
//   platform_peer hold-lock NAME        take the lock NAME (exit 2 when refused), set NAME.ready, hang
//   platform_peer reg-writer            rewrite values in the user settings store until killed
//   platform_peer runtime-folder NAME   print the runtime folder, create block NAME there and start
//                                       "runtime-folder-child NAME", which prints its own runtime
//                                       folder and reads the block; exit 0 when both sides met
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/InstanceLock.h"
#include "platform/LastError.h"
#include "platform/NamedEvent.h"
#include "platform/PlatformPeerPattern.h"
#include "platform/Process.h"
#include "platform/RegistryStore.h"
#include "platform/RuntimeFolder.h"
#include "platform/SharedMemory.h"

using namespace platform;

namespace {

bool SetNamed(const std::string& name)
{
    NamedEvent ev;
    return ev.Open(name) && ev.Set();
}

[[noreturn]] void Hang()
{
    for (;;)
        pause();
}

int Block(const std::string& name)
{
    SharedMemory block;
    if (!block.Open(name, PEER_BLOCK_SIZE))
        return 3;
    auto* bytes = block.As<uint8_t>();
    for (std::size_t i = 0; i < PEER_BLOCK_SIZE; ++i)
        if (bytes[i] != TestPattern(i))
            return 4;
    for (std::size_t i = 0; i < PEER_BLOCK_SIZE; ++i)
        bytes[i] = PeerPattern(i);
    return SetNamed(name + ".done") ? 0 : 5;
}

int SetTwice(const std::string& name)
{
    NamedEvent ev;
    if (!ev.Open(name))
        return 3;
    return ev.Set() && ev.Set() ? 0 : 4;
}

int Wait(const std::string& name, int ms)
{
    NamedEvent ev;
    if (!ev.Open(name) || !SetNamed(name + ".ready"))
        return 3;
    return ev.Wait(ms) ? 0 : 1;
}

int CreateAndHang(const std::string& name)
{
    SharedMemory block;
    NamedEvent ev;
    if (!block.Create(name, PEER_BLOCK_SIZE) || !ev.Create(name + ".ev"))
        return 3;
    block.As<uint8_t>()[0] = 0xEE;  // a mark the next run must not inherit
    ev.Set();                       // a set the next run must not inherit
    if (!SetNamed(name + ".ready"))
        return 4;
    Hang();
}

int HoldLock(const std::string& name)
{
    InstanceLock lock;
    if (!lock.Acquire(name))
        return 2;
    if (!SetNamed(name + ".ready"))
        return 4;
    Hang();
}

int RegWriter()
{
    const std::string key = "Software\\Kelmarin\\Brevantor\\CurrentVersion";
    if (RegistryStore::CreateKey(RegHive::CurrentUser, key) != RegResult::Ok)
        return 3;
    // Values of changing size, so that a write cut anywhere would show as a damaged file.
    for (uint32_t n = 0;; ++n) {
        std::string text(static_cast<std::size_t>(n % 3000), static_cast<char>('a' + n % 26));
        if (RegistryStore::WriteValue(RegHive::CurrentUser, key, "Text" + std::to_string(n % 7),
                                      RegValue::FromString(text)) != RegResult::Ok ||
            RegistryStore::WriteValue(RegHive::CurrentUser, key, "Counter", RegValue::FromDword(n)) != RegResult::Ok)
            return 4;
    }
}

constexpr uint8_t MEETING_MARK = 0x5A;

int RuntimeFolderParent(const char* self, const std::string& blockName)
{
    std::printf("parent %s\n", RuntimeFolder().c_str());
    std::fflush(stdout);
    SharedMemory block;
    if (!block.Create(blockName, 4096)) {
        std::fprintf(stderr, "platform_peer: %s\n", LastErrorText().c_str());
        return 3;
    }
    block.As<uint8_t>()[0] = MEETING_MARK;
    ChildProcess child;
    if (!child.Spawn({self, "runtime-folder-child", blockName}) || !child.Wait(10000))
        return 4;
    return child.ExitCode();
}

int RuntimeFolderChild(const std::string& blockName)
{
    std::printf("child %s\n", RuntimeFolder().c_str());
    std::fflush(stdout);
    SharedMemory block;
    if (!block.Open(blockName, 4096)) {
        std::fprintf(stderr, "platform_peer child: %s\n", LastErrorText().c_str());
        return 5;
    }
    return block.As<uint8_t>()[0] == MEETING_MARK ? 0 : 6;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 64;
    const std::string mode = argv[1];
    const std::string name = argc > 2 ? argv[2] : "";
    if (mode == "block" && argc == 3)
        return Block(name);
    if (mode == "set-twice" && argc == 3)
        return SetTwice(name);
    if (mode == "wait" && argc == 4)
        return Wait(name, std::atoi(argv[3]));
    if (mode == "create-and-hang" && argc == 3)
        return CreateAndHang(name);
    if (mode == "hold-lock" && argc == 3)
        return HoldLock(name);
    if (mode == "reg-writer")
        return RegWriter();
    if (mode == "runtime-folder" && argc == 3)
        return RuntimeFolderParent(argv[0], name);
    if (mode == "runtime-folder-child" && argc == 3)
        return RuntimeFolderChild(name);
    std::fprintf(stderr, "platform_peer: unknown mode %s\n", mode.c_str());
    return 64;
}

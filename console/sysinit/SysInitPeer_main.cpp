// The other process of the system initialisation tests: it saves the program settings over and
// over until it is killed, or builds the application environment under the address-space limit
// it was started with.
//
//   sysinit_peer save <ApplData folder> <libShowlift.so>
//       loads ProgramSetup.bin of that folder, prints "ready", then saves it forever, each record
//       filled at 3439 with one byte value (the save count), so that a torn file shows.
//   sysinit_peer size
//       prints the process's address-space size in bytes.
//   sysinit_peer environment
//       prints "result=<n> areas=<null|mapped> growth=<bytes>" after CreateApplicationEnvironment:
//       growth is how much the address space grew through it.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "console/records/ShowObject.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/sysinit/ApplicationEnvironment.h"
#include "console/sysinit/ProgramSetup.h"
#include "console/sysinit/ShowliftLink.h"
#include "platform/TextCodec.h"

namespace {

long long AddressSpaceBytes()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmSize:", 0) == 0)
            return std::atoll(line.c_str() + 7) * 1024;
    return -1;
}

bool AllAreasNull(const ShowTableAreas& areas)
{
    const auto* pointers = reinterpret_cast<void* const*>(&areas);
    for (std::size_t i = 0; i < sizeof areas / sizeof(void*); ++i)
        if (pointers[i] != nullptr)
            return false;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    if (mode == "size") {
        std::printf("%lld\n", AddressSpaceBytes());
        return 0;
    }
    if (mode == "environment") {
        const long long before = AddressSpaceBytes();
        DesktopValues desktop;
        const int result = CreateApplicationEnvironment(desktop);
        const long long growth = AddressSpaceBytes() - before;
        std::printf("result=%d areas=%s growth=%lld\n", result,
                    AllAreasNull(GlobalShowTableAreas()) ? "null" : "mapped", growth);
        return 0;
    }
    if (mode == "save" && argc == 4) {
        platform::CopyToField(ConsoleSetupFolders().SetupFoldersMain.applDataFolder, SETUP_PATH_SIZE,
                              platform::Utf8ToCp1252(argv[2]));
        std::string error;
        if (!LoadShowlift(argv[3], &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 3;
        }
        if (LoadProgramSetup() != 1)
            return 4;
        ConsoleSetupFolders().CurrentSetupFolders = &ConsoleSetupFolders().SetupFoldersMain;
        std::printf("ready\n");
        std::fflush(stdout);
        for (unsigned count = 1;; ++count) {
            std::memset(SystemInit().ProgramSetup.reserved3439, static_cast<int>(count & 0xFF),
                        sizeof SystemInit().ProgramSetup.reserved3439);
            if (SaveProgramSetup(DesktopValues{}) != 1)
                return 5;
        }
    }
    return 2;
}

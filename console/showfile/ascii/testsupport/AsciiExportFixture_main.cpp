// Writes the export of one small show in each dialect, for the tests of programs that read light-cue
// files (the viewer's): standard.asc, presto.asc and congo.asc in the folder given, and on standard
// output the counts the show holds. Test-only.
//   ascii_export_fixture FOLDER
#include <cstdio>
#include <cstring>
#include <string>

#include "console/showfile/ascii/AsciiExport.h"
#include "console/showfile/ascii/testsupport/LinkedCueforge.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"

namespace {

// Cues 1, 2 and 2.5 (cue 0 is the list's head), two groups, one named submaster on page 2 and
// channel 12 on output 3 at half.
void Fill(ShowObject& show)
{
    CueRecord* cues = show.cues.load();
    for (int i = 1; i < 4; ++i)
        std::memset(&cues[i], 0, sizeof cues[i]);
    cues[1].number = 1;
    cues[1].levels[2] = 255;
    cues[1].defaultOutTime = 30;
    cues[2].number = 2;
    std::memset(cues[2].levels, 0x80, sizeof cues[2].levels);
    cues[3].number = 2.5f;
    show.cueCount.store(4);
    std::memset(show.groups, 0, 2 * sizeof(GroupRecord));
    std::strcpy(show.groups[0].name, "Front");
    show.groups[0].levels[0] = 10;
    std::strcpy(show.groups[1].name, "Back");
    show.groupCount = 2;
    std::memset(&show.subMasterPages[1], 0, 2 * sizeof(SubMasterPage));
    std::strcpy(show.subMasterPages[2].slots[0].name, "Sub A");
    show.subMasterPages[2].slots[0].levels[4] = 0xFF;
    show.subMasterPageCount = 3;
    show.patch[2].channel = 12;
    show.patch[2].maxLevel = 128;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 64;
    auto show = showfile_test::MakeEmptyShow();
    Fill(*show);
    static const char* const NAMES[] = {"standard.asc", "presto.asc", "congo.asc"};
    static AsciiExporter exporter;
    for (int dialect = 0; dialect < 3; ++dialect) {
        const std::string path = std::string(argv[1]) + "/" + NAMES[dialect];
        if (!RunAsciiExport(exporter, show.get(), path.c_str(), "Fixture", dialect, ASCII_EXPORT_ALL, LinkedCueforge()))
            return 1;
    }
    std::printf("written\n");
    return 0;
}

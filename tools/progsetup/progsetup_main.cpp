// progsetup: the console's program settings file (ProgramSetup.bin) from the command line.
//
//   progsetup FILE                          prints the fields it knows, one "name=value" a line
//   progsetup FILE seed-start-show NAME     start action 1 ("load the last show") and NAME as the
//                                           last show, only when the start action is 0 and no
//                                           last show is named; prints "seeded" or "kept"
//   progsetup FILE set FIELD VALUE ...      sets fields: startAction, lastShow, autoSave,
//                                           quitSaveShow, promptSaveShow
//
// Only a file of the current layout is read; every change replaces the file whole or not at all.
// Names are taken as UTF-8 and kept in Windows-1252, as the console keeps them. Exit 0 on success,
// 1 on a file that cannot be read or written, 2 on bad arguments.
#include "console/records/ProgramSetupRecords.h"
#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: progsetup FILE [seed-start-show NAME | set FIELD VALUE ...]\n"
                         "fields: startAction lastShow autoSave quitSaveShow promptSaveShow\n");
    return 2;
}

char* LastShowField(ProgramSetup2035& setup)
{
    return setup.folders[SETUP_FOLDER_LAST_SHOW_NAME];
}

std::string FieldText(const char* field, std::size_t size)
{
    return platform::Cp1252ToUtf8(platform::FieldText(field, size));
}

bool SetName(char* field, const std::string& utf8)
{
    const std::string text = platform::Utf8ToCp1252(utf8);
    if (text.size() >= PROGRAM_SETUP_PATH_SIZE)
        return false;
    std::memset(field, 0, PROGRAM_SETUP_PATH_SIZE);
    std::memcpy(field, text.data(), text.size());
    return true;
}

bool ParseInt(const std::string& text, int32_t& out)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0')
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

bool SetField(ProgramSetup2035& setup, const std::string& field, const std::string& value)
{
    if (field == "lastShow")
        return SetName(LastShowField(setup), value);
    int32_t number = 0;
    if (!ParseInt(value, number))
        return false;
    if (field == "startAction" && number >= 0 && number <= 255)
        setup.startAction = static_cast<uint8_t>(number);
    else if (field == "autoSave")
        setup.autoSave = number;
    else if (field == "quitSaveShow")
        setup.quitSaveShow = number;
    else if (field == "promptSaveShow")
        setup.promptSaveShow = number;
    else
        return false;
    return true;
}

void Print(const ProgramSetup2035& setup)
{
    std::printf("startAction=%d\n", setup.startAction);
    std::printf("lastShow=%s\n",
                FieldText(setup.folders[SETUP_FOLDER_LAST_SHOW_NAME], PROGRAM_SETUP_PATH_SIZE).c_str());
    std::printf("autoSave=%d\n", setup.autoSave);
    std::printf("quitSaveShow=%d\n", setup.quitSaveShow);
    std::printf("promptSaveShow=%d\n", setup.promptSaveShow);
}

bool Write(const std::string& path, const ProgramSetup2035& setup)
{
    if (platform::WriteFileAtomically(path, &setup, sizeof setup))
        return true;
    std::fprintf(stderr, "progsetup: cannot write %s\n", path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string path = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    ProgramSetup2035 setup{};
    std::string error;
    if (!platform::ReadSettingsRecord(path, setup, error)) {
        std::fprintf(stderr, "progsetup: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    if (args.empty()) {
        Print(setup);
        return 0;
    }
    if (args[0] == "seed-start-show") {
        if (args.size() != 2 || args[1].empty())
            return Usage();
        if (setup.startAction != START_ACTION_NOTHING || LastShowField(setup)[0] != '\0') {
            std::printf("kept\n");
            return 0;
        }
        setup.startAction = START_ACTION_LAST_SHOW;
        if (!SetName(LastShowField(setup), args[1]))
            return Usage();
        if (!Write(path, setup))
            return 1;
        std::printf("seeded\n");
        return 0;
    }
    if (args[0] != "set" || args.size() < 3 || (args.size() - 1) % 2 != 0)
        return Usage();
    for (std::size_t i = 1; i + 1 < args.size(); i += 2)
        if (!SetField(setup, args[i], args[i + 1])) {
            std::fprintf(stderr, "progsetup: bad field or value: %s %s\n", args[i].c_str(), args[i + 1].c_str());
            return 2;
        }
    return Write(path, setup) ? 0 : 1;
}

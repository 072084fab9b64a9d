// Runs exports of libShowlift.so by name or ordinal and prints each result, and each record an
// export fills, in hex. Several calls run in one process, one after the other, separated by "+",
// so that a call can see what an earlier one set up (the initialisation above all):
//
//   showlift-probe [--lib PATH] NAME|ORDINAL [ARG...] [+ NAME|ORDINAL [ARG...]]...
//
// Texts are given in UTF-8; the A forms get them in Windows-1252, the W forms in UTF-16. An
// export that takes the folder record gets the record of MAIN_FOLDER [SHOW_NAME] (show name
// "Show" when none is given), built by SHLF_ConstructSetupFoldersNVXA or its W form; the import
// takes the show's path first, then MAIN_FOLDER [SHOW_NAME].
// Exit status: 0 when every call ran, 1 when an export cannot be found or run, 2 on bad usage.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Showlift/Showlift.h"
#include "platform/TextCodec.h"

namespace {

// Loads a shared library and calls its exports by hand, printing results and filled records. main
// splits the arguments at "+" and passes each call to one Probe, which finds the symbol, works out
// from the name which arguments it takes, casts the pointer to match and calls it. PrintHex dumps
// records sixteen bytes a line. The library stays loaded from the first call to the last, which is
// what lets a call see the state an earlier one set up. A call that cannot run sets the exit
// status, but the calls after it still run.
void PrintHex(const char* what, const void* data, std::size_t size)
{
    std::printf("%s (%zu bytes):\n", what, size);
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (std::size_t line = 0; line < size; line += 16) {
        std::printf("%08zx:", line);
        // Goes through all sixteen columns even past the end, with blanks for absent bytes, so the
        // text column lines up. For 18 bytes the second line has two values and fourteen blanks.
        for (std::size_t i = line; i < line + 16; ++i) {
            if (i < size)
                std::printf("%s%02x", (i - line) % 2 == 0 ? " " : "", bytes[i]);
            else
                std::printf("%s  ", (i - line) % 2 == 0 ? " " : "");
        }
        std::printf("  ");
        // Only printable ASCII is shown as itself; other bytes become dots, so a record cannot
        // upset the terminal.
        for (std::size_t i = line; i < line + 16 && i < size; ++i)
            std::putchar(bytes[i] >= 0x20 && bytes[i] < 0x7F ? bytes[i] : '.');
        std::putchar('\n');
    }
}

// Makes the calls on one loaded library. The handle is borrowed: main opens it before building the
// Probe and closes it after the last call.
class Probe {
public:
    explicit Probe(void* library) : m_library(library) {}

    // Runs one call; false when it cannot run.
    bool Run(const std::string& export_, const std::vector<std::string>& args)
    {
        std::string name = export_;
        // A name made only of digits is an ordinal. Ordinals count from 1 and the table from 0, so
        // ordinal 3 reads entry 2. The test for empty is needed because an empty name also
        // contains no non-digit.
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
            const int ordinal = std::atoi(name.c_str());
            if (ordinal < 1 || ordinal > static_cast<int>(std::size(ShowliftOrdinals))) {
                std::fprintf(stderr, "no export has ordinal %d\n", ordinal);
                return false;
            }
            name = ShowliftOrdinals[ordinal - 1].name;
        }
        void* symbol = dlsym(m_library, name.c_str());
        if (!symbol) {
            std::fprintf(stderr, "%s: not exported by this library\n", name.c_str());
            return false;
        }
        // The last letter tells the form, and base is the name without it, so one comparison below
        // serves both: SHLF_GetShowSYSIDENTW gives wide and SHLF_GetShowSYSIDENT.
        const bool wide = name.back() == 'W';
        const std::string base = name.substr(0, name.size() - 1);
        std::printf("%s\n", name.c_str());
        // dlsym gives an untyped pointer, so the compiler cannot check this cast; the type written
        // here must agree with the export's real signature.
        if (base == "SHLF_Initialize")
            return Result(reinterpret_cast<int (*)()>(symbol)());
        if (base == "SHLF_GetBrevantorVersion") {
            const void* record = reinterpret_cast<const void* (*)()>(symbol)();
            // The two forms return different record types, so the size to dump depends on the
            // form.
            PrintHex("version record", record, wide ? sizeof(LibraryVersionRecordW) : sizeof(LibraryVersionRecord));
            return true;
        }
        // Need stands first in each of these conditions, so args is not indexed when an argument
        // is missing.
        if (base == "SHLF_VerifyShowVersion" || base == "SHLF_VerifyRemoteShowVersion" ||
            base == "SHLF_GetSetupProgramVersion")
            return Need(args, 1, name) && OnePath(symbol, wide, args[0]);
        if (base == "SHLF_GetShowSYSIDENT")
            return Need(args, 1, name) && ShowIdent(symbol, wide, args[0]);
        if (base == "SHLF_UpgradeSetupProgram2029to2035")
            return Need(args, 1, name) && SetupRecord(symbol, wide, args[0]);
        if (base == "SHLF_UpgradeSetupProgram2029to2035File")
            return Need(args, 2, name) && TwoPaths(symbol, wide, args[0], args[1]);
        // The symbol is not passed on, because Construct looks up the export itself; it also
        // serves the calls that only need its record.
        if (base == "SHLF_ConstructSetupFoldersNVX")
            return Need(args, 1, name) && Construct(wide, args, true);
        if (base == "SHLF_ImportAndFullUpgradeOneShow")
            return Need(args, 2, name) && Import(symbol, wide, args);
        // Whatever was not matched above is taken to receive the folder record alone and return an
        // int. An export with other parameters needs its own branch before this line.
        return Need(args, 1, name) && FolderExport(symbol, wide, args);
    }

private:
    // Returns true whatever the number is: the call ran, and that is what the exit status reports.
    // A result that means failure to the library still leaves the status at 0.
    static bool Result(int result)
    {
        std::printf("result %d\n", result);
        return true;
    }

    // Checks a minimum only, since the show name is optional and may follow.
    static bool Need(const std::vector<std::string>& args, std::size_t count, const std::string& name)
    {
        if (args.size() >= count)
            return true;
        std::fprintf(stderr, "%s needs %zu argument(s)\n", name.c_str(), count);
        return false;
    }

    static std::string Narrow(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }
    static std::u16string Wide(const std::string& utf8) { return platform::Utf8ToUtf16(utf8); }

    // The converted text is a temporary that lives until the end of the full expression, so its
    // pointer holds during the call but not after it.
    static bool OnePath(void* symbol, bool wide, const std::string& path)
    {
        if (wide)
            return Result(reinterpret_cast<int (*)(const char16_t*)>(symbol)(Wide(path).c_str()));
        return Result(reinterpret_cast<int (*)(const char*)>(symbol)(Narrow(path).c_str()));
    }

    static bool TwoPaths(void* symbol, bool wide, const std::string& a, const std::string& b)
    {
        if (wide)
            return Result(
                reinterpret_cast<int (*)(const char16_t*, const char16_t*)>(symbol)(Wide(a).c_str(), Wide(b).c_str()));
        return Result(
            reinterpret_cast<int (*)(const char*, const char*)>(symbol)(Narrow(a).c_str(), Narrow(b).c_str()));
    }

    // The record starts zeroed, so bytes the export does not write print as 00. It is dumped
    // whatever the result was.
    static bool ShowIdent(void* symbol, bool wide, const std::string& path)
    {
        if (wide) {
            SysIdentW record{};
            Result(reinterpret_cast<decltype(&SHLF_GetShowSYSIDENTW)>(symbol)(Wide(path).c_str(), &record));
            PrintHex("SysIdentW", &record, sizeof record);
        } else {
            SysIdent record{};
            Result(reinterpret_cast<decltype(&SHLF_GetShowSYSIDENTA)>(symbol)(Narrow(path).c_str(), &record));
            PrintHex("SysIdent", &record, sizeof record);
        }
        return true;
    }

    // Both forms fill the same record type; only the path's encoding differs.
    static bool SetupRecord(void* symbol, bool wide, const std::string& path)
    {
        ProgramSetup2035 record{};
        if (wide)
            Result(
                reinterpret_cast<decltype(&SHLF_UpgradeSetupProgram2029to2035W)>(symbol)(Wide(path).c_str(), &record));
        else
            Result(reinterpret_cast<decltype(&SHLF_UpgradeSetupProgram2029to2035A)>(symbol)(Narrow(path).c_str(),
                                                                                            &record));
        PrintHex("ProgramSetup2035", &record, sizeof record);
        return true;
    }

    // Builds the folder record of args (main folder, show name) into m_folders / m_foldersW.
    bool Construct(bool wide, const std::vector<std::string>& args, bool print)
    {
        const std::string show = args.size() > 1 ? args[1] : "Show";
        int length = 0;
        if (wide) {
            auto construct = reinterpret_cast<decltype(&SHLF_ConstructSetupFoldersNVXW)>(
                dlsym(m_library, "SHLF_ConstructSetupFoldersNVXW"));
            if (!construct)
                return false;
            // The export takes the show name before the main folder, the reverse of the order on
            // the command line.
            length = construct(&m_foldersW, Wide(show).c_str(), Wide(args[0]).c_str());
        } else {
            auto construct = reinterpret_cast<decltype(&SHLF_ConstructSetupFoldersNVXA)>(
                dlsym(m_library, "SHLF_ConstructSetupFoldersNVXA"));
            if (!construct)
                return false;
            length = construct(&m_folders, Narrow(show).c_str(), Narrow(args[0]).c_str());
        }
        // Off when the record is only being prepared for another export, so that the output holds
        // that export's result alone.
        if (print) {
            Result(length);
            if (wide)
                PrintHex("SetupFoldersNVXW", &m_foldersW, sizeof m_foldersW);
            else
                PrintHex("SetupFoldersNVX", &m_folders, sizeof m_folders);
        }
        return true;
    }

    // Builds the record afresh on each call, with the same wide flag for both steps, so an A
    // export gets the A record and a W export the W one.
    bool FolderExport(void* symbol, bool wide, const std::vector<std::string>& args)
    {
        if (!Construct(wide, args, false))
            return false;
        if (wide)
            return Result(reinterpret_cast<int (*)(const SetupFoldersNVXW*)>(symbol)(&m_foldersW));
        return Result(reinterpret_cast<int (*)(const SetupFoldersNVX*)>(symbol)(&m_folders));
    }

    // SHOW_PATH MAIN_FOLDER [SHOW_NAME]: the show imported into that user's tree.
    bool Import(void* symbol, bool wide, const std::vector<std::string>& args)
    {
        // Drops the show's path so that Construct finds the main folder first and the optional
        // name second: {show, main, name} becomes {main, name}. Need has already made sure of two
        // arguments.
        const std::vector<std::string> tree(args.begin() + 1, args.end());
        if (!Construct(wide, tree, false))
            return false;
        // The export wants the record first and the path second, although the path comes first on
        // the command line.
        if (wide)
            return Result(reinterpret_cast<decltype(&SHLF_ImportAndFullUpgradeOneShowW)>(symbol)(
                &m_foldersW, Wide(args[0]).c_str()));
        return Result(reinterpret_cast<decltype(&SHLF_ImportAndFullUpgradeOneShowA)>(symbol)(&m_folders,
                                                                                             Narrow(args[0]).c_str()));
    }

    void* m_library;
    SetupFoldersNVX m_folders{};
    SetupFoldersNVXW m_foldersW{};
};

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // Later settings win: this bare name, which dlopen looks up on its search path, then the
    // folder in BREVANTOR_LIB, then --lib.
    std::string libraryPath = "libShowlift.so";
    if (const char* lib = std::getenv("BREVANTOR_LIB"))
        libraryPath = std::string(lib) + "/libShowlift.so";
    if (args.size() >= 2 && args[0] == "--lib") {
        libraryPath = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) {
        std::fprintf(stderr, "usage: showlift-probe [--lib PATH] NAME|ORDINAL [ARG...] [+ NAME|ORDINAL [ARG...]]...\n");
        return 2;
    }
    // RTLD_NOW resolves the library's undefined functions at load, so a missing one is reported
    // here and not in the middle of a call.
    void* library = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "cannot load %s: %s\n", libraryPath.c_str(), dlerror());
        return 1;
    }
    Probe probe(library);
    int status = 0;
    // Each round takes the arguments up to the next "+" or the end. For "1 + 3 X" the first call
    // is 0 to 1 without arguments, the second starts at 2 with X. A "+" at the very end adds no
    // call.
    for (std::size_t at = 0; at < args.size();) {
        std::size_t end = at;
        while (end < args.size() && args[end] != "+")
            ++end;
        // Reached by a leading "+" or two in a row; calls before it have already run.
        if (end == at) {
            std::fprintf(stderr, "an empty call before '+'\n");
            return 2;
        }
        const std::vector<std::string> callArgs(args.begin() + at + 1, args.begin() + end);
        if (!probe.Run(args[at], callArgs))
            status = 1;
        at = end + 1;
    }
    dlclose(library);
    return status;
}

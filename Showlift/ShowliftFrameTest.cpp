/*
 * Checks the built shared library from outside: its exported symbols and linked libraries, then
 * what initialisation leaves in the two version records. Each test loads a fresh copy of the
 * library and reaches the exports by name. The initialisation tests first put the machine registry
 * values in place, call one form, and read the records through the getters. Those values outlive
 * the loaded library, so the tests remove them again.
 */
#include "Showlift/ShowliftTestSupport.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

namespace showlift_test {
namespace {

using platform::test::RunCapturing;

TEST(ShowliftLibrary, ExportsExactlyTheOrdinalTableAndLinksNoToolkit)
{
    LoadedShowlift lib;
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    std::set<std::string> expected;
    int ordinal = 0;
    for (const ShowliftOrdinal& row : ShowliftOrdinals) {
        SCOPED_TRACE(row.name);
        // Rows must run from 1 upwards without a gap, because the name check below uses the
        // ordinal as an array index.
        EXPECT_EQ(row.ordinal, ++ordinal);
        // The W form of ordinal n is ordinal n + 18, the same name with W for A.
        if (row.ordinal > 18) {
            // Ordinal 22 looks at index 3, which is ordinal 4: SHLF_VerifyRemoteShowVersionA
            // becomes SHLF_VerifyRemoteShowVersionW.
            std::string a = ShowliftOrdinals[row.ordinal - 19].name;
            a.back() = 'W';
            EXPECT_EQ(a, row.name);
        }
        expected.insert(row.name);
        EXPECT_NE(lib.Symbol(row.name), nullptr);
    }

    // The dynamic symbol table holds these functions and nothing else of the library's own code.
    const auto nm = RunCapturing({"/usr/bin/nm", "-D", "--defined-only", LibraryPath()});
    ASSERT_EQ(nm.exitCode, 0) << nm.err;
    std::set<std::string> exported;
    std::istringstream lines(nm.out);
    for (std::string line; std::getline(lines, line);) {
        const std::string name = line.substr(line.rfind(' ') + 1);
        // nm marks a global function in the code section with T; data and weak symbols carry other
        // letters and are not counted.
        if (line.find(" T ") != std::string::npos)
            exported.insert(name);
    }
    EXPECT_EQ(exported, expected);

    const auto needed = RunCapturing({"/usr/bin/readelf", "-d", LibraryPath()});
    // Has to hold before the search below, which would also pass on the empty output of a failed
    // run.
    ASSERT_EQ(needed.exitCode, 0);
    EXPECT_EQ(needed.out.find("libwx"), std::string::npos) << needed.out;
}

struct InitCase {
    const char* description;
    const char* version;        // nullptr: value missing
    std::string installFolder;  // empty: value missing
    bool wide;
    int result;
    // Text wanted in the record of the form that was called; empty for a case that must fail.
    const char* expected;
};

class ShowliftInitialize : public ::testing::TestWithParam<InitCase> {
protected:
    void TearDown() override
    {
        RemoveMachineValue("Version");
        RemoveMachineValue("InstallDirectory");
    }
};

TEST_P(ShowliftInitialize, FillsOnlyTheRecordOfItsFormAndOnlyOnSuccess)
{
    const InitCase& c = GetParam();
    // Values left in the registry by anything earlier would make a "missing" case succeed.
    RemoveMachineValue("Version");
    RemoveMachineValue("InstallDirectory");
    if (c.version)
        SetMachineText("Version", c.version);
    if (!c.installFolder.empty())
        SetMachineText("InstallDirectory", c.installFolder);

    LoadedShowlift lib;
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    auto versionA = lib.Get<decltype(&SHLF_GetBrevantorVersionA)>("SHLF_GetBrevantorVersionA");
    auto versionW = lib.Get<decltype(&SHLF_GetBrevantorVersionW)>("SHLF_GetBrevantorVersionW");
    const LibraryVersionRecord zeroA{};
    const LibraryVersionRecordW zeroW{};
    // Nothing ran at load: both records are empty before any initialisation.
    EXPECT_EQ(std::memcmp(versionA(), &zeroA, sizeof zeroA), 0);
    EXPECT_EQ(std::memcmp(versionW(), &zeroW, sizeof zeroW), 0);

    const int result = c.wide ? lib.Get<decltype(&SHLF_InitializeW)>("SHLF_InitializeW")()
                              : lib.Get<decltype(&SHLF_InitializeA)>("SHLF_InitializeA")();
    EXPECT_EQ(result, c.result);
    // Both expected records start as zeros and only the called form's is filled. Comparing whole
    // records therefore also catches a write to the other form, or stray bytes behind the text.
    LibraryVersionRecord wantA{};
    LibraryVersionRecordW wantW{};
    if (c.wide) {
        const std::u16string text = Wide(c.expected);
        std::copy(text.begin(), text.end(), wantW.text);
    } else {
        std::strcpy(wantA.text, c.expected);
    }
    EXPECT_EQ(std::memcmp(versionA(), &wantA, sizeof wantA), 0) << versionA()->text;
    EXPECT_EQ(std::memcmp(versionW(), &wantW, sizeof wantW), 0);
}

// The length cases sit at the limits: 7 version characters pass and 8 fail; "/" plus 260 makes
// 261, one too many for the folder field; "/" plus 255 makes 256, which fits that field but leaves
// too little room for the icon library name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShowliftInitialize,
    ::testing::Values(InitCase{"A form", "4.3.5.1", "/opt/brevantor", false, 1, "4.3.5.1"},
                      InitCase{"W form alone", "4.3.5.1", "/opt/brevantor", true, 1, "4.3.5.1"},
                      InitCase{"no install folder", "4.3.5.1", "", false, 0, ""},
                      InitCase{"no install folder W", "4.3.5.1", "", true, 0, ""},
                      InitCase{"no version", nullptr, "/opt/brevantor", false, 0, ""},
                      InitCase{"eight-character version", "4.3.5.10", "/opt/brevantor", false, 0, ""},
                      InitCase{"seven-character version", "4.3.5.9", "/opt/brevantor", false, 1, "4.3.5.9"},
                      InitCase{"install folder over 260", "4.3.5.1", "/" + std::string(260, 'i'), false, 0, ""},
                      InitCase{"icon library path would be cut", "4.3.5.1", "/" + std::string(255, 'i'), false, 0, ""}),
    [](const ::testing::TestParamInfo<InitCase>& info) {
        std::string name = info.param.description;
        // GoogleTest takes no spaces or punctuation in a parameterised test name. Names must also
        // be unique, so two descriptions may not differ in punctuation alone.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(ShowliftLibrary, AVersionValueOfAnotherTypeFailsInitialisation)
{
    platform::RegistryStore::AllowMachineWrites(true);
    platform::RegistryStore::CreateKey(platform::RegHive::LocalMachine, MACHINE_SUBKEY);
    // Written directly because SetMachineText stores only strings. The install folder is valid,
    // which leaves the number in Version as the one reason to fail.
    platform::RegistryStore::WriteValue(platform::RegHive::LocalMachine, MACHINE_SUBKEY, "Version",
                                        platform::RegValue::FromDword(4351));
    SetMachineText("InstallDirectory", "/opt/brevantor");
    LoadedShowlift lib;
    ASSERT_TRUE(lib.Loaded());
    EXPECT_EQ(lib.Get<decltype(&SHLF_InitializeA)>("SHLF_InitializeA")(), 0);
    EXPECT_EQ(lib.Get<decltype(&SHLF_GetBrevantorVersionA)>("SHLF_GetBrevantorVersionA")()->text[0], '\0');
    RemoveMachineValue("Version");
    RemoveMachineValue("InstallDirectory");
}

}  // namespace
}  // namespace showlift_test

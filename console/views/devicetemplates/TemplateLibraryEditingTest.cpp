// The library dialog's commands on the library without windows: Modify and Rename through the
// checks of the library's door (a replaced template the next start's load would refuse never gets
// in), Delete, the re-sort that keeps a template selected, and the sub-function list with its home.
#include "console/views/devicetemplates/TemplateLibraryEditing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/devices/testsupport/TemplateLibraryFixture.h"
#include "console/records/ShowObject.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr const char* VERSION = TEST_TEMPLATE_VERSION;

class TemplateEditingTest : public TemplateLibraryFixture {
protected:
    // ASSERT_EQ leaves only this helper when it fails; the calling test goes on after the failure
    // is recorded.
    void Add(const char* manufacturer, const char* model)
    {
        ASSERT_EQ(AddDeviceTemplate(library, TestWash(manufacturer, model)), 1);
    }

    // Lists the templates in library order, so one comparison checks both the names and the
    // sorting.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (int i = 0; i < library.templateCount; ++i)
            texts.push_back(TemplateListText(library.templates[i]));
        return texts;
    }
};

// The home on the last of three sub-functions, that one deleted, Modify, Save Now and the next
// start: the library loads whole with the home on the first sub-function.
TEST_F(TemplateEditingTest, DeletingTheHomeSubFunctionKeepsTheLibraryLoadable)
{
    Add("Acme", "Spot");
    DeviceTemplateRecord working = library.templates[0];
    DeviceParameterRecord& wheel = working.parameters[3];
    // The wash brings two sub-functions at parameter 3, so the added one is row 2.
    ASSERT_EQ(AddSubFunction(wheel), 1);
    SetHomeSubFunction(wheel, 2);
    // Takes the count from 3 to 2 while the home is 2. Left there, the home would be refused by
    // the check that the case "home past the sub-functions" exercises.
    DeleteSubFunction(wheel, 2);
    EXPECT_EQ(wheel.subFunctionCount, 2);
    EXPECT_EQ(HomeSubFunctionOf(wheel), 0);
    ASSERT_EQ(ReplaceDeviceTemplate(library, 0, working), 1);
    ASSERT_EQ(WriteDeviceTemplateLibrary(library), 1);
    // Reads back what was just written; an empty list of boxes then shows that the load raised no
    // message.
    LoadDeviceTemplateLibrary(library);
    EXPECT_TRUE(TestTemplateBoxes::Lines().empty());
    ASSERT_EQ(library.templateCount, 1);
    EXPECT_EQ(HomeSubFunctionOf(library.templates[0].parameters[3]), 0);
}

TEST(SubFunctionList, DeletionBeforeTheHomeKeepsItsNumberAndThe97thIsRefused)
{
    DeviceParameterRecord p{};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(AddSubFunction(p), 1);
        std::snprintf(p.subFunctionNames[i], sizeof p.subFunctionNames[i], "S%d", i);
        p.subFunctionValues[i] = static_cast<uint8_t>(10 * i);
    }
    // Ordinary flag bits outside the home number; they have to survive both the setting of the
    // home and the deletion.
    p.flags = 0x10A;
    SetHomeSubFunction(p, 1);
    // Leaves S1 with 10 and S2 with 20. The home stays 1, since 1 is below the new count of 2.
    DeleteSubFunction(p, 0);
    EXPECT_EQ(HomeSubFunctionOf(p), 1);  // now the sub-function that was third
    EXPECT_STREQ(p.subFunctionNames[1], "S2");
    EXPECT_EQ(p.subFunctionValues[1], 20);
    EXPECT_STREQ(p.subFunctionNames[2], "");
    EXPECT_EQ(p.flags & DEVPARAM_FLAGS_MASK, 0x10Au);
    // Two entries remain, so 94 more additions fill the list to 96.
    while (p.subFunctionCount < DEVICE_MAX_SUBFUNCTIONS)
        ASSERT_EQ(AddSubFunction(p), 1);
    EXPECT_EQ(AddSubFunction(p), 0);
    EXPECT_EQ(p.subFunctionCount, DEVICE_MAX_SUBFUNCTIONS);
}

// Modify's refusals, each leaving the library as it was.
struct ModifyCase {
    const char* what;
    // A plain function pointer: the lambdas below capture nothing and therefore convert to it.
    void (*damage)(DeviceTemplateRecord& t);
    int index;
    // The box as the fixture records it: its kind, then the text with each line break written as a
    // backslash and an n.
    const char* box;
    // -1 stands for untouched, because the test sets its variable to -1 before the call.
    int invalidIndex;
};

class ModifyRefusalTest : public TemplateEditingTest, public ::testing::WithParamInterface<ModifyCase> {};

TEST_P(ModifyRefusalTest, RefusedWithTheDoorsMessageAndTheLibraryKept)
{
    const ModifyCase& c = GetParam();
    Add("Acme", "Spot");
    const DeviceTemplateRecord before = library.templates[0];
    // Other names than the stored template's, so that a replacement made by mistake would show in
    // the byte comparison.
    DeviceTemplateRecord working = TestWash("Acme", "Spot 2");
    c.damage(working);
    int invalid = -1;
    EXPECT_EQ(ReplaceDeviceTemplate(library, c.index, working, &invalid), 0) << c.what;
    EXPECT_EQ(TestTemplateBoxes::Lines(), Lines{c.box}) << c.what;
    EXPECT_EQ(invalid, c.invalidIndex) << c.what;
    // Compares the whole record, not just the names, so a partial write would be caught too.
    EXPECT_EQ(std::memcmp(&library.templates[0], &before, sizeof before), 0) << c.what;
}

// Each case breaks one thing in an otherwise acceptable template. "Fine without coarse" changes
// parameter 1 but expects 2 to be reported, the fine half that has lost its partner. "Home past
// the sub-functions" sets home 2 where only rows 0 and 1 exist. "No library line" leaves the
// template whole and uses index 1 in a library of one.
INSTANTIATE_TEST_SUITE_P(
    Refusals, ModifyRefusalTest,
    ::testing::Values(ModifyCase{"no model", [](DeviceTemplateRecord& t) { t.model[0] = 0; }, 0,
                                 "box:warn:\\nParam\xE8tres invalides.", -1},
                      ModifyCase{"no parameters", [](DeviceTemplateRecord& t) { t.parameterCount = 0; }, 0,
                                 "box:warn:\\nParam\xE8tres invalides.", -1},
                      ModifyCase{"fine without coarse", [](DeviceTemplateRecord& t) { t.parameters[1].flags = 0x106; },
                                 0, "box:warn:\\nListe des param\xE8tres invalide.", 2},
                      ModifyCase{"home past the sub-functions",
                                 [](DeviceTemplateRecord& t) { SetHomeSubFunction(t.parameters[3], 2); }, 0,
                                 "box:warn:\\nPersonality invalide.", -1},
                      ModifyCase{"kind 136", [](DeviceTemplateRecord& t) { t.parameters[0].kind = 136; }, 0,
                                 "box:warn:\\nPersonality invalide.", -1},
                      ModifyCase{"no library line", [](DeviceTemplateRecord&) {}, 1,
                                 "box:error:Erreur.\\nModification de Device Template.", -1}),
    NameFromWhat());

TEST_F(TemplateEditingTest, ModifyTerminatesTheTextsItStores)
{
    Add("Acme", "Spot");
    DeviceTemplateRecord working = TestWash("Acme", "Spot");
    // Fills both fields to the last byte with no terminator, which the replacement has to add.
    std::memset(working.model, 'M', sizeof working.model);
    std::memset(working.parameters[0].name, 'N', sizeof working.parameters[0].name);
    ASSERT_EQ(ReplaceDeviceTemplate(library, 0, working), 1);
    EXPECT_EQ(std::string(library.templates[0].model), std::string(31, 'M'));
    EXPECT_TRUE(IsSoundDeviceTemplate(library.templates[0]));
}

TEST_F(TemplateEditingTest, AddedAndRenamedTemplatesStaySelectedAtTheirSortedPlace)
{
    Add("Zeta", "A");
    Add("acme", "Beam");
    Add("Acme", "Spot");
    // "Acme < Spot" was added third and sorts to place 1: letter case does not count, so "acme <
    // Beam" comes before it.
    EXPECT_EQ(ResortDeviceTemplateLibrary(library, 2), 1);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"acme < Beam", "Acme < Spot", "Zeta < A"}));
    DeviceTemplateRecord working = library.templates[1];
    EXPECT_EQ(RenameDeviceTemplate(library, 1, working, "acme", "Beam"), 0);
    EXPECT_EQ(TestTemplateBoxes::Lines(), Lines{"box:warn:\\nNom de Device d\xE9j\xE0 utilis\xE9."});
    // The refusal came before the names were copied into working, so the same record can be used
    // for the next attempt.
    EXPECT_STREQ(working.model, "Spot");
    ASSERT_EQ(RenameDeviceTemplate(library, 1, working, "Zz", "Spot 2"), 1);
    // "Zz" sorts after "Zeta", so the renamed template moves from place 1 to the end.
    EXPECT_EQ(ResortDeviceTemplateLibrary(library, 1), 2);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"acme < Beam", "Zeta < A", "Zz < Spot 2"}));
}

TEST_F(TemplateEditingTest, ResortFindsTheLastLineEqualIgnoringCase)
{
    Add("ACME", "Spot");
    Add("Beam", "Wash");
    Add("acme", "spot");
    // Selected: "acme < spot"; both Acme lines equal it without regard to case: the last is taken.
    EXPECT_EQ(ResortDeviceTemplateLibrary(library, 2), 1);
    EXPECT_EQ(ResortDeviceTemplateLibrary(library, 7), 1);  // no line: the first template's text
}

TEST_F(TemplateEditingTest, DeleteMovesTheRestDownAndZeroesTheFreedSlot)
{
    // The library is still empty here; this refusal gives the first of the two boxes expected at
    // the end.
    EXPECT_EQ(DeleteDeviceTemplate(library, 0), 0);
    Add("A", "1");
    Add("B", "2");
    Add("C", "3");
    // Index 3 is one past the last of three templates, the nearest index that must be refused.
    EXPECT_EQ(DeleteDeviceTemplate(library, 3), 0);
    ASSERT_EQ(DeleteDeviceTemplate(library, 0), 1);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"B < 2", "C < 3"}));
    const DeviceTemplateRecord zero{};
    EXPECT_EQ(std::memcmp(&library.templates[2], &zero, sizeof zero), 0);
    EXPECT_EQ(TestTemplateBoxes::Lines(), (Lines{"box:error:Erreur.\\nSuppression de Device Template.",
                                                 "box:error:Erreur.\\nSuppression de Device Template."}));
}

TEST_F(TemplateEditingTest, StatusLineNamesTheLastWriteInTheUsersFormsAndTheCount)
{
    const char* old = std::getenv("LC_ALL");
    // Copied at once, because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    // The date and time follow the user's locale; fixing it makes the expected text the same on
    // every machine.
    setenv("LC_ALL", "C", 1);
    // With no date the two runs of four spaces around it meet, hence eight spaces before the dash.
    library.lastWriteTime = SystemTime{};
    EXPECT_EQ(TemplateLibraryStatusText(library), "Local Library Modified :        -    0 devices");
    Add("Acme", "Spot");
    Add("Beam", "Wash");
    // The day of the week stands between month and day: 6 is Saturday, 19 the day of the month.
    library.lastWriteTime = SystemTime{2026, 12, 6, 19, 21, 5, 7, 0};
    EXPECT_EQ(TemplateLibraryStatusText(library),
              "Local Library Modified :    12/19/26  @  21:05:07    -    2 devices");
    // A variable that was not set is removed again and not left as an empty string, so later tests
    // see the same environment.
    if (old)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

}  // namespace

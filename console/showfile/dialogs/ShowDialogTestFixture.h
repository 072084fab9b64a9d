#pragma once
// What the show dialogs' tests share: the start dialog tests' site (a scratch settings store, the
// screen pack of one size class, steps run from a timer while a modal loop runs, real clicks), a
// shows folder of their own with shows of this version and of an older one, Showlift loaded on a
// store that names this version, the console's pictures, the boxes and the quick help kept as lines.
// Test-only.
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/records/ShowObject.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/UiImageTable.h"
#include "console/showfile/ShowFileOperations.h"
#include "console/showfile/ShowPaths.h"
#include "console/showfile/dialogs/ShowDialog.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"
#include "console/startdialog/testsupport/StartDialogTestSupport.h"
#include "console/sysinit/ShowliftLink.h"
#include "Showlift/ShowliftTestSupport.h"
#include "platform/RegistryStore.h"
#include "platform/TextCodec.h"
#include "ui/GuiTestMain.h"
#include "ui/UiThread.h"

namespace showdialogs_test {

using startdialog::testing::Click;
using startdialog::testing::Steps;

inline constexpr char OLD_VERSION[] = "2.0.4.5";
inline constexpr char MACHINE_KEY[] = "SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion";

// Every box and quick-help request, as "<kind>:<text>" (UTF-8) and "help:<page>".
inline std::vector<std::string>& Lines()
{
    static std::vector<std::string> lines;
    return lines;
}

template <const char* Kind> int RecordBox(const char* text)
{
    Lines().push_back(std::string(Kind) + ":" + platform::Cp1252ToUtf8(text));
    return 1;
}
// The answer the question box gives (1 Yes, 0 No), as the test sets it.
inline int& QuestAnswer()
{
    static int answer = 0;
    return answer;
}
inline int RecordQuestion(const char* text)
{
    Lines().push_back("quest:" + platform::Cp1252ToUtf8(text));
    return QuestAnswer();
}
inline constexpr char kInfo[] = "info";
inline constexpr char kWarn[] = "warn";
inline constexpr char kError[] = "error";

class ShowDialogSite : public startdialog::testing::StartDialogTest {
protected:
    void SetUp() override
    {
        StartDialogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        using platform::RegistryStore;
        RegistryStore::AllowMachineWrites(true);
        RegistryStore::CreateKey(platform::RegHive::LocalMachine, MACHINE_KEY);
        RegistryStore::WriteValue(platform::RegHive::LocalMachine, MACHINE_KEY, "Version",
                                  platform::RegValue::FromString(showlift_test::CURRENT_VERSION));
        RegistryStore::WriteValue(platform::RegHive::LocalMachine, MACHINE_KEY, "InstallDirectory",
                                  platform::RegValue::FromString(tree.Root().string()));
        std::string error;
        ASSERT_TRUE(LoadShowlift(ui::testing::LibraryDir() + "/libShowlift.so", &error)) << error;
        LoadUiImages(pack, bitmapIds.data(), iconIds.data());

        Lines().clear();
        savedBoxes = TheShowDialogBoxes();
        QuestAnswer() = 0;
        SetShowDialogBoxes({RecordBox<kInfo>, RecordBox<kWarn>, RecordBox<kError>, RecordQuestion});
        SetQuickHelpRoute([](wxWindow*, int page) { Lines().push_back("help:" + std::to_string(page)); });
    }
    void TearDown() override
    {
        ui::PumpEvents(20);
        SetQuickHelpRoute(nullptr);
        SetShowDialogBoxes(savedBoxes);
        ReleaseUiImages();
        UnloadShowlift();
        platform::RegistryStore::AllowMachineWrites(false);
        StartDialogTest::TearDown();
    }

    // A new show's file in the shows folder, written by the given program version (this one's by
    // default).
    void WriteShow(const std::string& name, const char* version = showlift_test::CURRENT_VERSION)
    {
        auto show = std::make_unique<ShowObject>();
        InitShowObject(show.get());
        CreateEmptyShow(*show, showfile_test::TestTableAreas(), nullptr, version);
        PatchOneToOne(*show);
        SetupFoldersNVX folders = tree.Folders();
        ASSERT_EQ(WriteNewShowFile(*show, folders, platform::Utf8ToCp1252(name)), 1) << name;
    }
    void SetCurrentShow(const std::string& name)
    {
        platform::CopyToField(tree.Folders().showName, SETUP_PATH_SIZE, platform::Utf8ToCp1252(name));
    }

    // Types text into a field over all it holds, through the X server, and presses Enter.
    static void TypeOver(wxTextCtrl* field, const std::string& text)
    {
        field->SetFocus();
        field->SelectAll();
        wxUIActionSimulator sim;
        sim.Text(text.c_str());
        sim.Char(WXK_RETURN);
    }
    static void Press(int key)
    {
        wxUIActionSimulator sim;
        sim.Char(key);
    }

    showfile_test::TempFolderTree tree;
    ShowDialogBoxes savedBoxes;
};

}  // namespace showdialogs_test

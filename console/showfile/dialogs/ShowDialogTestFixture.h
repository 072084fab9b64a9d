#pragma once
// What the show dialogs' tests share: a shows folder of their own with shows of this version and of
// an older one, Showlift loaded on a scratch settings store that names this version, the screen pack
// of one size class with the console's pictures and colours, the boxes and the quick help kept as
// lines, and steps run from a timer while a dialog's modal loop runs. Test-only.
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/desktop/DesktopGlobals.h"
#include "console/records/ShowObject.h"
#include "console/screen/ColorBrushTable.h"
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
#include "screenpack/Facepack.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/GuiTestMain.h"
#include "ui/ResourceModule.h"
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
inline constexpr char kInfo[] = "info";
inline constexpr char kWarn[] = "warn";
inline constexpr char kError[] = "error";

class ShowDialogSite : public ui::testing::GuiTest {
public:
    virtual PackCase Pack() const { return kPackCases[1]; }

protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        setenv("BREVANTOR_MACHINE_REG", (tree.Root() / "machine.reg").c_str(), 1);
        setenv("BREVANTOR_USER_REG", (tree.Root() / "user.reg").c_str(), 1);
        using platform::RegistryStore;
        RegistryStore::AllowMachineWrites(true);
        RegistryStore::CreateKey(platform::RegHive::LocalMachine, MACHINE_KEY);
        RegistryStore::WriteValue(platform::RegHive::LocalMachine, MACHINE_KEY, "Version",
                                  platform::RegValue::FromString(showlift_test::CURRENT_VERSION));
        RegistryStore::WriteValue(platform::RegHive::LocalMachine, MACHINE_KEY, "InstallDirectory",
                                  platform::RegValue::FromString(tree.Root().string()));
        std::string error;
        ASSERT_TRUE(LoadShowlift(ui::testing::LibraryDir() + "/libShowlift.so", &error)) << error;

        ASSERT_EQ(LoadPackWithIds(pack, Pack().suffix, dialogIds.data(), bitmapIds.data(), iconIds.data()), "");
        ASSERT_EQ(CreateColorBrushes(), 1);
        LoadUiImages(pack, bitmapIds.data(), iconIds.data());
        screen = {&pack, dialogIds.data(), Pack().sizeClass};

        Lines().clear();
        savedBoxes = TheShowDialogBoxes();
        SetShowDialogBoxes({RecordBox<kInfo>, RecordBox<kWarn>, RecordBox<kError>});
        SetQuickHelpRoute([](wxWindow*, int page) { Lines().push_back("help:" + std::to_string(page)); });
        SetConsoleKeysEnabled(true);
    }
    void TearDown() override
    {
        ui::PumpEvents(20);
        SetQuickHelpRoute(nullptr);
        SetShowDialogBoxes(savedBoxes);
        ReleaseUiImages();
        UnloadShowlift();
        pack.Unload();
        platform::RegistryStore::AllowMachineWrites(false);
        unsetenv("BREVANTOR_MACHINE_REG");
        unsetenv("BREVANTOR_USER_REG");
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
    ui::ResourceModule pack;
    std::vector<int32_t> dialogIds = std::vector<int32_t>(kDialogIdTableSize, 0);
    std::vector<int32_t> bitmapIds = std::vector<int32_t>(kBitmapIdTableSize, 0);
    std::vector<int32_t> iconIds = std::vector<int32_t>(kIconIdTableSize, 0);
    StartupScreen screen;
    ShowDialogBoxes savedBoxes;
};

}  // namespace showdialogs_test

// The file and folder boxes under Xvfb, driven by typed keys (xdotool) while they run modal on the
// test's own thread, as the console runs them.
#include "syslib/Panelkit.h"
#include "syslib/testsupport/FileBoxDriver.h"

#include "ui/GuiTestMain.h"
#include "ui/ResourceModule.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/toplevel.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace panelkit_test;
using ui::testing::GuiTest;

constexpr const char* kShowFilter = "Shows (*.bvw)\0*.bvw\0All files\0*.*\0";

struct Kit {
    ui::ResourceModule module;
    template <class Fn> Fn Get(const char* name) { return reinterpret_cast<Fn>(module.Symbol(name)); }
};

int Brightness(const wxImage& image, wxPoint p)
{
    return (image.GetRed(p.x, p.y) + image.GetGreen(p.x, p.y) + image.GetBlue(p.x, p.y)) / 3;
}

class FileBoxes : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        if (Shell("command -v xdotool >/dev/null && command -v import >/dev/null") != 0)
            GTEST_SKIP() << "xdotool and ImageMagick's import are needed";
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxInitAllImageHandlers();
        // The chooser keeps its settings in memory, not in the user's settings database.
        setenv("GSETTINGS_BACKEND", "memory", 0);
        ASSERT_TRUE(kit.module.Load(ui::testing::LibraryDir() + "/libPanelkit.so")) << kit.module.Error();
        char pattern[] = "/tmp/bvbox-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
        fs::create_directories(scratch / "Shows" / "Archive");
        std::ofstream(scratch / "Shows" / "Gala.bvw") << "gala";
        std::ofstream(scratch / "Shows" / "Other.bvw") << "other";
        owner = new wxFrame(nullptr, wxID_ANY, "Brevantor", wxPoint(0, 0), wxSize(1200, 760));
        owner->SetBackgroundColour(*wxWHITE);
        owner->Show();
        ui::PumpEvents(200);
    }
    void TearDown() override
    {
        if (owner)
            owner->Destroy();
        ui::PumpEvents(50);
        kit.module.Unload();
        std::error_code ec;
        fs::remove_all(scratch, ec);
    }

    PanelkitWindow Owner() const { return ui::HandleOf(owner); }
    std::string Text(const char* getter) { return kit.Get<const char* (*)()>(getter)(); }

    Kit kit;
    fs::path scratch;
    wxFrame* owner = nullptr;
};

TEST_F(FileBoxes, TypedKeysPickAShowOverADimmedOwner)
{
    auto open = kit.Get<decltype(&QZSYS_OpenFileBox)>("QZSYS_OpenFileBox");
    const wxImage before = ui::testing::GrabScreen((scratch / "before.png").string());
    const wxPoint corner = owner->ClientToScreen(wxPoint(8, 8));
    ASSERT_TRUE(before.IsOk());
    ASSERT_GT(Brightness(before, corner), 200);

    const std::string folder = (scratch / "Shows").string();
    BoxDriver driver("Ouvrir un spectacle", TypeAndEnter(folder + "/Gala.bvw"), (scratch / "open.png").string());
    const int result = open(Owner(), "Ouvrir un spectacle", kShowFilter, 1, folder.c_str(), nullptr, "bvw");
    driver.Join();
    ASSERT_TRUE(driver.Typed());
    EXPECT_EQ(result, FILEBOX_CHOSEN);
    EXPECT_EQ(Text("QZSYS_GetFileName"), "Gala.bvw");
    EXPECT_EQ(Text("QZSYS_GetFileTitle"), "Gala");
    EXPECT_EQ(Text("QZSYS_GetFileDir"), folder);
    EXPECT_EQ(Text("QZSYS_GetFilePath"), folder + "/Gala.bvw");
    // While the box was open the owner lay under the mask: a quarter of its brightness or darker.
    ASSERT_TRUE(driver.Shot().IsOk());
    EXPECT_LE(Brightness(driver.Shot(), corner), 72);
    // The box removed its mask layer.
    for (int i = 0; i < 20 && wxTopLevelWindows.size() > 1; ++i)
        ui::PumpEvents(50);
    // On a loaded machine the owner can take a while to paint again: look until it has (5 s).
    wxImage after;
    for (int i = 0; i < 25; ++i) {
        owner->Refresh();
        ui::PumpEvents(200);
        after = ui::testing::GrabScreen((scratch / "after.png").string());
        if (after.IsOk() && Brightness(after, corner) > 200)
            break;
    }
    ASSERT_TRUE(after.IsOk());
    EXPECT_GT(Brightness(after, corner), 200);
}

TEST_F(FileBoxes, CancelClearsTheOpenResultsAndACancelledSaveKeepsTitleAndFolder)
{
    auto open = kit.Get<decltype(&QZSYS_OpenFileBox)>("QZSYS_OpenFileBox");
    auto save = kit.Get<decltype(&QZSYS_SaveFileBox)>("QZSYS_SaveFileBox");
    const std::string folder = (scratch / "Shows").string();
    {
        BoxDriver driver("Ouvrir un spectacle", TypeAndEnter(folder + "/Gala.bvw"));
        ASSERT_EQ(open(Owner(), "Ouvrir un spectacle", kShowFilter, 1, folder.c_str(), nullptr, "bvw"), FILEBOX_CHOSEN);
    }
    {
        BoxDriver driver("Enregistrer le spectacle", "key Escape");
        EXPECT_EQ(save(Owner(), "Enregistrer le spectacle", kShowFilter, 1, folder.c_str(), "Gala", "bvw"),
                  FILEBOX_CANCELLED);
        driver.Join();
        ASSERT_TRUE(driver.Typed());
    }
    EXPECT_EQ(Text("QZSYS_GetFileName"), "");
    EXPECT_EQ(Text("QZSYS_GetFilePath"), "");
    EXPECT_EQ(Text("QZSYS_GetFileTitle"), "Gala");
    EXPECT_EQ(Text("QZSYS_GetFileDir"), folder);
    {
        BoxDriver driver("Ouvrir un spectacle", "key Escape");
        EXPECT_EQ(open(Owner(), "Ouvrir un spectacle", kShowFilter, 1, folder.c_str(), nullptr, "bvw"),
                  FILEBOX_CANCELLED);
        driver.Join();
        ASSERT_TRUE(driver.Typed());
    }
    for (const char* getter : {"QZSYS_GetFileName", "QZSYS_GetFilePath", "QZSYS_GetFileTitle", "QZSYS_GetFileDir"})
        EXPECT_EQ(Text(getter), "") << getter;
}

// A chosen path the console could not hold whole is refused like a cancel, never cut.
TEST_F(FileBoxes, APathWithoutAWindows1252FormOrOverlongIsRefusedLikeACancel)
{
    auto open = kit.Get<decltype(&QZSYS_OpenFileBox)>("QZSYS_OpenFileBox");
    const fs::path greek = scratch / "Shows";
    std::ofstream(greek / "\u03A9mega.bvw") << "omega";
    fs::path deep = scratch / "Shows";
    while (deep.string().size() < 250)
        deep /= std::string(60, 'd');
    fs::create_directories(deep);
    std::ofstream(deep / "Long.bvw") << "long";
    struct Case {
        const char* what;
        fs::path folder;
        const char* keys;
    };
    const Case cases[] = {
        {"no Windows-1252 form", greek, "\u03A9mega.bvw"},
        {"over 260 characters", deep, "Long.bvw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxDriver driver("Ouvrir un spectacle", TypeAndEnter(c.keys));
        EXPECT_EQ(open(Owner(), "Ouvrir un spectacle", kShowFilter, 2, c.folder.c_str(), nullptr, nullptr),
                  FILEBOX_CANCELLED);
        driver.Join();
        ASSERT_TRUE(driver.Typed());
        for (const char* getter : {"QZSYS_GetFileName", "QZSYS_GetFilePath", "QZSYS_GetFileTitle", "QZSYS_GetFileDir"})
            EXPECT_EQ(Text(getter), "") << getter;
    }
}

TEST_F(FileBoxes, ASaveBoxAddsTheDefaultExtension)
{
    auto save = kit.Get<decltype(&QZSYS_SaveFileBox)>("QZSYS_SaveFileBox");
    const std::string folder = (scratch / "Shows").string();
    BoxDriver driver("Enregistrer le spectacle", TypeNameAndEnter("Premiere"));
    EXPECT_EQ(save(Owner(), "Enregistrer le spectacle", kShowFilter, 1, folder.c_str(), nullptr, "bvw"),
              FILEBOX_CHOSEN);
    driver.Join();
    EXPECT_EQ(Text("QZSYS_GetFilePath"), folder + "/Premiere.bvw");
    EXPECT_EQ(Text("QZSYS_GetFileTitle"), "Premiere");
}

TEST_F(FileBoxes, TheFolderBoxReturnsNamePathAndFolder)
{
    auto browse = kit.Get<decltype(&QZSYS_BrowseFoldersBox)>("QZSYS_BrowseFoldersBox");
    const std::string shows = (scratch / "Shows").string();
    BoxDriver driver("Dossier des archives", TypeAndEnter(shows + "/Archive/"));
    EXPECT_EQ(browse(Owner(), "Dossier des archives", shows.c_str()), FILEBOX_CHOSEN);
    driver.Join();
    EXPECT_EQ(Text("QZSYS_GetBWFolderName"), "Archive");
    EXPECT_EQ(Text("QZSYS_GetBWFolderPath"), shows + "/Archive");
    EXPECT_EQ(Text("QZSYS_GetBWFolderDir"), shows);
}

TEST_F(FileBoxes, NoOwnerOrAMissingStartFolderGivesCancelWithoutABox)
{
    auto open = kit.Get<decltype(&QZSYS_OpenFileBox)>("QZSYS_OpenFileBox");
    auto browse = kit.Get<decltype(&QZSYS_BrowseFoldersBox)>("QZSYS_BrowseFoldersBox");
    // A box shown by mistake is closed by this check and remembered.
    std::atomic<bool> shown{false};
    auto watch = [&] {
        ui::RunOnUiThread([&] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) {
                    shown = true;
                    d->EndModal(wxID_CANCEL);
                }
        });
    };
    watch();
    EXPECT_EQ(open(ui::kNoWindow, "Ouvrir", kShowFilter, 1, "", nullptr, nullptr), FILEBOX_CANCELLED);
    watch();
    EXPECT_EQ(browse(Owner(), "Dossier", (scratch / "missing").c_str()), FILEBOX_CANCELLED);
    watch();
    EXPECT_EQ(browse(ui::kNoWindow, "Dossier", scratch.c_str()), FILEBOX_CANCELLED);
    ui::PumpEvents(50);
    EXPECT_FALSE(shown);
    EXPECT_EQ(Text("QZSYS_GetBWFolderPath"), "");
}

TEST_F(FileBoxes, ExportsOfOneRoutineShareOneAddress)
{
    EXPECT_EQ(kit.module.Symbol("QZSYS_UnzipAllFiles"), kit.module.Symbol("QZSYS_RestoreFolder"));
}

}  // namespace

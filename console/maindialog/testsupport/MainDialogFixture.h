#pragma once
// The desktop frame and the main dialog over a console core, started on a screen pack of one size
// class: the fixture the main dialog's window tests share. The show's cues come from a start hook
// (by default cue 1, 3.0 s, bringing channel 1 to 255 and cue 2, 2.0 s, channel 2 to 128).
#include "console/core/HeadlessConsole.h"
#include "console/core/StartupAbort.h"
#include "console/desktop/DesktopFrame.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/PowerStatus.h"
#include "console/maindialog/SystemFilesBackup.h"
#include "console/maindialog/testsupport/DesktopTeardown.h"
#include "console/maindialog/testsupport/FolderTestSupport.h"
#include "console/records/ShowObject.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/StaticListControls.h"
#include "console/startup/StartupTestKit.h"
#include "console/setup/MidiEngineLink.h"
#include "screenpack/Facepack.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "console/screen/QZNXView.h"
#include "ui/GuiTestMain.h"
#include "ui/ResourceModule.h"
#include "ui/TemplatePageProbe.h"
#include "ui/UiThread.h"

#include <wx/eventfilter.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace maindialog::test {

class MainDialogFixture : public ui::testing::GuiTest {
protected:
    void Start(const char* suffix, int sizeClass)
    {
        using namespace facepack;
        ASSERT_EQ(LoadPackWithIds(pack, suffix, dialogIds.data(), bitmapIds.data(), iconIds.data()), "");
        ASSERT_EQ(CreateColorBrushes(), 1);
        ASSERT_EQ(CreateGridPaintObjects(), 1);
        SetListFontForClass(sizeClass);
        console = std::make_unique<HeadlessConsole>();
        ASSERT_TRUE(console->Ready());
        ASSERT_NO_FATAL_FAILURE(AddCues());
        console->Restart();
        console->Workers().RefuseThreadAt(refusedThread);
        // The windows' poster carries the core's messages from here on.
        SetConsoleMessagePoster(nullptr);
        MainDialogCore core = CoreOf(*console);
        core.libraryBlock = LibraryBlock();
        core.libraryFolder = libraryFolder.Path().string();
        core.versionText = versionText;
        core.networkFolder = networkFolder.Path().string();
        core.midiLink = midiLink;
        core.programSetup = &programSetup;
        core.screen = {&pack, dialogIds.data(), sizeClass};
        SetMainDialogCore(withoutStore ? MainDialogCore{} : core);
        SetMainDialogBoxes(boxes);
        SetDesktopPack(&pack, dialogIds.data());
        desktop.StartOptions = startOptions;
        ConsoleEnd().QuitPosted.store(0);
        ConsoleEnd().ConsoleErrorCode.store(0);
        MainConsoleContext().StatusWord.store(0);
        SetPowerSupplyFolder(powerFolder.Path().string());
        ASSERT_TRUE(ui::testing::MeasureTemplatePage(pack, dialogIds[IDD_MAIN_CONSOLE_ENTRY], pageSize));
        desktop.MainTemplateRect = {0, 0, pageSize.x, pageSize.y};
        auto* frame = new CDesktopFrame(desktop);
        ASSERT_TRUE(frame->CreateFrame(nullptr));
        Settle(100);
        InstallMainDialog();
        ASSERT_EQ(CreateMainDialog(), 1);
        dialog = ConsoleMainDialog();
        if (!withoutStore && refusedThread == 0) {
            ASSERT_NE(dialog, nullptr);
        }
        if (transportKeys)
            keys = InstallTransportKeyFilter();
        // The second start-up phase, posted by the initialisation; the start went on.
        Settle(200);
        if (withoutStore || refusedThread != 0)
            return;
        ASSERT_EQ(ConsoleMainDialog(), dialog);
        ASSERT_EQ(ConsoleEnd().ConsoleErrorCode.load(), 0);
    }
    // The start hook: the show's cues, added before the core restarts.
    virtual void AddCues()
    {
        CueRecord* first = console->AddCue(1.0f, 30);
        ASSERT_NE(first, nullptr);
        first->levels[0] = 255;
        CueRecord* second = console->AddCue(2.0f, 20);
        ASSERT_NE(second, nullptr);
        second->levels[1] = 128;
    }
    void TearDown() override
    {
        if (keys != nullptr)
            RemoveTransportKeyFilter(keys);
        keys = nullptr;
        DestroyDesktop();
        ui::PumpEvents(50);
        SetMainDialogFactory(nullptr);
        SetMainDialogBoxes({});
        SetMainDialogCore({});
        SetSystemFileFolders({});
        SetPowerSupplyFolder("/sys/class/power_supply");
        SetDesktopPack(nullptr, nullptr);
        console.reset();
        pack.Unload();
    }
    static void Settle(int ms)
    {
        for (int i = 0; i < ms / 10; ++i)
            ui::PumpEvents(10);
    }
    ShowObject& Show() { return console->Show(); }
    int32_t State() { return console->Live().transportState.load(); }
    void Click(int id)
    {
        wxWindow* button = dialog->FindWindow(id);
        ASSERT_NE(button, nullptr);
        wxUIActionSimulator sim;
        const wxRect rect = button->GetScreenRect();
        sim.MouseMove(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
        Settle(30);
        sim.MouseClick();
        Settle(60);
    }
    void MouseAway()
    {
        wxUIActionSimulator sim;
        sim.MouseMove(wxPoint(1, 1));
        Settle(50);
    }
    // The library's block, as the system initialisation allocates it: once for the program.
    static DeviceTemplateRecord* LibraryBlock()
    {
        static auto* block =
            static_cast<DeviceTemplateRecord*>(std::calloc(MAX_DEVICE_TEMPLATES, sizeof(DeviceTemplateRecord)));
        return block;
    }

    ui::ResourceModule pack;
    std::vector<int32_t> dialogIds = std::vector<int32_t>(kDialogIdTableSize, 0);
    std::vector<int32_t> bitmapIds = std::vector<int32_t>(kBitmapIdTableSize, 0);
    std::vector<int32_t> iconIds = std::vector<int32_t>(kIconIdTableSize, 0);

    ScratchFolder powerFolder;
    ScratchFolder libraryFolder;
    ScratchFolder networkFolder;
    MainDialogBoxes boxes;  // the boxes the dialog shows, set at the start
    MidiEngineLink* midiLink = nullptr;
    bool withoutStore = false;
    bool transportKeys = true;  // the transport keys' filter installed
    int refusedThread = 0;      // the worker thread refused at its start (its place), 0: none
    ProgramSetup2035 programSetup{};
    std::string versionText = "2.0.35-test";
    uint32_t startOptions = 0;
    DesktopValues desktop;
    std::unique_ptr<HeadlessConsole> console;
    wxSize pageSize;
    CMainDialog* dialog = nullptr;
    wxEventFilter* keys = nullptr;
};

}  // namespace maindialog::test

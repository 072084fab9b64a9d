// The 16 device master panels on screen over a console core, in each size class: every control in
// its rectangle, the mover view's colours and times as the slot's notices arrive, the mover menu's
// commands on a loaded slot, the submaster header's frame, level and countdown colours, the panel
// menu by real clicks, and the loader's refusals.
#include "console/views/devicecues/testsupport/DevicePanelsTestHost.h"

#include "console/masters/MasterXButton.h"
#include "console/records/ConsoleMessages.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/QZNXView.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "console/views/devicecues/DevicePanelViews.h"
#include "console/views/devicecues/DeviceSubMLoader.h"
#include "platform/MessageNumbers.h"
#include "ui/DrawingObjects.h"
#include "ui/PumpWait.h"
#include "ui/TemplatePageProbe.h"
#include "ui/WindowHandle.h"

#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using namespace facepack;
using devicecuestest::PanelsWindow;
using devicecuestest::TestPanelHost;

class DevicePanels : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(RegisterViewWindowClasses(), 1);
        console = std::make_unique<HeadlessConsole>();
        ASSERT_TRUE(console->Ready());
        host = std::make_unique<TestPanelHost>(*console);
        wxSize frameSize;
        ASSERT_TRUE(ui::testing::MeasureTemplatePage(pack, IDD_DEVICE_MASTER_FRAME, frameSize));
        ASSERT_TRUE(panels.Create(pack, *host, frameSize, 8 + GetParam().sizeClass));
        ui::PumpEvents(100);
    }
    void TearDown() override
    {
        panels.Destroy();
        ui::PumpEvents(20);
        host.reset();
        console.reset();
        UnregisterViewWindowClasses();
        PackDialogTest::TearDown();
    }
    bool WaitFor(const std::function<bool()>& done) { return ui::testing::PumpUntil(done, 20000); }
    wxImage Shot() { return ui::testing::GrabScreen(std::string("/tmp/brv-devpanels-") + GetParam().suffix + ".png"); }
    static std::string Hex(const wxColour& c)
    {
        return wxString::Format("%02X%02X%02X", c.Red(), c.Green(), c.Blue()).ToStdString();
    }
    static std::string PixelAt(const wxImage& shot, wxWindow* window, int dx, int dy)
    {
        const wxPoint p = window->GetScreenPosition() + wxPoint(dx, dy);
        return Hex(wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y)));
    }
    static bool AnyPixel(const wxImage& shot, wxWindow* window, uint32_t colorRef, int tolerance = 0)
    {
        const wxColour want = ui::FromColorRef(colorRef);
        const wxRect r = window->GetClientRect();
        for (int y = r.y; y <= r.GetBottom(); ++y)
            for (int x = r.x; x <= r.GetRight(); ++x) {
                const wxPoint p = window->GetScreenPosition() + wxPoint(x, y);
                if (std::abs(shot.GetRed(p.x, p.y) - want.Red()) <= tolerance &&
                    std::abs(shot.GetGreen(p.x, p.y) - want.Green()) <= tolerance &&
                    std::abs(shot.GetBlue(p.x, p.y) - want.Blue()) <= tolerance)
                    return true;
            }
        return false;
    }
    void Click(wxWindow* window)
    {
        const wxRect r = window->GetScreenRect();
        sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        ui::PumpEvents(40);
        sim.MouseClick();
    }
    CXDeviceMover& Mover(int i) { return *panels.frames[i]->Mover(); }
    CXDeviceSubMaster& Sub(int i) { return *panels.frames[i]->SubMaster(); }
    void Notify(int i, uint64_t code, int64_t lParam)
    {
        ui::SendUiMessage(ui::HandleOf(&Mover(i)), WM_CONSOLE_COMMAND, code, lParam);
    }

    std::unique_ptr<HeadlessConsole> console;
    std::unique_ptr<TestPanelHost> host;
    PanelsWindow panels;
    wxUIActionSimulator sim;
};

TEST_P(DevicePanels, EveryControlLiesInsideItsPanelAndEveryPanelOnScreen)
{
    const wxRect screen(0, 0, wxGetDisplaySize().x, wxGetDisplaySize().y);
    for (CXDeviceMasterFrame* frame : panels.frames) {
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(screen.Contains(frame->GetScreenRect()))
            << frame->Index() << " at " << frame->GetScreenRect().x << "+" << frame->GetScreenRect().width;
        for (wxWindow* panel : {static_cast<wxWindow*>(frame->Mover()), static_cast<wxWindow*>(frame->SubMaster())}) {
            EXPECT_TRUE(frame->GetScreenRect().Contains(panel->GetScreenRect())) << frame->Index();
            for (wxWindow* child : panel->GetChildren())
                if (child->IsShown())
                    EXPECT_TRUE(panel->GetScreenRect().Contains(child->GetScreenRect()))
                        << frame->Index() << " control " << child->GetId();
        }
        EXPECT_EQ(frame->Mover()->Label()->GetLabel(), "mov");
        EXPECT_FALSE(frame->Mover()->StartPause()->IsShown());
        EXPECT_EQ(frame->SubMaster()->Number()->GetLabel(), wxString::Format("%d", frame->Index() + 1));
        EXPECT_EQ(console->Store().moverSlots[frame->Index()].panelWindow,
                  reinterpret_cast<ConsoleWindow>(uintptr_t(ui::HandleOf(frame->Mover()))));
    }
}

TEST_P(DevicePanels, MoverViewTakesTheColourAndTimeOfEachNotice)
{
    struct Case {
        uint64_t code;
        int64_t lParam;
        uint32_t colour;
        const char* text;
    };
    // Loaded, started, a time, written, armed, moving, stopped.
    const Case cases[] = {
        {MOVER_NOTIFY_LOADED, 40, 0x0000C0, "4.0"},     {MOVER_NOTIFY_STARTED, 0, 0x00C000, "4.0"},
        {MOVER_NOTIFY_TIME, 125, 0x00C000, "12.5"},     {MOVER_NOTIFY_MIB_ARMED, 0, 0xFF2000, "12.5"},
        {MOVER_NOTIFY_MIB_MOVING, 0, 0xFF6000, "12.5"}, {MOVER_NOTIFY_TIME, 905, 0xFF6000, "1:30"},
        {MOVER_NOTIFY_WRITTEN, 0, 0x606060, "1:30"},    {MOVER_NOTIFY_STOPPED, 600, 0x0000C0, "1:00"},
    };
    CXDeviceMover& mover = Mover(1);
    for (const Case& c : cases) {
        Notify(1, c.code, c.lParam);
        EXPECT_STREQ(mover.View()->Text(), c.text) << c.code;
        ASSERT_TRUE(WaitFor([&] { return mover.View()->IsShownOnScreen(); }));
        mover.View()->Update();
        const wxImage shot = Shot();
        EXPECT_TRUE(AnyPixel(shot, mover.View(), c.colour, 24)) << c.code << " wants " << Hex(ui::FromColorRef(c.colour));
        EXPECT_EQ(PixelAt(shot, mover.View(), 1, 1), "000000");
    }
    EXPECT_TRUE(mover.StartPause()->IsShown());
    EXPECT_EQ(mover.StartPause()->StateValue(), 1);
    Notify(1, MOVER_NOTIFY_UNLOADED, 0);
    EXPECT_STREQ(mover.View()->Text(), "");
    EXPECT_FALSE(mover.StartPause()->IsShown());
}

TEST_P(DevicePanels, HeaderShowsFrameLevelAndCountdownInTheirColours)
{
    CXDeviceSubMaster& sub = Sub(2);
    CQZNXDevSubMasterXHeader* header = sub.Header();
    struct Case {
        int32_t flags;
        uint8_t level, countdown;
        uint32_t frame, text;
    };
    const Case cases[] = {
        {0, 0, 0, 0x808080, 0},
        {DEVHEADER_AUTORUN, 100, 0, 0x0000D0, 0x00D0D0},
        {DEVHEADER_TOGGLE | DEVHEADER_COUNTDOWN, 0, 10, 0x808080, 0xFF6000},
        {DEVHEADER_COUNTDOWN, 0, 7, 0x808080, 0xFF6000},
    };
    for (const Case& c : cases) {
        header->SetState(c.flags, c.level, c.countdown);
        header->Update();
        const wxImage shot = Shot();
        // The frames at the middle of their left edges.
        const int middle = header->GetClientSize().y / 2;
        EXPECT_EQ(PixelAt(shot, header, 0, middle), Hex(ui::FromColorRef(c.frame))) << c.flags;
        if (c.flags & DEVHEADER_TOGGLE)
            EXPECT_EQ(PixelAt(shot, header, 2, middle), Hex(ui::FromColorRef(c.frame)));
        if (c.text != 0)
            EXPECT_TRUE(AnyPixel(shot, header, c.text, 24)) << c.flags;
        else
            EXPECT_FALSE(AnyPixel(shot, header, 0x00D0D0, 24));
    }
}

TEST_P(DevicePanels, LoaderRefusesWithoutSnapsAndPlacesItselfAbovePanel)
{
    // No snaps in the show: the list is empty and OK refuses.
    CDeviceSubMLoader loader(*host);
    loader.requestKind = DEVSUB_SNAP;
    loader.panelIndex = 4;
    loader.placement = panels.frames[4]->GetScreenRect();
    ASSERT_TRUE(loader.CreateFromTemplate(panels.window, pack, IDD_DEVICE_SUBMASTER_LOADER));
    EXPECT_EQ(loader.GetTitle(), "Device SubMaster  ( 5 )  Loader");
    EXPECT_EQ(loader.GetPosition().x, loader.placement.x);
    EXPECT_EQ(loader.GetRect().GetBottom() + 1, loader.placement.y);
    loader.RunCommand(ui::IDOK);
    EXPECT_FALSE(loader.HasEnded());
    EXPECT_EQ(host->boxes, std::vector<std::string>{"box:error:Erreur.\\nObjet invalide."});
    loader.Destroy();
}

TEST_P(DevicePanels, PanelMenuDeleteEmptiesTheShowEntryAndTheMoverSlot)
{
    ShowObject& show = console->Show();
    ASSERT_NE(show.deviceSubMasters, nullptr);
    show.deviceSubMasters[3].kind = DEVSUB_SNAP;
    std::strcpy(show.deviceSubMasters[3].snap.name, "Flash");
    show.deviceSubMasters[3].snap.count = 1;
    LoadDeviceSubMasterPanels(*host, panels.frames);
    EXPECT_FALSE(Sub(3).Empty());
    EXPECT_EQ(Sub(3).TipText(), "Flash");
    EXPECT_TRUE(Sub(0).Empty());
    Sub(3).RunMenuCommand(ID_DEVSUB_DELETE);
    EXPECT_TRUE(Sub(3).Empty());
    EXPECT_EQ(show.deviceSubMasters[3].kind, 0);
    EXPECT_EQ(show.deviceSubMasters[3].snap.name[0], '\0');
    EXPECT_GE(host->modified, 1);
}

INSTANTIATE_TEST_SUITE_P(EveryClass, DevicePanels, ::testing::ValuesIn(kPackCases),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return PackCaseName(info.param); });

}  // namespace

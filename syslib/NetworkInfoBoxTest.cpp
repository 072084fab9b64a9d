// The adapter information dialog under Xvfb: the adapter that is up is chosen, its fields shown in
// the theme's static colours, and Esc closes it with 2.
#include "syslib/PanelkitIds.h"
#include "syslib/testsupport/NetworkTestSupport.h"

#include "ui/GuiTestMain.h"
#include "ui/TemplateDialog.h"
#include "ui/UiThread.h"

#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <unistd.h>

#include <regex>
#include <string>

namespace {

using namespace panelkit::testing;
using namespace panelkit;

// Checks the adapter box through the library's exports, against adapters made in a private network
// namespace. SetUp builds the adapters and runs the scan inside the namespace; the library keeps
// that result, so the box can be opened from outside it. Since the export blocks in a modal loop,
// the test posts a callback beforehand, which finds the open dialog, collects what it shows and
// closes it, and the checks follow once the export has returned. A second test looks only at the
// library's exported names.
wxDialog* FindModalDialog()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
            return d;
    return nullptr;
}

wxColour PixelAt(const wxImage& image, wxPoint p)
{
    return wxColour(image.GetRed(p.x, p.y), image.GetGreen(p.x, p.y), image.GetBlue(p.x, p.y));
}

// True when some pixel of the rectangle has the colour.
bool RectHolds(const wxImage& image, const wxRect& rect, const wxColour& colour)
{
    // The rectangle may reach past the screenshot, so each point is tested against the image
    // bounds before its pixel is read.
    for (int y = rect.y; y < rect.GetBottom(); ++y)
        for (int x = rect.x; x < rect.GetRight(); ++x)
            if (x >= 0 && y >= 0 && x < image.GetWidth() && y < image.GetHeight() && PixelAt(image, {x, y}) == colour)
                return true;
    return false;
}

class NetworkInfoBoxTest : public ui::testing::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skip raised in the base SetUp only leaves that function, so it has to be asked for
        // here.
        if (IsSkipped())
            return;
        std::string error;
        ASSERT_TRUE(kit.Load(&error)) << error;
        // A machine that does not allow namespaces skips the test instead of failing it.
        if (!space.Create("nib", &error))
            GTEST_SKIP() << "no network namespace can be made here: " << error;
        // A switched-off adapter first, then the one that is up.
        ASSERT_TRUE(space.Ip({"link", "add", "aoff0", "type", "veth", "peer", "name", "aoff1"}, &error)) << error;
        // The second namespace holds the far end of the pair, so the scanned one gets bup0 but not
        // bup1.
        ASSERT_TRUE(other.Create("nibp", &error)) << error;
        ASSERT_TRUE(space.AddVethPair("bup0", "10.78.1.1/24", &other, "bup1", "", &error)) << error;
        ASSERT_EQ(kit.QZDC_InitQZDlgCtrl("Brevantor", ui::kNoWindow, 0), 1);
        ASSERT_EQ(kit.QZNSNV_Initialize(), 1);
        int detected = 0;
        // The scan must run inside the namespace, or it would list the host's own adapters.
        ASSERT_TRUE(space.RunInside([&] { detected = kit.QZNSNV_DetectNetwork(); }));
        ASSERT_EQ(detected, 1);
    }
    void TearDown() override
    {
        // The pointer is null if SetUp stopped before the library was loaded, and TearDown still
        // runs then.
        if (kit.QZNSNV_CleanUp)
            kit.QZNSNV_CleanUp();
        ui::PumpEvents(10);
    }

    NetworkExports kit;
    netsvc::testing::TestNetworkNamespace space;
    netsvc::testing::TestNetworkNamespace other;
};

TEST_F(NetworkInfoBoxTest, ShowsTheAdapterThatIsUpInTheThemesColours)
{
    if (!ui::testing::ProgramOnPath("import"))
        GTEST_SKIP() << "ImageMagick's import is not installed";
    // Filled by the callback and checked after the box has closed; a failed ASSERT inside the
    // callback would return before the Esc and leave the modal loop running.
    struct Seen {
        bool ran = false;
        wxString choice, type, mac, active, address, caption;
        bool textColourShown = false, groundBlack = false;
    } seen;
    // Posts itself again until the dialog is modal, at most 400 more times. triesLeft is captured
    // by value because each posted call outlives the one that made it.
    std::function<void(int)> look = [&](int triesLeft) {
        wxDialog* box = FindModalDialog();
        if (!box) {
            if (triesLeft > 0)
                ui::RunOnUiThread([&, triesLeft] { look(triesLeft - 1); });
            return;
        }
        seen.ran = true;
        auto label = [&](int id) { return box->FindWindow(id) ? box->FindWindow(id)->GetLabel() : wxString(); };
        seen.caption = box->GetTitle();
        seen.type = label(IDC_NETINFO_TYPE);
        seen.mac = label(IDC_NETINFO_MAC);
        seen.active = label(IDC_NETINFO_ACTIVE);
        seen.address = label(IDC_NETINFO_ADDRESS);
        if (auto* combo = box->FindWindow(IDC_NETINFO_ADAPTER))
            seen.choice = combo->GetLabel();
        const wxSize screen = wxGetDisplaySize();
        // Puts the box 20 pixels from the lower right corner of the screen, so its place is known
        // and wholly visible if it fits.
        box->Move(screen.x - box->GetSize().x - 20, screen.y - box->GetSize().y - 20);
        wxWindow* active = box->FindWindow(IDC_NETINFO_ACTIVE);
        const std::string file = "/tmp/bv-netinfo-" + std::to_string(getpid()) + ".png";
        // Painting may lag behind, so up to 50 screenshots are taken, and the loop ends early once
        // both colours are seen. The rectangle is worked out anew each time because the window may
        // still be moving.
        for (int attempt = 0; attempt < 50 && active; ++attempt) {
            box->Raise();
            ui::PumpEvents(20);
            const wxRect rect(active->GetScreenPosition(), active->GetSize());
            const wxImage shot = ui::testing::GrabScreen(file);
            if (!shot.IsOk())
                break;
            seen.textColourShown = RectHolds(shot, rect, wxColour(0xA0, 0xA0, 0xA0));
            // Samples two pixels in from the lower right corner, where the ground is expected
            // rather than text.
            seen.groundBlack = PixelAt(shot, rect.GetBottomRight() - wxPoint(2, 2)) == wxColour(0, 0, 0);
            if (seen.textColourShown && seen.groundBlack)
                break;
        }
        // Esc from the keyboard, as the operator closes it.
        box->Raise();
        box->SetFocus();
        wxUIActionSimulator input;
        input.Char(WXK_ESCAPE);
        // If the key press did not reach the dialog, this closes it so the test cannot hang. The
        // pointer is only compared with the dialog now modal, and used only when they are the
        // same.
        ui::RunOnUiThread([box] {
            if (FindModalDialog() == box)
                box->Close();
        });
    };
    ui::RunOnUiThread([&] { look(400); });
    EXPECT_EQ(kit.QZNSNV_InfoBox(), 2);
    ASSERT_TRUE(seen.ran);
    EXPECT_EQ(seen.caption, "Network Info");
    EXPECT_EQ(seen.type, "Ethernet");
    EXPECT_EQ(seen.address, "10.78.1.1");
    EXPECT_EQ(seen.active, "ON");
    // Six pairs of upper-case digits joined by dashes, the form HardwareText gives a six-byte
    // address.
    EXPECT_TRUE(std::regex_match(seen.mac.ToStdString(), std::regex("([0-9A-F]{2}-){5}[0-9A-F]{2}"))) << seen.mac;
    EXPECT_TRUE(seen.textColourShown) << "the value text in 0xA0A0A0";
    EXPECT_TRUE(seen.groundBlack) << "the static ground in black";
}

TEST(PanelkitNetworkExports, TheTwoGetNamesLeadToOneRoutine)
{
    NetworkExports kit;
    std::string error;
    ASSERT_TRUE(kit.Load(&error)) << error;
    // Comparing the addresses proves that both names reach the same function, not merely two that
    // behave alike.
    EXPECT_EQ(kit.module.Symbol("QZNSNV_RAW_GetPacket"), kit.module.Symbol("QZNSNV_OSC_GetPacket"));
    for (const PanelkitOrdinal& row : PanelkitOrdinals) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(kit.module.Symbol(row.name), nullptr);
    }
}

}  // namespace

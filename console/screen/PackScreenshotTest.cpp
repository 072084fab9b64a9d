// The Quit dialog and the tap-tempo window as an operator sees them, in the console's look and in
// every size class: a screenshot of the X screen (ImageMagick's import) shows every control, none cut
// off, and the stock push buttons' labels readable on their face.
#include "console/screen/ColorBrushTable.h"
#include "console/screen/DialogLook.h"
#include "console/screen/testsupport/ShotLook.h"

#include "screenpack/testsupport/PackCases.h"
#include "screenpack/Facepack.h"
#include "screenpack/FacepackIds.h"
#include "ui/GuiTestMain.h"
#include "ui/ResourceModule.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/statbmp.h>
#include <wx/image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace facepack;
using namespace shot_look;

struct ShotCase {
    const char* suffix;
    int sizeClass;
    int32_t templateId;
    const char* name;
    int32_t picture;  // the bitmap its picture shows
};

void PrintTo(const ShotCase& c, std::ostream* os)
{
    *os << c.name << " " << c.suffix;
}

class PackScreenshots : public ui::testing::GuiTest, public ::testing::WithParamInterface<ShotCase> {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        if (std::system("command -v import >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "ImageMagick's import is not installed";
        if (wxDisplayDepth() < 24)
            GTEST_SKIP() << "the display has " << wxDisplayDepth() << " bits per pixel; exact colours need 24";
        ASSERT_TRUE(pack.Load(PackPath(GetParam().suffix))) << pack.Error();
        ASSERT_EQ(CreateColorBrushes(), 1);
        m_file = (std::filesystem::temp_directory_path() /
                  ("brv-shot-" + std::to_string(getpid()) + "-" + GetParam().name + GetParam().suffix + ".png"))
                     .string();
    }
    void TearDown() override
    {
        std::filesystem::remove(m_file);
        ui::PumpEvents(10);
        pack.Unload();
    }

    // The dialog's own window as the X server shows it (import -window <id>), once it is drawn.
    wxImage Shoot(wxWindow* window)
    {
        std::string command =
            "import -window " + std::to_string(ui::NativeWindowId(window)) + " '" + m_file + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0)
            return wxImage();
        wxImage image(m_file, wxBITMAP_TYPE_PNG);
        if (const char* keep = std::getenv("BREVANTOR_KEEP_SHOTS"); keep && *keep)
            std::filesystem::copy_file(m_file, std::string(keep) + "/" + GetParam().name + GetParam().suffix + ".png",
                                       std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(m_file);
        return image;
    }

    ui::ResourceModule pack;
    std::string m_file;
};

TEST_P(PackScreenshots, EveryControlIsShownWholeAndTheButtonsReadable)
{
    CConsoleDialog dialog(2, 12);
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, GetParam().templateId));
    const ui::DialogTemplate* tmpl = dialog.Template();
    ASSERT_NE(tmpl, nullptr);
    // What the dialogs put in their combos and pictures when they open.
    for (uint16_t i = 0; i < tmpl->controlCount; ++i) {
        wxWindow* control = dialog.Control(tmpl->controls[i].id);
        if (auto* combo = dynamic_cast<wxComboBox*>(control)) {
            combo->Append("Quitter");
            combo->SetSelection(0);
        } else if (auto* picture = dynamic_cast<wxStaticBitmap*>(control)) {
            wxSize designed = picture->GetSize();
            picture->SetBitmap(ui::LoadBitmapResource(pack, GetParam().picture));
            picture->SetSize(designed);
        }
    }
    const std::vector<wxWindow*> controls(dialog.GetChildren().begin(), dialog.GetChildren().end());
    ASSERT_EQ(controls.size(), tmpl->controlCount);
    // Other window tests share the X server and a shot of a window shows whatever lies over it: keep
    // to the bottom-left, one place per case, and look again until the shot is whole (at most 5 s).
    wxSize screen = wxGetDisplaySize();
    dialog.Move(10 + 30 * GetParam().sizeClass + (GetParam().templateId == IDD_QUIT ? 0 : 200),
                screen.y - dialog.GetSize().y - 10);
    dialog.Show();
    std::string faults = "no shot";
    for (int attempt = 0; attempt < 50 && !faults.empty(); ++attempt) {
        dialog.Raise();
        ui::PumpEvents(20);
        wxImage shot = Shoot(&dialog);
        ASSERT_TRUE(shot.IsOk());
        if (shot.GetSize() != dialog.GetClientSize() || PixelAt(shot, 0, 0) != wxColour(0xC0, 0, 0)) {
            faults = "the dialog's frame is not on the shot";
            continue;
        }
        faults.clear();
        for (uint16_t i = 0; i < tmpl->controlCount; ++i) {
            const ui::ControlTemplate& ct = tmpl->controls[i];
            if (!(ct.style & ui::STYLE_VISIBLE) || (ct.style & ui::STYLE_HIDDEN))
                continue;
            std::string fault =
                FaultsOf(shot, ct, ct.text, controls[i]->GetRect(), dialog.GetBackgroundColour(), dialog.Units());
            if (!fault.empty())
                faults += "control " + std::to_string(ct.id) + " \"" + (ct.text ? ct.text : "") + "\": " + fault + "\n";
        }
    }
    EXPECT_EQ(faults, "");
    dialog.Destroy();
}

std::vector<ShotCase> Cases()
{
    std::vector<ShotCase> cases;
    const std::pair<const char*, int> classes[] = {{"LO", 0}, {"ML", 1}, {"MH", 2}, {"HI", 3}};
    for (auto [suffix, sizeClass] : classes) {
        cases.push_back({suffix, sizeClass, IDD_QUIT, "Quit", IDB_QUIT1});
        cases.push_back({suffix, sizeClass, IDD_TAPTEMPO, "TapTempo", IDB_TAPTEMPO1});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryClass, PackScreenshots, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name) + info.param.suffix; });

}  // namespace

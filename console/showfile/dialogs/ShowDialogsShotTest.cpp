// The five show dialogs as the operator sees them in each size class: a screenshot of each window
// shows its frame in the frame colour at its edge pixels, the dialog ground inside it, the name field
// or show list in the field colour of the console's scheme, the values in the static colour, and
// every control whole.
#include <wx/listctrl.h>
#include <wx/settings.h>

#include <fstream>
#include <functional>

#include "console/masters/testsupport/ScreenShot.h"
#include "console/screen/testsupport/ShotLook.h"
#include "console/showfile/dialogs/AsciiExportDialogs.h"
#include "console/showfile/dialogs/AsciiImportDialogs.h"
#include "console/showfile/dialogs/LastBackDialog.h"
#include "console/showfile/dialogs/NewShowDialog.h"
#include "console/showfile/dialogs/OpenPartShowDialog.h"
#include "console/showfile/dialogs/OpenShowDialog.h"
#include "console/showfile/dialogs/ShowDialogTestFixture.h"
#include "console/showfile/dialogs/PrintShowDialog.h"
#include "console/showfile/dialogs/ShowInfoDialog.h"
#include "console/showfile/dialogs/SnmDialog.h"
#include "console/showfile/ascii/testsupport/LinkedCueforge.h"
#include "cuetext/Cueforge.h"
#include "screenpack/FacepackIds.h"
#include "ui/WindowHandle.h"

namespace {

using namespace facepack;
using namespace showdialogs_test;

enum DialogKind {
    NEW_SHOW,
    SHOW_NAME,
    OPEN_SHOW,
    OPEN_PART,
    LAST_BACK,
    ASCII_EXPORT,
    EXPORT_ASC,
    SHOW_INFO,
    PRINT_PDF,
    ASCII_IMPORT,
    IMPORT_ASC
};
constexpr const char* kKindNames[] = {"NewShow",   "ShowName", "OpenShow", "OpenPart",    "LastBack", "AsciiExport",
                                      "ExportAsc", "ShowInfo", "PrintPdf", "AsciiImport", "ImportAsc"};

struct ShotCase {
    PackCase pack;
    DialogKind kind;
    int fieldId;    // the control in the field colour (0: none)
    int fieldKind;  // its colour kind
    int valueId;    // a value static in the static colour (0: none)
};

void PrintTo(const ShotCase& c, std::ostream* os)
{
    *os << kKindNames[c.kind] << " " << c.pack.suffix;
}

class ShowDialogShots : public ShowDialogSite, public ::testing::WithParamInterface<ShotCase> {
public:
    PackCase Pack() const override { return GetParam().pack; }

protected:
    void SetUp() override
    {
        ShowDialogSite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (std::system("command -v import >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "ImageMagick's import is not installed";
        if (wxDisplayDepth() < 24)
            GTEST_SKIP() << "the display has " << wxDisplayDepth() << " bits per pixel; exact colours need 24";
        WriteShow("Gala");
        WriteShow("Alpha");
        SetCurrentShow("Gala");
        auto show = showfile_test::MakeEmptyShow();
        SetupFoldersNVX folders = tree.Folders();
        ASSERT_TRUE(BuildShowPaths("Gala", folders));
        ASSERT_EQ(WriteLastBackup(*show, folders), 1);
        exportShow = std::move(show);
        infoFolders = tree.Folders();
        ASSERT_TRUE(BuildShowPaths("Gala", infoFolders));
        importShow = showfile_test::MakeEmptyShow();
        std::ofstream((tree.Root() / "Import.ASC").string(), std::ios::binary)
            << "IDENT 3:0\r\nMANUFACTURER KELMARIN\r\nCONSOLE BREVANTOR\r\nCUE 1\r\nCHAN 1/300\r\nENDDATA\r\n";
    }

    std::unique_ptr<ShowObject> exportShow;
    std::unique_ptr<ShowObject> importShow;
    SetupFoldersNVX infoFolders{};
    std::atomic<int32_t> autoSaveArmed{0};
    ProgramSetup2035 setup{};

    std::unique_ptr<CShowDialog> Make()
    {
        switch (GetParam().kind) {
        case NEW_SHOW:
            return std::make_unique<CNewShowDialog>(screen, tree.Folders());
        case SHOW_NAME:
            return std::make_unique<CSnmDialog>(screen, tree.Folders(), SNM_MODE_SAVE_AS, "Gala");
        case OPEN_SHOW:
            return std::make_unique<COpenShowDialog>(screen, tree.Folders());
        case OPEN_PART:
            return std::make_unique<COpenPartShowDialog>(screen, tree.Folders(), false, "");
        case LAST_BACK:
            return std::make_unique<CLastBackDialog>(screen, tree.Folders());
        case ASCII_EXPORT:
            return std::make_unique<CASCIIExportDialog>(screen, exportShow.get(), "Gala", setup);
        case EXPORT_ASC:
            return std::make_unique<CExportASCDialog>(screen, exportShow.get(), "Gala",
                                                      (tree.Root() / "Gala.ASC").string(), 0, ASCII_EXPORT_ALL,
                                                      &LinkedCueforge());
        case SHOW_INFO:
            InitSysIdent(*exportShow, infoFolders);
            platform::CopyToField(exportShow->identity.comment, sizeof exportShow->identity.comment, "Premiere");
            return std::make_unique<CShowInfoDialog>(
                screen, ShowInfoSite{exportShow.get(), &infoFolders, 0, &autoSaveArmed}, true);
        case PRINT_PDF:
            return std::make_unique<CPrintShowDialog>(screen, PrintShowSite{exportShow.get(), &infoFolders, &setup});
        case ASCII_IMPORT:
            return std::make_unique<CASCIIImportDialog>(screen, setup);
        case IMPORT_ASC:
            return std::make_unique<CImportASCDialog>(screen, importShow.get(), "Import",
                                                      (tree.Root() / "Import.ASC").string(), 0, ASCII_IMPORT_ALL);
        }
        return nullptr;
    }
};

wxColour SchemeBack(int kind)
{
    ui::CtlColors colours;
    DefaultDialogCtlColor(colours, kind);
    return colours.back;
}

std::string Hex(const wxColour& c)
{
    return c.GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
}

// What the control shows as its text, for the check of a cut label.
std::string ShownText(wxWindow* control, const ui::ControlTemplate& ct)
{
    if (auto* field = dynamic_cast<wxTextCtrl*>(control))
        return field->GetValue().utf8_string();
    if (ct.kind == ui::ControlKind::Text || ct.kind == ui::ControlKind::PushButton ||
        ct.kind == ui::ControlKind::DefPushButton)
        return control->GetLabel().utf8_string();
    return {};
}

TEST_P(ShowDialogShots, FrameFieldAndValuesInTheirColoursAndEveryControlWhole)
{
    const ShotCase& c = GetParam();
    std::unique_ptr<CShowDialog> dialog = Make();
    const wxColour frame = ui::FromColorRef(FramePalette[SHOW_DIALOG_FRAME_PALETTE]);
    std::string faults = "no shot";
    Steps steps;
    steps.Then([&] { return dialog->IsShown(); },
               [&] {
                   // Other window tests may share the X server: one place per case, raised.
                   const wxSize display = wxGetDisplaySize();
                   dialog->Move(10 + 40 * c.kind, display.y - dialog->GetSize().y - 10 - 20 * c.pack.sizeClass);
                   dialog->Raise();
                   // The focus off the name: its selection and its blinking caret fill the field to its edges.
                   if (auto* field = dynamic_cast<wxTextCtrl*>(dialog->Control(c.fieldId))) {
                       field->SetInsertionPointEnd();
                       dialog->Control(ui::IDCANCEL)->SetFocus();
                   }
               });
    wxImage shot;
    steps.Then(
        [&] {
            // The dialog may get the keyboard focus only now (on a loaded machine, after the first
            // step ran): the toolkit then gives it to the name, selected whole, and it is moved off
            // again.
            if (auto* field = dynamic_cast<wxTextCtrl*>(dialog->Control(c.fieldId));
                field && (!field->GetStringSelection().empty() || wxWindow::FindFocus() == field)) {
                field->SetInsertionPointEnd();
                dialog->Control(ui::IDCANCEL)->SetFocus();
                return false;
            }
            shot = gallery::Shoot(dialog.get(), std::string("show-") + kKindNames[c.kind] + c.pack.suffix);
            const wxSize client = dialog->GetClientSize();
            return shot.IsOk() && shot.GetSize() == client && shot_look::PixelAt(shot, 0, client.y / 2) == frame;
        },
        [&] {
            std::ostringstream out;
            const wxSize client = dialog->GetClientSize();
            // Thickness 2: the two outer rows and columns are the frame, the third the ground.
            for (wxPoint at : {wxPoint(0, client.y / 2), wxPoint(1, client.y / 2), wxPoint(client.x - 2, client.y / 2),
                               wxPoint(client.x / 2, client.y - 1), wxPoint(client.x / 2, 1)})
                if (shot_look::PixelAt(shot, at.x, at.y) != frame)
                    out << "frame pixel " << at.x << "," << at.y << " is " << Hex(shot_look::PixelAt(shot, at.x, at.y))
                        << "; ";
            const wxColour ground = SchemeBack(ui::CTLCOLOR_DLG);
            if (shot_look::PixelAt(shot, 2, 2) != ground)
                out << "ground at 2,2 is " << Hex(shot_look::PixelAt(shot, 2, 2)) << ", not " << Hex(ground) << "; ";
            if (c.fieldId) {
                const wxRect r = dialog->Control(c.fieldId)->GetRect();
                const wxPoint at(r.GetRight() - 4, r.GetBottom() - 3);
                if (shot_look::PixelAt(shot, at.x, at.y) != SchemeBack(c.fieldKind))
                    out << "field " << c.fieldId << " at " << at.x << "," << at.y << " is "
                        << Hex(shot_look::PixelAt(shot, at.x, at.y)) << ", not " << Hex(SchemeBack(c.fieldKind))
                        << "; ";
            }
            if (c.valueId) {
                const wxRect r = dialog->Control(c.valueId)->GetRect();
                const shot_look::Look look = shot_look::LookAt(shot, r);
                if (look.face != SchemeBack(ui::CTLCOLOR_STATIC))
                    out << "value " << c.valueId << " on " << Hex(look.face) << ", not "
                        << Hex(SchemeBack(ui::CTLCOLOR_STATIC)) << "; ";
            }
            const ui::DialogTemplate* tmpl = dialog->Template();
            for (uint16_t i = 0; i < tmpl->controlCount; ++i) {
                const ui::ControlTemplate& ct = tmpl->controls[i];
                wxWindow* control = dialog->Control(ct.id);
                if (ct.id == -1 || !control)
                    continue;
                if (!control->IsShown())
                    continue;
                const std::string text = ShownText(control, ct);
                // A field's text is drawn inside its border (a light line, then a shaded one, round corners);
                // a multi-line one starts its first line right under the border.
                auto* field = dynamic_cast<wxTextCtrl*>(control);
                const wxRect r =
                    field ? control->GetRect().Deflate(6, field->IsMultiLine() ? 1 : 3) : control->GetRect();
                const std::string fault = shot_look::FaultsOf(shot, ct, text.c_str(), r, ground, dialog->Units());
                if (!fault.empty())
                    out << "control " << ct.id << " \"" << text << "\": " << fault << "; ";
            }
            faults = out.str();
            Press(WXK_ESCAPE);
        });
    // Each look is a shot of the window through the X server, which on a loaded machine takes
    // seconds: the limit leaves room for a good many.
    steps.Start(90000);
    EXPECT_EQ(dialog->DoModal(nullptr), ui::IDCANCEL);
    EXPECT_EQ(faults, "");
}

std::vector<ShotCase> Cases()
{
    std::vector<ShotCase> cases;
    for (const PackCase& pack : kPackCases) {
        cases.push_back({pack, NEW_SHOW, IDC_NEW_SHOW_NAME, ui::CTLCOLOR_EDIT, 0});
        cases.push_back({pack, SHOW_NAME, IDC_SNM_NEW_NAME, ui::CTLCOLOR_EDIT, IDC_SNM_CURRENT_NAME});
        cases.push_back({pack, OPEN_SHOW, IDC_SHOW_LIST, ui::CTLCOLOR_LISTBOX, IDC_SHOW_CREATED});
        cases.push_back({pack, OPEN_PART, 0, 0, IDC_PART_SHOW_MODIFIED});
        cases.push_back({pack, LAST_BACK, 0, 0, IDC_LAST_BACKUP_TIME});
        cases.push_back({pack, ASCII_EXPORT, 0, 0, 0});
        cases.push_back({pack, EXPORT_ASC, 0, 0, IDC_EXPORT_ASC_LINES});
        cases.push_back({pack, SHOW_INFO, IDC_SHOW_INFO_COMMENT, ui::CTLCOLOR_EDIT, IDC_SHOW_CREATED});
        cases.push_back({pack, PRINT_PDF, IDC_PRINT_PDF_LIST, ui::CTLCOLOR_LISTBOX, 0});
        cases.push_back({pack, ASCII_IMPORT, 0, 0, 0});
        cases.push_back({pack, IMPORT_ASC, 0, 0, IDC_IMPORT_ASC_LINES});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryClass, ShowDialogShots, ::testing::ValuesIn(Cases()), [](const auto& info) {
    return std::string(kKindNames[info.param.kind]) + info.param.pack.suffix;
});

}  // namespace

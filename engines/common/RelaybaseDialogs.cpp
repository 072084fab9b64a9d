/*
 * Builds the engine's info and warning dialogs from controls placed in dialog units and runs them
 * modally, giving back the library's own end codes. A Show function starts the toolkit if needed,
 * then hands the whole build and run to the toolkit thread and waits. There the screen size class
 * picks a row of EngineDialogSizeTable for the font and picture sizes, record texts are turned
 * from Windows-1252 into toolkit strings, and the signs are drawn in memory. In test mode a dialog
 * also reports its contents as it opens.
 */
#include "engines/common/RelaybaseDialogs.h"

#include "engines/common/OwnerWindow.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "engines/common/Relaybase.h"
#include "engines/common/RelaybaseUi.h"
#include "platform/TextCodec.h"

namespace {

// ReportShown finds the texts again by these ids; the warning shows its one text under
// ID_INFO_TEXT.
constexpr int ID_DRIVER_TEXT = 1000;
constexpr int ID_INFO_TEXT = 1001;
constexpr int ID_STATUS_TEXT = 1002;
constexpr int ID_STATUS_BITMAP = 1005;

}  // namespace

bool EngineDialogsOnScreen()
{
    // An empty DISPLAY counts as none, and the mode must match the word exactly.
    const char* display = std::getenv("DISPLAY");
    const char* mode = std::getenv(ENGINE_DIALOGS_VARIABLE);
    return display && *display && mode && std::string(mode) == ENGINE_DIALOGS_ON_SCREEN;
}

wxBitmap ToBitmap(int side, const std::vector<uint8_t>& rgb)
{
    // The image buffer holds side * side * 3 bytes, so rgb must not be longer than that.
    wxImage image(side, side);
    std::copy(rgb.begin(), rgb.end(), image.GetData());
    return wxBitmap(image);
}

namespace {

wxString FromRecordText(const std::string& cp1252)
{
    // Byte 0xEA, an e with a circumflex, becomes 0xC3 0xAA on the way.
    return wxString::FromUTF8(platform::Cp1252ToUtf8(cp1252).c_str());
}

wxColour FromColorRef(uint32_t c)
{
    // Red sits in the low byte: 0x00C06030 gives red 0x30, green 0x60, blue 0xC0.
    return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The logo of the info dialog and the sign of the warning: drawn, as the status pictures are.
std::vector<uint8_t> DrawSign(int side, bool warning)
{
    // Starts all black. For the chequer side must be at least 4, since it divides by side / 4:
    // with side 32 the cells are 8 pixels wide, the one at (0, 0) blue and the one at (8, 0) left
    // black.
    std::vector<uint8_t> rgb(static_cast<std::size_t>(side) * side * 3, 0);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            uint8_t* p = &rgb[(static_cast<std::size_t>(y) * side + x) * 3];
            if (warning) {
                // A yellow triangle, point up.
                const double half = (static_cast<double>(y) / side) * side / 2.0;
                // half comes to y / 2, so the triangle widens downwards: with side 32, row 16
                // colours x from 8 to 24, and rows 0 to 4 stay black.
                if (y > side / 8 && std::abs(x - side / 2) <= half) {
                    p[0] = 0xF0;
                    p[1] = 0xC0;
                    p[2] = 0x00;
                }
            } else if ((x / (side / 4) + y / (side / 4)) % 2 == 0) {
                // A chequer of stage light.
                p[0] = 0x30;
                p[1] = 0x60;
                p[2] = 0xC0;
            }
        }
    }
    return rgb;
}

// In test mode a shown dialog says what it shows, one line on standard error, as message boxes do.
void ReportShown(const char* kind, const wxDialog& dialog, std::initializer_list<int> textIds)
{
    const char* mode = std::getenv("BREVANTOR_TEST_MODE");
    if (!mode || !*mode)
        return;
    std::string line = std::string("dialog:") + kind + ":" + dialog.GetTitle().utf8_string();
    for (int id : textIds) {
        // A control that is not there leaves an empty field, so the later fields keep their
        // places.
        const wxWindow* w = dialog.FindWindow(id);
        std::string text = w ? w->GetLabel().utf8_string() : std::string();
        std::string escaped;
        for (char c : text)
            escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
        line += ":" + escaped;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Lives on the toolkit thread for one modal run; the controls it creates with new belong to it as
// their parent and are deleted with it.
class EngineDialog : public wxDialog {
public:
    EngineDialog(const wxString& caption, int sizeClass, const EngineCtlColors* colors)
        : wxDialog(nullptr, wxID_ANY, caption), m_colors(colors)
    {
        // The font comes before any control: dialog units are measured by it, so At and Size
        // follow the size class.
        SetFont(wxFont(EngineDialogSizeTable[sizeClass].fontPoints, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL,
                       wxFONTWEIGHT_NORMAL));
        SetBackgroundColour(FromColorRef(colors[CTL_DIALOG].background));
        SetForegroundColour(FromColorRef(colors[CTL_DIALOG].text));
        // Without Skip, wx's own button handling does not run after this; a button other than OK
        // counts as Cancel.
        Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { EndModal(e.GetId() == wxID_OK ? RLYB_IDOK : RLYB_IDCANCEL); });
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(RLYB_IDCANCEL); });
    }

    // Places a control by its rectangle in dialog units, as the templates give them.
    wxPoint At(int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); }
    wxSize Size(int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); }

    void AddText(int id, const wxString& text, int x, int y, int w, int h)
    {
        // Without auto-resize the label keeps the template's rectangle whatever its text.
        auto* label = new wxStaticText(this, id, text, At(x, y), Size(w, h), wxST_NO_AUTORESIZE);
        label->SetBackgroundColour(FromColorRef(m_colors[CTL_STATIC].background));
        label->SetForegroundColour(FromColorRef(m_colors[CTL_STATIC].text));
    }
    void AddBitmap(int id, const wxBitmap& bitmap, int x, int y) { new wxStaticBitmap(this, id, bitmap, At(x, y)); }
    void AddButton(int id, const wxString& label, int x, int y, int w, int h)
    {
        new wxButton(this, id, label, At(x, y), Size(w, h));
    }
    void MakeDefault(int id)
    {
        // The button must have been added before; otherwise nothing is found and no default is
        // set.
        if (auto* button = dynamic_cast<wxButton*>(FindWindow(id)))
            button->SetDefault();
    }
    // wx itself ends a dialog with its own ids (Escape, the title bar's close box).
    int RunModal()
    {
        const int code = ShowModal();
        if (code == wxID_OK)
            return RLYB_IDOK;
        if (code == wxID_CANCEL)
            return RLYB_IDCANCEL;
        // The handlers bound in the constructor end the dialog with the library's codes, which
        // pass through unchanged.
        return code;
    }
    void FitTemplate(int w, int h)
    {
        // The template measures the inside, without the title bar; centring comes after, as it
        // depends on the final size.
        SetClientSize(Size(w, h));
        CentreOnScreen();
    }

private:
    // Not owned: the colour table must outlive the dialog, as AddText reads it for each label.
    const EngineCtlColors* m_colors;
};

}  // namespace

std::optional<int> ShowEngineInfoDialog(const EngineInfoDialogContent& content)
{
    if (!StartEngineUi())
        return std::nullopt;
    // content can be captured by reference because this call waits until the dialog has ended.
    return RunOnEngineUi([&content] {
        // The class is used as an index unchecked, so it must already be a row of the table.
        const EngineDialogSizes& sizes = EngineDialogSizeTable[content.screenSizeClass];
        EngineDialog dialog(ENGINE_INFO_CAPTION, content.screenSizeClass, EngineInfoColors);
        if (content.statusBitmap && content.statusBitmap->IsValid())
            dialog.AddBitmap(ID_STATUS_BITMAP, ToBitmap(content.statusBitmap->side, content.statusBitmap->rgb), 4, 4);
        dialog.AddText(ID_INFO_TEXT, FromRecordText(content.infoText), 82, 8, 206, 58);
        dialog.AddText(ID_DRIVER_TEXT, FromRecordText(content.driverText), 82, 72, 206, 24);
        dialog.AddText(ID_STATUS_TEXT, content.statusOk ? ENGINE_STATUS_OK_TEXT : ENGINE_STATUS_ERROR_TEXT, 82, 98, 206,
                       10);
        dialog.AddBitmap(wxID_ANY, ToBitmap(sizes.logoSide, DrawSign(sizes.logoSide, false)), 294, 4);
        dialog.AddButton(wxID_OK, "OK", 294, 84, 28, 24);
        dialog.MakeDefault(wxID_OK);
        // The button ends at 294 + 28 = 322 across and 84 + 24 = 108 down, so 326 by 111 leaves
        // margins of 4 and 3 units.
        dialog.FitTemplate(326, 111);
        // Reported from the init event, since RunModal returns only after the answer; Skip lets wx
        // do its own initialisation too.
        dialog.Bind(wxEVT_INIT_DIALOG, [&dialog](wxInitDialogEvent& e) {
            ReportShown("info", dialog, {ID_INFO_TEXT, ID_DRIVER_TEXT, ID_STATUS_TEXT});
            e.Skip();
        });
        enginedialogs::SetOwnerWindow(dialog, content.ownerWindow, "Relaybase");
        return dialog.RunModal();
    });
}

std::optional<int> ShowEngineWarnDialog(int screenSizeClass, const std::string& caption)
{
    if (!StartEngineUi())
        return std::nullopt;
    return RunOnEngineUi([screenSizeClass, &caption] {
        const EngineDialogSizes& sizes = EngineDialogSizeTable[screenSizeClass];
        EngineDialog dialog(FromRecordText(caption), screenSizeClass, EngineWarnColors);
        dialog.AddBitmap(wxID_ANY, ToBitmap(sizes.warningSide, DrawSign(sizes.warningSide, true)), 2, 2);
        dialog.AddText(ID_INFO_TEXT, FromRecordText(ENGINE_WARN_TEXT), 42, 10, 206, 18);
        dialog.AddButton(wxID_OK, "OK", 254, 4, 48, 14);
        dialog.AddButton(wxID_CANCEL, "Cancel", 254, 20, 48, 14);
        // Enter therefore means OK, while Escape and the close box give Cancel.
        dialog.MakeDefault(wxID_OK);
        dialog.FitTemplate(306, 37);
        dialog.Bind(wxEVT_INIT_DIALOG, [&dialog](wxInitDialogEvent& e) {
            ReportShown("warn", dialog, {ID_INFO_TEXT});
            e.Skip();
        });
        return dialog.RunModal();
    });
}

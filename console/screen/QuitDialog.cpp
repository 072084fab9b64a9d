/*
 * Lets the operator choose how the program ends and hands the choice back as an exit action. One
 * index ties everything together: the combo's selection picks the text, the picture and the
 * action. OnInitDialog fills the combo and shows picture 0, OnCommand follows each change, and
 * OnOK alone writes the action. RunQuitDialog wraps this in a modal run unless a runner is set.
 */
#include "console/screen/QuitDialog.h"

#include <algorithm>

#include "console/screen/QuickHelpRoute.h"
#include "console/screen/UiImageTable.h"
#include "screenpack/FacepackIds.h"
#include "ui/WindowMessages.h"

#include <wx/combobox.h>
#include <wx/statbmp.h>

#include <atomic>

using namespace facepack;

const int CQuitDialog::TEMPLATE_ENTRY = IDD_QUIT_ENTRY;

const char* const QuitChoiceTexts[QUIT_CHOICE_COUNT] = {
    "Quit Brevantor",
    "Quit Brevantor    &    Power Off System",
    "Quit Brevantor    &    Reboot System",
};
// EXIT_ACTION_NONE, EXIT_ACTION_POWER_OFF, EXIT_ACTION_REBOOT.
const int32_t QuitChoiceActions[QUIT_CHOICE_COUNT] = {800, 803, 802};

namespace {

std::atomic<QuitDialogRunner> g_runner{nullptr};

wxComboBox* ChoiceBox(const CQuitDialog& dialog)
{
    return dialog.Control<wxComboBox>(IDC_QUIT_CHOICE);
}

}  // namespace

// The reference is kept for the dialog's whole life, so the caller's variable has to outlive it.
CQuitDialog::CQuitDialog(int32_t& exitAction) : CKeysOffDialog(2, 12), m_exitAction(exitAction)
{
}

int CQuitDialog::Choice() const
{
    // A missing combo answers -1, the same value as no selection.
    wxComboBox* combo = ChoiceBox(*this);
    return combo ? combo->GetSelection() : -1;
}

bool CQuitDialog::OnInitDialog()
{
    HoldConsoleKeys();
    if (!CKeysOffDialog::OnInitDialog())
        return false;
    wxComboBox* combo = ChoiceBox(*this);
    if (!combo)
        return false;
    combo->Clear();
    for (const char* text : QuitChoiceTexts)
        combo->Append(wxString::FromUTF8(text));
    combo->SetSelection(0);
    // SetSelection sends no change event, so the first picture is shown by hand.
    ShowPicture(0);
    BindQuickHelpKey(this, QUIT_HELP_PAGE);
    // Enter answers Quit wherever the focus is: the default button takes it first.
    if (wxWindow* ok = Control(ui::IDOK))
        ok->SetFocus();
    return true;
}

void CQuitDialog::ShowPicture(int choice)
{
    if (choice < 0 || choice >= QUIT_CHOICE_COUNT)
        return;
    // Set before the control and the bitmap are looked up, so PictureShown follows the choice even
    // when no picture can be drawn.
    m_picture = choice;
    auto* picture = Control<wxStaticBitmap>(IDC_QUIT_PICTURE);
    if (picture == nullptr)
        return;
    // Measured once, before the first bitmap: SetBitmap may resize the control, and later pictures
    // must still be fitted to the template's size.
    if (m_pictureBox == wxSize())
        m_pictureBox = picture->GetSize();
    const wxBitmap shown = QuitPictureFor(choice, m_pictureBox);
    if (!shown.IsOk())
        return;
    picture->SetBitmap(shown);
    picture->SetSize(m_pictureBox);
    picture->Refresh();
}

wxBitmap QuitPictureFor(int choice, wxSize box)
{
    if (choice < 0 || choice >= QUIT_CHOICE_COUNT)
        return wxBitmap();
    const ui::OwnedBitmap& image = TheUiImageTable().quit[static_cast<size_t>(choice)];
    if (!image)
        return wxBitmap();
    const wxBitmap& bitmap = image.Get();
    // A picture that fits is returned as it is, never enlarged; so is one for an empty box, which
    // would give no usable scale.
    if (box.x <= 0 || box.y <= 0 || (bitmap.GetWidth() <= box.x && bitmap.GetHeight() <= box.y))
        return bitmap;
    // The smaller ratio wins so that both sides fit: 400 by 200 in a box of 100 by 80 gives 0.25
    // and 0.4, hence 100 by 50. The lower bound of 1 keeps a very flat picture from scaling to
    // nothing.
    const double scale = std::min(double(box.x) / bitmap.GetWidth(), double(box.y) / bitmap.GetHeight());
    const int width = std::max(1, int(bitmap.GetWidth() * scale));
    const int height = std::max(1, int(bitmap.GetHeight() * scale));
    return wxBitmap(bitmap.ConvertToImage().Scale(width, height, wxIMAGE_QUALITY_HIGH));
}

void CQuitDialog::OnCommand(int id, int code)
{
    if (id == IDC_QUIT_CHOICE && code == ui::CBN_SELCHANGE) {
        ShowPicture(Choice());
        return;
    }
    CKeysOffDialog::OnCommand(id, code);
}

void CQuitDialog::OnOK()
{
    const int choice = Choice();
    // Without a valid selection the exit action stays as it was, yet the dialog still ends with
    // IDOK.
    if (choice >= 0 && choice < QUIT_CHOICE_COUNT)
        m_exitAction = QuitChoiceActions[choice];
    EndDialog(ui::IDOK);
}

void SetQuitDialogRunner(QuitDialogRunner runner)
{
    g_runner.store(runner);
}

int RunQuitDialog(wxWindow* owner, const ui::ResourceSource* pack, int templateId, int32_t& exitAction)
{
    // Asked before the pack is checked, so a runner answers even when pack is null.
    if (QuitDialogRunner runner = g_runner.load())
        return runner(owner, exitAction);
    if (pack == nullptr)
        return ui::IDCANCEL;
    CQuitDialog dialog(exitAction);
    if (!dialog.CreateFromTemplate(owner, *pack, templateId))
        return ui::IDCANCEL;
    return dialog.RunModal();
}

#pragma once
// The quit dialog: quit only, quit and power the computer off, or quit and reboot it. OK records
// the choice as the exit action the application carries out once the console has ended; the
// console's keys are off while it is open; F1 opens the program's quick-help page.
#include "console/screen/DialogLook.h"

#include <cstdint>

#include <wx/bitmap.h>
#include <wx/gdicmn.h>

class wxWindow;

namespace ui {
class ResourceSource;
}

inline constexpr int QUIT_HELP_PAGE = 25;  // "Programme.html"
inline constexpr int QUIT_CHOICE_COUNT = 3;
// The texts of the choices, in combo order, and the exit action OK records for each.
extern const char* const QuitChoiceTexts[QUIT_CHOICE_COUNT];
extern const int32_t QuitChoiceActions[QUIT_CHOICE_COUNT];

// The quit picture of a choice as the dialog shows it: made smaller, its proportions kept, when it
// is larger than the picture's box (the pack's pictures may be larger than the template's place).
wxBitmap QuitPictureFor(int choice, wxSize box);

class CQuitDialog : public CKeysOffDialog {
public:
    static const int TEMPLATE_ENTRY;  // the pack's dialog table entry

    // exitAction: where OK records the choice (the desktop's ExitAction); left as it was on Cancel.
    explicit CQuitDialog(int32_t& exitAction);

    int Choice() const;
    // The picture of the choice shown beside the combo (0 to 2).
    int PictureShown() const { return m_picture; }

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;

private:
    void ShowPicture(int choice);

    int32_t& m_exitAction;
    int m_picture = -1;
    wxSize m_pictureBox;  // the picture's place in the template
};

// Runs the quit dialog modally over owner from the pack's template templateId; IDOK or IDCANCEL
// (IDCANCEL too without a pack or when the window cannot be made). A runner put in its place (tests) answers instead.
using QuitDialogRunner = int (*)(wxWindow* owner, int32_t& exitAction);
void SetQuitDialogRunner(QuitDialogRunner runner);
int RunQuitDialog(wxWindow* owner, const ui::ResourceSource* pack, int templateId, int32_t& exitAction);

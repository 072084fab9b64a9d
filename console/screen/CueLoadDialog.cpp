/*
 * Lists the show's cues from index 1 up and, on OK or a double click, puts the chosen cue's index,
 * number and levels pointer into public fields that the caller reads once the dialog has closed.
 * OnInitDialog resets those fields and fills the list; OnOK turns the selected line back into a
 * cue index. This holds only while line n stands for cue n + 1, so FillList and OnOK must change
 * together.
 */
#include "console/screen/CueLoadDialog.h"

#include "console/records/ShowObject.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/StaticListControls.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/ControlBindings.h"
#include "ui/UiApp.h"

#include <wx/app.h>

#include <cstdio>
#include <cstring>

using namespace facepack;

const int CCueLoadDialog::TEMPLATE_ENTRY = IDD_LOAD_CUE_ENTRY;

std::string CueLoadLine(int index, float number, const char* name, std::size_t nameSize)
{
    char indexText[16];
    std::snprintf(indexText, sizeof indexText, "%4d", index);
    char numberText[32] = "";
    // Outside the range numberText stays empty, and the padding of %6.6s below still keeps the
    // name in its column.
    if (number > 0.0f && number < 10000.0f)
        std::snprintf(numberText, sizeof numberText, "%.1f", number);
    // The name may fill its whole field without a terminator, so the read stops at nameSize.
    const std::string text(name, strnlen(name, nameSize));
    char line[128];
    std::snprintf(line, sizeof line, "%4s  %6.6s  %-24.24s", indexText, numberText, text.c_str());
    return line;
}

CCueLoadDialog::CCueLoadDialog(ShowObject& show) : CKeysOffDialog(2, 12), m_show(show)
{
    SetControlClass(IDC_LOAD_CUE_LIST, CListBoxExtend::Class());
}

bool CCueLoadDialog::OnInitDialog()
{
    if (!CConsoleDialog::OnInitDialog())
        return false;
    HoldConsoleKeys();
    PickedNumber = -1.0f;
    PickedLevels = nullptr;
    LoadWithLevels = 0;
    const bool asGroup = PickMode == CUE_PICK_LOAD_AS_GROUP;
    SetLabel(asGroup ? "Load Cue as Group ..." : "Load Cue ...");
    if (wxWindow* ok = Control(ui::IDOK))
        ok->SetLabel(asGroup ? "Select" : "Load");
    for (int id : {IDC_LOAD_CUE_LEVELS, IDC_LOAD_CUE_LEVELS_LABEL})
        if (wxWindow* control = Control(id))
            control->Show(asGroup);
    PickedCue = -1;
    FillList();
    BindQuickHelpKey(this, CUE_DIALOGS_HELP_PAGE);
    return true;
}

void CCueLoadDialog::FillList()
{
    auto* list = Control<CListBoxExtend>(IDC_LOAD_CUE_LIST);
    if (list == nullptr)
        return;
    const wxFont font = MakeListFont();
    list->SetTextStyle(TEXT_STYLE_GIVEN_FONT | TEXT_STYLE_SYS_BACK | TEXT_STYLE_SYS_TEXT, 0, 0, &font);
    list->Clear();
    const CueRecord* cues = m_show.cues.load();
    const int count = cues != nullptr ? m_show.cueCount.load() : 0;
    // Cue 0 gets no line: a count of 4 gives three lines, for cues 1 to 3.
    for (int i = 1; i < count; ++i) {
        const CueRecord& cue = cues[i];
        const std::string line = CueLoadLine(i, cue.number, cue.text, sizeof cue.text);
        list->Append(wxString::FromUTF8(platform::Cp1252ToUtf8(line)));
    }
    // With the first line selected, OK without any choice picks cue 1.
    if (list->Count() > 0)
        list->SetSelection(0);
}

void CCueLoadDialog::OnCommand(int id, int code)
{
    if (id == IDC_LOAD_CUE_LIST && code == ui::LBN_DBLCLK) {
        OnOK();
        return;
    }
    CConsoleDialog::OnCommand(id, code);
}

void CCueLoadDialog::OnOK()
{
    auto* list = Control<CListBoxExtend>(IDC_LOAD_CUE_LIST);
    const int line = list != nullptr ? list->GetSelection() : wxNOT_FOUND;
    PickedCue = line == wxNOT_FOUND ? -1 : line + 1;
    if (ui::IsControlChecked(Control(IDC_LOAD_CUE_LEVELS)))
        LoadWithLevels = 1;
    CueRecord* cues = m_show.cues.load();
    // The table and count are read afresh, since the list shows them as they were at opening. If
    // the index no longer fits, the number and levels keep their unpicked values.
    if (PickedCue > 0 && cues != nullptr && PickedCue < m_show.cueCount.load()) {
        PickedLevels = cues[PickedCue].levels;
        PickedNumber = cues[PickedCue].number;
    }
    EndDialog(ui::IDOK);
}

/*
 * Lets the operator pick one virtual sequence from a list filled as the dialog opens. Row i of the
 * list shows record i, since the fill loop skips none, so the selected row can be handed back as
 * the index. A double click goes the same way as OK: OnOK checks the row against the show's count,
 * stores PickedIndex and ends the dialog.
 */
#include "console/screen/VSeqListDialog.h"

#include "console/records/ShowObject.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/VSeqEditorDialog.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiApp.h"

#include <algorithm>

using namespace facepack;

const int CVSeqListDialog::TEMPLATE_ENTRY = IDD_VSEQ_LOAD_ENTRY;

CVSeqListDialog::CVSeqListDialog(ShowObject& show) : CKeysOffDialog(2, 12), m_show(show)
{
    SetControlClass(IDC_VSEQ_LOAD_LIST, CListBoxExtend::Class());
}

bool CVSeqListDialog::OnInitDialog()
{
    HoldConsoleKeys();
    if (!CConsoleDialog::OnInitDialog())
        return false;
    PickedIndex = -1;
    if (auto* list = Control<CListBoxExtend>(IDC_VSEQ_LOAD_LIST)) {
        const wxFont font = MakeListFont();
        list->SetTextStyle(TEXT_STYLE_GIVEN_FONT | TEXT_STYLE_SYS_BACK | TEXT_STYLE_SYS_TEXT, 0, 0, &font);
        list->Clear();
        // A show without records, or with a negative count such as -3, gives 0 and the list stays
        // empty.
        const int count =
            m_show.virtualSeqs != nullptr ? std::clamp<int>(m_show.virtualSeqCount.load(), 0, MAX_VIRTUAL_SEQS) : 0;
        for (int i = 0; i < count; ++i) {
            const VirtualSeqRecord& sequence = m_show.virtualSeqs[i];
            const std::string name = platform::FieldText(sequence.name, sizeof sequence.name);
            list->Append(wxString::FromUTF8(platform::Cp1252ToUtf8(name)));
        }
        if (list->Count() > 0)
            list->SetSelection(0);
    }
    BindQuickHelpKey(this, VSEQ_HELP_PAGE);
    return true;
}

void CVSeqListDialog::OnCommand(int id, int code)
{
    if (id == IDC_VSEQ_LOAD_LIST && code == ui::LBN_DBLCLK) {
        OnOK();
        return;
    }
    CConsoleDialog::OnCommand(id, code);
}

void CVSeqListDialog::OnOK()
{
    auto* list = Control<CListBoxExtend>(IDC_VSEQ_LOAD_LIST);
    const int line = list != nullptr ? list->GetSelection() : wxNOT_FOUND;
    const int count = m_show.virtualSeqs != nullptr ? m_show.virtualSeqCount.load() : 0;
    // The count was loaded again because it may have dropped since the list was filled: row 4 with
    // 4 records left gives -1. The dialog ends with IDOK even then, so a caller must test
    // PickedIndex.
    PickedIndex = line != wxNOT_FOUND && line >= 0 && line < count ? line : -1;
    EndDialog(ui::IDOK);
}

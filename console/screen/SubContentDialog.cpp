/*
 * Lets the user pick a page and then a strip, and copies that strip's levels and name out of the
 * show. OnInitDialog fills the page list and calls FillSlots, which OnCommand calls again when the
 * page changes. OnOK uses the two selections directly as table indexes, so both lists must keep
 * table order. The show is only read, and Levels and Name stay zeroed unless the dialog ends with
 * IDOK.
 */
#include "console/screen/SubContentDialog.h"

#include "console/records/ShowObject.h"
#include "console/screen/QuickHelpRoute.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiApp.h"

#include <wx/combobox.h>

#include <algorithm>
#include <cstring>

using namespace facepack;

const int CSubContentDialog::TEMPLATE_ID = IDD_LOAD_SUB_CONTENT;

namespace {

int PageCount(const ShowObject& show)
{
    // Without a table the count is 0. The clamp turns a negative count into 0 and caps a large
    // one, so page loops and index checks stay within MAX_SUBMASTER_PAGES.
    return show.subMasterPages != nullptr ? std::clamp(show.subMasterPageCount, 0, MAX_SUBMASTER_PAGES) : 0;
}

wxString Shown(const char* field, std::size_t size)
{
    return wxString::FromUTF8(platform::Cp1252ToUtf8(platform::FieldText(field, size)));
}

}  // namespace

CSubContentDialog::CSubContentDialog(const ShowObject& show) : CKeysOffDialog(2, 12), m_show(show)
{
}

bool CSubContentDialog::OnInitDialog()
{
    HoldConsoleKeys();
    if (!CConsoleDialog::OnInitDialog())
        return false;
    std::memset(Levels, 0, sizeof Levels);
    std::memset(Name, 0, sizeof Name);
    auto* pages = dynamic_cast<wxComboBox*>(Control(IDC_SUBCONTENT_PAGE));
    if (pages == nullptr || dynamic_cast<wxComboBox*>(Control(IDC_SUBCONTENT_SLOT)) == nullptr)
        return false;
    pages->Clear();
    for (int i = 0; i < PageCount(m_show); ++i)
        pages->Append(Shown(m_show.subMasterPages[i].name, sizeof m_show.subMasterPages[i].name));
    if (pages->GetCount() > 0)
        pages->SetSelection(0);
    // Selecting a combo box line from code sends no event, so the strip list is filled by hand.
    // Page 0 is selected here, so it starts empty.
    FillSlots();
    BindQuickHelpKey(this, HELP_PAGE);
    return true;
}

void CSubContentDialog::FillSlots()
{
    auto* pages = dynamic_cast<wxComboBox*>(Control(IDC_SUBCONTENT_PAGE));
    auto* slots = dynamic_cast<wxComboBox*>(Control(IDC_SUBCONTENT_SLOT));
    if (pages == nullptr || slots == nullptr)
        return;
    // Cleared before the page check, so that going back to page 0 drops the old strips and leaves
    // OnOK no strip to take.
    slots->Clear();
    const int page = pages->GetSelection();
    if (page <= 0 || page >= PageCount(m_show))
        return;
    for (const SubMasterSlot& slot : m_show.subMasterPages[page].slots)
        slots->Append(Shown(slot.name, sizeof slot.name));
    slots->SetSelection(0);
}

void CSubContentDialog::OnCommand(int id, int code)
{
    if (id == IDC_SUBCONTENT_PAGE && code == ui::CBN_SELCHANGE) {
        FillSlots();
        return;
    }
    CConsoleDialog::OnCommand(id, code);
}

void CSubContentDialog::OnOK()
{
    auto* pages = dynamic_cast<wxComboBox*>(Control(IDC_SUBCONTENT_PAGE));
    auto* slots = dynamic_cast<wxComboBox*>(Control(IDC_SUBCONTENT_SLOT));
    const int page = pages != nullptr ? pages->GetSelection() : wxNOT_FOUND;
    const int strip = slots != nullptr ? slots->GetSelection() : wxNOT_FOUND;
    const bool chosen = page >= 1 && page < PageCount(m_show) && strip >= 0 && strip < SUBMASTER_STRIPS;
    const SubMasterSlot* slot = chosen ? &m_show.subMasterPages[page].slots[strip] : nullptr;
    if (slot == nullptr || (slot->state & (SUBSTATE_VSEQ | SUBSTATE_EFFECT)) != 0) {
        if (errorBox != nullptr)
            errorBox(SUBCONTENT_LOAD_ERROR);
        EndDialog(ui::IDCANCEL);
        return;
    }
    std::memcpy(Levels, slot->levels, sizeof Levels);
    // Copies 8 bytes and ends them by hand, so a name that fills all 8 without a terminator still
    // ends properly.
    std::memcpy(Name, slot->name, sizeof Name - 1);
    Name[sizeof Name - 1] = '\0';
    EndDialog(ui::IDOK);
}

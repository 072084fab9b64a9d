// The main dialog's part of the submaster pages: the page header over 1046, the page commands
// (forwarded to the pages module, which owns their sub-codes and buttons), and the stores a show
// save runs.
#include "console/maindialog/MainDialog.h"

#include "console/records/ShowObject.h"
#include "console/screen/SubPageHeader.h"
#include "screenpack/FacepackIds.h"

using namespace facepack;

// The header over its slot's placeholder; the slot then holds it, so that the dialog's enabling
// reaches it. A template without the placeholder has no header.
bool CMainDialog::MakeSubPageHeader()
{
    wxWindow* place = Slot(SLOT_SUB_HEADER);
    if (place == nullptr)
        return true;
    wxWindow* header = m_pSubPages->Make({this, IDC_MAIN_SUB_HEADER, place->GetPosition(), place->GetSize()});
    if (header == nullptr)
        return false;
    m_slotModules[SLOT_SUB_HEADER]->Adopt(header);
    return true;
}

// The 16 strips' panel over its slot's placeholder, which the slot then holds in its place. The
// console cannot run without it: a failure ends the start.
bool CMainDialog::MakeSubMasterStrips()
{
    wxWindow* panel = m_pSubPages->MakeStrips(Slot(SLOT_SUB_VIEW), this);
    if (panel == nullptr)
        return false;
    panel->SetId(IDC_MAIN_SUB_STRIPS);
    m_slotModules[SLOT_SUB_VIEW]->Adopt(panel);
    m_subView = SlotHandle(SLOT_SUB_VIEW);
    return true;
}

void CMainDialog::LoadSubMasterPage(int index)
{
    m_pSubPages->LoadSubMasterPage(index);
}

void CMainDialog::OnPagePrevious()
{
    m_pSubPages->OnPagePrevious();
}

void CMainDialog::OnPageReload()
{
    m_pSubPages->OnPageReload();
}

void CMainDialog::OnPageNext()
{
    m_pSubPages->OnPageNext();
}

void CMainDialog::StoreCurrentSubMasterPage()
{
    m_pSubPages->StoreCurrentSubMasterPage();
}

void CMainDialog::OnSubPageMenu()
{
    m_pSubPages->OnSubPageMenu();
}

void CMainDialog::OnAddNewSubPage()
{
    m_pSubPages->OnAddNewSubPage();
}

void CMainDialog::OnDeleteSubPage()
{
    m_pSubPages->OnDeleteSubPage();
}

void CMainDialog::AddSubMasterPageFromStrips()
{
    m_pSubPages->AddSubMasterPageFromStrips();
}

void CMainDialog::SaveStripsToPage()
{
    m_pSubPages->SaveStripsToPage();
}

// Before a save: the strips into the current page, silently. Without the strips panel there are
// no strips to give, and the page stays as the show holds it.
void CMainDialog::StoreSubMasterPage()
{
    if (m_context.Show() == nullptr || !m_pSubPages->HasStrips())
        return;
    if (!m_pSubPages->StoreForSave())
        ErrorBox(SUBPAGE_STORE_ERROR);
}

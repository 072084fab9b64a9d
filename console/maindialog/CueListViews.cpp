/*
 * Makes the header and the list as a pair and stores both pointers only once both windows exist,
 * so the refresh can test the list pointer alone before it uses either.
 */
#include "console/maindialog/CueListViews.h"

#include "console/core/PlaybackClock.h"
#include "console/screen/CueHeader.h"
#include "console/screen/CueView.h"

bool CueListViews::Create(wxWindow* parent, unsigned headerId, unsigned listId, CueListOwner& owner)
{
    auto* header = new CQZNXCueHeader();
    if (!header->CreateOverPlaceholder(parent, headerId, owner)) {
        delete header;
        return false;
    }
    auto* list = new CQZNXCueView();
    if (!list->CreateOverPlaceholder(parent, listId, owner)) {
        delete list;
        // The header is a live child window by now, so it goes through Destroy, not a plain
        // delete.
        header->Destroy();
        return false;
    }
    m_header = header;
    m_list = list;
    return true;
}

void CueListViews::Forget()
{
    m_header = nullptr;
    m_list = nullptr;
}

void CueListViews::Refresh(int reason)
{
    if (m_list == nullptr)
        return;
    if (reason == REFRESH_SUSPENDED) {
        m_list->DrawIdlePicture();
        return;
    }
    if (reason != REFRESH_AFTER_TICK)
        return;
    m_list->DrawRows();
    m_header->RedrawIfAsked();
}

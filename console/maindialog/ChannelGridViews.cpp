/*
 * Passes the main dialog's grid requests on to two child windows, the channel grid and its header,
 * and sends the level routines straight to the live state. Create must succeed before the other
 * link calls, since they use the pointers without a test. After Forget only Refresh still copes
 * with a missing grid.
 */
#include "console/maindialog/ChannelGridViews.h"

#include "console/core/PlaybackClock.h"
#include "console/screen/ChannelGridRules.h"
#include "console/screen/ChannelHeader.h"
#include "console/screen/ChannelView.h"

#include <wx/window.h>

bool ChannelGridViews::Create(wxWindow* parent, unsigned gridId, unsigned headerId, ChannelGridOwner& owner,
                              LiveOutputState& live)
{
    auto* grid = new CQZNXChannelView();
    if (!grid->CreateOverPlaceholder(parent, gridId, owner)) {
        delete grid;
        return false;
    }
    auto* header = new CQZNXChannelHeader();
    // The grid is made first because the header is given a reference to it.
    if (!header->CreateOverPlaceholder(parent, headerId, owner, *grid)) {
        delete header;
        // The grid already exists as a window here, so it goes through Destroy; the header that
        // failed is simply deleted.
        grid->Destroy();
        return false;
    }
    // The members are set only once both views exist, so a failed call leaves them as they were.
    m_grid = grid;
    m_header = header;
    m_live = &live;
    return true;
}

void ChannelGridViews::Forget()
{
    // Drops the pointers without deleting, because the parent window destroys its children.
    m_grid = nullptr;
    m_header = nullptr;
}

void ChannelGridViews::Refresh(int reason)
{
    if (m_grid == nullptr)
        return;
    // Other reasons draw nothing.
    if (reason == REFRESH_SUSPENDED)
        m_grid->DrawIdlePicture();
    else if (reason == REFRESH_AFTER_TICK)
        m_grid->DrawPage();
}

int ChannelGridViews::CursorChannel() const
{
    return m_grid->CursorChannel();
}

void ChannelGridViews::SetCursorChannel(int channel)
{
    m_grid->SetCursorChannel(channel);
}

int ChannelGridViews::PageStart() const
{
    return m_grid->PageStart();
}

void ChannelGridViews::SetPageStart(int start)
{
    m_grid->SetPageStart(start);
}

bool ChannelGridViews::LayerMode() const
{
    // The grid's mode is a number; only 1 counts as showing layer cells.
    return m_grid->LayerMode() == 1;
}

void ChannelGridViews::SelectChannelRange(int channel)
{
    // Checked before the cast, which would turn -1 into 65535.
    if (channel >= 0 && channel < CONSOLE_CHANNELS)
        m_grid->SelectChannelRange(static_cast<uint16_t>(channel));
}

void ChannelGridViews::SelectChannelsWithLevel()
{
    m_grid->SelectChannelsWithLevel();
}

void ChannelGridViews::ClearSelectionAndLevels()
{
    m_grid->ClearSelectionAndLevels();
}

void ChannelGridViews::SelectGroup(const GroupRecord& group, int add)
{
    m_grid->SelectGroup(&group, add);
}

void ChannelGridViews::LoadGroupLevels(const GroupRecord& group, int add)
{
    m_grid->LoadGroupLevels(&group, add);
}

void ChannelGridViews::SetLayerMode(int mode)
{
    m_grid->SetLayerMode(mode);
}

void ChannelGridViews::ShowLastSelected()
{
    m_grid->ShowLastSelected();
}

void ChannelGridViews::ClearCueText()
{
    m_header->ClearCueText(0);
}

void ChannelGridViews::ShowCueText(const float* number, int which)
{
    m_header->ShowCueText(number, which);
}

void ChannelGridViews::DrawModeCell()
{
    m_header->DrawModeCell();
}

void ChannelGridViews::ShowEditTarget(int code)
{
    m_header->SetEditTargetCode(code);
}

void ChannelGridViews::ShowModes(int effect, int check, int bal)
{
    // Check and balance go to both views, so grid and header stay in step; the effect mode goes to
    // the header alone.
    m_grid->SetCheckMode(check);
    m_grid->SetBalMode(bal);
    m_header->SetEffectFlag(effect);
    m_header->SetCheckFlag(check);
    m_header->SetBalFlag(bal);
}

// The leading :: in the body reaches the free function; without it the name would find this
// member, which takes no argument.
void ChannelGridViews::FindSelectionLevelExtremes()
{
    ::FindSelectionLevelExtremes(*m_live);
}

void ChannelGridViews::ClearEditLevels()
{
    ::ClearEditLevels(*m_live);
}

int ChannelGridViews::SetSelectedChannelsCapture(int park)
{
    // Returns the routine's result unchanged, so the caller sees a refusal as 0.
    return ::SetSelectedChannelsCapture(*m_live, park);
}

#pragma once
// The channel grid and its header as the main dialog's grid link: the dialog's channel routines
// reach the two views of the screen layer through it. Both views are children of the dialog and go
// with it; the dialog unlinks them before its windows are destroyed.
#include "console/maindialog/ChannelGridLink.h"

class CQZNXChannelView;
class CQZNXChannelHeader;
class ChannelGridOwner;
class wxWindow;
struct LiveOutputState;

class ChannelGridViews : public ChannelGridLink {
public:
    // Makes the grid over its placeholder gridId and the header over headerId, both children of
    // parent with owner as their owner; false (and no views) when either cannot be made.
    bool Create(wxWindow* parent, unsigned gridId, unsigned headerId, ChannelGridOwner& owner, LiveOutputState& live);
    CQZNXChannelView* Grid() const { return m_grid; }
    CQZNXChannelHeader* Header() const { return m_header; }
    // The display refresh of a reason (DisplayRefreshReason): the busy picture while playback is
    // suspended, the page or the layer cells after a tick.
    void Refresh(int reason);
    // The views are going with their parent.
    void Forget();

    int CursorChannel() const override;
    void SetCursorChannel(int channel) override;
    int PageStart() const override;
    void SetPageStart(int start) override;
    bool LayerMode() const override;
    void SelectChannelRange(int channel) override;
    void SelectChannelsWithLevel() override;
    void ClearSelectionAndLevels() override;
    void SelectGroup(const GroupRecord& group, int add) override;
    void LoadGroupLevels(const GroupRecord& group, int add) override;
    void SetLayerMode(int mode) override;
    void ShowLastSelected() override;
    void ClearCueText() override;
    void ShowCueText(const float* number, int which) override;
    void DrawModeCell() override;
    void ShowEditTarget(int code) override;
    void ShowModes(int effect, int check, int bal) override;
    void FindSelectionLevelExtremes() override;
    void ClearEditLevels() override;
    int SetSelectedChannelsCapture(int park) override;

private:
    CQZNXChannelView* m_grid = nullptr;
    CQZNXChannelHeader* m_header = nullptr;
    LiveOutputState* m_live = nullptr;
};

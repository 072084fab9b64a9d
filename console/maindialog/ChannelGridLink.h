#pragma once
// What the main dialog reads and asks of the channel grid: its cursor, its page and layer mode,
// and the selection operations the grid owns (with the grid layer's level routines on the live
// state). The grid is a view of the screen layer; the dialog reaches it only through this link,
// which the grid's module fills in. Until a grid is linked the dialog holds the three fields
// itself, each operator's operation prints "slot:grid:<name>" on standard error and changes
// nothing, and the show life cycle's steps do nothing.
#include <cstdint>

struct GroupRecord;

class ChannelGridLink {
public:
    virtual ~ChannelGridLink() = default;

    // The cursor channel (-1 none), the first channel of the page shown (a multiple of 128) and
    // whether the grid shows the show's layer cells instead of pages.
    virtual int CursorChannel() const = 0;
    virtual void SetCursorChannel(int channel) = 0;
    virtual int PageStart() const = 0;
    virtual void SetPageStart(int start) = 0;  // the grid redraws
    virtual bool LayerMode() const = 0;

    virtual void SelectChannelRange(int channel) = 0;
    virtual void SelectChannelsWithLevel() = 0;
    virtual void ClearSelectionAndLevels() = 0;
    virtual void SelectGroup(const GroupRecord& group, int add) = 0;
    virtual void LoadGroupLevels(const GroupRecord& group, int add) = 0;
    // The show life cycle's steps: the grid in the show's layer setting (0 pages, 1 the layer
    // cells) and its last selected channel in view, the header's cue texts emptied.
    virtual void SetLayerMode(int mode) = 0;
    virtual void ShowLastSelected() = 0;
    virtual void ClearCueText() = 0;
    // The header's cue text of a playback (17 or 18 the stage, 19 the blind) takes the cue's
    // number; null (or a number below 0.1) leaves the bare prefix.
    virtual void ShowCueText(const float* number, int which) = 0;
    // The header's state cell drawn again from the transport's marks (blackout, XoutBO, freeze) and
    // the grand-master text.
    virtual void DrawModeCell() = 0;
    // The header's edit-target cell takes the code; the header's mode cells and the grid's clicks
    // take the three modes (effect, "Chk", "Bal").
    virtual void ShowEditTarget(int code) = 0;
    virtual void ShowModes(int effect, int check, int bal) = 0;

    // The level routines of the grid's layer: the selection's edit levels and extremes, the edit
    // layer emptied, and the park of the selection (0: refused, a device is selected).
    virtual void FindSelectionLevelExtremes() = 0;
    virtual void ClearEditLevels() = 0;
    virtual int SetSelectedChannelsCapture(int park) = 0;
};

// The stand-in until the grid exists: the fields held, the operations reported.
class StandInChannelGrid : public ChannelGridLink {
public:
    int CursorChannel() const override { return m_cursor; }
    void SetCursorChannel(int channel) override { m_cursor = channel; }
    int PageStart() const override { return m_pageStart; }
    void SetPageStart(int start) override { m_pageStart = start; }
    bool LayerMode() const override { return false; }
    void SelectChannelRange(int channel) override;
    void SelectChannelsWithLevel() override;
    void ClearSelectionAndLevels() override;
    void SelectGroup(const GroupRecord& group, int add) override;
    void LoadGroupLevels(const GroupRecord& group, int add) override;
    void SetLayerMode(int) override {}
    void ShowLastSelected() override {}
    void ClearCueText() override {}
    void ShowCueText(const float*, int) override {}
    void DrawModeCell() override {}
    void ShowEditTarget(int) override {}
    void ShowModes(int, int, int) override {}
    void FindSelectionLevelExtremes() override;
    void ClearEditLevels() override;
    int SetSelectedChannelsCapture(int park) override;

private:
    int m_cursor = -1;
    int m_pageStart = 0;
};

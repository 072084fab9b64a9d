#pragma once
// The device output grid of the device control window: 64 outputs of one universe page, each
// cell its address and the level the stage gets.
#include "console/screen/QZNXView.h"

class ConsoleContext;

class CQZNXDEVOutView : public CQZNX_View {
public:
    explicit CQZNXDEVOutView(ConsoleContext& context) : m_context(context) {}
    bool CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId) override;
    void Draw(wxDC& dc) override;

    // The shown universe (0 or 1) and the page's first address (0, 64, ..., 448), which the
    // window's buttons change; each redraws the grid.
    int Universe() const { return m_universe; }
    void SetUniverse(int universe);
    int FirstAddress() const { return m_firstAddress; }
    void SetFirstAddress(int firstAddress);
    // The display refresh after a tick, on the user-interface thread.
    void RefreshCells();

private:
    ConsoleContext& m_context;
    int m_universe = 0;
    int m_firstAddress = 0;
};

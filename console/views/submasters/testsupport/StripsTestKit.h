#pragma once
// The strips' panel as its window tests and the running console's test it: where the 16 strips and
// the two AutoStart buttons lie, and a strip's fader dragged by real input. Test-only.
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/SliderControls.h"
#include "console/views/submasters/SubMasterX.h"
#include "console/views/submasters/SubMasterXHeader.h"
#include "console/views/submasters/SubMasterXMainView.h"
#include "screenpack/FacepackIds.h"
#include "ui/PumpWait.h"

#include <wx/uiaction.h>

#include <gtest/gtest.h>

namespace stripstest {

// Each strip over its placeholder, shown, inside the panel and right of the one before it, its
// header knowing its index; ">>" above "||" between the eighth strip and the ninth.
inline void ExpectStripsPlaced(const CSubMasterXMainView& panel)
{
    for (int i = 0; i < SUBMASTER_STRIPS; ++i) {
        SCOPED_TRACE(i);
        const CSubMasterX* strip = panel.Strip(i);
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(strip->GetScreenRect(), panel.ScreenRectOf(facepack::IDC_SUB_PLACE1 + i));
        EXPECT_TRUE(panel.GetScreenRect().Contains(strip->GetScreenRect()));
        EXPECT_TRUE(strip->IsShown());
        EXPECT_EQ(strip->Header()->Index(), i);
        if (i > 0)
            EXPECT_GT(strip->GetScreenRect().GetLeft(), panel.Strip(i - 1)->GetScreenRect().GetRight());
    }
    ASSERT_NE(panel.StartButton(), nullptr);
    ASSERT_NE(panel.PauseButton(), nullptr);
    const wxRect start = panel.StartButton()->GetScreenRect();
    const wxRect pause = panel.PauseButton()->GetScreenRect();
    EXPECT_GE(start.GetLeft(), panel.Strip(7)->GetScreenRect().GetRight());
    EXPECT_LE(start.GetRight(), panel.Strip(8)->GetScreenRect().GetLeft());
    EXPECT_LT(start.GetBottom(), pause.GetTop());
    EXPECT_EQ(panel.StartButton()->GetLabel(), ">>");
    EXPECT_EQ(panel.PauseButton()->GetLabel(), "||");
}

// The screen point of the fader's thumb centre at a position.
inline wxPoint FaderPoint(CSubMasterX& strip, int position)
{
    CFxSlider* fader = strip.Fader();
    const wxRect thumb = fader->GetThumbRect();
    return fader->ClientToScreen(wxPoint(thumb.x + thumb.width / 2, fader->CoordinateOf(position)));
}

// The strip's thumb taken from where it stands to position by real input, in steps with the
// toolkit running between them; again when the pointer was taken meanwhile.
inline void DragFader(CSubMasterX& strip, int position, wxUIActionSimulator& sim)
{
    CFxSlider* fader = strip.Fader();
    for (int attempt = 0; attempt < 5 && fader->GetPos() != position; ++attempt) {
        const wxPoint from = FaderPoint(strip, fader->GetPos());
        const wxPoint to = FaderPoint(strip, position);
        sim.MouseMove(from);
        ui::PumpEvents(40);
        sim.MouseDown();
        ui::PumpEvents(40);
        for (int i = 1; i <= 6; ++i) {
            sim.MouseMove(from + (to - from) * i / 6);
            ui::PumpEvents(30);
        }
        sim.MouseUp();
        ui::testing::PumpUntil([&] { return !fader->Dragging(); }, 20000);
    }
    ASSERT_EQ(fader->GetPos(), position);
}

}  // namespace stripstest

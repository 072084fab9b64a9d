#pragma once
// Where the 16 strips and the two AutoStart buttons lie on a made strips' panel, as the panel's
// window tests and the running console's check it. Test-only.
#include "console/screen/OwnerDrawButtons.h"
#include "console/views/submasters/SubMasterX.h"
#include "console/views/submasters/SubMasterXHeader.h"
#include "console/views/submasters/SubMasterXMainView.h"
#include "screenpack/FacepackIds.h"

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

}  // namespace stripstest

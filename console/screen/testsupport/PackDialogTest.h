#pragma once
// The fixture of a window test over one screen pack's dialogs, one size class per parameter: the
// pack loaded with its ids, the colour brushes and the list font of the class, the toolkit's
// animations off and the console's wait timer made; skipped without xdotool, ImageMagick's import
// or a 24-bit display (exact colours are checked on screen). Test-only.
#include "console/core/UiWait.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/testsupport/ToolkitAnimations.h"
#include "screenpack/Facepack.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/GuiTestMain.h"
#include "ui/ResourceModule.h"
#include "ui/UiThread.h"

#include <wx/gdicmn.h>
#include <wx/window.h>

#include <gtest/gtest.h>

#include <vector>

namespace screentest {

// Moves a test's window to the display's bottom-right corner, where other window tests sharing
// the X server put none of theirs; one step further left for each size class.
inline void MoveToBottomRightCorner(wxWindow& window, int sizeClass)
{
    const wxSize screen = wxGetDisplaySize(), size = window.GetSize();
    window.Move(screen.x - size.x - 20 - 40 * sizeClass, screen.y - size.y - 20);
}

class PackDialogTest : public ui::testing::GuiTest, public ::testing::WithParamInterface<PackCase> {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        if (!ui::testing::ProgramOnPath("xdotool") || !ui::testing::ProgramOnPath("import"))
            GTEST_SKIP() << "xdotool or ImageMagick's import is not installed";
        if (wxDisplayDepth() < 24)
            GTEST_SKIP() << "the display has " << wxDisplayDepth() << " bits per pixel; exact colours need 24";
        ASSERT_EQ(LoadPackWithIds(pack, GetParam().suffix, dialogIds.data(), nullptr, nullptr), "");
        ASSERT_EQ(CreateColorBrushes(), 1);
        SetListFontForClass(GetParam().sizeClass);
        TurnToolkitAnimationsOff();
        ASSERT_TRUE(CreateUiWaitTimer());
    }
    void TearDown() override
    {
        DestroyUiWaitTimer();
        ui::PumpEvents(10);
        pack.Unload();
    }

    ui::ResourceModule pack;
    std::vector<int32_t> dialogIds = std::vector<int32_t>(kDialogIdTableSize, 0);
};

}  // namespace screentest

#pragma once
// The fixture of a window test over the patch editor's windows: the patch model's show behind
// them, one screen pack loaded with its ids, the colour brushes and the list font of its size
// class, the grids' window classes, the console's wait timer made and the console's keys on (the
// windows take them and give them back); skipped without a display, xdotool, ImageMagick's
// import or a 24-bit display (exact colours are checked on screen). A fixture over it goes on
// only while neither IsSkipped() nor HasFatalFailure(). Test-only.
#include <wx/app.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/core/UiWait.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/QZNXView.h"
#include "console/setup/PatchTestFixture.h"
#include "screenpack/Facepack.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/GuiTestMain.h"
#include "ui/ResourceModule.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

namespace patch_test {

// The X server's focus to the window (bounded: one that cannot take it would hold --sync forever),
// then its events so far; the control under it may still take the focus later.
inline void Focus(wxWindow& window)
{
    std::system(
        ("timeout 10 xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(&window)) + " 2>/dev/null")
            .c_str());
    ui::PumpEvents(20);
}

class PatchWindowFixture : public PatchFixture {
protected:
    void SetUp() override
    {
        if (!ui::testing::GuiAvailable())
            GTEST_SKIP() << "no display: DISPLAY is unset, window tests need Xvfb";
        if (!ui::testing::ProgramOnPath("xdotool") || !ui::testing::ProgramOnPath("import"))
            GTEST_SKIP() << "xdotool or ImageMagick's import is not installed";
        if (wxDisplayDepth() < 24)
            GTEST_SKIP() << "exact colours need 24 bits per pixel";
        PatchFixture::SetUp();
        ASSERT_EQ(LoadPackWithIds(pack, packCase.suffix, dialogIds.data(), nullptr, nullptr), "");
        ASSERT_EQ(CreateColorBrushes(), 1);
        SetListFontForClass(packCase.sizeClass);
        ASSERT_EQ(RegisterViewWindowClasses(), 1);
        ASSERT_TRUE(CreateUiWaitTimer());
        if (auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance()))
            app->SetConsoleKeysEnabled(true);
    }
    void TearDown() override
    {
        DestroyUiWaitTimer();
        ui::PumpEvents(10);
        UnregisterViewWindowClasses();
        pack.Unload();
    }

    // The pack the windows open in; a fixture over this one may choose another before SetUp.
    PackCase packCase = kPackCases[0];
    ui::ResourceModule pack;
    std::vector<int32_t> dialogIds = std::vector<int32_t>(kDialogIdTableSize, 0);
    std::atomic<int32_t> autoSaveArmed{1};
};

}  // namespace patch_test

#pragma once
// GoogleTest support for window tests: the test program starts the toolkit when a display is there
// (CI runs every test under Xvfb) and every GuiTest skips cleanly when DISPLAY is unset.
#include <gtest/gtest.h>

#include <string>

class wxImage;

namespace ui::testing {

bool GuiAvailable();
// build/lib: BREVANTOR_LIB when set, else the lib folder beside the test program's folder.
std::string LibraryDir();
// True when a program of that name is on PATH.
bool ProgramOnPath(const std::string& name);
// The whole screen as ImageMagick's import sees it (a wxScreenDC grab is offset and stale), passed
// through file, which is removed afterwards; an empty image when import cannot take it.
wxImage GrabScreen(const std::string& file);

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!GuiAvailable())
            GTEST_SKIP() << "no display: DISPLAY is unset, window tests need Xvfb";
    }
};

}  // namespace ui::testing

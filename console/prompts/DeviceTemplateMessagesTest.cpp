// The template library's messages as the operator meets them: Panelkit's real boxes on the
// display, their text read from the box and the box closed from the keyboard.
#include "console/prompts/DeviceTemplateMessages.h"

#include <wx/dialog.h>
#include <wx/toplevel.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "console/records/ShowObject.h"
#include "console/prompts/PanelkitLink.h"
#include "platform/TextCodec.h"
#include "ui/GuiTestMain.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

namespace {

constexpr int BOX_TEXT_ID = 1026;  // the text of every Panelkit box

// Gives the first top-level window that is a dialog running modally, or null. The tests also use
// the null to prove that the box has closed.
wxDialog* FindModalDialog()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
            return d;
    return nullptr;
}

// ProcessEvent handles the key before it returns, so no display focus or real keyboard is
// involved.
void PressKey(wxWindow* window, int key)
{
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key;
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

// Once the next modal box runs: reads its text, then closes it with Enter.
void CloseNextBox(std::string* text, int triesLeft = 400)
{
    // Must be called before the code that opens the box, because a modal box blocks its caller
    // until it closes. The lambda copies the pointer, so the string has to outlive the posted
    // work.
    ui::RunOnUiThread([=]() {
        wxDialog* box = FindModalDialog();
        if (!box) {
            // Each miss posts one more look. Starting at 400 that makes at most 401 looks, so a
            // box that never opens cannot keep this going for ever.
            if (triesLeft > 0)
                CloseNextBox(text, triesLeft - 1);
            return;
        }
        // The text is read before the key is sent, since Enter closes the box.
        if (wxWindow* label = box->FindWindow(BOX_TEXT_ID))
            *text = label->GetLabel().utf8_string();
        PressKey(box, WXK_RETURN);
    });
}

class TemplateLibraryBoxes : public ui::testing::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skip in the base SetUp only ends that function, so this one has to stop by itself.
        if (IsSkipped())
            return;
        std::string error;
        ASSERT_TRUE(LoadPanelkit(ui::testing::LibraryDir() + "/libPanelkit.so", &error)) << error;
        ASSERT_EQ(InitPanelkitBoxes("Brevantor", ui::kNoWindow, 0), 1);
        ASSERT_TRUE(AllocateShowTableAreas(areas));
        // The process id keeps test runs that share a temporary directory apart.
        folder = ::testing::TempDir() + "/devboxes-" + std::to_string(getpid());
        std::filesystem::create_directories(folder);
        InitDeviceTemplateLibrary(library, areas.deviceTemplates, folder.c_str(), "4.3.5.1");
        library.boxes = PanelkitTemplateBoxes();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp was skipped or stopped at a failed assertion,
        // so unloading must work with nothing loaded.
        UnloadPanelkit();
        ui::PumpEvents(20);
        FreeShowTableAreas(areas);
        std::filesystem::remove_all(folder);
    }

    ShowTableAreas areas{};
    std::string folder;
    DeviceTemplateLibrary library;
};

TEST_F(TemplateLibraryBoxes, ALibraryOfAnotherVersionIsRefusedInAnErrorBox)
{
    {
        std::ofstream out(library.path, std::ios::binary);
        char header[84] = "Brevantor_Devices_Library";
        std::memcpy(header + 32, "4.3.5.0", 7);
        out.write(header, sizeof header);
    }
    std::string text;
    CloseNextBox(&text);
    LoadDeviceTemplateLibrary(library);
    EXPECT_EQ(text, "Erreur.\nChargement Dmx Device Template Library.");
    EXPECT_EQ(library.templateCount, 0);
    EXPECT_EQ(FindModalDialog(), nullptr) << "the box is gone";
}

TEST_F(TemplateLibraryBoxes, ATemplateWithoutNamesIsRefusedInAWarningBox)
{
    DeviceTemplateRecord working{};
    // The braces zero the rest of the record, so its names are empty while it still has a
    // parameter.
    working.parameterCount = 1;
    std::string text;
    CloseNextBox(&text);
    EXPECT_EQ(AddDeviceTemplate(library, working), 0);
    EXPECT_EQ(text, "\nPersonality invalide.");
    EXPECT_EQ(library.templateCount, 0);
}

}  // namespace

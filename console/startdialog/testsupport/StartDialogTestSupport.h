#pragma once
// What the start dialog's tests share: a scratch settings store, the screen pack of one size class,
// Panelkit loaded as the start-up loads it, steps run from a timer while modal loops run, real
// clicks and pointer moves, screenshots, and a network namespace the UI thread visits. Test-only.
#include <sys/socket.h>

#include <wx/image.h>
#include <wx/toplevel.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "console/desktop/DesktopGlobals.h"
#include "console/startup/StartupContext.h"
#include "screenpack/Facepack.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/GuiTestMain.h"
#include "ui/ResourceModule.h"
#include "ui/OwnerDraw.h"
#include "ui/UiThread.h"

class wxDialog;
namespace ui {
class TemplateDialog;
}

namespace startdialog::testing {

// A real click (or double click) at the middle of a control, through the X server.
void Click(wxWindow* control);
void DoubleClick(wxWindow* control);
// Moves the pointer to the middle of a control.
void PointAt(wxWindow* control);

// The shown modal dialog of class T (null when none).
template <class T> T* ShownDialog()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<T*>(window); dialog && dialog->IsShown())
            return dialog;
    return nullptr;
}
// A shown Panelkit box (a modal dialog of none of the start-up's classes).
ui::TemplateDialog* ShownBox();

// Steps run from a timer while modal loops run: each waits for its condition, then acts once. Past
// the limit every shown modal dialog ends with Cancel, so that no test hangs.
class Steps {
public:
    void Then(std::function<bool()> ready, std::function<void()> act) { m_steps.push_back({ready, act}); }
    void Start(int limitMs = 30000);
    std::size_t Done() const { return m_next; }
    ~Steps() { m_timer.Stop(); }

private:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    bool m_timedOut = false;
    ui::CallbackTimer m_timer;
};

// The UI thread inside a test namespace for the life of the object.
class UiThreadInNamespace {
public:
    explicit UiThreadInNamespace(const std::string& name);
    ~UiThreadInNamespace();
    bool Entered() const { return m_entered; }

private:
    int m_home = -1;
    bool m_entered = false;
};

// A UDP socket bound to every address at port, in the calling thread's namespace (-1 on failure).
int HoldUdpPort(uint16_t port);

class StartDialogTest : public ui::testing::GuiTest {
public:
    // The pack (size class) the dialogs are built from.
    virtual PackCase Pack() const { return kPackCases[1]; }

protected:
    void SetUp() override;
    void TearDown() override;

    // The window as the X server shows it (client coordinates are the image's).
    wxImage Shoot(wxWindow* window);
    static wxColour PixelAt(const wxImage& image, wxPoint at);
    // The user's settings value, or -1 when it is not a 4-byte number.
    int64_t StoredDword(const char* name) const;
    void StoreDword(const char* name, uint32_t value);

    ui::ResourceModule pack;
    std::vector<int32_t> dialogIds = std::vector<int32_t>(kDialogIdTableSize, 0);
    std::vector<int32_t> bitmapIds = std::vector<int32_t>(kBitmapIdTableSize, 0);
    std::vector<int32_t> iconIds = std::vector<int32_t>(kIconIdTableSize, 0);
    StartupScreen screen;
    // What the start-up hands the start dialog.
    DesktopValues desktop;
    std::string scratch;
};

}  // namespace startdialog::testing

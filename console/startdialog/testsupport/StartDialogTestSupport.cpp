/*
 * Drives the start dialogs the way an operator would and gives each test its own surroundings.
 * SetUp builds those in order: a scratch folder, the settings store in it, the screen pack, the
 * brushes, then Panelkit; TearDown takes them down again. A test queues steps in Steps, whose
 * timer keeps ticking inside the modal loops the dialogs run, and the steps use the click helpers,
 * ShownBox and Shoot to act and look. UiThreadInNamespace and HoldUdpPort arrange the network
 * side.
 */
#include "console/startdialog/testsupport/StartDialogTestSupport.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <unistd.h>

#include <wx/dialog.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/RegistryRoutines.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/prompts/PanelkitLink.h"
#include "console/screen/ColorBrushTable.h"
#include "console/startdialog/ApplStartDialog.h"
#include "console/startdialog/StartOptionsDialog.h"
#include "console/startdialog/ToolsDialog.h"
#include "platform/RegistryStore.h"
#include "ui/TemplateDialog.h"
#include "ui/WindowHandle.h"

namespace startdialog::testing {

namespace fs = std::filesystem;

void Click(wxWindow* control)
{
    // The simulator clicks wherever the pointer is, so the pointer has to be moved first.
    PointAt(control);
    wxUIActionSimulator sim;
    sim.MouseClick();
}

void DoubleClick(wxWindow* control)
{
    PointAt(control);
    // Lets the pointer's arrival be handled before the two presses follow.
    ui::PumpEvents(60);
    wxUIActionSimulator sim;
    sim.MouseDblClick();
}

void PointAt(wxWindow* control)
{
    // Screen coordinates are needed here, as the pointer moves over the whole screen. The halves
    // round down: a control at x 100 and 25 wide is hit at 112.
    const wxRect r = control->GetScreenRect();
    wxUIActionSimulator sim;
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
}

ui::TemplateDialog* ShownBox()
{
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<ui::TemplateDialog*>(window);
        // The start-up's own dialogs are template dialogs too, so they are ruled out by class;
        // what remains and runs modally is taken for a box. The first match in list order wins.
        if (!dialog || !dialog->IsShown() || !dialog->IsModal() || dynamic_cast<CApplStartDialog*>(window) ||
            dynamic_cast<CStartOptionsDialog*>(window) || dynamic_cast<CToolsDialog*>(window))
            continue;
        return dialog;
    }
    return nullptr;
}

void Steps::Start(int limitMs)
{
    // The limit covers the whole run, not each step, and is fixed here because the callback holds
    // its own copy.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    m_timer.SetCallback([this, deadline] {
        if (std::chrono::steady_clock::now() > deadline) {
            // The failure is reported once, but later ticks still come here and end one more modal
            // dialog each, until the nested loops have all unwound. No further step runs after the
            // limit.
            if (!m_timedOut)
                ADD_FAILURE() << "the dialogs did not get through their steps (" << m_next << " done)";
            m_timedOut = true;
            // The innermost modal loop first: its owner's loop can only end after it.
            for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend(); ++it)
                if (auto* dialog = dynamic_cast<ui::TemplateDialog*>(*it); dialog && dialog->IsModal()) {
                    dialog->EndDialog(ui::IDCANCEL);
                    break;
                }
            return;
        }
        // One step at most starts per tick, and ready() is asked again on each tick until it
        // holds, so it should be a plain question without side effects.
        if (m_next < m_steps.size() && m_steps[m_next].ready()) {
            // Counted first: an action may run a modal loop of its own, in which this timer ticks on.
            const std::size_t step = m_next++;
            m_steps[step].act();
        }
    });
    m_timer.StartEvery(40);
}

UiThreadInNamespace::UiThreadInNamespace(const std::string& name)
{
    // A network namespace belongs to a thread, so this opens the calling thread's own one, and the
    // object must be destroyed on the same thread. The descriptor is kept as the way back.
    m_home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    m_entered = m_home >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
    // The descriptor is needed only for the switch; once inside, the thread itself keeps the
    // namespace in use.
    if (target >= 0)
        close(target);
}

UiThreadInNamespace::~UiThreadInNamespace()
{
    if (m_entered && setns(m_home, CLONE_NEWNET) != 0)
        std::abort();  // the rest of the test program would run in a namespace about to vanish
    if (m_home >= 0)
        close(m_home);
}

int HoldUdpPort(uint16_t port)
{
    // The caller owns the returned descriptor and frees the port by closing it. No address reuse
    // is asked for, so a port already taken gives -1.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void StartDialogTest::SetUp()
{
    GuiTest::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be asked for here.
    if (IsSkipped())
        return;
    if (std::system("command -v import >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's import is not installed";
    // A writable array, because mkdtemp puts the chosen name over the X characters.
    char pattern[] = "/tmp/brv-startdlg-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    scratch = pattern;
    // Set before the first registry call below, which creates the user's settings key.
    setenv("BREVANTOR_MACHINE_REG", (scratch + "/machine.reg").c_str(), 1);
    setenv("BREVANTOR_USER_REG", (scratch + "/user.reg").c_str(), 1);
    setenv("BREVANTOR_TEST_MODE", "1", 1);
    using platform::RegistryStore;
    ASSERT_EQ(RegistryStore::CreateKey(platform::RegHive::CurrentUser, BREVANTOR_USER_SETTINGS_KEY),
              platform::RegResult::Ok);
    StoreDword("StartOptions", 0);
    StoreDword("GlobalScreenSize", 0);

    ASSERT_EQ(LoadPackWithIds(pack, Pack().suffix, dialogIds.data(), bitmapIds.data(), iconIds.data()), "");
    ASSERT_EQ(CreateColorBrushes(), 1);
    ASSERT_EQ(CreateGridPaintObjects(), 1);
    // Holds pointers to the fixture's pack and id table, so neither may be replaced or resized
    // while a dialog uses the screen.
    screen = {&pack, dialogIds.data(), Pack().sizeClass};
    std::string error;
    ASSERT_TRUE(LoadPanelkit(ui::testing::LibraryDir() + "/libPanelkit.so", &error)) << error;
    ASSERT_EQ(InitPanelkitBoxes("Brevantor  4.3.5.1", 0, Pack().sizeClass), 1);
    if (auto initialize = reinterpret_cast<int (*)()>(PanelkitExport("QZNSNV_Initialize")))
        initialize();

    desktop = DesktopValues{};
    std::snprintf(desktop.ProgramVersionText, sizeof desktop.ProgramVersionText, "%s", "4.3.5.1");
    SetConsoleKeysEnabled(true);
}

void StartDialogTest::TearDown()
{
    // Runs after a skipped or failed SetUp as well. Waiting events are handled first, while
    // Panelkit and the pack are still loaded.
    ui::PumpEvents(20);
    UnloadPanelkit();
    pack.Unload();
    for (const char* name : {"BREVANTOR_MACHINE_REG", "BREVANTOR_USER_REG", "BREVANTOR_TEST_MODE"})
        unsetenv(name);
    // Still empty when SetUp stopped before making the folder. The error code form keeps a failed
    // removal from throwing.
    if (!scratch.empty()) {
        std::error_code error;
        fs::remove_all(scratch, error);
    }
}

wxImage StartDialogTest::Shoot(wxWindow* window)
{
    const std::string file = scratch + "/shot.png";
    const std::string command =
        "import -window " + std::to_string(ui::NativeWindowId(window)) + " '" + file + "' 2>/dev/null";
    // A failed capture gives an invalid image, which PixelAt answers with an invalid colour.
    if (std::system(command.c_str()) != 0)
        return wxImage();
    wxImage image(file, wxBITMAP_TYPE_PNG);
    fs::remove(file);
    return image;
}

wxColour StartDialogTest::PixelAt(const wxImage& image, wxPoint at)
{
    // Valid positions run from 0 to width - 1 and height - 1; outside them the colour is invalid
    // instead of a read past the pixels.
    if (!image.IsOk() || at.x < 0 || at.y < 0 || at.x >= image.GetWidth() || at.y >= image.GetHeight())
        return wxColour();
    return wxColour(image.GetRed(at.x, at.y), image.GetGreen(at.x, at.y), image.GetBlue(at.x, at.y));
}

// The wider return type keeps -1 apart from every stored number, even 0xFFFFFFFF, which is
// 4294967295.
int64_t StartDialogTest::StoredDword(const char* name) const
{
    platform::RegValue value;
    if (platform::RegistryStore::ReadValue(platform::RegHive::CurrentUser, BREVANTOR_USER_SETTINGS_KEY, name, value) !=
            platform::RegResult::Ok ||
        value.type != platform::RegType::Dword || value.data.size() != 4)
        return -1;
    return value.AsDword();
}

void StartDialogTest::StoreDword(const char* name, uint32_t value)
{
    // A failed assertion leaves only this function: the test is marked as failed, but the caller
    // goes on.
    ASSERT_EQ(platform::RegistryStore::WriteValue(platform::RegHive::CurrentUser, BREVANTOR_USER_SETTINGS_KEY, name,
                                                  platform::RegValue::FromDword(value)),
              platform::RegResult::Ok);
}

}  // namespace startdialog::testing

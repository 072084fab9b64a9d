#include "console/keys/ConsoleKeyRouting.h"
#include "ui/testkit/KeyRepeat.h"

#include "console/records/ConsoleMessages.h"
#include "console/desktop/DesktopGlobals.h"
#include "platform/MessageNumbers.h"
#include "platform/PumpedWait.h"
#include "ui/GuiTestMain.h"
#include "ui/UiApp.h"
#include "ui/WindowHandle.h"

#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <vector>

namespace {

using ui::testing::GuiTest;

struct Post {
    uint64_t subCode;
    int64_t lParam;
    bool operator==(const Post&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Post& post)
{
    return out << "{" << post.subCode << ", 0x" << std::hex << post.lParam << std::dec << "}";
}

constexpr int64_t KeyParam(int modifiers, int vk)
{
    return (static_cast<int64_t>(modifiers) << 16) | vk;
}

constexpr int DOWN = KEY_MOD_DOWN | KEY_MOD_TRANSITION;
constexpr int UP = KEY_MOD_TRANSITION;

void Settle(int ms)
{
    platform::WaitPumping(ms);
}

// A test window stands as the main dialog: it records the console messages posted to it, and its
// field records the key presses and text that reach it.
class KeyRouting : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        app = dynamic_cast<ui::UiApp*>(wxTheApp);
        ASSERT_NE(app, nullptr);
        main = new wxFrame(nullptr, wxID_ANY, "main dialog", wxPoint(40, 40), wxSize(320, 120));
        field = new wxTextCtrl(main, wxID_ANY, "", wxPoint(10, 10), wxSize(200, 30));
        main->Bind(ui::EVT_UI_MESSAGE, [this](ui::UiMessageEvent& message) {
            if (message.Id() == WM_CONSOLE_COMMAND)
                posts.push_back({message.WParam(), message.LParam()});
        });
        field->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& key) {
            fieldKeys.push_back(key.GetKeyCode());
            key.Skip();
        });
        main->Show();
        InstallConsoleKeyRouting(
            *app, [this]() -> wxWindow* { return main; }, [this] { return audioControl; });
        SetConsoleKeysEnabled(true);
        Focus();
    }
    void TearDown() override
    {
        if (app) {
            app->SetConsoleKeyHook({});
            app->UseConsoleKeysFlag(nullptr);
        }
        SetConsoleKeysEnabled(true);
        if (main)
            main->Destroy();
        Settle(50);
    }

    // The display is shared with other window tests: the window is raised and the field focused
    // before each key.
    void Focus()
    {
        main->Raise();
        field->SetFocus();
        Settle(100);
    }
    void Clear()
    {
        posts.clear();
        fieldKeys.clear();
        field->ChangeValue("");
    }
    // One key with its modifiers, pressed and released.
    void Press(int key, int modifiers = wxMOD_NONE)
    {
        Focus();
        wxUIActionSimulator sim;
        sim.Char(key, modifiers);
        Settle(150);
    }

    ui::UiApp* app = nullptr;
    wxFrame* main = nullptr;
    wxTextCtrl* field = nullptr;
    int32_t audioControl = 0;
    std::vector<Post> posts;
    std::vector<int> fieldKeys;
};

// A held key posts its first press and its release, never the keyboard's repeats.
TEST_F(KeyRouting, AHeldSpacePostsOnePressAndOneRelease)
{
    const ui::testing::KeyRepeatOn repeats;
    Clear();
    wxUIActionSimulator sim;
    sim.KeyDown(WXK_SPACE);
    Settle(700);  // long enough for the display server's own repeat, where it has one
    sim.KeyDown(WXK_SPACE);
    sim.KeyDown(WXK_SPACE);
    Settle(100);
    sim.KeyUp(WXK_SPACE);
    Settle(150);
    EXPECT_EQ(posts, (std::vector<Post>{{CONSOLE_CMD_KEY, KeyParam(DOWN, ' ')}, {CONSOLE_CMD_KEY, KeyParam(UP, ' ')}}));
    EXPECT_TRUE(fieldKeys.empty());
}

wxKeyEvent KeyEvent(wxEventType type, int key)
{
    wxKeyEvent event(type);
    event.m_keyCode = key;
    return event;
}

// A held key whose release went to another program's window: its next press, after another key,
// is a new press and is posted; pressed again right away it still counts as the keyboard's repeat.
TEST_F(KeyRouting, AKeyReleasedElsewhereIsPressedAnewOnceAnotherKeyCameBetween)
{
    Clear();
    ConsoleKeyRouter router([this]() -> wxWindow* { return main; }, {});
    const struct {
        wxEventType type;
        int key;
    } events[] = {
        {wxEVT_KEY_DOWN, WXK_SPACE}, {wxEVT_KEY_DOWN, WXK_SPACE},  // pressed, repeated; its release is lost
        {wxEVT_KEY_DOWN, WXK_UP},    {wxEVT_KEY_UP, WXK_UP},       // another key
        {wxEVT_KEY_DOWN, WXK_SPACE}, {wxEVT_KEY_UP, WXK_SPACE},
    };
    for (const auto& e : events) {
        wxKeyEvent event = KeyEvent(e.type, e.key);
        EXPECT_TRUE(router(event));
    }
    Settle(100);
    constexpr int EXT = KEY_MOD_EXTENDED;
    EXPECT_EQ(posts, (std::vector<Post>{{CONSOLE_CMD_KEY, KeyParam(DOWN, ' ')},
                                        {CONSOLE_CMD_KEY, KeyParam(DOWN | EXT, 38)},
                                        {CONSOLE_CMD_KEY, KeyParam(UP | EXT, 38)},
                                        {CONSOLE_CMD_KEY, KeyParam(DOWN, ' ')},
                                        {CONSOLE_CMD_KEY, KeyParam(UP, ' ')}}));
}

// The console's key ranges end where they are designed to: F1 to F12, '1' to '4' and the numeric
// pad's 1 to 4 are posted (with Ctrl, so that the digits do not go to the focused field), the keys
// beside each range are taken and nothing is posted.
TEST_F(KeyRouting, EachKeyRangePostsItsFirstAndLastKeyAndNotTheKeysBeside)
{
    constexpr int CTRL = KEY_MOD_CTRL;
    const struct {
        const char* name;
        int key;
        bool ctrl;
        int postedCode;  // 0: nothing posted
    } rows[] = {
        {"F1", WXK_F1, false, 112},
        {"F12", WXK_F12, false, 123},
        {"F13", WXK_F13, false, 0},
        {"Ctrl+0", '0', true, 0},
        {"Ctrl+1", '1', true, '1'},
        {"Ctrl+4", '4', true, '4'},
        {"Ctrl+5", '5', true, 0},
        {"Ctrl+pad 0", WXK_NUMPAD0, true, 0},
        {"Ctrl+pad 1", WXK_NUMPAD1, true, 97},
        {"Ctrl+pad 4", WXK_NUMPAD4, true, 100},
        {"Ctrl+pad 5", WXK_NUMPAD5, true, 0},
    };
    constexpr uint64_t DRAINED = 0xFFFF;  // posted after the key: every post of the key came before
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Clear();
        ConsoleKeyRouter router([this]() -> wxWindow* { return main; }, {});
        for (wxEventType type : {wxEVT_KEY_DOWN, wxEVT_KEY_UP}) {
            wxKeyEvent event = KeyEvent(type, row.key);
            event.SetControlDown(row.ctrl);
            EXPECT_TRUE(router(event)) << "the console takes the key";
        }
        ui::PostUiMessage(ui::HandleOf(main), WM_CONSOLE_COMMAND, DRAINED, 0);
        ASSERT_TRUE(platform::WaitPumping(5000, [&] { return !posts.empty() && posts.back().subCode == DRAINED; }));
        posts.pop_back();
        const int mods = row.ctrl ? CTRL : 0;
        std::vector<Post> expected;
        if (row.postedCode != 0)
            expected = {{CONSOLE_CMD_KEY, KeyParam(DOWN | mods, row.postedCode)},
                        {CONSOLE_CMD_KEY, KeyParam(UP | mods, row.postedCode)}};
        EXPECT_EQ(posts, expected);
        EXPECT_TRUE(fieldKeys.empty());
    }
}

struct KeyRow {
    const char* name;
    bool consoleKeys;
    int key;
    int modifiers;
    std::vector<Post> posted;  // the press's and the release's posts
    std::vector<int> toField;  // the key presses the field gets
    const char* text;          // what the field then holds
};

// What each key does, with the console's keys on and with a popup holding them.
TEST_F(KeyRouting, EachKeyGoesToTheConsoleOrToTheFocusedWindow)
{
    constexpr int SYS = KEY_MOD_SYSTEM;
    constexpr int ALT = KEY_MOD_ALT;
    constexpr int CTRL = KEY_MOD_CTRL;
    const KeyRow rows[] = {
        {"popup: Space to the window", false, WXK_SPACE, wxMOD_NONE, {}, {WXK_SPACE}, " "},
        {"popup: F1 to the window", false, WXK_F1, wxMOD_NONE, {}, {WXK_F1}, ""},
        {"popup: Alt+F1 posted",
         false,
         WXK_F1,
         wxMOD_ALT,
         {{CONSOLE_CMD_KEY, KeyParam(DOWN | SYS | ALT, 112)}, {CONSOLE_CMD_KEY, KeyParam(UP | SYS | ALT, 112)}},
         {},
         ""},
        {"popup: F10 posted",
         false,
         WXK_F10,
         wxMOD_NONE,
         {{CONSOLE_CMD_KEY, KeyParam(DOWN | SYS, 121)}, {CONSOLE_CMD_KEY, KeyParam(UP | SYS, 121)}},
         {},
         ""},
        {"Ctrl+C posted",
         true,
         'C',
         wxMOD_CONTROL,
         {{CONSOLE_CMD_KEY, KeyParam(DOWN | CTRL, 'C')}, {CONSOLE_CMD_KEY, KeyParam(UP | CTRL, 'C')}},
         {},
         ""},
        {"Ctrl+1 posted",
         true,
         '1',
         wxMOD_CONTROL,
         {{CONSOLE_CMD_KEY, KeyParam(DOWN | CTRL, '1')}, {CONSOLE_CMD_KEY, KeyParam(UP | CTRL, '1')}},
         {},
         ""},
        {"C to the field", true, 'C', wxMOD_NONE, {}, {'C'}, "c"},
        {"1 to the field", true, '1', wxMOD_NONE, {}, {'1'}, "1"},
        {"Ctrl+A taken", true, 'A', wxMOD_CONTROL, {}, {}, ""},
        {"Ctrl+T taken", true, 'T', wxMOD_CONTROL, {}, {}, ""},
        {"Ctrl+5 taken", true, '5', wxMOD_CONTROL, {}, {}, ""},
        {"A to the field", true, 'A', wxMOD_NONE, {}, {'A'}, "a"},
        {"T to the field", true, 'T', wxMOD_NONE, {}, {'T'}, "t"},
        {"5 to the field", true, '5', wxMOD_NONE, {}, {'5'}, "5"},
        {"Space posted",
         true,
         WXK_SPACE,
         wxMOD_NONE,
         {{CONSOLE_CMD_KEY, KeyParam(DOWN, ' ')}, {CONSOLE_CMD_KEY, KeyParam(UP, ' ')}},
         {},
         ""},
        {"Up posted, extended",
         true,
         WXK_UP,
         wxMOD_NONE,
         {{CONSOLE_CMD_KEY, KeyParam(DOWN | KEY_MOD_EXTENDED, 38)},
          {CONSOLE_CMD_KEY, KeyParam(UP | KEY_MOD_EXTENDED, 38)}},
         {},
         ""},
        {"Tab dropped", true, WXK_TAB, wxMOD_NONE, {}, {}, ""},
        {"popup: Tab to the window", false, WXK_TAB, wxMOD_NONE, {}, {WXK_TAB}, ""},
    };
    for (const KeyRow& row : rows) {
        SCOPED_TRACE(row.name);
        SetConsoleKeysEnabled(row.consoleKeys);
        Clear();
        Press(row.key, row.modifiers);
        EXPECT_EQ(posts, row.posted);
        EXPECT_EQ(fieldKeys, row.toField);
        EXPECT_EQ(field->GetValue(), row.text);
    }
}

// With tap tempo on, Tab beats it once per press while the console has the keys, and is taken
// without a beat while a popup has them.
TEST_F(KeyRouting, TabBeatsTheTapTempoOncePerPress)
{
    const ui::testing::KeyRepeatOn repeats;
    audioControl = AUDIO_CONTROL_TAP_TEMPO;
    Clear();
    wxUIActionSimulator sim;
    Focus();
    sim.KeyDown(WXK_TAB);
    sim.KeyDown(WXK_TAB);
    sim.KeyUp(WXK_TAB);
    Settle(150);
    EXPECT_EQ(posts, (std::vector<Post>{{CONSOLE_CMD_TAP_TEMPO, 0}}));
    SetConsoleKeysEnabled(false);
    Clear();
    Press(WXK_TAB);
    EXPECT_TRUE(posts.empty());
    EXPECT_TRUE(fieldKeys.empty());
}

// Before the main dialog exists the console keys are taken and nothing is posted.
TEST_F(KeyRouting, NoMainDialogPostsNothing)
{
    InstallConsoleKeyRouting(*app, [] { return static_cast<wxWindow*>(nullptr); });
    Clear();
    Press(WXK_SPACE);
    Press(WXK_F1, wxMOD_ALT);
    EXPECT_TRUE(posts.empty());
    EXPECT_TRUE(fieldKeys.empty());
}

// The splash and the popups turn the console keys off through the application: that is the
// console's own flag.
TEST_F(KeyRouting, TheApplicationsKeyFlagIsTheConsoles)
{
    app->SetConsoleKeysEnabled(false);
    EXPECT_FALSE(ConsoleKeysEnabled());
    SetConsoleKeysEnabled(true);
    EXPECT_TRUE(app->ConsoleKeysEnabled());
}

}  // namespace

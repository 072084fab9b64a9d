#pragma once
// Panelkit's file boxes driven as an operator drives them: keys typed (xdotool) into the box of a
// title once it shows, from a thread beside the modal loop that runs it. Test-only: the boxes' own
// tests and the console dialogs that open them.
#include <unistd.h>

#include <wx/image.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "ui/GuiTestMain.h"

namespace panelkit_test {

// Runs a shell command line; its exit code.
inline int Shell(const std::string& command)
{
    return std::system(command.c_str());
}

// Types keys into the box titled title once it shows; runs beside the modal loop.
class BoxDriver {
public:
    BoxDriver(std::string title, std::string keys, std::string screenshot = {})
    {
        m_thread = std::thread([this, title, keys, screenshot] {
            Drive(title, keys, screenshot);
            m_finished = true;
        });
    }
    ~BoxDriver() { Join(); }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Typed() const { return m_typed; }
    // Whether the driver is done: the keys typed and the box closed, or the box never showed, or
    // it stayed open after the keys and was closed with Escape.
    bool Finished() const { return m_finished; }
    const wxImage& Shot() const { return m_shot; }

private:
    void Drive(const std::string& title, const std::string& keys, const std::string& screenshot)
    {
        const std::string find = "timeout 30 xdotool search --sync --onlyvisible --name '" + title + "'";
        if (Shell(find + " >/dev/null") != 0)
            return;
        usleep(700 * 1000);  // the chooser fills its lists after it maps
        if (!screenshot.empty())
            m_shot = ui::testing::GrabScreen(screenshot);
        // One xdotool run per line: its "type" takes every word after it as text.
        bool typed = true;
        for (std::size_t at = 0; at < keys.size();) {
            std::size_t end = keys.find('\n', at);
            if (end == std::string::npos)
                end = keys.size();
            typed &= Shell(find + " | head -n1 | xargs -I{} xdotool windowfocus --sync {} " +
                           keys.substr(at, end - at)) == 0;
            at = end + 1;
        }
        m_typed = typed;
        // A box that stays open after the keys is closed, so that a failing test never hangs.
        for (int i = 0; i < 50; ++i) {
            if (Shell("xdotool search --onlyvisible --name '" + title + "' >/dev/null") != 0)
                return;
            usleep(100 * 1000);
        }
        m_typed = false;
        Shell(find + " | head -n1 | xargs -I{} xdotool windowfocus --sync {} key --delay 300 Escape Escape");
    }

    std::thread m_thread;
    std::atomic<bool> m_typed{false};
    std::atomic<bool> m_finished{false};
    wxImage m_shot;
};

// xdotool's commands that type a text into the chooser's location field and press Return.
inline std::string TypeAndEnter(const std::string& text)
{
    return "key --delay 60 ctrl+l ctrl+a\ntype --delay 60 '" + text + "'\nkey Return";
}

// A name typed into a save box's name field, which has the focus when it opens, then its Save key.
inline std::string TypeNameAndEnter(const std::string& text)
{
    return "key --delay 60 ctrl+a\ntype --delay 60 '" + text + "'\nkey --delay 300 alt+s";
}

}  // namespace panelkit_test

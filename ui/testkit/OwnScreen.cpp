/*
 * Runs a program under test on a private Xvfb screen and drives it from outside, through its log,
 * xdotool and screen grabs. StartScreen has to succeed before StartProgram, since the program and
 * the input and grab commands get their display from the server it made. Progress is read back as
 * text in the program's log or as pixels in a grab, and each wait for either has a limit. The
 * server and the run each own a temporary folder, removed once the processes writing there are
 * stopped.
 */
#include "ui/testkit/OwnScreen.h"

#include <wx/image.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sstream>
#include <thread>

namespace ui::testing {
namespace {

namespace fs = std::filesystem;
using netsvc::testing::RunProgram;

// A new folder of this name's own below /tmp; empty when none could be made.
std::string NewFolder(const std::string& tag)
{
    std::string pattern = "/tmp/bv-" + tag + "-XXXXXX";
    // mkdtemp overwrites the six X in place, so pattern holds the real folder name on return.
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

void RemoveFolder(const std::string& folder)
{
    // The error_code overload doesn't throw on a failed removal, which matters because destructors
    // call this.
    std::error_code ignored;
    if (!folder.empty())
        fs::remove_all(folder, ignored);
}

// The display Xvfb wrote (-displayfd) among its log's lines: the line of digits alone.
std::string DisplayIn(const std::string& log)
{
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
            return ":" + line;
    return {};
}

}  // namespace

Rgb FromColorRef(uint32_t c)
{
    // Blue sits in the third byte: 0x102030 gives r 48, g 32, b 16.
    return {int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)};
}

Rgb At(const wxImage& shot, int x, int y)
{
    return {shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y)};
}

OwnXServer::OwnXServer(int width, int height, ServerReset reset)
{
    m_folder = NewFolder("own-screen");
    if (m_folder.empty()) {
        m_failure = "no folder for Xvfb's log";
        return;
    }
    // Xvfb writes the display number on its standard output once it takes connections.
    std::vector<std::string> args = {"Xvfb", "-displayfd", "1", "-nolisten", "tcp"};
    if (reset == ServerReset::Never)
        args.push_back("-noreset");
    args.insert(args.end(), {"-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24"});
    if (!m_xvfb.Start(args, m_folder + "/xvfb.log")) {
        m_failure = "Xvfb did not start";
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // An empty m_display after the loop is what StartScreen takes as failure. Wait(50) both paces
    // the loop and ends it early when Xvfb has exited.
    while ((m_display = DisplayIn(m_xvfb.Log())).empty()) {
        if (m_xvfb.Wait(50) >= 0 || std::chrono::steady_clock::now() > deadline) {
            m_failure = "Xvfb gave no display: " + m_xvfb.Log();
            return;
        }
    }
    // No key repeats: on a loaded machine a test's key press and its release can come far enough
    // apart for the server to repeat the key into whatever window comes next.
    std::system(("xset -display '" + m_display + "' r off >/dev/null 2>&1").c_str());
}

OwnXServer::~OwnXServer()
{
    m_xvfb.Stop();
    RemoveFolder(m_folder);
}

OwnScreenRun::OwnScreenRun(const std::string& tag) : m_folder(NewFolder(tag))
{
    // Tests write stand-ins and sockets below the folder: never below the root.
    if (m_folder.empty())
        throw std::runtime_error("no folder for the screen run " + tag);
}

OwnScreenRun::~OwnScreenRun()
{
    // The program is a client of the server, so it goes first. The server is reset by hand because
    // members are destroyed only after this body, when the folder would already be gone.
    m_program.Stop();
    m_server.reset();
    RemoveFolder(m_folder);
}

bool OwnScreenRun::StartScreen(int width, int height, std::string& error, ServerReset reset)
{
    m_server = std::make_unique<OwnXServer>(width, height, reset);
    error = m_server->Failure();
    return !m_server->Display().empty();
}

const std::string& OwnScreenRun::Display() const
{
    // Static, so the returned reference stays valid while there is no server.
    static const std::string none;
    return m_server ? m_server->Display() : none;
}

bool OwnScreenRun::StartProgram(const std::string& name, const std::vector<std::string>& arguments,
                                const std::vector<std::string>& environment)
{
    const char* bin = std::getenv("BREVANTOR_BIN");
    if (bin == nullptr)
        return false;
    // env applies assignments in order, so an entry in environment can override these two. An
    // entry without "=" would be taken as the command to run.
    std::vector<std::string> args = {"env", "DISPLAY=" + Display(), "BREVANTOR_TEST_MODE=1"};
    args.insert(args.end(), environment.begin(), environment.end());
    args.push_back(std::string(bin) + "/" + name);
    args.insert(args.end(), arguments.begin(), arguments.end());
    return m_program.Start(args, m_folder + "/" + name + ".log");
}

Place OwnScreenRun::PlaceOf(const std::string& name) const
{
    Place p;
    std::istringstream lines(m_program.Log());
    // No break at a match, so the last line written wins. The 7 counts "place:" and the second
    // colon: for "ok" the numbers start at offset 9, and "place:ok:10,20,80,24" has its centre at
    // 50,32.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("place:" + name + ":", 0) == 0)
            std::sscanf(line.c_str() + name.size() + 7, "%d,%d,%d,%d", &p.x, &p.y, &p.w, &p.h);
    return p;
}

int OwnScreenRun::Xdotool(const std::vector<std::string>& args, std::string* output) const
{
    // timeout ends a stuck xdotool after 10 s and then exits with 124.
    std::vector<std::string> full = {"timeout", "10", "env", "DISPLAY=" + Display(), "xdotool"};
    full.insert(full.end(), args.begin(), args.end());
    return RunProgram(full, output);
}

void OwnScreenRun::ClickAt(int x, int y) const
{
    Xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

bool OwnScreenRun::InputUntil(const std::function<void()>& input, const std::string& line)
{
    // The input can run up to five times, so repeating it must do no harm.
    for (int attempt = 0; attempt < 5; ++attempt) {
        input();
        if (m_program.WaitForLog(line, 2000))
            return true;
    }
    return false;
}

int OwnScreenRun::InputUntilExit(const std::function<void()>& input)
{
    int code = -1;
    for (int attempt = 0; attempt < 5 && code < 0; ++attempt) {
        input();
        code = m_program.Wait(2000);
    }
    return code;
}

bool OwnScreenRun::PollScreen(const std::function<bool(const wxImage&)>& look) const
{
    wxImage shot;
    return PollScreen(look, shot);
}

bool OwnScreenRun::PollScreen(const std::function<bool(const wxImage&)>& look, wxImage& shot) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The deadline is checked after the look, so at least one grab is tried.
    for (int n = 0;; ++n) {
        const std::string file = m_folder + "/shot" + std::to_string(n) + ".png";
        if (RunProgram({"env", "DISPLAY=" + Display(), "import", "-window", "root", file}) == 0) {
            // Loading needs wxWidgets' PNG handler registered; without it the image is not Ok and
            // look is never called.
            shot = wxImage(file, wxBITMAP_TYPE_PNG);
            std::error_code ignored;
            fs::remove(file, ignored);
            if (shot.IsOk() && look(shot))
                return true;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace ui::testing

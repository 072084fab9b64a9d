#pragma once
// Window tests of whole programs on an X server of the test's own, apart from the display the test
// program runs on (test-only): the server, a program started on it in test mode, the places it
// writes ("place:NAME:x,y,w,h"), input by xdotool and looks that poll the screen until the pixels
// are there (bounded).
#include "netsvc/testkit/TestNetworkNamespace.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class wxImage;

namespace ui::testing {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// A COLORREF's colour (red in the low byte).
Rgb FromColorRef(uint32_t c);
Rgb At(const wxImage& shot, int x, int y);

struct Place {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
};

// Whether the server goes back to its first state once its last client has gone (Xvfb's default),
// or keeps what the clients set (-noreset).
enum class ServerReset { OnLastClient, Never };

// An X server of the test's own (Xvfb, no TCP), one 24-bit screen of the size given; the display it
// answers on once it is ready, empty when it could not start (Failure() then says why). Stopped by
// the destructor, and with the test program when that crashes.
class OwnXServer {
public:
    OwnXServer(int width, int height, ServerReset reset = ServerReset::OnLastClient);
    ~OwnXServer();
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;
    const std::string& Display() const { return m_display; }
    const std::string& Failure() const { return m_failure; }

private:
    std::string m_folder, m_display, m_failure;
    netsvc::testing::BackgroundProgram m_xvfb;
};

// One program on one screen of its own. The folder (Folder()) holds the logs and shots and whatever
// the test puts there (made at once: std::runtime_error when it cannot be); it goes with the object,
// after the program and then the server are stopped.
class OwnScreenRun {
public:
    explicit OwnScreenRun(const std::string& tag);
    ~OwnScreenRun();
    OwnScreenRun(const OwnScreenRun&) = delete;
    OwnScreenRun& operator=(const OwnScreenRun&) = delete;

    bool StartScreen(int width, int height, std::string& error, ServerReset reset = ServerReset::OnLastClient);
    // The built program name (BREVANTOR_BIN) on the screen in test mode, with environment ("NAME=value")
    // added; false when it cannot start or the build folder is not known.
    bool StartProgram(const std::string& name, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment = {});
    bool WaitForLog(const std::string& text, int ms) { return m_program.WaitForLog(text, ms); }
    // The program's exit code once it has ended by itself, or -1 after ms.
    int WaitForExit(int ms) { return m_program.Wait(ms); }
    std::string Log() const { return m_program.Log(); }
    // The last place the program wrote for name (all zero before it has).
    Place PlaceOf(const std::string& name) const;

    // xdotool on the screen (bounded: a window that cannot take focus keeps --sync waiting); its exit code.
    int Xdotool(const std::vector<std::string>& args, std::string* output = nullptr) const;
    void ClickAt(int x, int y) const;
    // Repeats the input until the program writes the line (a click may land before the control
    // under it listens).
    bool InputUntil(const std::function<void()>& input, const std::string& line);
    // Repeats the input until the program has ended; its exit code, or -1.
    int InputUntilExit(const std::function<void()>& input);
    // Grabs the screen until look holds (at most 10 s); the last shot in shot.
    bool PollScreen(const std::function<bool(const wxImage&)>& look) const;
    bool PollScreen(const std::function<bool(const wxImage&)>& look, wxImage& shot) const;

    const std::string& Folder() const { return m_folder; }
    const std::string& Display() const;

private:
    std::string m_folder;
    std::unique_ptr<OwnXServer> m_server;
    netsvc::testing::BackgroundProgram m_program;
};

}  // namespace ui::testing

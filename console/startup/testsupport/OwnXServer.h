#pragma once
// An X server started by a test for itself, apart from the display the test program runs on.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace startuptest {

// An X server of the test's own (Xvfb, no TCP), one 24-bit screen of the size given; the display
// it answers on once it is ready, empty when it could not start. Stopped by the destructor.
class OwnXServer {
public:
    OwnXServer(int width, int height)
    {
        char pattern[] = "/tmp/bv-own-screen-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0)
            return;
        m_file = pattern;
        // Xvfb writes the display number into the file once it takes connections.
        std::vector<std::string> args{
            "/usr/bin/Xvfb", "-displayfd", std::to_string(fd),
            "-screen",       "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
            "-nolisten",     "tcp"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fd);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_pid > 0 && std::chrono::steady_clock::now() < end) {
            std::ifstream in(m_file);
            const std::string number((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!number.empty() && number.back() == '\n') {
                m_display = ":" + number.substr(0, number.size() - 1);
                return;
            }
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~OwnXServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (!m_file.empty())
            unlink(m_file.c_str());
    }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_file;
    std::string m_display;
};

}  // namespace startuptest

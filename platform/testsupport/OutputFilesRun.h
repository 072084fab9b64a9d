#pragma once
// For tests: runs a program whose standard output and error a test reads back from files.
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace platform::test {

// Runs args (an argument array, never a shell; args[0] is the program's path) with env entries
// ("NAME=value") set over this process's environment, its standard output and error written to the
// files out and err, and waits up to timeoutMs (-1 forever). Its exit code (128 + the signal when a
// signal ended it), or -1 when it could not start or was stopped at the limit.
inline int RunWithOutputFiles(const std::vector<std::string>& args, const std::vector<std::string>& env,
                              const std::string& out, const std::string& err, int timeoutMs)
{
    if (args.empty())
        return -1;
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('=') + 1);
        if (std::none_of(env.begin(), env.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; }))
            environment.push_back(text);
    }
    environment.insert(environment.end(), env.begin(), env.end());
    auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> p;
        for (std::string& t : texts)
            p.push_back(t.data());
        p.push_back(nullptr);
        return p;
    };
    std::vector<std::string> argTexts = args;
    std::vector<char*> argv = pointers(argTexts);
    std::vector<char*> envp = pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    pollfd ended{pidfd, POLLIN, 0};
    int polled = -1;
    while (pidfd >= 0 && (polled = poll(&ended, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    const bool inTime = polled == 1;
    if (!inTime)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (pidfd >= 0)
        close(pidfd);
    if (!inTime)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace platform::test

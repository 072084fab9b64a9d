/*
 * Gives the platform tests a scratch folder, runs programs for them, ends leftover processes and
 * makes chosen system calls fail. A static object points the BREVANTOR_ variables into a new
 * folder under /tmp before main and clears that folder at exit; programs started by the tests
 * inherit the variables unless a RunSetting changes them. Leftover processes are found by an
 * environment entry they carry, read from /proc, so even detached ones can be found.
 */
#include "platform/PlatformTestSupport.h"

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Process.h"
#include "platform/RuntimeFolder.h"

namespace platform::test {
namespace {

struct ScratchEnvironment {
    std::string folder;
    ScratchEnvironment()
    {
        // mkdtemp writes the final name over the X characters, so it needs a writable string.
        std::string templ = "/tmp/brevantor-platform-test-XXXXXX";
        if (mkdtemp(templ.data()))
            folder = templ;
        setenv("BREVANTOR_RUNTIME_DIR", (folder + "/run").c_str(), 1);
        setenv("BREVANTOR_USER_REG", (folder + "/user.reg").c_str(), 1);
        setenv("BREVANTOR_MACHINE_REG", (folder + "/machine.reg").c_str(), 1);
        setenv("BREVANTOR_TEMP_DIR", (folder + "/temp").c_str(), 1);
    }
    ~ScratchEnvironment()
    {
        // An empty name means no folder was made, so there is nothing to clear. rmdir takes only
        // an empty directory, hence the clearing first.
        if (!folder.empty() && ClearFolderNoFollow(folder))
            rmdir(folder.c_str());
    }
};

// Set up before main, so that the runtime folder is fixed before any test asks for it.
ScratchEnvironment g_scratch;

}  // namespace

const std::string& ScratchFolder()
{
    return g_scratch.folder;
}

// The pid keeps parallel test processes apart and the counter keeps calls apart: in process 4321,
// the tags port and stray give port-4321-0 and stray-4321-1.
std::string UniqueName(const std::string& tag)
{
    static std::atomic<int> counter{0};
    return tag + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

std::string PeerProgram()
{
    return ExecutableFolder() + "/platform_peer";
}

// BREVANTOR_BIN names the folder of the program; without it, the bin folder next to the
// executable's own folder is used.
std::string BvregProgram()
{
    const char* bin = std::getenv("BREVANTOR_BIN");
    return std::string(bin ? bin : ExecutableFolder() + "/../bin") + "/bvreg";
}

// Forks, applies the setting in the child and executes args[0], which must be a path because execv
// does not search PATH. The parent collects both outputs until the child's ends are closed, then
// reaps it.
CapturedRun RunCapturing(const std::vector<std::string>& args, const RunSetting& setting)
{
    CapturedRun run;
    int out[2], err[2];
    // The pipe ends close themselves at exec; the copies dup2 makes as descriptors 1 and 2 do not
    // carry the flag and stay open.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return run;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (const std::string& name : setting.unsetEnv)
            unsetenv(name.c_str());
        for (const std::string& entry : setting.setEnv) {
            // Splits at the first equals sign, so A=b=c sets A to b=c.
            const std::size_t eq = entry.find('=');
            setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        }
        // A uid of -1 keeps the current user. Groups and gid change before the uid, since giving
        // up root first would forbid the other two.
        if (setting.uid != static_cast<uid_t>(-1) &&
            (setgroups(0, nullptr) != 0 || setresgid(setting.gid, setting.gid, setting.gid) != 0 ||
             setresuid(setting.uid, setting.uid, setting.uid) != 0))
            _exit(126);
        execv(argv[0], argv.data());
        // Reached only when execv failed; 127 keeps that apart from the 126 of a failed change of
        // user.
        _exit(127);
    }
    // While the parent held the write ends, its reads would never see the end of the output.
    close(out[1]);
    close(err[1]);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    // Both pipes are drained together: reading one to its end first could leave the child blocked
    // on the other, full one.
    while (open > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            // Tests for any event, not just POLLIN, because a closed pipe may report only POLLHUP;
            // the read then returns 0. A finished pipe has fd -1, which poll ignores.
            if (fds[i].fd < 0 || !fds[i].revents)
                continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? run.out : run.err).append(buf, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    rusage usage{};
    // wait4 reaps the child and also yields its own resource usage; Linux gives ru_maxrss in
    // kilobytes. After a death by signal exitCode is left as it was.
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        if (WIFEXITED(status))
            run.exitCode = WEXITSTATUS(status);
        run.maxRssKb = usage.ru_maxrss;
    }
    return run;
}

namespace {

// Reads the environment the process was started with; a process that has gone or may not be read
// counts as not carrying the entry.
bool CarriesEntry(pid_t pid, const std::string& entry)
{
    const int fd = open(("/proc/" + std::to_string(pid) + "/environ").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string environment;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        environment.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    // Entries are NUL-separated; a match must be a whole entry.
    for (std::size_t at = 0; at < environment.size();) {
        const std::size_t end = environment.find('\0', at);
        const std::size_t stop = end == std::string::npos ? environment.size() : end;
        // The length is part of the comparison: A=1 does not match an entry A=12.
        if (environment.compare(at, stop - at, entry) == 0)
            return true;
        at = stop + 1;
    }
    return false;
}

std::vector<pid_t> ProcessesCarrying(const std::string& entry)
{
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (!proc)
        return found;
    while (const dirent* item = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(item->d_name, &end, 10);
        // Skips names that are not numbers, such as self, and this process, which would otherwise
        // be killed by the caller.
        if (pid <= 0 || *end != '\0' || pid == getpid())
            continue;
        // A zombie has ended already: its parent reaps it.
        std::ifstream stat("/proc/" + std::string(item->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The command name stands in parentheses and may itself contain one, so the last is taken;
        // the state letter follows it. The line is empty if the process has just gone.
        const std::size_t paren = line.rfind(')');
        if (paren == std::string::npos || line.compare(paren, 3, ") Z") == 0)
            continue;
        if (CarriesEntry(static_cast<pid_t>(pid), entry))
            found.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return found;
}

}  // namespace

// Returns the processes found by the first scan, even when the timeout runs out before they are
// gone.
std::vector<pid_t> EndProcessesCarrying(const std::string& entry, int timeoutMs)
{
    const std::vector<pid_t> ended = ProcessesCarrying(entry);
    for (pid_t pid : ended)
        kill(pid, SIGKILL);
    // Children of ours are reaped here; the others (detached starts) are reaped by init.
    for (pid_t pid : ended)
        waitpid(pid, nullptr, WNOHANG);
    for (int waited = 0; waited < timeoutMs && !ProcessesCarrying(entry).empty(); waited += 10) {
        // For a pid that is not our child waitpid just fails, so the whole list can be passed
        // again in each round.
        for (pid_t pid : ended)
            waitpid(pid, nullptr, WNOHANG);
        usleep(10000);
    }
    return ended;
}

bool PeerReady::Create(const std::string& name)
{
    return m_event.Create(name + ".ready");
}

// True once the peer has reported ready, within 10 seconds. Create must come first, and the
// command must use the same name, or the wait runs out.
bool PeerReady::Start(ChildProcess& peer, const std::vector<std::string>& command)
{
    std::vector<std::string> args{PeerProgram()};
    args.insert(args.end(), command.begin(), command.end());
    return peer.Spawn(args) && m_event.Wait(10000);
}

// Installs a seccomp filter that answers the listed calls with an error instead of running them.
// It binds the calling thread and whatever it forks or executes later, and cannot be removed.
bool RefuseSystemCalls(const std::vector<RefusedCall>& calls)
{
#if defined(__x86_64__)
    // Call numbers differ between architectures, so a call made under another one is allowed
    // before any number is compared.
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // Filters load 32-bit words while arguments have 64 bits. This is the third argument, where
    // openat takes its flags.
    constexpr uint32_t FLAGS_ARGUMENT = offsetof(seccomp_data, args) + 2 * sizeof(uint64_t);  // low half
    for (const RefusedCall& call : calls) {
        // Each refusal loads what it compares, so the steps of one never depend on another's.
        program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
        // The last operand is how many steps a different number skips: 3 pass over the flags load,
        // the flags test and the return, 1 passes over the return alone.
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call.number), 0,
                                   static_cast<uint8_t>(call.matchFlags ? 3 : 1)));
        if (call.matchFlags) {
            program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, FLAGS_ARGUMENT));
            // The flags must be equal as a whole; a call with one more flag set goes through.
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call.flags, 0, 1));
        }
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<uint32_t>(call.error)));
    }
    // A call that matched no refusal ends up here.
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    // Without no_new_privs the kernel refuses a filter from an unprivileged process, so this comes
    // first.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
#else
    (void)calls;
    return false;
#endif
}

}  // namespace platform::test

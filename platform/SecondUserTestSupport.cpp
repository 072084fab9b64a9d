/*
 * Lets a test running as root act as a second local user. Create makes an account with useradd and
 * looks up its ids; Run then forks a child that takes on those ids and reports the result of the
 * steps through its exit code. The folder class gives both users a common place to make names, and
 * the destructors clear away accounts, folders and files.
 */
#include "platform/SecondUserTestSupport.h"

#include <atomic>
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Process.h"
#include "platform/RuntimeFolder.h"

namespace platform::test {

std::string SecondUserSkipReason()
{
    if (geteuid() != 0)
        return "playing another local user needs root (CI runs the tests as root)";
    if (access("/usr/sbin/useradd", X_OK) != 0 || access("/usr/sbin/userdel", X_OK) != 0)
        return "useradd and userdel are not installed";
    return {};
}

bool TemporaryAccount::Create(std::string& why)
{
    why = SecondUserSkipReason();
    if (!why.empty())
        return false;
    static std::atomic<int> counter{0};
    // The pid keeps test processes apart and the counter the accounts within one: process 4321
    // makes bvt4321x0, then bvt4321x1.
    const std::string name = "bvt" + std::to_string(getpid()) + "x" + std::to_string(counter++);
    // Another test may hold the account files' lock for a moment: try again a few times.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int code = RunAndWait({"/usr/sbin/useradd", "-M", "-s", "/usr/sbin/nologin", name}, 20000);
        if (code == 0)
            break;
        if (code != 10 && code != 1)  // 10: cannot lock the account files; 1: cannot update them
            return why = "useradd " + name + " ended with " + std::to_string(code), false;
        // Fifty tries with 100 ms pauses wait about 5 seconds, besides useradd's own time; after
        // the last, the lookup below decides.
        usleep(100000);
    }
    const passwd* pw = getpwnam(name.c_str());
    if (!pw)
        return why = "useradd did not make " + name, false;
    // Set only once the account is found: an empty name makes Run refuse and the destructor do
    // nothing.
    m_name = name;
    m_uid = pw->pw_uid;
    m_gid = pw->pw_gid;
    return true;
}

TemporaryAccount::~TemporaryAccount()
{
    if (m_name.empty())
        return;
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int code = RunAndWait({"/usr/sbin/userdel", m_name}, 20000);
        if (code == 0 || code == 6)  // 6: no such user
            return;
        usleep(100000);
    }
}

bool TemporaryAccount::Run(const std::function<bool()>& steps) const
{
    if (m_name.empty())
        return false;
    const pid_t pid = fork();
    if (pid == 0) {
        // The groups must change first, while the child is still root; after setresuid it may no
        // longer do so.
        if (setgroups(0, nullptr) != 0 || setresgid(m_gid, m_gid, m_gid) != 0 || setresuid(m_uid, m_uid, m_uid) != 0)
            _exit(2);
        // _exit skips the exit handlers and stdio buffers copied from the parent.
        _exit(steps() ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

SharedStickyFolder::SharedStickyFolder()
{
    std::string templ = "/tmp/brevantor-shared-XXXXXX";
    // mkdtemp makes the folder 0700, so chmod has to open it; the umask does not affect chmod.
    if (mkdtemp(templ.data()) && chmod(templ.c_str(), 01777) == 0)
        m_path = templ;
}

SharedStickyFolder::~SharedStickyFolder()
{
    if (!m_path.empty() && ClearFolderNoFollow(m_path))
        rmdir(m_path.c_str());
}

std::vector<std::string> SharedStickyFolder::Entries() const
{
    std::vector<std::string> names;
    if (DIR* d = opendir(m_path.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

RemoveAtEnd::~RemoveAtEnd()
{
    for (const std::string& path : m_paths)
        unlink(path.c_str());
}

}  // namespace platform::test

#pragma once
// For tests that play another local user of the machine against a console or engine of ours: a
// throw-away account, and a folder open to every user as /tmp is. Root only (CI runs the tests as
// root); elsewhere SecondUserSkipReason() says why such a test is skipped.
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::test {

// A throw-away local account, so that a test can play another user of the machine (root only:
// CI runs the tests as root). Removed by the destructor, also when the test fails.
class TemporaryAccount {
public:
    TemporaryAccount() = default;
    ~TemporaryAccount();
    TemporaryAccount(const TemporaryAccount&) = delete;
    TemporaryAccount& operator=(const TemporaryAccount&) = delete;

    // False with the reason when not root or useradd fails.
    bool Create(std::string& why);
    uid_t Uid() const { return m_uid; }
    gid_t Gid() const { return m_gid; }
    const std::string& Name() const { return m_name; }
    // Runs steps in a forked child that has become this user; true when the steps returned true.
    bool Run(const std::function<bool()>& steps) const;

private:
    std::string m_name;
    uid_t m_uid = static_cast<uid_t>(-1);
    gid_t m_gid = static_cast<gid_t>(-1);
};

// Why tests that play another user are skipped here; empty when they can run.
std::string SecondUserSkipReason();

// A folder open to every user with the sticky bit, as /tmp is (mode 01777), removed with all that
// anyone made in it.
class SharedStickyFolder {
public:
    SharedStickyFolder();
    ~SharedStickyFolder();
    SharedStickyFolder(const SharedStickyFolder&) = delete;
    SharedStickyFolder& operator=(const SharedStickyFolder&) = delete;
    const std::string& Path() const { return m_path; }
    std::vector<std::string> Entries() const;

private:
    std::string m_path;
};

// Files the other user made elsewhere (in /dev/shm), removed at the end whatever happened.
class RemoveAtEnd {
public:
    explicit RemoveAtEnd(std::vector<std::string> paths) : m_paths(std::move(paths)) {}
    ~RemoveAtEnd();
    RemoveAtEnd(const RemoveAtEnd&) = delete;
    RemoveAtEnd& operator=(const RemoveAtEnd&) = delete;

private:
    std::vector<std::string> m_paths;
};

}  // namespace platform::test

// The console's launch of Packetdock and Packetpost, inside a network namespace of the test's
// own; the test's message ports stand for the two consoles' UI threads.
#include "console/transfer/ShowTransferLaunch.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

#include "companions/showtransfer/ShowTransferProtocol.h"
#include "companions/showtransfer/testsupport/TransferSite.h"

namespace {

using namespace showtransfertest;

constexpr int WAIT_MS = 20000;

std::string Link(const std::string& path)
{
    // readlink adds no terminating zero, so the string is built from the returned length. A
    // failure gives an empty string, which cannot equal the expected path.
    char target[4096];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// Fields 4 (parent) and 6 (session) of /proc/<pid>/stat.
std::pair<pid_t, pid_t> ParentAndSession(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The second field is the program's name in parentheses and may itself hold spaces or a
    // closing one, so the split starts after the last. From "12 (a b) S 1 12 12" this reads state
    // S, parent 1, group 12, session 12.
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string state;
    pid_t parent = 0, group = 0, session = 0;
    fields >> state >> parent >> group >> session;
    return {parent, session};
}

TEST(ShowTransferLaunch, BothCompanionsStartDetachedAndCarryAShow)
{
    TransferSite site;
    std::string error;
    const bool made = site.Create("launch", &error);
    // Only a machine that cannot make namespaces skips; another failure to set up the site fails
    // the test below.
    if (!made && site.MachineLacksNamespaces())
        GTEST_SKIP() << "no network namespace can be made here: " << error;
    ASSERT_TRUE(made) << error;
    const std::vector<uint8_t> show = PatternBytes(50000, 11);
    ASSERT_TRUE(WriteBytes(site.SenderShows() + "/Gala.bvw", show));

    // The loopback address serves both sides because both programs are started inside the same
    // network namespace.
    const ShowTransferLaunch receiving{ProgramFolder(), site.Receiver().Id(), "127.0.0.1",
                                       TransferSite::PathFormat(site.ReceiverShows())};
    const ShowTransferLaunch sending{ProgramFolder(), site.Sender().Id(), "127.0.0.1",
                                     TransferSite::PathFormat(site.SenderShows())};
    pid_t receiver = -1;
    bool started = false;
    ASSERT_TRUE(site.Network().RunInside([&] { started = StartShowReceiver(receiving, "Gala", &receiver); }));
    ASSERT_TRUE(started);
    // The sender needs someone to connect to, and the /proc entries read below exist only while
    // the receiver runs.
    ASSERT_TRUE(site.WaitListening());

    // While it listens: its streams on /dev/null, a session of its own, and not our child.
    for (int stream = 0; stream < 3; ++stream)
        EXPECT_EQ(Link("/proc/" + std::to_string(receiver) + "/fd/" + std::to_string(stream)), "/dev/null");
    const auto [parent, session] = ParentAndSession(receiver);
    EXPECT_NE(parent, getpid());
    EXPECT_NE(session, getsid(0));

    ASSERT_TRUE(
        site.Network().RunInside([&] { started = StartShowSender(sending, "Gala", SHOW_ACTION_OPEN, nullptr); }));
    ASSERT_TRUE(started);
    const auto sent = site.Sender().NextResult(WAIT_MS);
    const auto received = site.Receiver().NextResult(WAIT_MS);
    ASSERT_TRUE(sent && received);
    EXPECT_EQ(sent->wParam, SHOWXFER_SENT);
    EXPECT_EQ(received->wParam, SHOWXFER_RECEIVED);
    // The receiver was started with action 0, so this value must have come across from the sender.
    EXPECT_EQ(received->lParam, static_cast<uint64_t>(SHOW_ACTION_OPEN));
    EXPECT_EQ(ReadBytes(site.ReceiverShows() + "/Gala.bvw"), show);
}

TEST(ShowTransferLaunch, AProgramThatCannotStartIsReportedAtOnce)
{
    const ShowTransferLaunch launch{"/nonexistent-install-folder", 1, "127.0.0.1", "/tmp/%s.bvw"};
    // Starts at 0 so that the -1 below shows the pid is written even when the start fails.
    pid_t pid = 0;
    EXPECT_FALSE(StartShowSender(launch, "Gala", SHOW_ACTION_STORE, &pid));
    EXPECT_EQ(pid, -1);
    EXPECT_FALSE(StartShowReceiver(launch, "", &pid));
    EXPECT_EQ(pid, -1);
}

}  // namespace

// How long the Art-Net adapter's watch takes from a link going down to its LOST being posted.
//
// In a private network namespace, a veth end carries the adapter's address; the link is set down
// and up again 200 times by ioctl. Each time, the watch's post is timed beside a bare rtnetlink
// socket of the same namespace that waits for the same link message: the baseline is what the
// kernel's notification alone costs, the figure adds the watch's thread, its filter and its post.
//
//   bench_link_watch [--rounds N]   (default 200; needs root for the namespace)
#include "console/records/ConsoleMessages.h"
#include "console/desktop/InterfaceWatch.h"
#include "netsvc/testkit/TestNetworkNamespace.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double TARGET_RATIO = 2.0;
constexpr const char* LINK = "bvlw0";

int64_t NowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::atomic<int64_t> g_postedAt{0};
std::atomic<uint32_t> g_postedCode{0};
int g_postEvent = -1;

void OnPost(uint32_t subCode, int64_t)
{
    g_postedAt.store(NowNs());
    g_postedCode.store(subCode);
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(g_postEvent, &one, sizeof one);
}

bool SetLinkUp(int control, bool up)
{
    ifreq request{};
    std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", LINK);
    if (ioctl(control, SIOCGIFFLAGS, &request) != 0)
        return false;
    if (up)
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    else
        request.ifr_flags = static_cast<short>(request.ifr_flags & ~IFF_UP);
    return ioctl(control, SIOCSIFFLAGS, &request) == 0;
}

// Waits on the bare socket for the link's message that shows it down; its arrival time.
int64_t WaitBareDown(int bare, int index)
{
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        pollfd wait{bare, POLLIN, 0};
        if (poll(&wait, 1, 2000) <= 0)
            return -1;
        ssize_t received = recv(bare, buffer, sizeof buffer, 0);
        int64_t at = NowNs();
        if (received <= 0)
            return -1;
        int remaining = static_cast<int>(received);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            if (header->nlmsg_type != RTM_NEWLINK)
                continue;
            const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(header));
            if (info->ifi_index == index && (info->ifi_flags & IFF_UP) == 0)
                return at;
        }
    }
}

void DrainBare(int bare)
{
    char buffer[16384];
    while (recv(bare, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

bool WaitPost(uint32_t code)
{
    for (;;) {
        pollfd wait{g_postEvent, POLLIN, 0};
        if (poll(&wait, 1, 3000) <= 0)
            return false;
        uint64_t count = 0;
        [[maybe_unused]] ssize_t n = read(g_postEvent, &count, sizeof count);
        if (g_postedCode.load() == code)
            return true;
    }
}

double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p / 100.0 * values.size()));
    return values[at];
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 200;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    netsvc::testing::TestNetworkNamespace ns;
    std::string error;
    if (!ns.Create("linkwatch", &error) ||
        !ns.AddVethPair(LINK, "10.77.7.1/24", nullptr, "bvlw1", "10.77.7.2/24", &error) ||
        !ns.Ip({"link", "set", LINK, "address", "02:42:be:0c:00:01"}, &error) || !ns.WaitForCarrier(LINK, &error)) {
        std::fprintf(stderr, "bench_link_watch: no private network: %s\n", error.c_str());
        return 1;
    }
    // The whole benchmark lives in the namespace: the watch, the bare socket and the ioctls.
    int nsFd = open(("/run/netns/" + ns.Name()).c_str(), O_RDONLY | O_CLOEXEC);
    if (nsFd < 0 || setns(nsFd, CLONE_NEWNET) != 0) {
        std::fprintf(stderr, "bench_link_watch: cannot enter the namespace\n");
        return 1;
    }
    close(nsFd);
    int index = static_cast<int>(if_nametoindex(LINK));
    int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int bare = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK;
    if (index == 0 || control < 0 || bare < 0 || bind(bare, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        std::fprintf(stderr, "bench_link_watch: no link or socket\n");
        return 1;
    }
    g_postEvent = eventfd(0, EFD_CLOEXEC);
    SetInterfaceWatchPoster(&OnPost);
    LinkWatcher watcher;
    watcher.ArtNetAdapterAddress.length = 6;
    const uint8_t address[6] = {0x02, 0x42, 0xbe, 0x0c, 0x00, 0x01};
    std::memcpy(watcher.ArtNetAdapterAddress.bytes, address, 6);
    if (!watcher.Start()) {
        std::fprintf(stderr, "bench_link_watch: the watch did not find the adapter\n");
        return 1;
    }
    std::vector<double> watchMs, bareMs;
    for (int round = 0; round < rounds; ++round) {
        DrainBare(bare);
        int64_t start = NowNs();
        if (!SetLinkUp(control, false))
            return 1;
        int64_t bareAt = WaitBareDown(bare, index);
        if (bareAt < 0 || !WaitPost(CONSOLE_CMD_DMX_INTERFACE_LOST)) {
            std::fprintf(stderr, "bench_link_watch: round %d: no LOST\n", round);
            return 1;
        }
        bareMs.push_back(static_cast<double>(bareAt - start) / 1e6);
        watchMs.push_back(static_cast<double>(g_postedAt.load() - start) / 1e6);
        if (!SetLinkUp(control, true) || !WaitPost(CONSOLE_CMD_DMX_INTERFACE_BACK)) {
            std::fprintf(stderr, "bench_link_watch: round %d: no BACK\n", round);
            return 1;
        }
    }
    watcher.Stop();
    SetInterfaceWatchPoster(nullptr);
    double p99 = Percentile(watchMs, 99), base = Percentile(bareMs, 99);
    std::printf("# link_watch: p50 %.3f ms (bare %.3f ms), p99 %.3f ms (bare %.3f ms), %d rounds\n",
                Percentile(watchMs, 50), Percentile(bareMs, 50), p99, base, rounds);
    std::printf("BENCH link_watch_p99 %.3f ms ratio=%.2f target=%.0f\n", p99, base > 0 ? p99 / base : 0.0,
                TARGET_RATIO);
    close(bare);
    close(control);
    close(g_postEvent);
    return 0;
}

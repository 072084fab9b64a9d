/*
 * Exercises the two checks without files or sockets, on records and addresses made up in each
 * case. The accepted target is compared field by field, and the refusals must also give an error
 * text and leave the caller's target alone.
 */
#include "engines/artnet/ArtNetSettings.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>

namespace artnet {
namespace {

ArtNetInitRecord ManualRecord()
{
    ArtNetInitRecord r = NewArtNetInitRecord();
    r.mode = ARTNET_MODE_MANUAL | ARTNET_MODE_CHECKED;
    return r;
}

TEST(ArtNetSettings, AnyNonZeroModeCountsAsConfigured)
{
    // The check looks for zero and nothing else, so combined values such as 0x101 count as
    // configured.
    for (int32_t mode : {1, 2, 0x101, 0x102}) {
        SCOPED_TRACE(mode);
        ArtNetInitRecord r = ManualRecord();
        r.mode = mode;
        std::string error;
        EXPECT_TRUE(CheckArtNetConfigured(r, error));
    }
    ArtNetInitRecord r = ManualRecord();
    r.mode = 0;
    std::string error;
    EXPECT_FALSE(CheckArtNetConfigured(r, error));
    EXPECT_FALSE(error.empty());
}

TEST(ArtNetTarget, SendsFromTheLocalAddressToTheNodeOnPort6454)
{
    ArtNetTarget t;
    std::string error;
    // Stops the case on a refusal, because t would then still hold its defaults and the
    // comparisons below would say nothing.
    ASSERT_TRUE(CheckArtNetTarget(inet_addr("10.0.0.20"), 0x0123, inet_addr("10.0.0.1"), t, error)) << error;
    EXPECT_EQ(t.node.sin_addr.s_addr, inet_addr("10.0.0.20"));
    EXPECT_EQ(t.local.sin_addr.s_addr, inet_addr("10.0.0.1"));
    EXPECT_EQ(ntohs(t.node.sin_port), 6454);
    EXPECT_EQ(ntohs(t.local.sin_port), 6454);
    EXPECT_EQ(t.portAddress, 0x0123);
}

TEST(ArtNetTarget, RefusesDetectionFieldsThatNameNoNode)
{
    struct Row {
        const char* name;
        const char* node;
        uint16_t portAddress;
        const char* local;
    };
    // Each row spoils one field and keeps the others valid, so the refusal can be put down to that
    // field.
    const Row rows[] = {
        {"node 0.0.0.0", "0.0.0.0", 0, "10.0.0.1"},
        {"node limited broadcast", "255.255.255.255", 0, "10.0.0.1"},
        {"node multicast", "239.255.0.1", 0, "10.0.0.1"},
        {"local 0.0.0.0", "10.0.0.20", 0, "0.0.0.0"},
        {"port address with bit 15", "10.0.0.20", 0x8000, "10.0.0.1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ArtNetTarget t;
        // 99 is neither the default 0 nor a port address from the rows, so a write to t before the
        // refusal would show.
        t.portAddress = 99;
        std::string error;
        EXPECT_FALSE(CheckArtNetTarget(inet_addr(row.node), row.portAddress, inet_addr(row.local), t, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(t.portAddress, 99);
    }
}

}  // namespace
}  // namespace artnet

// The privileged helper refuses every request but the two it stands for, with exact arguments.
#include "configurators/syshelper/SysHelperRequest.h"

#include <gtest/gtest.h>

namespace {

using syshelper::CheckRequest;

// Stands in for SystemHasInterface, so the results don't depend on the interfaces of the machine
// running the test.
bool OnlyVeth0(const std::string& name)
{
    return name == "veth0";
}

struct RequestCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> command;  // empty: refused
};

// The refused rows mostly change one thing in an otherwise good request, so each points at one
// check. The 65-character alias is one over ALIAS_LIMIT, and prefixes 0 and 33 lie just outside 1
// to 32. The ftdi-rule row has three words, so it passes the count and is refused as an unknown
// verb.
TEST(SysHelperRequestTest, OnlyExactRequestsBecomeIpCommands)
{
    const std::string ip = "/usr/sbin/ip";
    const RequestCase cases[] = {
        {"alias",
         {"alias", "veth0", "Brevantor ArtNet"},
         {ip, "link", "set", "dev", "veth0", "alias", "Brevantor ArtNet"}},
        {"address", {"addr-add", "veth0", "2.1.34.51/8"}, {ip, "address", "add", "2.1.34.51/8", "dev", "veth0"}},
        {"unknown verb", {"del", "veth0", "2.1.34.51/8"}, {}},
        {"missing interface", {"alias", "eth9", "x"}, {}},
        {"interface with a slash", {"alias", "../veth0", "x"}, {}},
        {"too few arguments", {"alias", "veth0"}, {}},
        {"too many arguments", {"addr-add", "veth0", "2.1.34.51/8", "extra"}, {}},
        {"octet above 255", {"addr-add", "veth0", "300.1.34.51/8"}, {}},
        {"no prefix", {"addr-add", "veth0", "2.1.34.51"}, {}},
        {"prefix 33", {"addr-add", "veth0", "2.1.34.51/33"}, {}},
        {"prefix 0", {"addr-add", "veth0", "2.1.34.51/0"}, {}},
        {"prefix with a sign", {"addr-add", "veth0", "2.1.34.51/+8"}, {}},
        {"address with a space", {"addr-add", "veth0", "2.1.34. 51/8"}, {}},
        {"address 0.0.0.0", {"addr-add", "veth0", "0.0.0.0/8"}, {}},
        {"alias as an option", {"alias", "veth0", "-n"}, {}},
        {"alias with a line break", {"alias", "veth0", "a\nb"}, {}},
        {"alias too long", {"alias", "veth0", std::string(65, 'a')}, {}},
        {"empty alias", {"alias", "veth0", ""}, {}},
        {"the udev rule with arguments", {"ftdi-rule", "veth0", "/tmp/rule"}, {}},
    };
    for (const RequestCase& c : cases) {
        // Puts the row's name into any failure message, since all rows share the same
        // expectations.
        SCOPED_TRACE(c.name);
        std::string why;
        const auto command = CheckRequest(c.args, ip, &OnlyVeth0, why);
        if (c.command.empty()) {
            EXPECT_FALSE(command.has_value());
            // A refusal must also give its reason, which the helper's main prints.
            EXPECT_FALSE(why.empty());
        } else {
            // An assertion rather than an expectation, because the next line dereferences the
            // optional.
            ASSERT_TRUE(command.has_value()) << why;
            EXPECT_EQ(*command, c.command);
        }
    }
}

TEST(SysHelperRequestTest, WithoutIpNothingRuns)
{
    std::string why;
    // The request is otherwise valid, so only the empty ip path can be what refuses it.
    EXPECT_FALSE(CheckRequest({"alias", "veth0", "x"}, "", &OnlyVeth0, why).has_value());
}

}  // namespace

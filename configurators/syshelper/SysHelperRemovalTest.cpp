// The helper's removals for the uninstaller, in a test's folders with a recording udevadm: our files
// go, a link at their names is refused and kept, a missing file is success.
#include "configurators/syshelper/SysHelperRemoval.h"

#include "platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Gives each test its own folder tree with both removable files, the helper and a recording
// udevadm, so nothing touches the system's real rules or policies.
class HelperRemoval : public ::testing::Test {
protected:
    std::string folder = platform::test::ScratchFolder() + "/" + platform::test::UniqueName("helper-removal");
    std::string rules = folder + "/rules.d";
    std::string actions = folder + "/actions";
    std::string helper = folder + "/prefix/brevantor-syshelper";
    std::string calls = folder + "/udevadm.calls";

    void SetUp() override
    {
        for (const std::string& made : {rules, actions, folder + "/prefix"})
            ASSERT_TRUE(fs::create_directories(made));
        std::ofstream(rules + "/60-brevantor-ftdi.rules") << "rule";
        std::ofstream(actions + "/org.brevantor.syshelper.policy") << "policy";
        std::ofstream(helper) << "helper";
        // What the symlinks of LinkedNames point to; it must outlive a refused removal.
        std::ofstream(folder + "/target") << "not ours";
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(folder, error);
    }
    std::string RecordingUdevadm(int exitCode)
    {
        const std::string path = folder + "/udevadm";
        // The script appends, so successive calls add up in the log, and writing the script again
        // leaves earlier lines there. The temporary stream closes at the end of the statement, so
        // the script is complete before it is run.
        std::ofstream(path) << "#!/bin/sh\necho \"$*\" >> '" << calls << "'\nexit " << exitCode << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    std::string Calls() const
    {
        // A log that was never made reads as an empty string, so "" means udevadm did not run.
        std::ifstream in(calls);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
};

TEST_F(HelperRemoval, TheRuleGoesThenUdevReloads)
{
    EXPECT_EQ(syshelper::RemoveFtdiRule(rules, RecordingUdevadm(0)), 0);
    EXPECT_FALSE(fs::exists(rules + "/60-brevantor-ftdi.rules"));
    EXPECT_EQ(Calls(), "control --reload\n");
    // The second call finds no rule and returns before the reload, so the log still holds the one
    // line from the first call.
    EXPECT_EQ(syshelper::RemoveFtdiRule(rules, RecordingUdevadm(0)), 0) << "missing is success";
    EXPECT_EQ(Calls(), "control --reload\n") << "nothing to reload";
}

TEST_F(HelperRemoval, AFailedReloadIsItsCode)
{
    // The script's exit 3 comes back unchanged through RunWithPlainEnvironment, though the rule
    // itself is already gone by then.
    EXPECT_EQ(syshelper::RemoveFtdiRule(rules, RecordingUdevadm(3)), 3);
}

TEST_F(HelperRemoval, ThePolicyGoesWithTheHelpersFile)
{
    EXPECT_EQ(syshelper::RemovePolicy(actions, helper), 0);
    EXPECT_FALSE(fs::exists(actions + "/org.brevantor.syshelper.policy"));
    EXPECT_FALSE(fs::exists(helper));
    EXPECT_EQ(syshelper::RemovePolicy(actions, helper), 0) << "missing is success";
}

// A link at a fixed name is not ours: refused, kept, and its target kept.
struct LinkedName {
    const char* name;
    bool rule;  // the rule's name, else the policy's
};

// Inherits the fixture's folders and adds the parameter, so both removals go through the same
// checks.
class LinkedNames : public HelperRemoval, public ::testing::WithParamInterface<LinkedName> {};

TEST_P(LinkedNames, AreRefusedAndKept)
{
    const std::string path =
        GetParam().rule ? rules + "/60-brevantor-ftdi.rules" : actions + "/org.brevantor.syshelper.policy";
    // SetUp put a plain file at this name, and create_symlink fails on a name already taken.
    fs::remove(path);
    fs::create_symlink(folder + "/target", path);
    const int code = GetParam().rule ? syshelper::RemoveFtdiRule(rules, RecordingUdevadm(0))
                                     : syshelper::RemovePolicy(actions, helper);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_TRUE(fs::exists(folder + "/target"));
    EXPECT_TRUE(fs::exists(helper)) << "the helper stays while its policy does";
    // Holds in both cases: the rule's removal is refused before its reload, and the policy's does
    // not use udevadm.
    EXPECT_EQ(Calls(), "");
}

// The name becomes the test's suffix, so a failure reads as Rule or Policy rather than an index.
INSTANTIATE_TEST_SUITE_P(Names, LinkedNames, ::testing::Values(LinkedName{"Rule", true}, LinkedName{"Policy", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

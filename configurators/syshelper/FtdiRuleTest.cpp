// The udev rule step of the privileged helper, into a test's rules folder with a recording udevadm:
// the rule it carries is the one the build shares, written whole and readable by udev, then udev
// reloads and triggers, in that order; a failing reload stops it there.
#include "configurators/syshelper/FtdiRule.h"
#include "configurators/syshelper/FtdiRuleText.h"

#include "platform/AtomicFile.h"
#include "platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class FtdiRuleStep : public ::testing::Test {
protected:
    std::string folder = platform::test::ScratchFolder() + "/" + platform::test::UniqueName("ftdi-rule");
    std::string rules = folder + "/etc/udev/rules.d";
    std::string calls = folder + "/udevadm.calls";

    void SetUp() override { ASSERT_TRUE(fs::create_directories(folder)); }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(folder, error);
    }
    // A udevadm that writes its arguments, one call a line, and ends with exitCode.
    std::string RecordingUdevadm(int exitCode)
    {
        const std::string path = folder + "/udevadm";
        std::ofstream(path) << "#!/bin/sh\necho \"$*\" >> '" << calls << "'\nexit " << exitCode << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    std::string Text(const std::string& path) const
    {
        std::string text;
        platform::ReadWholeFile(path, text);
        return text;
    }
};

TEST_F(FtdiRuleStep, WritesTheSharedRuleThenReloadsAndTriggers)
{
    ASSERT_EQ(syshelper::InstallFtdiRule({rules, RecordingUdevadm(0)}), 0);
    const std::string rule = rules + "/60-brevantor-ftdi.rules";
    const std::string shared =
        std::string(std::getenv("BREVANTOR_BIN")) + "/../share/brevantor/udev/60-brevantor-ftdi.rules";
    EXPECT_EQ(Text(rule), Text(shared));
    EXPECT_NE(Text(rule).find("ATTR{idVendor}==\"0403\", ATTR{idProduct}==\"6001\", TAG+=\"uaccess\""),
              std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(rule.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(Text(calls), "control --reload\ntrigger --subsystem-match=usb --attr-match=idVendor=0403 "
                           "--attr-match=idProduct=6001\n");
}

TEST_F(FtdiRuleStep, AFailedStepEndsItWithItsCode)
{
    EXPECT_EQ(syshelper::InstallFtdiRule({rules, RecordingUdevadm(3)}), 3);
    EXPECT_EQ(Text(calls), "control --reload\n") << "no trigger after a failed reload";
    EXPECT_EQ(syshelper::InstallFtdiRule({rules, ""}), 1) << "no udevadm";
    // A rules folder that cannot be made: nothing runs.
    std::ofstream(folder + "/file") << "x";
    fs::remove(calls);
    EXPECT_EQ(syshelper::InstallFtdiRule({folder + "/file/rules.d", RecordingUdevadm(0)}), 1);
    EXPECT_FALSE(fs::exists(calls));
}

}  // namespace

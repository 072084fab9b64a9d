#include "engines/ftdi/LibFtdiDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace ftdi {
namespace {

// These machines have libftdi1 and no USB bus: the real driver loads and finds nothing.
TEST(LibFtdiDriverTest, LoadsAndFindsNoDeviceWithoutAUsbBus)
{
    FtdiLoad load = LoadLibFtdiDriver();
    ASSERT_EQ(load.result, FtdiLoadResult::Loaded) << load.detail;
    uint32_t count = 99;
    FtdiStatus status = load.driver->CreateDeviceList(count);
    if (status == FtdiStatus::Ok && count > 0)
        GTEST_SKIP() << "this machine has FTDI devices attached";
    EXPECT_EQ(count, 0u);
    FtdiHandle handle = nullptr;
    EXPECT_EQ(load.driver->Open(0, handle), FtdiStatus::DeviceNotFound);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(load.driver->Close(handle), FtdiStatus::InvalidHandle);
    uint32_t written = 0;
    EXPECT_EQ(load.driver->Write(handle, "x", 1, written), FtdiStatus::InvalidHandle);
}

// The version the library tells is the one its package was built as (pkg-config's major.minor).
TEST(LibFtdiDriverTest, TellsTheLibrarysOwnVersion)
{
    FtdiLoad load = LoadLibFtdiDriver();
    ASSERT_EQ(load.result, FtdiLoadResult::Loaded) << load.detail;
    uint32_t version = 0;
    ASSERT_EQ(load.driver->LibraryVersion(version), FtdiStatus::Ok);
    unsigned major = 0, minor = 0;
    ASSERT_EQ(std::sscanf(LIBFTDI1_PKG_VERSION, "%u.%u", &major, &minor), 2) << LIBFTDI1_PKG_VERSION;
    EXPECT_EQ(version >> 16, major);
    EXPECT_EQ(version >> 8 & 0xFF, minor);
}

TEST(LibFtdiDriverTest, MissingLibraryIsAbsentAndAWrongOneUnusable)
{
    FtdiLoad absent = LoadLibFtdiDriver("libbrevantor-no-such-ftdi.so.9");
    EXPECT_EQ(absent.result, FtdiLoadResult::Absent) << absent.detail;
    EXPECT_EQ(absent.driver, nullptr);
    // A library that loads but has none of the FTDI calls.
    FtdiLoad unusable = LoadLibFtdiDriver("libz.so.1");
    EXPECT_EQ(unusable.result, FtdiLoadResult::Unusable) << unusable.detail;
    EXPECT_NE(unusable.detail.find("lacks ftdi_new"), std::string::npos) << unusable.detail;
}

TEST(LibFtdiDriverTest, RefusedSimulationFallsBackToUsb)
{
    setenv(FTDI_SIMULATION_ENV, "/nonexistent/brevantor-ftdi-script", 1);
    FtdiLoad load = LoadFtdiDriver();
    unsetenv(FTDI_SIMULATION_ENV);
    EXPECT_EQ(load.result, FtdiLoadResult::Loaded);
    EXPECT_NE(load.detail.find("libftdi1"), std::string::npos) << load.detail;
}

}  // namespace
}  // namespace ftdi

/*
 * Checks how suite identifiers map to devices, how devices map to directories, and how much space
 * an installation needs or finds. The directories come from environment variables, with defaults
 * that path() places under the test's own root. Devices and Space are the same fixture under two
 * names, which just groups the tests.
 */
#include "storage/devices.h"
#include "storage/space.h"
#include "tests/storage/storage_test.h"

#include <QStorageInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <tuple>
#include <utility>

namespace plix::test {
namespace {

using Devices = StorageTest;
using Space = StorageTest;

TEST_F(Devices, EachIdentifierBelongsToTheDeviceOfItsRange)
{
    // The pairs sit on both sides of every border: 0 to 499 give device 4, 500 to 19999 give 1,
    // 20000 to 59999 give 2, and 60000 to 99999 give 3. Outside them the call returns -4.
    const std::pair<int, int> cases[] = {{-1, -1},   {0, 4},      {499, 4},   {500, 1},
                                         {19999, 1}, {20000, 2},  {59999, 2}, {60000, 3},
                                         {99999, 3}, {100000, -1}};
    for (const auto& [id, expected] : cases) {
        // Starts with a real device, so that a failing call must set -1 itself rather than leave
        // the variable alone.
        AM_Global::Device device = AM_Global::Card2;
        EXPECT_EQ(J2ME_PLIX_GetDeviceById(id, device), expected < 0 ? -4 : 0) << id;
        EXPECT_EQ(device, expected) << id;
    }
}

TEST_F(Devices, PathsFollowTheEnvironmentAtEveryCallAndEmptyMeansDefault)
{
    const std::tuple<AM_Global::Device, const char*, QString, const char*, QString> cases[] = {
        {AM_Global::Phone, "FLASH_MOUNT_PATH", "/diska/", "JAVA_HOME_FLASH", "/diska/.system/java"},
        {AM_Global::Card1, "CARD1_MOUNT_PATH", "/mmc/mmca1/", "JAVA_HOME_CARD1",
         "/mmc/mmca1/.system/java"},
        {AM_Global::Card2, "CARD2_MOUNT_PATH", "/mmc/mmcb1/", "JAVA_HOME_CARD2",
         "/mmc/mmcb1/.system/java"},
        {AM_Global::Preload, "FLASH_MOUNT_PATH", "/diska/", "JAVA_HOME_PRELOAD", "/diska/.preload"},
    };
    for (const auto& [device, rootVariable, defaultRoot, homeVariable, defaultHome] : cases) {
        qputenv(rootVariable, "/racine/é");
        qputenv(homeVariable, "/home/é");
        EXPECT_EQ(J2ME_PLIX_GetDeviceRoot(device), "/racine/é");
        EXPECT_EQ(J2ME_PLIX_GetJavaHome(device), "/home/é");
        // One variable is removed and the other left empty, as both must lead to the default.
        // Values that are set are used as they stand, without the test's root in front.
        qunsetenv(rootVariable);
        qputenv(homeVariable, "");
        EXPECT_EQ(J2ME_PLIX_GetDeviceRoot(device), path(defaultRoot));
        EXPECT_EQ(J2ME_PLIX_GetJavaHome(device), path(defaultHome));
        EXPECT_TRUE(J2ME_PLIX_IsDeviceMounted(device));
    }
    EXPECT_EQ(J2ME_PLIX_GetDeviceRoot(AM_Global::NoDevice), "");
    EXPECT_EQ(J2ME_PLIX_GetJavaHome(AM_Global::Device{5}), "");
}

TEST_F(Devices, TheRuntimesDirectoriesFallBackStepByStep)
{
    qputenv("J2ME_SECURITY_DIR", "/secure");
    qputenv("MIDP_SYSDIR", "/system");
    qputenv("UQX_LOCAL_APP_WRITE_PATH", "/write");
    EXPECT_EQ(J2ME_PLIX_GetMidpHome(), "/secure");
    EXPECT_EQ(J2ME_PLIX_GetMidpSysDir(), "/system");
    qputenv("MIDP_SYSDIR", "");
    // J2ME_SECURITY_DIR is still set at this point and must not be used here; the write path comes
    // next, with "/java" added.
    EXPECT_EQ(J2ME_PLIX_GetMidpSysDir(), "/write/java");
    qunsetenv("UQX_LOCAL_APP_WRITE_PATH");
    qunsetenv("J2ME_SECURITY_DIR");
    EXPECT_EQ(J2ME_PLIX_GetMidpSysDir(), path("/uqxlocal/download/java"));
    EXPECT_EQ(J2ME_PLIX_GetMidpHome(), path("/uqxlocal/download/java"));
}

TEST_F(Space, AJarNeedsHeadroomInThreeBandsAndTheSumSaturates)
{
    // Up to 20480 bytes the call adds 20480, up to 102400 it doubles, and above that it adds
    // 102400. So 20481 gives 40962, and 102401 gives 204801. INT_MAX stays INT_MAX instead of
    // overflowing.
    const std::pair<int, int> cases[] = {{-5, 20475},       {0, 20480},       {20480, 40960},
                                         {20481, 40962},    {102400, 204800}, {102401, 204801},
                                         {INT_MAX, INT_MAX}};
    for (const auto& [jarBytes, need] : cases)
        EXPECT_EQ(J2ME_PLIX_GetNeedSpace(jarBytes), need) << jarBytes;
}

TEST_F(Space, DeclaredSpaceComesFromTheDescriptorAndSaturates)
{
    const auto declare = [this](const QByteArray& program, const QByteArray& data) {
        return putFile(scratch("a.jad"), "Qon-Program-Space-Requirement: " + program +
                                             "\nQon-Data-Space-Requirement: " + data + '\n');
    };
    int program = 7;
    int data = 8;
    EXPECT_EQ(J2ME_PLIX_GetNeedSpaceInformation(0, declare("100", "200"), program, data), -1);
    EXPECT_EQ(J2ME_PLIX_GetNeedSpaceInformation(1, "", program, data), -1);
    // Both failing calls must leave the caller's numbers as they were.
    EXPECT_EQ(std::pair(program, data), std::pair(7, 8));

    // 20780 is 20480 of headroom plus the declared 100 and 200.
    EXPECT_EQ(J2ME_PLIX_GetNeedSpaceInformation(1, declare("100", "200"), program, data), 20780);
    EXPECT_EQ(std::pair(program, data), std::pair(100, 200));
    EXPECT_EQ(
        J2ME_PLIX_GetNeedSpaceInformation(1, declare("2147483647", "2000000000"), program, data),
        INT_MAX);
}

TEST_F(Space, FreeSpaceStopsAtFourGibibytesAndIsZeroForAMissingDevice)
{
    // Other programs may write to the same volume between the two measurements, so they may differ
    // by 256 MiB.
    constexpr double kOtherWriters = 256 << 20;
    const qint64 available = QStorageInfo(root()).bytesAvailable();
    // The expected value is capped at UINT_MAX, 4294967295, as a larger volume would not fit the
    // result.
    EXPECT_NEAR(J2ME_PLIX_GetFreeSpace(AM_Global::Preload),
                static_cast<double>(std::min<qint64>(available, UINT_MAX)), kOtherWriters);

    removeCard();
    EXPECT_EQ(J2ME_PLIX_GetFreeSpace(AM_Global::Card1), 0U);
    EXPECT_EQ(J2ME_PLIX_GetFreeSpace(AM_Global::NoDevice), 0U);
}

} // namespace
} // namespace plix::test

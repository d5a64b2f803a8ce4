#include "platform/am/am_global.h"
#include "platform/am/am_mutex.h"
#include "platform/am/launcher_interface.h"
#include "platform/am/registry_manager.h"
#include "platform/base/unique_fd.h"
#include "platform/napi/network_profiles.h"
#include "platform/setup/setup_utility.h"
#include "tests/support/child_process.h"
#include "tests/support/phone_test.h"
#include "tests/support/qcop_listener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plix::test {
namespace {

using Services = PhoneTest;

/// The answer of a child process, which ends without cleaning up.
bool inAnotherProcess(const std::function<bool()>& work)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(work() ? 0 : 1);
    int status = -1;
    return waitpid(child, &status, 0) == child && status == 0;
}

TEST_F(Services, TheBusyLockHasOneHolderAndDiesWithIt)
{
    {
        const uqx::BusyLock lock;
        ASSERT_TRUE(lock);
        EXPECT_FALSE(uqx::BusyLock());
        EXPECT_FALSE(inAnotherProcess(AM_Mutex::setBusy));
    }
    EXPECT_TRUE(inAnotherProcess(AM_Mutex::setBusy));
    EXPECT_TRUE(AM_Mutex::setBusy());
}

TEST_F(Services, NoOtherUserCanHoldTheBusyLock)
{
    SKIP_UNLESS_ROOT();
    constexpr uid_t kOtherUser = 4321;
    const QByteArray lockFile = path("/var/run/am.lock").toUtf8();
    letOthersThrough(lockFile);

    for (const bool leftOpen : {false, true}) {
        SCOPED_TRACE(leftOpen ? "a lock file that everyone may read" : "the lock's own file");
        ::unlink(lockFile);
        if (leftOpen) {
            const uqx::UniqueFd old(::open(lockFile, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            ASSERT_EQ(::fchmod(old.get(), 0644), 0);
        } else {
            ASSERT_TRUE(AM_Mutex::setBusy());
            AM_Mutex::setNotBusy();
        }
        int tried[2] = {-1, -1};
        ASSERT_EQ(::pipe(tried), 0);
        const ProgramOfAnotherUser holder(kOtherUser, [&] {
            const int fd = ::open(lockFile, O_RDONLY | O_CLOEXEC);
            const char held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            std::ignore = ::write(tried[1], &held, 1);
            ::pause();
        });
        ::close(tried[1]);
        char held = 0;
        ASSERT_EQ(::read(tried[0], &held, 1), 1);
        ::close(tried[0]);

        EXPECT_TRUE(AM_Mutex::setBusy()) << "the other user took the lock: " << held;
        AM_Mutex::setNotBusy();
    }
}

TEST_F(Services, TheMenuFunctionsAreFoundAtRunTimeAndEditTheTree)
{
    using Manager = AM_RegistryManager;
    const QString tree =
        putFile(Manager::getConfigFileName(Manager::MenuTree), "[f]\nItems=ab;a;c\n[g]\nItems=d\n");
    const QString database =
        putFile(Manager::getConfigFileName(Manager::CardRegistry), "[a]\nName=A\n[c]\nName=C\n");
    void* library = dlopen("libuqxam.so", RTLD_LAZY);
    ASSERT_NE(library, nullptr);
    const auto parentOf = reinterpret_cast<int (*)(const char*, char*)>(
        dlsym(library, "AM_RegistryManager_getAppParentFolderUid"));
    const auto move = reinterpret_cast<int (*)(const char*, const char*, const char*, int)>(
        dlsym(library, "AM_RegistryManager_changeFolder"));
    const auto remove = reinterpret_cast<int (*)(const char*, int)>(
        dlsym(library, "AM_RegistryManager_removeAppFromMainMenu"));
    ASSERT_TRUE(parentOf && move && remove);

    EXPECT_FALSE(move("a", "g", "f", -1));
    EXPECT_TRUE(move("a", "f", "g", -1));
    EXPECT_TRUE(move("c", "f", "g", 0));
    EXPECT_EQ(contentOf(tree), "[f]\nItems=ab\n[g]\nItems=c;d;a\n");
    char folder[64];
    EXPECT_TRUE(parentOf("a", folder));
    EXPECT_STREQ(folder, "g");

    EXPECT_TRUE(remove("a", 1));
    EXPECT_EQ(contentOf(tree), "[f]\nItems=ab\n[g]\nItems=c;d\n");
    EXPECT_EQ(contentOf(database), "[c]\nName=C\n");
    EXPECT_FALSE(parentOf("a", folder));
    EXPECT_STREQ(folder, "");
}

TEST_F(Services, DirectorySizeCountsHiddenFilesAndFollowsNoLink)
{
    putFile(scratch("app/.hidden"), "12");
    putFile(scratch("app/deep/file"), "345");
    ASSERT_TRUE(QFile::link(putFile(scratch("outside/big"), "6789"), scratch("app/file link")));
    ASSERT_TRUE(QFile::link(scratch("outside"), scratch("app/directory link")));
    EXPECT_EQ(AM_Global::getDirSize(scratch("app")), 5);
}

TEST_F(Services, LaunchesAreRecordedInOrder)
{
    const QString uuid = "{52cf9003-ee08-442d-ab8f-d73ab537b2e8}";
    EXPECT_TRUE(AM_LauncherInterface::autoOpenWithAnotherApp(QUuid(uuid), "-launch 500", true));
    EXPECT_TRUE(AM_LauncherInterface::autoOpenWithAnotherApp(QUuid(uuid), "two\nlines", true));
    EXPECT_EQ(uqx::recordedLaunches(), QStringList({uuid + " -launch 500", uuid + " two\nlines"}));
}

TEST_F(Services, QCopMessagesReachEveryListenerOfTheChannelInOrder)
{
    usePhone(QString(150, 'p')); // deeper than a socket address can name
    QCopListener first("AM/Channel");
    QCopListener second("AM/Channel");
    QCopListener other("AM");
    QList<QCopListener::Message> messages;
    for (int i = 0; i < 50; ++i)
        messages.emplaceBack("Count(int)", QByteArray(i, '\0'));

    EXPECT_TRUE(inAnotherProcess([&] {
        return QCopChannel::isRegistered("AM/Channel") &&
               std::ranges::all_of(messages, [](const QCopListener::Message& message) {
                   return QCopChannel::send("AM/Channel", message.first, message.second);
               });
    }));
    EXPECT_EQ(first.take(), messages);
    EXPECT_EQ(second.take(), messages);
    EXPECT_TRUE(other.take().isEmpty());
}

TEST_F(Services, AQCopChannelWhoseListenerDiedIsNotRegisteredAndStillTakesMessages)
{
    EXPECT_TRUE(inAnotherProcess([] {
        new QCopChannel("Orphan");
        return QCopChannel::isRegistered("Orphan");
    }));
    EXPECT_FALSE(QCopChannel::isRegistered("Orphan"));
    EXPECT_TRUE(QCopChannel::send("Orphan", "Hello()"));
}

TEST_F(Services, SettingsThatTheOperatorLeftOutKeepTheCallersValue)
{
    int value = 5;
    EXPECT_EQ(getFlexBit(1, &value), -1);
    EXPECT_EQ(SETUP_Utility().getJavaOTATimeout(value), -1);
    EXPECT_EQ(value, 5);
    EXPECT_FALSE(AM_Global::TRVNFlexBitEnable());

    ASSERT_TRUE(uqx::setJavaOtaTimeout(30));
    setSwitch(AM_Global::kTrvnFlexBit, true);
    EXPECT_EQ(SETUP_Utility().getJavaOTATimeout(value), 0);
    EXPECT_EQ(value, 30);
    EXPECT_TRUE(AM_Global::TRVNFlexBitEnable());
}

TEST_F(Services, ProfileNamesEndInsideTheSlotsOffered)
{
    setProfiles({"Città", QString(62, 'x') + "àx", "No room"});
    int count = 0;
    EXPECT_EQ(NAPI_ListAllProfile(nullptr, &count), 0);
    EXPECT_EQ(count, 3);

    QByteArray names(3 * 64, '?');
    count = 2;
    EXPECT_EQ(NAPI_ListAllProfile(names.data(), &count), 0);
    EXPECT_EQ(names, "Città" + QByteArray(58, '\0') + QByteArray(62, 'x') + QByteArray(2, '\0') +
                         QByteArray(64, '?'));
}

} // namespace
} // namespace plix::test

#include "platform/am/am_global.h"
#include "platform/base/phone_path.h"
#include "platform/base/shared_folder.h"
#include "platform/base/unix_socket.h"
#include "platform/setup/setup_utility.h"
#include "tests/support/child_process.h"
#include "tests/support/phone_test.h"

#include <gmock/gmock.h>

#include <functional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plix::test {
namespace {

using testing::ElementsAre;
using uqx::PushRegistration;
using Answer = uqx::PushRegistry::Answer;

class Simulator : public PhoneTest {
protected:
    /// Sends a request given in hexadecimal up to its text.
    uqx::UniqueFd send(const char* head, const QByteArray& text = {})
    {
        const QByteArray request = QByteArray::fromHex(head) + text;
        uqx::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM, 0));
        EXPECT_TRUE(uqx::connectSocket(socket.get(), path("/tmp/.unsocket")));
        EXPECT_EQ(::send(socket.get(), request.constData(), request.size(), 0), request.size());
        return socket;
    }

    /// The result field of the reply that has arrived, in hexadecimal.
    QByteArray resultOf(const uqx::UniqueFd& socket)
    {
        pushRegistry().requests();
        char reply[8];
        if (recv(socket.get(), reply, sizeof reply, MSG_DONTWAIT) != sizeof reply)
            return "none";
        return QByteArray(reply + 2, 2).toHex();
    }

    QByteArray registerFor500() { return resultOf(send("0500 1400 0101 f4010000 0a", kEntry)); }

    static constexpr char kEntry[] = "A\nsms://:50\n*";
};

TEST_F(Simulator, PushRegistryRegistersHandsOverDropsAndRemembers)
{
    usePhone(QString(150, 'p')); // deeper than a socket address can name
    EXPECT_EQ(registerFor500(), "0000");
    EXPECT_EQ(resultOf(send("0500 1400 0101 70110100 0a", "B\nsms://:51\n?")), "0000");
    send("0900 0b00 0101 f4010000 0a 004e0000");
    const PushRegistration moved{19968, "A", "sms://:50", "*"};
    EXPECT_THAT(pushRegistry().registrations(),
                ElementsAre(moved, PushRegistration{70000, "B", "sms://:51", "?"}));

    send("0800 0700 0100 70110100 0a");
    EXPECT_THAT(pushRegistry().registrations(), ElementsAre(moved));

    usePhone(kFirstPhone);
    EXPECT_THAT(pushRegistry().registrations(), ElementsAre());
    usePhone(QString(150, 'p'));
    EXPECT_THAT(pushRegistry().registrations(), ElementsAre(moved));
}

TEST_F(Simulator, PushRegistryRefusesOrStaysSilentWhenToldAndSurvivesBadRequests)
{
    pushRegistry().answerNthRegistration(2, Answer::Refuse);
    send("0800 0700 0100 f4010000 0a");
    EXPECT_EQ(registerFor500(), "0000");
    EXPECT_EQ(registerFor500(), "ffff");
    EXPECT_EQ(registerFor500(), "0000");

    send("0500 ff00 01");
    EXPECT_EQ(resultOf(send("0500 0100 01")), "ffff");
    EXPECT_EQ(resultOf(send("0500 0800 0101 f4010000 0a", "A")), "ffff");

    pushRegistry().answerAll(Answer::Silence);
    EXPECT_EQ(registerFor500(), "none");
    EXPECT_EQ(pushRegistry().registrations().size(), 2);
}

TEST_F(Simulator, LayingOutAgainKeepsWhatIsThereAndInsertsTheCard)
{
    putFile(path("/uqxlocal/policy/.policy/_devdomain.txt"), "the operator's own");
    putFile(path("/mmc/mmca1/game.jar"), "game");
    setSwitch(162, false);
    setProfiles({});
    const Snapshot before = snapshot();

    removeCard();
    EXPECT_FALSE(QFile::exists(AM_Global::getInstalledQtDir(AM_Global::Card1)));
    usePhone("second");
    int value = 0;
    getFlexBit(162, &value);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(uqx::environmentText("JAVA_HOME_CARD1"), scratch("second/mmc/mmca1/.system/java"));

    usePhone(kFirstPhone);
    EXPECT_THAT(changesBetween(before, snapshot()), ElementsAre());
}

/// Whether the phone's own user, who runs its other programs, manages the attempt.
bool phoneUserCan(const std::function<bool()>& attempt)
{
    return succeedsAs(uqx::kPhoneUser, uqx::kJavaRuntimeGroup, attempt);
}

TEST_F(Simulator, LaysOutThePhonesFoldersWithTheOwnersThatAPhoneGivesThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder away";
    const struct {
        const char* path;
        uid_t user;
        gid_t group;
        mode_t mode;
    } folders[] = {
        {"", 0, 0, 0755},
        {"/uqxlocal/download", 0, 0, 0755},
        {"/uqxlocal/download/am", 0, uqx::kJavaRuntimeGroup, 0775},
        {"/diska", 0, 0, 0755},
        {"/diska/.system/apps", 0, 0, 0755},
        {"/usr/SYSjava", 0, 0, 0755},
        {"/tmp", 0, 0, 01777},
        {"/diska/.system/java", uqx::kJavaRuntimeUser, uqx::kJavaRuntimeGroup, 01777},
        {"/mmc/mmca1/.system/java", uqx::kJavaRuntimeUser, uqx::kJavaRuntimeGroup, 01777},
        {"/diska/.preload", uqx::kJavaRuntimeUser, uqx::kJavaRuntimeGroup, 01777},
        {"/uqxlocal/download/java", uqx::kJavaRuntimeUser, uqx::kJavaRuntimeGroup, 01777},
        {"/mmc/mmca1", 0, uqx::kJavaRuntimeGroup, 0775},
    };
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.path);
        const struct stat status = statOf(path(folder.path));
        EXPECT_EQ(status.st_uid, folder.user);
        EXPECT_EQ(status.st_gid, folder.group);
        EXPECT_EQ(status.st_mode & 07777, folder.mode);
    }

    // Whoever could put a link in the place of the application manager's folder would have root
    // write its databases wherever the link leads.
    const QByteArray am = path("/uqxlocal/download/am").toUtf8();
    const QByteArray elsewhere = scratch("elsewhere").toUtf8();
    const QByteArray shared = path("/diska/.system/java/mine").toUtf8();
    const Snapshot before = snapshot();
    EXPECT_FALSE(phoneUserCan(
        [&] { return ::rename(am, am + ".away") == 0 && ::symlink(elsewhere, am) == 0; }));
    EXPECT_TRUE(phoneUserCan([&] { return ::mkdir(shared, 0700) == 0 && ::rmdir(shared) == 0; }));
    EXPECT_THAT(changesBetween(before, snapshot()), ElementsAre());
}

} // namespace
} // namespace plix::test

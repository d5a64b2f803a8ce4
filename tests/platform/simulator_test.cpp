#include "platform/am/am_global.h"
#include "platform/base/phone_path.h"
#include "platform/base/unix_socket.h"
#include "platform/setup/setup_utility.h"
#include "tests/support/phone_test.h"

#include <gmock/gmock.h>

#include <sys/socket.h>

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

} // namespace
} // namespace plix::test

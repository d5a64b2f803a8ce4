#include "engine/push_client.h"
#include "platform/base/unix_socket.h"
#include "tests/engine/engine_test.h"
#include "tests/support/certificates.h"

#include <thread>

#include <poll.h>
#include <sys/socket.h>

namespace plix::test {
namespace {

using Push = EngineTest;
using Answer = uqx::PushRegistry::Answer;
using namespace Qt::StringLiterals;

SuiteBuilder pushing(const QStringList& entries, const QString& version = "1")
{
    SuiteBuilder suite{.version = version};
    for (int n = 0; const QString& entry : entries)
        suite.jadAttributes[QString("MIDlet-Push-%1").arg(++n)] = entry;
    return suite;
}

TEST_F(Push, RequestsHaveTheBytesThatTheRuntimeExpects)
{
    given(pushing({"SMS : // : 5000 , games.Chess , +1*"}), AM_Global::Card1);
    J2ME_PLIX_MoveToPushRegistry(512, 20000);
    J2ME_PLIX_MoveToPushRegistry(0, 20000);
    EXPECT_EQ(unRegPush(70000), 0);

    EXPECT_THAT(pushRegistry().requests(),
                ElementsAre("\x05\0\x22\0\1\1\x20\x4e\0\0\ngames.Chess\nSMS://:5000\n+1*"_ba,
                            "\x09\0\x0b\0\1\1\x20\x4e\0\0\n\0\2\0\0"_ba,
                            "\x08\0\x07\0\1\0\x70\x11\1\0\n"_ba));
    EXPECT_FALSE(QFile::exists(path("/tmp/.pushregkvm")));
}

TEST_F(Push, CallersMayComposeTheirOwnRequests)
{
    struct {
        MsgSubHdr header = {};
        char text[32] = "\na.B\nsms://:1\n*";
    } request;
    InfoMsg reply = {.type = 0, .result = -1, .reserved = 0};
    EXPECT_EQ(makeMsgSubhdr_plix(&request.header, 256), 6);
    request.header.flag = 1;

    EXPECT_EQ(getinfofromAMS_plix(AMS_PUSH_REGISTER, &request.header, &reply), 0);
    EXPECT_EQ(reply.result, 0);
    EXPECT_THAT(pushRegistry().registrations(),
                ElementsAre(PushRegistration{256, "a.B", "sms://:1", "*"}));
}

TEST_F(Push, MalformedAndForbiddenEntriesAreRefusedBeforeAnyIsRegistered)
{
    for (const QString& entry : QStringList{
             "sms://:5000, games.Chess",
             "sms://:5000, games.Chess, *, *",
             "sms://:5000,,*",
             "sms://:5000, games.Other, *",
             "sms://:2948, games.Chess, *",
             "sms://:65536, games.Chess, *",
             "sms://:-1, games.Chess, *",
             "sms://:port, games.Chess, *",
             "socket://:5000, games.Chess, *",
             "datagram://host:5000, games.Chess, *",
         }) {
        EXPECT_EQ(tryInstall(download(pushing({"datagram://:2948, games.Chess, *", entry}))).status,
                  Status::PushRegistrationFailure)
            << qPrintable(entry);
    }
    EXPECT_THAT(pushRegistry().requests(), IsEmpty());
}

TEST_F(Push, ASignedSuiteNeedsThePermissionsForItsEntries)
{
    const QString registry = "javax.microedition.io.PushRegistry";
    const QString sms = "javax.microedition.io.Connector.sms";
    for (const auto& [permissions, status] :
         {std::pair(sms, 910), std::pair(registry, 910), std::pair(registry + ',' + sms, 900)}) {
        SuiteBuilder suite = pushing({"sms://:5000, games.Chess, *"});
        suite.attributes["MIDlet-Permissions"] = permissions;
        const SuiteFiles files = download(suite);
        signForDomain(files.jad, files.jar, DomainType::ThirdParty);

        EXPECT_EQ(tryInstall(files).status, status) << qPrintable(permissions);
    }
}

TEST_F(Push, TheUserMustAcceptTheCharges)
{
    const SuiteFiles files = download(pushing({"sms://:5000, games.Chess, *"}));

    dialogs().answer({Key::Left, Key::Right});
    EXPECT_EQ(installAsking(files).status, Status::AuthorizationFailure);
    EXPECT_EQ(dialogs().prompts()[1].title, "Additional Charges");
    EXPECT_THAT(pushRegistry().registrations(), IsEmpty());

    dialogs().answer({Key::Left, Key::Left});
    EXPECT_EQ(installAsking(files).status, Status::Success);
    EXPECT_THAT(pushRegistry().registrations(),
                ElementsAre(PushRegistration{500, "games.Chess", "sms://:5000", "*"}));
}

TEST_F(Push, AnUpdateReplacesTheRegistrationsOnlyWhenItSucceeds)
{
    given(pushing({"sms://:1, games.Chess, *"}));
    const QList<PushRegistration> before = pushRegistry().registrations();
    const SuiteFiles update =
        download(pushing({"sms://:2, games.Chess, *", "sms://:3, games.Chess, *"}, "2"));

    pushRegistry().answerNthRegistration(2, Answer::Refuse);
    EXPECT_EQ(tryInstall(update, AM_Global::Card1).status, Status::PushRegistrationFailure);
    EXPECT_EQ(pushRegistry().registrations(), before);

    givenFiles(update, AM_Global::Card1);
    EXPECT_THAT(pushRegistry().registrations(),
                ElementsAre(PushRegistration{20000, "games.Chess", "sms://:2", "*"},
                            PushRegistration{20000, "games.Chess", "sms://:3", "*"}));

    given(pushing({}, "3"), AM_Global::Card1);
    EXPECT_THAT(pushRegistry().registrations(), IsEmpty());
}

TEST_F(Push, ARegistrationFailsUnlessTheRuntimeConfirmsIt)
{
    const QString overlong = "sms://:5000, games.Chess, " + QString(0x10000, '1');
    EXPECT_EQ(tryInstall(download(pushing({overlong}))).status, Status::PushRegistrationFailure);

    const SuiteFiles files = download(pushing({"sms://:5000, games.Chess, *"}));
    pushRegistry().answerAll(Answer::Silence);
    EXPECT_EQ(tryInstall(files).status, Status::PushRegistrationFailure);

    stopPushRegistry();
    EXPECT_EQ(tryInstall(files).status, Status::PushRegistrationFailure);

    const uqx::UniqueFd listener = uqx::listenAt(path("/tmp/.unsocket"), SOCK_STREAM);
    const std::jthread answerByHalf([&] {
        pollfd waiting = {listener.get(), POLLIN, 0};
        poll(&waiting, 1, 10'000);
        const uqx::UniqueFd connection = uqx::acceptWaiting(listener.get());
        char bytes[64] = {};
        EXPECT_GT(recv(connection.get(), bytes, sizeof bytes, 0), 0);
        EXPECT_EQ(send(connection.get(), "\5\0\0\0", 4, MSG_NOSIGNAL), 4);
    });
    EXPECT_EQ(tryInstall(files).status, Status::PushRegistrationFailure);
}

} // namespace
} // namespace plix::test

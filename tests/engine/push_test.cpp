/*
 * Installs suites with push entries and checks what the engine tells the runtime that keeps the
 * registrations, and what becomes of the install when the answer is a refusal, comes late or never
 * comes. Requests travel over a Unix socket to a registry that records them and can be told how to
 * answer. Tests that need another partner stop that registry first and listen at the same name
 * themselves. The tests at the end need root, because they start programs of other users that take
 * the socket names of either side.
 */
#include "engine/push_client.h"
#include "engine/push_request.h"
#include "package/limits.h"
#include "platform/base/shared_folder.h"
#include "platform/base/unix_socket.h"
#include "tests/engine/engine_test.h"
#include "tests/support/certificates.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"

#include <QDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plix::test {
namespace {

using Push = EngineTest;
using Answer = uqx::PushRegistry::Answer;
using namespace Qt::StringLiterals;

// A user who is neither root nor the one the runtime runs as, so nothing of theirs may pass for
// the runtime's.
constexpr uid_t kOtherUser = 4321;

// Numbers the entries from 1, as the counter is raised before it is used. Tests that update a
// suite pass a higher version, since the default is the same for all.
SuiteBuilder pushing(const QStringList& entries, const QString& version = "1")
{
    SuiteBuilder suite{.version = version};
    for (int n = 0; const QString& entry : entries)
        suite.jadAttributes[QString("MIDlet-Push-%1").arg(++n)] = entry;
    return suite;
}

/// As many entries as a descriptor may have.
QStringList mostEntries()
{
    QStringList entries;
    // Each entry gets a port of its own, so that none is a duplicate of another.
    for (int port = 1; port <= kMaxPushEntries; ++port)
        entries.append(QString("sms://:%1, games.Chess, *").arg(port));
    return entries;
}

TEST_F(Push, RequestsHaveTheBytesThatTheRuntimeExpects)
{
    // The blanks inside and around the fields must be gone from the request, while the capital
    // letters of the scheme are kept.
    given(pushing({"SMS : // : 5000 , games.Chess , +1*"}), AM_Global::Card1);
    J2ME_PLIX_MoveToPushRegistry(512, 20000);
    // Nothing may be sent for a move from 0: the install and the three calls give only three
    // requests below.
    J2ME_PLIX_MoveToPushRegistry(0, 20000);
    EXPECT_EQ(unRegPush(70000), 0);

    // Numbers have their low byte first: 20 4e is 20000, 70 11 01 is 70000. The second pair of
    // bytes is the length of all that follows it: 34 is 6 bytes of header and 28 of text in the
    // first request. In a move the header names the new identifier and the old one, 512, comes
    // after the line break.
    EXPECT_THAT(pushRegistry().requests(),
                ElementsAre("\x05\0\x22\0\1\1\x20\x4e\0\0\ngames.Chess\nSMS://:5000\n+1*"_ba,
                            "\x09\0\x0b\0\1\1\x20\x4e\0\0\n\0\2\0\0"_ba,
                            "\x08\0\x07\0\1\0\x70\x11\1\0\n"_ba));
    // The client binds a name of its own for an exchange and has to remove it when it is done.
    EXPECT_FALSE(QFile::exists(path("/tmp/.pushregkvm")));
}

TEST_F(Push, CallersMayComposeTheirOwnRequests)
{
    struct {
        MsgSubHdr header = {};
        // The text must directly follow the header, because only the header's address is passed
        // and the request is read on from there.
        char text[32] = "\na.B\nsms://:1\n*";
    } request;
    // Starts with a result other than 0, so that the 0 expected below can only come from the
    // answer.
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
    // Each entry breaks one rule: exactly three fields, none of them empty, a class that the suite
    // has, a port that is a number from the valid range, a known scheme and no host. Port 2948 is
    // within the range but still refused for sms.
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
        // The bad entry comes second. If entries were checked one at a time while registering, the
        // first would already have been sent, and the list of requests would not be empty.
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
    // One permission alone is not enough, whichever it is: only the two together, separated by a
    // comma, let the install through.
    for (const auto& [permissions, status] :
         {std::pair(sms, 910), std::pair(registry, 910), std::pair(registry + ',' + sms, 900)}) {
        SuiteBuilder suite = pushing({"sms://:5000, games.Chess, *"});
        suite.attributes["MIDlet-Permissions"] = permissions;
        const SuiteFiles files = download(suite);
        // The signature is made from the finished files, so the permissions have to be in the
        // suite before it is written.
        signForDomain(files.jad, files.jar, DomainType::ThirdParty);

        EXPECT_EQ(tryInstall(files).status, status) << qPrintable(permissions);
    }
}

TEST_F(Push, TheUserMustAcceptTheCharges)
{
    const SuiteFiles files = download(pushing({"sms://:5000, games.Chess, *"}));

    // The first key accepts the install, the second declines the charges, which are the prompt
    // with index 1. The registry must not have heard of the suite by then.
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

    // The update has two entries and the second is refused, so the first has already been
    // registered and must be taken back. The old version's entry, dropped for the update, has to
    // be registered again.
    pushRegistry().answerNthRegistration(2, Answer::Refuse);
    EXPECT_EQ(tryInstall(update, AM_Global::Card1).status, Status::PushRegistrationFailure);
    EXPECT_EQ(pushRegistry().registrations(), before);

    // A runtime that falls silent is asked nothing more that waits for it, but what it registered
    // for the new version must not stay behind for a suite that is not there.
    pushRegistry().answerNthRegistration(2, Answer::Silence);
    EXPECT_EQ(tryInstall(update, AM_Global::Card1).status, Status::PushRegistrationFailure);
    // This also holds for an empty list: the old entry may be missing after the silence, but
    // nothing may be registered under the card's identifier, 20000.
    EXPECT_THAT(pushRegistry().registrations(),
                testing::Each(Field(&PushRegistration::suiteId, before[0].suiteId)));

    givenFiles(update, AM_Global::Card1);
    EXPECT_THAT(pushRegistry().registrations(),
                ElementsAre(PushRegistration{20000, "games.Chess", "sms://:2", "*"},
                            PushRegistration{20000, "games.Chess", "sms://:3", "*"}));

    // An update without entries still has to drop those of the version it replaces.
    given(pushing({}, "3"), AM_Global::Card1);
    EXPECT_THAT(pushRegistry().registrations(), IsEmpty());
}

TEST_F(Push, ARegistrationFailsUnlessTheRuntimeConfirmsIt)
{
    // The filter alone has 65536 characters, one more than the two length bytes of a request can
    // express. Such an entry must fail and not be sent with a length cut short.
    const QString overlong = "sms://:5000, games.Chess, " + QString(0x10000, '1');
    EXPECT_EQ(tryInstall(download(pushing({overlong}))).status, Status::PushRegistrationFailure);

    const SuiteFiles files = download(pushing({"sms://:5000, games.Chess, *"}));
    pushRegistry().answerAll(Answer::Silence);
    EXPECT_EQ(tryInstall(files).status, Status::PushRegistrationFailure);

    stopPushRegistry();
    EXPECT_EQ(tryInstall(files).status, Status::PushRegistrationFailure);

    const uqx::UniqueFd listener = uqx::listenAt(path("/tmp/.unsocket"), SOCK_STREAM);
    // Declared after the listener, so it is joined before the listener closes. The wait is limited
    // to ten seconds so that the thread ends even if no client comes.
    const std::jthread answerByHalf([&] {
        pollfd waiting = {listener.get(), POLLIN, 0};
        poll(&waiting, 1, 10'000);
        const uqx::UniqueFd connection = uqx::acceptWaiting(listener.get());
        char bytes[64] = {};
        EXPECT_GT(recv(connection.get(), bytes, sizeof bytes, 0), 0);
        // Half of an eight-byte answer, after which the connection closes. Its first bytes look
        // right, so the client must insist on the full length.
        EXPECT_EQ(send(connection.get(), "\5\0\0\0", 4, MSG_NOSIGNAL), 4);
    });
    EXPECT_EQ(tryInstall(files).status, Status::PushRegistrationFailure);
}

TEST_F(Push, ADescriptorWithTooManyEntriesIsInvalid)
{
    QStringList entries = mostEntries();
    EXPECT_EQ(tryInstall(download(pushing(entries))).status, Status::Success);
    const QList<PushRegistration> installed = pushRegistry().registrations();
    EXPECT_EQ(installed.size(), kMaxPushEntries);

    // One more than the limit that has just been accepted. As the descriptor is rejected before
    // the update begins, the installed version keeps its registrations.
    entries.append(QString("sms://:%1, games.Chess, *").arg(kMaxPushEntries + 1));
    EXPECT_EQ(tryInstall(download(pushing(entries, "2"))).status, Status::InvalidDescriptor);
    EXPECT_EQ(pushRegistry().registrations(), installed);
}

TEST_F(Push, ASilentRuntimeCostsAnUpdateOneWaitHoweverManyItsEntries)
{
    given(pushing(mostEntries()));
    // The record also holds the first install's requests, so their number is needed to cut them
    // off.
    const qsizetype before = pushRegistry().requests().size();
    pushRegistry().answerAll(Answer::Silence);

    EXPECT_EQ(tryInstall(download(pushing(mostEntries(), "2"))).status,
              Status::PushRegistrationFailure);
    // The old version's entries are dropped and the first new one waits in vain. Neither the
    // other new ones nor, on the way back, the old ones are tried after that: only drops, which
    // wait for no answer.
    const QList<QByteArray> requests = pushRegistry().requests().sliced(before);
    // The checks below index the first two requests and skip them, which needs at least two.
    ASSERT_GE(requests.size(), 2);
    EXPECT_EQ(requests[0][0], AMS_PUSH_DROP);
    EXPECT_EQ(requests[1][0], AMS_PUSH_REGISTER);
    EXPECT_TRUE(std::ranges::all_of(
        requests.sliced(2), [](const QByteArray& request) { return request[0] == AMS_PUSH_DROP; }));
}

TEST_F(Push, AllExchangesOfAnInstallShareOneDeadline)
{
    constexpr auto kAnswerTime = std::chrono::seconds(2);
    stopPushRegistry();
    const uqx::UniqueFd listener = uqx::listenAt(path("/tmp/.unsocket"), SOCK_STREAM);
    // Counted by the runtime's thread and read by the test while that thread still runs, hence
    // atomic.
    std::atomic<int> heard = 0;
    const std::jthread slowRuntime([&](const std::stop_token& stop) {
        constexpr char kAccepted[8] = {AMS_PUSH_REGISTER};
        while (!stop.stop_requested()) {
            pollfd waiting = {listener.get(), POLLIN, 0};
            // A short wait, repeated, lets the thread notice the stop request that its destructor
            // makes, within about a tenth of a second.
            if (poll(&waiting, 1, 100) <= 0)
                continue;
            const uqx::UniqueFd connection = uqx::acceptWaiting(listener.get());
            char bytes[256];
            if (recv(connection.get(), bytes, sizeof bytes, 0) <= 0)
                continue;
            // Counted before the delay, so that an exchange the client gives up on is included.
            ++heard;
            std::this_thread::sleep_for(kAnswerTime);
            send(connection.get(), kAccepted, sizeof kAccepted, MSG_NOSIGNAL);
        }
    });

    EXPECT_EQ(tryInstall(download(pushing(mostEntries()))).status, Status::PushRegistrationFailure);
    // However slow the machine, no exchange begins once the time is spent.
    EXPECT_LE(heard, kPushExchangesTime / kAnswerTime + 1);
}

/// A program of that user that listens at the runtime's name, sends what it hears into `heard` and
/// answers each request as the runtime does a registration that it accepts. It is ready once it has
/// written to `ready`.
void listenAsRuntime(const QString& runtime, int ready, int heard)
{
    const uqx::UniqueFd listener = uqx::listenAt(runtime, SOCK_STREAM);
    // Reports a failure to listen as well, so that the test does not wait in vain for a program
    // that cannot do its part.
    std::ignore = ::write(ready, listener ? "y" : "n", 1);
    constexpr char kAccepted[8] = {AMS_PUSH_REGISTER};
    // Never returns: the program has to be ended from outside.
    for (;;) {
        pollfd waiting = {listener.get(), POLLIN, 0};
        ::poll(&waiting, 1, -1);
        const uqx::UniqueFd connection = uqx::acceptWaiting(listener.get());
        char bytes[256];
        // Passed on before the answer goes out. Once an accepted install returns, the bytes are
        // therefore in the pipe and the test can read them without waiting.
        if (const ssize_t count = ::recv(connection.get(), bytes, sizeof bytes, 0); count > 0)
            std::ignore = ::write(heard, bytes, count);
        ::send(connection.get(), kAccepted, sizeof kAccepted, MSG_NOSIGNAL);
    }
}

TEST_F(Push, OnlyRootOrTheRuntimesUserIsTakenForTheRuntime)
{
    SKIP_UNLESS_ROOT();
    const QString runtime = path("/tmp/.unsocket");
    letOthersThrough(runtime);
    stopPushRegistry();
    const SuiteFiles files = download(pushing({"sms://:5000, games.Chess, *"}));

    for (const auto& [user, status] : {std::pair(kOtherUser, Status::PushRegistrationFailure),
                                       std::pair(uqx::kJavaRuntimeUser, Status::Success)}) {
        SCOPED_TRACE(user);
        ::unlink(runtime.toUtf8());
        int ready[2] = {-1, -1};
        int heard[2] = {-1, -1};
        ASSERT_EQ(::pipe(ready), 0);
        // Reading must not block, because in the first round nothing may ever arrive in this pipe.
        ASSERT_EQ(::pipe2(heard, O_NONBLOCK), 0);
        const ProgramOfAnotherUser listener(user,
                                            [&] { listenAsRuntime(runtime, ready[1], heard[1]); });
        ::close(ready[1]);
        ::close(heard[1]);
        // Waits until the program listens, as an install begun earlier would fail for lack of a
        // runtime and prove nothing. With the test's own write end closed, the read also ends if
        // the program dies.
        char listens = 0;
        ASSERT_EQ(::read(ready[0], &listens, 1), 1);
        ASSERT_EQ(listens, 'y');

        EXPECT_EQ(tryInstall(files).status, status);
        char byte = 0;
        // A refused listener must not even get the request: the client has to check whose socket
        // it is before it sends anything.
        EXPECT_EQ(::read(heard[0], &byte, 1) == 1, status == Status::Success)
            << "what the suite registers is told to whoever listens";
        ::close(ready[0]);
        ::close(heard[0]);
    }
}

// While the runtime is away, another user may put a link at its name, to a socket of root's that
// would then hear what the suite registers, and might answer for the runtime.
TEST_F(Push, NoLinkAtTheRuntimesNameLeadsTheClientElsewhere)
{
    SKIP_UNLESS_ROOT();
    const QString runtime = path("/tmp/.unsocket");
    letOthersThrough(runtime);
    stopPushRegistry();
    // This socket belongs to root, so a check of the listener's user alone would accept it. Only
    // refusing to follow the link can make the install fail.
    const uqx::UniqueFd rootsOwn = uqx::listenAt(path("/var/run/service"), SOCK_STREAM);
    ASSERT_TRUE(rootsOwn);
    ::unlink(runtime.toUtf8());
    ProgramOfAnotherUser planter(kOtherUser, [&] {
        std::ignore = ::symlink(path("/var/run/service").toUtf8(), runtime.toUtf8());
    });
    ASSERT_TRUE(planter.finish());
    ASSERT_TRUE(QFileInfo(runtime).isSymLink());

    EXPECT_EQ(tryInstall(download(pushing({"sms://:5000, games.Chess, *"}))).status,
              Status::PushRegistrationFailure);
    // A connection would be waiting in the listener's queue although nobody has accepted it, so
    // looking once afterwards is enough.
    EXPECT_FALSE(uqx::acceptWaiting(rootsOwn.get())) << "the client followed the link";
}

TEST_F(Push, TheClientTakesItsNameFromAnotherUserWhereItMay)
{
    SKIP_UNLESS_ROOT();
    const QString client = path("/tmp/.pushregkvm");
    const QByteArray name = client.toUtf8();
    letOthersThrough(client);

    // The function changes the identity of the process that calls it and returns whether it could.
    // It runs in a child process, so that the test itself stays root.
    struct Client {
        const char* who;
        std::function<bool()> become;
        bool mayTakeTheName;
    };
    const Client clients[] = {
        {"root", [] { return true; }, true},
        {"root acting as the phone's user",
         [] { return ::setegid(uqx::kJavaRuntimeGroup) == 0 && ::seteuid(uqx::kPhoneUser) == 0; },
         true},
        {"the runtime's user",
         [] {
             // The groups come first, since a process that has given up root may no longer change
             // them. Setting the real, effective and saved user leaves no way back to root, unlike
             // the case above, which changes the effective one only.
             const gid_t group = uqx::kJavaRuntimeGroup;
             return ::setgroups(1, &group) == 0 && ::setresgid(group, group, group) == 0 &&
                    ::setresuid(uqx::kJavaRuntimeUser, uqx::kJavaRuntimeUser,
                                uqx::kJavaRuntimeUser) == 0;
         },
         false},
    };
    // The directory gets a file inside, so removing a single file or an empty directory does not
    // free the name.
    for (const bool isDirectory : {false, true}) {
        for (const Client& each : clients) {
            SCOPED_TRACE(std::string(each.who) + (isDirectory ? ", a directory" : ", a file"));
            // The client that may not take the name leaves the planted entry behind, which can be
            // of either kind.
            QDir(client).removeRecursively();
            QFile::remove(client);
            ProgramOfAnotherUser planter(kOtherUser, [&] {
                if (isDirectory && ::mkdir(name, 0755) == 0)
                    ::close(::open(name + "/inside", O_WRONLY | O_CREAT, 0644));
                else
                    ::close(::open(name, O_WRONLY | O_CREAT, 0644));
            });
            ASSERT_TRUE(planter.finish());

            // If the identity cannot be changed the result is 1, which matches neither of the
            // expected values.
            const int result =
                runInChild([&] { return each.become() ? unRegPush(500) : 1; }).result;

            struct stat left {};
            const bool isLeft = ::lstat(name, &left) == 0;
            if (each.mayTakeTheName) {
                EXPECT_EQ(result, 0);
                EXPECT_FALSE(isLeft) << "the client's socket stays";
            } else {
                EXPECT_EQ(result, -98);
                EXPECT_TRUE(isLeft && left.st_uid == kOtherUser);
            }
        }
    }
    // Two clients that may take the name, each against a file and a directory. The third must not
    // have reached the registry.
    EXPECT_EQ(pushRegistry().requests().size(), 4);
}

TEST_F(Push, TheClientGetsItsNameFromAnotherUserWhoKeepsPuttingFilesThere)
{
    SKIP_UNLESS_ROOT();
    constexpr int kRounds = 100;
    const QByteArray name = path("/tmp/.pushregkvm").toUtf8();
    letOthersThrough(name);
    // Puts the file back as soon as it is gone, for as long as the program runs. A client that
    // cleared the name and tried to bind it just once could find it taken again in between.
    const ProgramOfAnotherUser planter(kOtherUser, [&] {
        for (;;)
            ::close(::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    });

    int failures = 0;
    for (int round = 0; round < kRounds; ++round)
        failures += unRegPush(500) != 0;
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(pushRegistry().requests().size(), kRounds);
}

} // namespace
} // namespace plix::test

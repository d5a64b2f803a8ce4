// The commands that install, remove, move and pack Java suites.

#include "engine/status_messages.h"
#include "examples/appmanager/commands.h"
#include "examples/appmanager/console.h"
#include "examples/appmanager/phone.h"
#include "examples/appmanager/staging_area.h"
#include "frontend/hand_over.h"
#include "frontend/packaged_suite.h"
#include "frontend/preview.h"
#include "javapm/java_package_manager.h"
#include "package/midlet_suite.h"
#include "package/status.h"
#include "platform/base/phone_path.h"
#include "storage/file_utils.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <functional>

namespace appmanager {
namespace {

namespace Status = plix::Status;

/// Install flag words.
namespace Flag {
constexpr short kInteractive = 0;
constexpr short kSilentToPhone = 0x0100;
constexpr short kSilentToCard1 = 0x0101;
constexpr short kSilentToCard2 = 0x0102;
} // namespace Flag

// Starts out as a failure, so a path that sets nothing is not reported as an installed suite.
struct Outcome {
    int status = Status::GeneralFailure;
    int suiteId = -1;
};

// The id goes out only with Status::Success, as in "status=900 id=3"; a refusal prints the status
// alone. The result becomes the command's own.
bool report(const Outcome& outcome)
{
    const bool installed = outcome.status == Status::Success;
    print(QString("status=%1").arg(outcome.status) +
          (installed ? QString(" id=%1").arg(outcome.suiteId) : QString()));
    return installed;
}

/// Switches the phone on, runs an install there and reports how it ended.
bool runInstall(const Request& request, const std::function<Outcome(const StagingArea&)>& install)
{
    // Comes before the staging area, because its constructor sweeps away all staging folders. The
    // area is a temporary, so its folder is gone before the phone is released.
    const RunningPhone phone(request);
    try {
        return report(install(StagingArea(phone.folder)));
    } catch (const PhoneFull& error) {
        // The reason goes to standard error, and the status line still follows on standard output
        // for a calling script.
        complain(error.message);
        return report({Status::InsufficientMemory});
    }
}

// Maps --to to a flag word; without the option the install asks the user. An unknown device
// throws, which is why install() calls this before it opens the phone.
short installFlagOf(const Request& request)
{
    if (!request.to)
        return Flag::kInteractive;
    if (request.to == "phone")
        return Flag::kSilentToPhone;
    if (request.to == "card1")
        return Flag::kSilentToCard1;
    if (request.to == "card2")
        return Flag::kSilentToCard2;
    throw UsageError{"--to takes phone, card1 or card2"};
}

Outcome installLocal(const QString& jar, const QString& jad, short flag)
{
    J2ME_PLIX_PackageManager manager;
    // The outcome is read from the manager afterwards, as the status says more than success or
    // failure.
    manager.install(jar, jad, flag);
    return {manager.lastStatus(), manager.lastSuiteId()};
}

/// Unlike the local install, this takes the JAR that it is given, whatever the descriptor calls it.
Outcome installReceived(J2ME_PLIX_PackageManager& manager, const QString& jar, const QString& jad,
                        short flag)
{
    // What a real phone needs for its reports to the download server.
    int timeout = 0;
    QString installNotifyUrl;
    QString nextUrl;
    QList<QString> deleteNotifyUrls;

    Outcome outcome;
    manager.installOTA(jar, jad, {}, {}, outcome.status, installNotifyUrl, timeout,
                       deleteNotifyUrls, nextUrl, outcome.suiteId, flag);
    return outcome;
}

// The descriptor is examined at its original place, where the JAR that it names lies beside it.
// Both copies then land in the same staging folder under their own names, so the install finds the
// JAR beside the copied descriptor and needs no JAR path.
Outcome installDescriptor(const StagingArea& staging, const QString& jad, short flag)
{
    // When there is no JAR to copy, the install misses it too, and says so.
    if (QString jar; J2ME_PLIX_CheckQSDJAD(jad, jar))
        staging.add(jar);
    return installLocal({}, staging.add(jad), flag);
}

Outcome installBundle(const QString& bundle, short flag)
{
    QString jar;
    QString jad;
    QString unpacked;
    // Set up before the unpacking, so that the directory goes on both ways out. The path is
    // captured by reference because it is known only later; while it is still empty, nothing is
    // deleted.
    const auto cleanUp = qScopeGuard([&unpacked] {
        if (!unpacked.isEmpty())
            J2ME_PLIX_RmRf(unpacked);
    });
    if (!J2ME_PLIX_ConfirmFileType(bundle) ||
        J2ME_PLIX_Extract_J2meTar(bundle, jar, jad, unpacked) != Status::Ok) {
        J2ME_PLIX_Error_Message(Status::InvalidJar);
        return {Status::InvalidJar};
    }
    J2ME_PLIX_PackageManager manager;
    installReceived(manager, jar, jad, flag);
    return {manager.lastStatus(), manager.lastSuiteId()};
}

// The status alone decides whether the download goes on. The other results stay unused, since the
// JAR is already given on the command line.
int previewDownload(const QString& jad)
{
    QString jarUrl;
    QString installNotifyUrl;
    int size = 0;
    int timeout = 0;
    bool accepted = false;
    return J2ME_PLIX_ViewJad_OTA(jad, {}, jarUrl, size, accepted, installNotifyUrl, timeout);
}

/// Where the hand-over packages that this program makes wait to be sent.
constexpr char kOutbox[] = "/diska/outbox";

/// Makes a hand-over package and puts it into the outbox. The library builds it in a work
/// directory of its own and leaves that to us, so it goes once the package is out.
int makeHandOverPackage(int suiteId, QString& path)
{
    QString built;
    if (const int status = J2ME_PLIX_ToQSDJar(suiteId, built); status != Status::Ok)
        return status;
    // The package lies in the work directory's "qsd" folder.
    const QFileInfo package(built);
    // Two levels up from the file: for /tmp/.plixtmp/w1/qsd/a.jar this is /tmp/.plixtmp/w1.
    const QString workDirectory = QFileInfo(package.path()).path();
    const QString outbox = uqx::phonePath(kOutbox);
    path = outbox + '/' + package.fileName();
    const bool isOut =
        QDir().mkpath(outbox) && J2ME_PLIX_CopyFile(built.toUtf8(), path.toUtf8()) == Status::Ok;
    // Deletes only a direct child of the library's temporary directory, so a package built
    // elsewhere does not take its surroundings with it. This happens after a failed copy too.
    if (QFileInfo(workDirectory).path() == uqx::phonePath("/tmp/.plixtmp"))
        J2ME_PLIX_RmRf(workDirectory);
    return isOut ? Status::Ok : Status::Failed;
}

// Shared by send and bundle. It opens the phone's folder without a RunningPhone, so it neither
// waits for a turn nor sweeps staging folders. `path` counts only when makeFile gives Ok, since it
// can be set before a failure.
bool pack(const Request& request, int (*makeFile)(int suiteId, QString& path))
{
    const int id = request.suiteId();
    openPhone(request);
    QString path;
    if (makeFile(id, path) != Status::Ok)
        return orComplain(false, QString("suite %1 is not installed or cannot be packed").arg(id));
    print("path=" + path);
    return true;
}

} // namespace

bool install(const Request& request)
{
    // The flag and the file are checked first, so wrong usage neither lays out a phone nor waits
    // for one.
    const short flag = installFlagOf(request);
    const QString file = request.file(0);
    return runInstall(request, [&](const StagingArea& staging) {
        // Only a descriptor goes on as the user's own path, because its JAR must be looked up
        // there. The others are staged here, and whatever has neither ending is treated as a JAR,
        // hand-over packages included.
        if (file.endsWith(".jad", Qt::CaseInsensitive))
            return installDescriptor(staging, file, flag);
        if (file.endsWith(".j2me.tar", Qt::CaseInsensitive))
            return installBundle(staging.add(file), flag);
        return installLocal(staging.add(file), {}, flag);
    });
}

bool installOverTheAir(const Request& request)
{
    const QString remoteJad = request.file(0);
    const QString remoteJar = request.file(1);
    return runInstall(request, [&](const StagingArea& staging) {
        const QString jad = staging.add(remoteJad);
        // The JAR is copied only after a successful preview, so a declined download takes no room
        // for it.
        if (const int status = previewDownload(jad); status != Status::Success)
            return Outcome{status};
        J2ME_PLIX_PackageManager manager;
        return installReceived(manager, staging.add(remoteJar), jad, Flag::kInteractive);
    });
}

bool check(const Request& request)
{
    const QString jar = request.file(0);
    const QString jad = request.operands.size() > 1 ? request.file(1) : QString();
    // Works on the user's files in place, with no staging and no phone. Success is Ok here, not
    // the Success of an install.
    const int status = J2ME_PLIX_MidletSuite(jar, jad).validateSuite();
    print(QString("status=%1").arg(status));
    return status == Status::Ok;
}

bool uninstall(const Request& request)
{
    const int id = request.suiteId();
    const RunningPhone phone(request);
    return orComplain(J2ME_PLIX_PackageManager().uninstall(id, true, 0),
                      QString("suite %1 is not installed or was not removed").arg(id));
}

bool move(const Request& request)
{
    const int id = request.suiteId();
    const QString& target = request.operands.at(1);
    // Narrower than --to of install: card2 is refused, and before the phone is touched.
    if (target != "phone" && target != "card1")
        throw UsageError{"a suite moves to phone or card1"};

    const RunningPhone phone(request);
    J2ME_PLIX_PackageManager manager;
    const bool moved = target == "phone" ? manager.moveToPhone(id, AM_Global::Phone)
                                         : manager.moveToCard(id, AM_Global::Card1);
    return orComplain(moved, QString("suite %1 was not moved").arg(id));
}

bool preload(const Request& request)
{
    // Must come before RunningPhone, as the right to change user has to be given up before any
    // thread starts. This first opening also makes the folder whose permissions are examined.
    stayRootIfPrivate(openPhone(request));
    const RunningPhone phone(request);
    J2ME_PLIX_PackageManager manager;
    // The second call runs only when the first did not give Ok, and its success is enough for the
    // command.
    return orComplain(manager.preloadJavaAll() == Status::Ok ||
                          manager.verifyPreloadJavaAll() == Status::Ok,
                      "not every factory suite could be installed");
}

bool send(const Request& request)
{
    return pack(request, makeHandOverPackage);
}

bool bundle(const Request& request)
{
    // Fits the signature that pack() takes, so it needs no wrapper; the bundle is not moved to the
    // outbox here.
    return pack(request, J2ME_JAM_Compress);
}

} // namespace appmanager

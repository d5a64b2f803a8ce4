/*
 * Installs and uninstalls native packages through the manager and checks the files, registries,
 * menu, dialogs and messages that result. The helpers of NativePackages clear the transcript and
 * queue the answers before they call the manager, so a test reads the dialogs of the latest call.
 * Many tests take a snapshot, do the work and compare. Others repeat the work while one file
 * operation after another fails or loses power, then run further native work, which has to settle
 * what was left. Some run the work in another program, for which alone a file system is small.
 */
#include "nativepm/qt_package_manager.h"
#include "platform/am/registry_manager.h"
#include "platform/config/uconfig.h"
#include "tests/nativepm/native_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/fault_injection.h"
#include "tests/support/qcop_listener.h"
#include "tests/support/small_device.h"

#include <QDataStream>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <gmock/gmock.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plix::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Registries = AM_RegistryManager;

// Switched off, it makes install() return true without a dialog, even while another holds the
// lock.
constexpr int kNativeInstallSwitch = 162;
constexpr char kFolder[] = "2a58c0d6-05c6-45aa-8938-63059d41a4e9";
// The location chooser's text for the card; install() below picks the entry by it.
constexpr char kCard[] = "Removable memory card";
constexpr char kInstallFailed[] = "Installation failed. Package invalid.";

// Gives the entry at a fixed path, with its group header, so callers pass the lines below the
// header alone.
TarEntry desktopEntry(const QByteArray& lines)
{
    return {"notes/notes.desktop", "[Desktop Entry]\n" + lines + '\n'};
}

// A small valid package: one directory with a desktop entry and a program. With an empty MIME type
// string the install does not create the MIME registry, on which
// AMimeRegistryThatCannotBeWrittenFailsInstallAndUninstall relies.
QList<TarEntry> notes(const QByteArray& mimeTypes = "text/plain")
{
    return {desktopEntry("Name=Notes\nExec=run\nMimeType=" + mimeTypes), {"notes/run", "program"}};
}

QString fileOf(Registries::RegFileType type)
{
    return Registries::getConfigFileName(type);
}

// A new UConfig for each call, so that the value comes from the file as the latest work left it.
QString entryOf(Registries::RegFileType type, const QString& group, const QString& key)
{
    return UConfig(fileOf(type)).readEntry(group, key);
}

QStringList menuItems()
{
    // Skipping empty parts turns a missing or empty entry into an empty list instead of a list of
    // one empty key.
    return entryOf(Registries::MenuTree, kFolder, "Items").split(';', Qt::SkipEmptyParts);
}

QString appsOn(AM_Global::Device device)
{
    return AM_Global::getInstalledQtDir(device);
}

class NativePackages : public NativeFixture {
protected:
    // Clears the transcript first, so that entry 0 is the location chooser and entry 1 the
    // progress dialog. The second answer closes the box at the end. Card2 is passed although the
    // chosen location decides where the package goes.
    bool install(const QString& file, const QString& location = "Phone")
    {
        dialogs().clearTranscript();
        dialogs().answer({choose(location), Key::Left});
        return manager.install(file, AM_Global::Card2);
    }

    AM_AppLnk installed(const QList<TarEntry>& entries, const QString& location = "Phone")
    {
        EXPECT_TRUE(install(package(entries), location));
        // A new application is appended to the menu, so the last key is the one just installed.
        // value() throws if that key leads to no application, which ends the test there.
        return AM_AppLnk::findNative(menuItems().value(menuItems().size() - 1)).value();
    }

    // Left answers the question with yes and then closes the result box; with the transcript
    // cleared, lastBox() is the box of this call.
    bool uninstall(const AM_AppLnk& app)
    {
        dialogs().clearTranscript();
        dialogs().answer({Key::Left, Key::Left});
        return manager.uninstall(app);
    }

    Shown lastBox() { return dialogs().prompts().last(); }

    AM_QtPackageManager manager;
};

TEST_F(NativePackages, APackageMadeByTarIsPlacedRegisteredAndAnnounced)
{
    usePhone("città");
    QCopListener registryManager("AM/RegistryiMgr/Channel");
    QCopListener homeScreen(AM_Global::kHomeViewChannel);
    const QByteArray lines = "[Desktop Entry]\nName=Città\nExec=bin/run\nIcon=small.png\n"
                             "BigIcon=big.png\nOsVersion=2.1\n";
    // The desktop entry is 98 bytes with its Domain line, and the program 4950, so 5048 bytes in
    // all: rounded down, that is the 4K expected under Size below.
    putFile(scratch("source/日記/app.desktop"), lines + "Domain=root\n");
    putFile(scratch("source/日記/bin/run"), QByteArray(4950, 'x'));
    const QString file = scratch("it's a.qpkg");
    outputOf({"tar", "czf", file, "日記"}, scratch("source"));

    ASSERT_TRUE(install(file));

    ASSERT_EQ(menuItems().size(), 1);
    const QString key = menuItems().first();
    const QString group =
        QString("[%1]\nAniIcon=\nAppID={%1}\nArgs=\nAttribute=4\nBigIcon=big.png\nDaemon=0\n"
                "Directory=日記\nEraseable=1\nExec=bin/run\nFixedAllPosition=0\nFixedPosition=0\n"
                "GroupID=uqx\nIcon=small.png\nInstalledDate=%2\nJavaId=-1\nMassStorageStatus=0\n"
                "Name=Città\nOsVersion=2.1\nQpkgFile=%3\nSize=4K\nType=2\nUserID=uqx\nVisible=1\n")
            .arg(key, QDate::currentDate().toString("yyyy/M/d"), file);
    EXPECT_EQ(contentOf(fileOf(Registries::PhoneRegistry)), group.toUtf8());
    // The entry arrives with its Domain value emptied, so the package's claim to root does not
    // survive the install.
    EXPECT_EQ(contentOf(appsOn(AM_Global::Phone) + "/日記/app.desktop"), lines + "Domain=\n");
    EXPECT_TRUE(QFileInfo(appsOn(AM_Global::Phone) + "/日記/bin/run").permission(QFile::ExeOther));
    EXPECT_TRUE(QDir(AM_Global::getInstalledQtTmpDir(AM_Global::Phone)).isEmpty());

    // The values that the dialog went through, in order: 3 and 8 are left out and 7 comes twice,
    // so a changed step in install() shows up here.
    EXPECT_THAT(dialogs().progressValues(), ElementsAre(1, 2, 4, 5, 6, 7, 7, 9, 10));
    EXPECT_EQ(dialogs().transcript().at(1).title, "Installing...");
    EXPECT_EQ(dialogs().transcript().at(1).totalSteps, 10);
    EXPECT_EQ(dialogs().transcript().at(1).rightKey, "Cancel");
    EXPECT_EQ(lastBox().title, "Install Complete");
    EXPECT_EQ(registryManager.take().size(), 1);
    EXPECT_EQ(homeScreen.take().size(), 1);
}

TEST_F(NativePackages, TheCardKeepsItsOwnApplicationsAndRegistry)
{
    QCopListener registryManager("AM/RegistryiMgr/Channel");
    const AM_AppLnk app = installed(notes(), kCard);

    EXPECT_EQ(contentOf(appsOn(AM_Global::Card1) + "/notes/run"), "program");
    // 63 bytes of files still count as 1K instead of 0K.
    EXPECT_EQ(entryOf(Registries::CardRegistry, app.getAppKey(), "Size"), "1K");
    EXPECT_FALSE(QFile::exists(fileOf(Registries::PhoneRegistry)));
    // The message carries its four arguments in the order of its signature: 2, the key, the folder
    // and -1.
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream << 2 << app.getAppKey() << QString(kFolder) << -1;
    EXPECT_THAT(registryManager.take(),
                ElementsAre(testing::Pair("InstallApp(int, QString, QString, int)", data)));

    EXPECT_TRUE(uninstall(app));
    EXPECT_TRUE(QDir(appsOn(AM_Global::Card1)).isEmpty());
    EXPECT_FALSE(AM_AppLnk::findNative(app.getAppKey()));
}

TEST_F(NativePackages, ANameIsTakenWhileItIsOnDiskOrInTheRegistry)
{
    EXPECT_EQ(installed(notes()).getDirectory(), "notes");
    const AM_AppLnk second = installed(notes());
    EXPECT_EQ(second.getDirectory(), "notes2");

    // notes3 is taken on disk alone and notes4 in the registry alone, so the next free name is
    // notes5.
    putFile(appsOn(AM_Global::Phone) + "/notes3/stray", {});
    UConfig registry(fileOf(Registries::PhoneRegistry));
    registry.writeEntry("planned", "Directory", "notes4");
    ASSERT_TRUE(registry.flush());
    EXPECT_EQ(installed(notes()).getDirectory(), "notes5");

    // The directory of an application that is still registered may come back with its card.
    ASSERT_TRUE(QDir(appsOn(AM_Global::Phone) + "/notes").removeRecursively());
    EXPECT_EQ(installed(notes()).getDirectory(), "notes6");
    EXPECT_EQ(menuItems().size(), 4);
    EXPECT_THAT(menuItems(), testing::Contains(second.getAppKey()));
}

TEST_F(NativePackages, AnApplicationTakenOffTheMenuStaysInstalled)
{
    const AM_AppLnk kept = installed(notes());
    // The application stays registered, so the next install must neither take its directory name
    // nor sweep it away as a leftover.
    ASSERT_TRUE(Registries().removeAppFromMainMenu(kept.getAppKey(), false)); // as a user may
    const Snapshot before = snapshot();

    const AM_AppLnk other = installed(notes());
    EXPECT_EQ(other.getDirectory(), "notes2");
    EXPECT_TRUE(uninstall(other));
    expectUnchanged(before);
    EXPECT_TRUE(AM_AppLnk::findNative(kept.getAppKey()));
}

TEST_F(NativePackages, MimeListsFollowInstallsAndUninstalls)
{
    // An empty part and a repeated type: X must still be listed once under each type.
    const AM_AppLnk x = installed(notes("text/plain;;image/png;text/plain;"));
    const AM_AppLnk y = installed(notes("text/plain"));
    const AM_AppLnk z = installed(notes("text/plain;image/png;audio/amr"));
    const auto lists = [&] {
        return QString(contentOf(fileOf(Registries::MimeRegistry)))
            .replace(x.getUuid().toString(), "X")
            .replace(y.getUuid().toString(), "Y")
            .replace(z.getUuid().toString(), "Z")
            .simplified();
    };
    EXPECT_EQ(lists(), "[text/plain] AppList=X;Y;Z [image/png] AppList=X;Z [audio/amr] AppList=Z");

    UConfig registry(fileOf(Registries::MimeRegistry));
    // AppID names one application picked for the type. Removing X makes text/plain fall to Y, the
    // first one left; image/png keeps Z; audio/amr keeps its X, as X is not in that list. Removing
    // Z then empties two lists, and their groups go with them.
    registry.writeEntry("text/plain", "AppID", x.getUuid().toString());
    registry.writeEntry("image/png", "AppID", z.getUuid().toString());
    registry.writeEntry("audio/amr", "AppID", x.getUuid().toString());
    ASSERT_TRUE(registry.flush());

    EXPECT_TRUE(uninstall(x));
    EXPECT_EQ(lists(), "[text/plain] AppList=Y;Z AppID=Y [image/png] AppList=Z AppID=Z "
                       "[audio/amr] AppList=Z AppID=X");
    EXPECT_TRUE(uninstall(z));
    EXPECT_EQ(lists(), "[text/plain] AppList=Y AppID=Y");
}

TEST_F(NativePackages, AnInstallThatDoesNotStartShowsNoMessageAndChangesNothing)
{
    const QString file = package(notes());
    const Snapshot before = snapshot();
    {
        // The lock is held by the test: with the switch on, install() fails on it, and with the
        // switch off it returns true in spite of it.
        const uqx::BusyLock held;
        EXPECT_FALSE(manager.install(file, AM_Global::Phone));
        setSwitch(kNativeInstallSwitch, false);
        EXPECT_TRUE(manager.install(file, AM_Global::Phone));
        setSwitch(kNativeInstallSwitch, true);
        EXPECT_FALSE(uqx::BusyLock()) << "gave up another's lock";
    }
    EXPECT_THAT(dialogs().transcript(), IsEmpty());

    // Right declines the location, which is no failure. Left then accepts it for a package as
    // large as the disk, which is refused. The two choosers are the only dialogs, so the refusal
    // shows no message of its own.
    dialogs().answer({Key::Right, Key::Left});
    EXPECT_TRUE(manager.install(file, AM_Global::Phone));
    EXPECT_FALSE(manager.install(hugePackage(), AM_Global::Phone));
    EXPECT_EQ(dialogs().transcript().size(), 2);
    expectUnchanged(before);
}

TEST_F(NativePackages, TheLockIsHeldUntilTheWorkIsDone)
{
    QStringList whileFree;
    // Called for the dialogs as they are shown. The temporary lock can be taken only while
    // install() does not hold it, and it is given up again at the end of the condition.
    dialogs().watch([&](const Screen& screen) {
        if (uqx::BusyLock())
            whileFree << screen.read().title;
    });
    installed(notes());
    dialogs().watch({});
    EXPECT_THAT(whileFree, ElementsAre("Installing...", "Install Complete")); // only its last step
}

/// The least room that the file system of a directory has had, as another process sees it while
/// it watches, from its construction to leastFreeBytes().
class RoomWatcher {
public:
    // The constructor returns only after the child has taken its first measurement and sent a
    // byte, so that work begun afterwards is watched from its start.
    explicit RoomWatcher(const QString& directory)
    {
        EXPECT_EQ(::pipe(m_stop), 0);
        EXPECT_EQ(::pipe(m_answer), 0);
        m_watcher = ::fork();
        if (m_watcher == 0) {
            ::close(m_stop[1]);
            quint64 least = freeBytesIn(directory);
            std::ignore = ::write(m_answer[1], "", 1);
            pollfd stop{m_stop[0], POLLIN, 0};
            // Each poll that times out after a millisecond leads to another sample. Closing the
            // write end of m_stop in leastFreeBytes() makes poll() report a hang-up and ends the
            // loop; for that the child has closed its own copy of that end.
            while (::poll(&stop, 1, 1) == 0)
                least = std::min(least, freeBytesIn(directory));
            std::ignore = ::write(m_answer[1], &least, sizeof least);
            ::_exit(0);
        }
        char ready = 0;
        std::ignore = ::read(m_answer[0], &ready, 1);
    }

    // Ends the watch, so it can be asked once for each watcher.
    quint64 leastFreeBytes()
    {
        ::close(m_stop[1]);
        quint64 least = 0;
        std::ignore = ::read(m_answer[0], &least, sizeof least);
        ::waitpid(m_watcher, nullptr, 0);
        return least;
    }

    static quint64 freeBytesIn(const QString& directory)
    {
        struct statfs usage {};
        ::statfs(directory.toUtf8().constData(), &usage);
        // Both factors are widened before the product, which could overflow a 32-bit type on a
        // large disk.
        return quint64(usage.f_bavail) * quint64(usage.f_bsize);
    }

private:
    int m_stop[2] = {-1, -1};
    int m_answer[2] = {-1, -1};
    pid_t m_watcher = -1;
};

TEST_F(NativePackages, APackageIsRefusedBeforeItUnpacksToMoreThanTheRoom)
{
    constexpr qint64 kMebibyte = qint64{1} << 20;
    // A package of a few kilobytes that unpacks to four mebibytes.
    const QString file =
        package(notes() + QList<TarEntry>{{"notes/data", QByteArray(4 * kMebibyte, 0)}});
    // The zeros shrink to under 64 KiB, so the size of the package file alone would not tell that
    // 2 MiB are too little.
    ASSERT_LT(QFileInfo(file).size(), 64 * 1024);
    const QString phone = path("/diska");
    const auto leaveRoom = [&](qint64 room) {
        return leaveRoomBelow(phone, scratch(QString("small phone %1").arg(room)), room);
    };
    // Tried in a child first, as the mount needs privileges; the result is 1 where it worked.
    if (runInChild([&] { return int(leaveRoom(kMebibyte)); }).result != 1)
        GTEST_SKIP() << "this process may not mount a file system";

    for (const auto& [room, fits] : {std::pair(2 * kMebibyte, false), {8 * kMebibyte, true}}) {
        SCOPED_TRACE(room);
        // Another program, so that the phone is small for it alone.
        ProgramBeside smallPhone([&] {
            if (!leaveRoom(room))
                return false;
            RoomWatcher watcher(phone);
            const quint64 before = RoomWatcher::freeBytesIn(phone);
            const bool installed = install(file);
            // Room counts as kept if it was never seen to fall by 64 KiB or more. A refused
            // package must keep it and show nothing but the chooser; a package that fits uses four
            // mebibytes and shows more dialogs.
            const bool keptRoom = watcher.leastFreeBytes() + 64 * 1024 > before;
            const bool showedNothing = dialogs().transcript().size() == 1; // the location chooser
            return installed == fits && keptRoom != fits && showedNothing != fits;
        });
        EXPECT_TRUE(smallPhone.finish());
    }
}

/// Bytes that no compression shrinks, so that a package file is as large as they are.
QByteArray noise(qsizetype size)
{
    // The size has to be a multiple of 4, since whole 32-bit words are filled and the rest would
    // stay uninitialized; 300 KiB make 76800 words. The size also seeds the generator, so the
    // bytes are the same in every run.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(size).fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                     size / qsizetype(sizeof(quint32)));
    return bytes;
}

// A package needs the room that its size asks for, or what it unpacks to where that is more, once:
// its private copy on the way takes none of it, even where /tmp lies on the phone.
TEST_F(NativePackages, APackageThatFitsTheRoomMeasuredBeforeItsCopyIsInstalled)
{
    constexpr qint64 kKibibyte = 1024;
    // About 300 KiB, so that it needs about 505 KiB by its size.
    const QList<TarEntry> dense =
        notes() + QList<TarEntry>{{"notes/dense", noise(300 * kKibibyte)}};
    const QList<TarEntry> spacious =
        dense + QList<TarEntry>{{"notes/zeros", QByteArray(1024 * kKibibyte, 0)}};
    struct Room {
        const char* what;
        QList<TarEntry> entries;
        qint64 room;
        bool tmpOnThePhone;
        bool fits;
    };
    // Unpacked, the first needs about 1324 KiB, far beyond the need by its size, and 1450 hold it.
    // In the second, the copy of about 300 KiB would leave 400 of 700, less than the 505 needed,
    // if the room were measured after it. In the third, 450 are below 505 even before a copy.
    const Room rooms[] = {
        {"unpacked beyond its size's need", spacious, 1450 * kKibibyte, false, true},
        {"its copy on the phone", dense, 700 * kKibibyte, true, true},
        {"too little room, its copy on the phone", dense, 450 * kKibibyte, true, false},
    };
    const QString phone = path("/diska");
    const QString tmp = path("/tmp");
    ASSERT_TRUE(QDir().mkpath(tmp));
    if (runInChild([&] {
            return int(leaveRoomBelow(phone, scratch("probe"), kKibibyte));
        }).result != 1)
        GTEST_SKIP() << "this process may not mount a file system";

    int scenario = 0;
    for (const Room& room : rooms) {
        SCOPED_TRACE(room.what);
        const QString file = package(room.entries);
        const QString work = scratch(QString("small phone %1").arg(++scenario));
        // Another program, so that the phone is small for it alone.
        ProgramBeside smallPhone([&] {
            // Bound over /tmp, this folder makes the private copy and the unpacked files draw on
            // the same small file system.
            const QString sharedTmp = work + "/.tmp";
            if (!leaveRoomBelow(phone, work, room.room) ||
                (room.tmpOnThePhone &&
                 !(QDir().mkpath(sharedTmp) &&
                   ::mount(sharedTmp.toUtf8(), tmp.toUtf8(), nullptr, MS_BIND, nullptr) == 0)))
                return false;
            const bool installed = install(file);
            const bool showedNothing = dialogs().transcript().size() == 1; // the location chooser
            return installed == room.fits && showedNothing != room.fits;
        });
        EXPECT_TRUE(smallPhone.finish());
    }
}

TEST_F(NativePackages, AnUninstallFreesAFullPhone)
{
    const AM_AppLnk app =
        installed(notes() + QList<TarEntry>{{"notes/data", QByteArray(256 * 1024, 'x')}});
    const QString phone = path("/diska");
    if (runInChild([&] { return int(leaveRoomBelow(phone, scratch("probe"), 0)); }).result != 1)
        GTEST_SKIP() << "this process may not mount a file system";

    // Another program, so that the phone is full for it alone.
    ProgramBeside fullPhone([&] {
        // With no room left, the uninstall has to get by without new space, remove the directory
        // and still report success.
        return leaveRoomBelow(phone, scratch("full phone"), 0) && uninstall(app) &&
               lastBox().title == "Uninstall Complete" && !AM_AppLnk::findNative(app.getAppKey()) &&
               !QFileInfo::exists(appsOn(AM_Global::Phone) + '/' + app.getDirectory());
    });
    EXPECT_TRUE(fullPhone.finish());
}

TEST_F(NativePackages, APackageThatGrowsOnceItsRoomIsCountedIsNotCopied)
{
    constexpr qint64 kMebibyte = qint64{1} << 20;
    const QString file = package(notes());
    const QString tmp = path("/tmp");
    ASSERT_TRUE(QDir().mkpath(tmp));
    if (runInChild([&] { return int(leaveRoomBelow(tmp, scratch("probe"), kMebibyte)); }).result !=
        1)
        GTEST_SKIP() << "this process may not mount a file system";

    ProgramBeside smallPhone([&] {
        // The phone has 8 MiB and /tmp 32 MiB, enough for the small package; grown to 64 MiB, it
        // would overrun both.
        if (!leaveRoomOnPhone(scratch("small phone"), 8 * kMebibyte) ||
            !leaveRoomBelow(tmp, scratch("small tmp"), 32 * kMebibyte))
            return false;
        // The progress dialog appears once the room is counted.
        dialogs().watch([&](const Screen& screen) {
            if (screen.read().title == "Installing...")
                std::ignore = QFile::resize(file, 64 * kMebibyte);
        });
        RoomWatcher watcher(tmp);
        const quint64 before = RoomWatcher::freeBytesIn(tmp);
        const bool installed = install(file);
        dialogs().watch({});
        // The file must be 64 MiB at the end, which proves that it grew, and /tmp must have lost
        // less than one mebibyte.
        return !installed && QFileInfo(file).size() == 64 * kMebibyte &&
               watcher.leastFreeBytes() + kMebibyte > before;
    });
    EXPECT_TRUE(smallPhone.finish());
}

TEST_F(NativePackages, BadAndHostilePackagesAreRefusedAndChangeNothing)
{
    // An application already installed, so that damage to it would show in the snapshot.
    installed(notes());
    // It starts like a desktop entry, so a link or an absolute path to it would find plausible
    // contents.
    const QString victim = putFile(path("/diska/victim"), "[Desktop Entry]\n");
    const TarEntry program{"notes/bin/run", "program"};
    const TarEntry entry = desktopEntry("Exec=bin/run");
    // The byte E0 before a slash is no valid UTF-8. The Exec line with a zero byte needs its
    // length of 12: read as a C string, it would end after the two dots.
    QList<HostileTar> cases{
        {"nothing", {}},
        {"no directory", {{"notes.desktop", entry.content}}},
        {"two directories", {entry, tarDirectory("other/")}},
        {"a file beside the directory", {entry, {"readme"}}},
        {"no desktop entry", {program, tarDirectory("notes/a.desktop/"), {"notes/.b.desktop"}}},
        {"two desktop entries", {entry, {"notes/other.desktop"}}},
        {"a hidden directory", {{".notes/notes.desktop", entry.content}}},
        {"a hidden file beside the directory", {entry, {".notes"}}},
        {"a hidden directory beside the directory", {entry, tarDirectory(".cache/")}},
        {"a directory name that is not UTF-8", {{"citt\xE0/notes.desktop", entry.content}}},
        {"huge desktop entry", {desktopEntry(QByteArray(100'000, '#'))}},
        {"program above the package", {desktopEntry("Exec=../../../victim")}},
        {"absolute program", {desktopEntry("Exec=" + victim.toUtf8())}},
        {"program name cut short", {desktopEntry(QByteArray("Exec=..\0/run", 12))}},
        {"program is a link",
         {desktopEntry("Exec=run"), program, tarSymlink("notes/run", "bin/run")}},
        {"program behind a link",
         {desktopEntry("Exec=way/run"), program, tarSymlink("notes/way", "bin")}},
        {"desktop entry is a link", {{"notes/a", entry.content}, tarSymlink(entry.name, "a")}},
        {"desktop entry is a link out", {tarSymlink(entry.name, victim.toUtf8())}},
    };
    // The hostile entries follow a valid package, so the refusal cannot come from something
    // missing.
    for (const HostileTar& hostile : hostileTars("notes", path("/diska")))
        cases.append({hostile.what, notes() + hostile.entries});

    const Snapshot before = snapshot();
    const QFile::Permissions permissions = QFile::permissions(victim);
    for (const auto& [what, entries] : std::as_const(cases)) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(install(package(entries)));
        EXPECT_EQ(lastBox().title, kInstallFailed);
        expectUnchanged(before);
    }
    // An install makes the program executable for others; done to a path outside the package, that
    // would change the victim's mode and not its contents.
    EXPECT_EQ(QFile::permissions(victim), permissions);
    EXPECT_EQ(outputOf({"ls", "-A", AM_Global::getInstalledQtTmpDir(AM_Global::Phone)}), "");

    EXPECT_FALSE(install(putFile(scratch("text"), "no archive")));
    // No archive: the steps from 4 to 7 are left out and the dialog goes straight on to its last
    // two.
    EXPECT_THAT(dialogs().progressValues(), ElementsAre(1, 2, 9, 10));
    EXPECT_EQ(lastBox().text, "OK");
    EXPECT_TRUE(lastBox().hasIcon);
}

TEST_F(NativePackages, HiddenFilesOfOthersInTheTemporaryDirectoryAreKept)
{
    const QString unpacked = AM_Global::getInstalledQtTmpDir(AM_Global::Phone);
    // Names with a leading dot that no package put there: an install must not sweep them away, nor
    // take them for a second entry of the package.
    putFile(unpacked + "/.kept", "kept");
    putFile(unpacked + "/.kept2/x", "kept");
    installed(notes());
    // A second entry is refused whether or not the directory already holds its name.
    for (const TarEntry& beside : {TarEntry{".cache/ballast"}, TarEntry{".kept", "replaced"},
                                   TarEntry{".kept2/y", "added"}, tarDirectory(".kept2/")}) {
        SCOPED_TRACE(qPrintable(beside.name));
        EXPECT_FALSE(install(package(notes() + QList{beside})));
        // These three keys also mean that nothing of the refused package, such as notes, is left
        // unpacked.
        EXPECT_THAT(snapshotOf(unpacked).keys(), ElementsAre(".kept", ".kept2", ".kept2/x"));
        EXPECT_EQ(contentOf(unpacked + "/.kept"), "kept");
    }
}

TEST_F(NativePackages, CancellingTheProgressDialogStopsNothing)
{
    // Cancelled in the midst of the ten steps, the install still has to run to its end.
    dialogs().cancelProgressAt(4);
    const AM_AppLnk app = installed(notes());
    EXPECT_EQ(contentOf(appsOn(AM_Global::Phone) + "/notes/run"), "program");
    EXPECT_THAT(menuItems(), ElementsAre(app.getAppKey()));
    EXPECT_THAT(dialogs().takeProblems(), IsEmpty());
}

TEST_F(NativePackages, LinksOnAPreparedCardLeadNowhere)
{
    const QString phone = path("/diska/own");
    putFile(phone + "/victim/data", "data");
    // If the link were followed, .way/planted would be written into the phone's folder.
    ASSERT_TRUE(QFile::link(phone, AM_Global::getInstalledQtTmpDir(AM_Global::Card1) + "/.way"));
    Snapshot before = snapshot();
    EXPECT_FALSE(install(package(notes() + QList<TarEntry>{{".way/planted"}}), kCard));
    expectUnchanged(before);

    // Next the card's whole application directory becomes such a link: followed, it would let an
    // install place files on the phone, and the uninstall of a made-up application in victim
    // delete the phone's victim.
    ASSERT_TRUE(QDir().rmdir(appsOn(AM_Global::Card1)));
    ASSERT_TRUE(QFile::link(phone, appsOn(AM_Global::Card1)));
    before = snapshot();
    EXPECT_FALSE(install(package(notes()), kCard));
    EXPECT_FALSE(uninstall({"key", "Notes", QUuid::createUuid(), "victim", AM_Global::Card1}));
    expectUnchanged(before);
}

bool renamed(const QString& from, const QString& to)
{
    return ::rename(from.toUtf8(), to.toUtf8()) == 0;
}

QString systemFolderOf(AM_Global::Device device)
{
    return QFileInfo(appsOn(device)).path();
}

// A prepared card may put a link at any level of its system folder, to a folder of root's that
// looks like the real one: neither an install onto the card nor the uninstall of its application
// empties, unpacks into or removes anything there.
TEST_F(NativePackages, ALinkAtAnyLevelOfTheCardsSystemFolderLeadsNowhere)
{
    const QString system = systemFolderOf(AM_Global::Card1);
    int scenario = 0;
    // The link replaces the whole system folder first, then the unpacking folder, then the
    // application directory.
    for (const QString level : {"", "/unpacked", "/apps"}) {
        SCOPED_TRACE(qPrintable("the system folder" + level));
        const AM_AppLnk app = installed(notes(), kCard);
        putFile(system + "/unpacked/left", "left");
        const QString victim = scratch(QString("root's own %1").arg(++scenario));
        ASSERT_TRUE(QDir().mkpath(victim));
        ASSERT_EQ(::chmod(victim.toUtf8(), 0700), 0);
        // A faithful copy, with the left-over file and the application, so a followed link would
        // find just what the manager expects to empty or remove.
        outputOf({"cp", "-a", system, victim + "/.system"});
        const QString real = system + level;
        ASSERT_TRUE(renamed(real, real + ".real"));
        ASSERT_TRUE(QFile::link(victim + "/.system" + level, real));
        const Snapshot before = snapshotOf(victim);

        EXPECT_FALSE(install(package(notes()), kCard));
        // Success or not is left open here; what counts is that nothing behind the link changes.
        std::ignore = uninstall(app);
        EXPECT_THAT(changesBetween(before, snapshotOf(victim)), IsEmpty());

        // Removes the link and not its target. With the real folder back, the uninstall must
        // succeed, whatever the attempt above has done.
        ASSERT_TRUE(QFile::remove(real));
        ASSERT_TRUE(renamed(real + ".real", real));
        EXPECT_TRUE(uninstall(app));
    }
    EXPECT_TRUE(install(package(notes())));
}

/// A package of one application with many files, so that tar is at work for a while after it has
/// made the application's directory.
QList<TarEntry> notesWithManyFiles()
{
    constexpr int kFiles = 300;
    QList<TarEntry> entries = notes();
    for (int file = 0; file < kFiles; ++file)
        entries.append({"notes/part" + QByteArray::number(file), "part"});
    return entries;
}

// The card's owner owns its unpacking folder, and while tar unpacks into it keeps swapping the
// application's directory that tar made for a link to a folder of root's: tar writes nothing there,
// round after round.
TEST_F(NativePackages, AnUnpackingFolderThatTheCardsOwnerMayWriteLeadsTarNowhere)
{
    constexpr uid_t kCardOwner = 4321;
    constexpr int kRounds = 4;
    const QByteArray unpacked = AM_Global::getInstalledQtTmpDir(AM_Global::Card1).toUtf8();
    ASSERT_EQ(::chown(unpacked.constData(), kCardOwner, kCardOwner), 0);
    const QString victim = scratch("root's own");
    ASSERT_TRUE(QDir().mkpath(victim));
    // Mode 0700 keeps the other user out, so whatever appears in the folder was written by the
    // install.
    ASSERT_EQ(::chmod(victim.toUtf8(), 0700), 0);
    const QByteArray target = victim.toUtf8();
    const QByteArray made = unpacked + "/notes";
    const QString file = package(notesWithManyFiles());
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        {
            const ProgramOfAnotherUser owner(kCardOwner, [&] {
                char aside[PATH_MAX];
                for (unsigned swapped = 0;;) {
                    struct stat status {};
                    // A link already in place is no directory, so the loop waits here until a real
                    // one is made again.
                    if (::lstat(made.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
                        continue;
                    // A new name for each swap, as rename() fails onto a directory that is not
                    // empty.
                    std::snprintf(aside, sizeof aside, "%s/.aside%u", unpacked.constData(),
                                  ++swapped);
                    if (::rename(made.constData(), aside) == 0)
                        std::ignore = ::symlink(target.constData(), made.constData());
                }
            });
            std::ignore = install(file, kCard);
        }
        EXPECT_THAT(QDir(victim).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                    IsEmpty());
    }
}

// One made under a file-creation mask that let everyone write it is still root's own.
TEST_F(NativePackages, AnUnpackingFolderOfRootsThatOthersMayWriteIsClosedAndUsed)
{
    const QString unpacked = AM_Global::getInstalledQtTmpDir(AM_Global::Phone);
    // Other than in the test above, the folder still belongs to root: the install has to take away
    // the others' write permission and go on.
    ASSERT_EQ(::chmod(unpacked.toUtf8(), 0777), 0);
    EXPECT_TRUE(install(package(notes())));
    EXPECT_EQ(QFileInfo(unpacked).permissions() & QFileDevice::WriteOther, 0);
}

/// Swaps the card's system folder for a link to the phone's from another process, as the card's
/// owner could, as soon as a native install or uninstall has noted its work.
class SwapOnceNoted {
public:
    // Returns once the child has its watch in place and says so, since a note made before that
    // would go unseen.
    SwapOnceNoted(const QString& card, const QString& phone) : m_card(card)
    {
        EXPECT_EQ(::pipe(m_stop), 0);
        EXPECT_EQ(::pipe(m_ready), 0);
        m_swapper = ::fork();
        if (m_swapper == 0) {
            ::close(m_stop[1]);
            ::_exit(swapOnceNoted(phone) ? 0 : 1);
        }
        char ready = 0;
        std::ignore = ::read(m_ready[0], &ready, 1);
    }

    ~SwapOnceNoted()
    {
        ::close(m_stop[0]);
        ::close(m_ready[0]);
        ::close(m_ready[1]);
        // Undoes the swap, so that the test can go on with the real card; without a swap there is
        // no link and nothing to undo.
        if (QFileInfo(m_card).isSymLink()) {
            EXPECT_TRUE(QFile::remove(m_card) && renamed(m_card + ".real", m_card));
        }
    }

    // A copy would close the same descriptors a second time.
    Q_DISABLE_COPY_MOVE(SwapOnceNoted)

    /// Whether the card was swapped. What was noted before this is called is seen first.
    bool finish()
    {
        ::close(m_stop[1]);
        // Closing the write end wakes the child out of its endless poll. It exits with 0 only
        // after a swap, so another status means that no note came or that the watch or the swap
        // failed.
        int status = -1;
        return ::waitpid(m_swapper, &status, 0) == m_swapper && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

private:
    bool swapOnceNoted(const QString& phone)
    {
        const int events = ::inotify_init();
        if (events < 0 ||
            ::inotify_add_watch(events, phone.toUtf8(), IN_CREATE | IN_MOVED_TO) < 0 ||
            ::write(m_ready[1], "", 1) != 1)
            return false;
        pollfd watched[] = {{events, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        // Aligned for the cast below, which reads event records straight out of the buffer.
        alignas(inotify_event) char buffer[4096];
        // Pending events are dealt with even if the stop has come as well; the loop ends when the
        // stop alone is ready.
        while (::poll(watched, 2, -1) > 0 && (watched[0].revents & POLLIN) != 0) {
            const ssize_t size = ::read(events, buffer, sizeof buffer);
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // The name may be padded with zero bytes, so it is read as a C string. The watch
                // covers IN_MOVED_TO as well as IN_CREATE, for a note that gets its name by a
                // rename.
                if (event->len > 0 && QByteArrayView(static_cast<const char*>(event->name))
                                          .startsWith(".apps-pending-"))
                    return renamed(m_card, m_card + ".real") && QFile::link(phone, m_card);
                // Records vary in length: the header is followed by len bytes of name.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

    QString m_card;
    int m_stop[2] = {-1, -1};
    int m_ready[2] = {-1, -1};
    pid_t m_swapper = -1;
};

// The phone and the card each hold an application in a directory of the same name; the card's
// owner swaps the card's system folder for a link to the phone's while the card's application is
// being uninstalled. Whatever step the swap meets, the phone's application stays whole.
TEST_F(NativePackages, ACardSwappedForALinkToThePhoneMidUninstallLeavesThePhoneAlone)
{
    constexpr int kRounds = 4;
    const AM_AppLnk onPhone = installed(notes());
    const QString phoneApp = appsOn(AM_Global::Phone) + '/' + onPhone.getDirectory();
    const Snapshot phoneAppBefore = snapshotOf(phoneApp);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const AM_AppLnk onCard = installed(notes(), kCard);
        // The names have to match, or the swapped link would not lead to the phone's application.
        ASSERT_EQ(onCard.getDirectory(), onPhone.getDirectory());
        {
            SwapOnceNoted swap(systemFolderOf(AM_Global::Card1), systemFolderOf(AM_Global::Phone));
            // May fail or succeed, depending on the step that the swap meets; the end of this
            // block puts the card back before the checks.
            std::ignore = uninstall(onCard);
            EXPECT_TRUE(swap.finish());
        }
        EXPECT_THAT(changesBetween(phoneAppBefore, snapshotOf(phoneApp)), IsEmpty());
        EXPECT_TRUE(AM_AppLnk::findNative(onPhone.getAppKey()));
        EXPECT_TRUE(uninstall(onCard)); // now that the card is itself again
    }
}

TEST_F(NativePackages, WhicheverFileOperationFailsTheInstallIsWholeOrUndone)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    installed(notes());
    const QString file = package(notes("text/plain;image/png"));
    const Snapshot before = snapshot();

    int failures = 0;
    Fault fault;
    // All rounds share one phone, so each has to leave it exactly as before; a last round without
    // a fault is checked as well.
    for (int nth = 1; nth == 1 || !fault.isEmpty(); ++nth) {
        bool succeeded = false;
        fault = failFileOperation(nth, [&] { succeeded = install(file); });
        SCOPED_TRACE(qPrintable(fault));
        if (succeeded) {
            const AM_AppLnk app = AM_AppLnk::findNative(menuItems().value(1)).value();
            EXPECT_EQ(contentOf(appsOn(AM_Global::Phone) + "/notes2/run"), "program");
            EXPECT_EQ(entryOf(Registries::MimeRegistry, "image/png", "AppList"),
                      app.getUuid().toString());
            EXPECT_TRUE(uninstall(app));
            // What failed may have been the removal of the package's private copy.
            outputOf({"find", path("/tmp/.plixtmp"), "-mindepth", "1", "-delete"});
        } else {
            ++failures;
            EXPECT_EQ(lastBox().title, kInstallFailed);
        }
        // Asserted, as a remainder would spoil the comparison in the following rounds.
        ASSERT_THAT(changesBetween(before, snapshot()), IsEmpty());
        ASSERT_TRUE(uqx::BusyLock());
    }
    EXPECT_GT(failures, 0);
}

TEST_F(NativePackages, UninstallAsksFirstAndRemovesOnlyThatApplication)
{
    installed(notes());
    const Snapshot withOne = snapshot();
    const AM_AppLnk app = installed(notes());
    const Snapshot withTwo = snapshot();

    dialogs().answer(Key::Right);
    // Declining is no failure and returns true.
    EXPECT_TRUE(manager.uninstall(app));
    EXPECT_EQ(lastBox().text, "Would you like to uninstall Notes?");
    expectUnchanged(withTwo);

    // An uninstall works while the test holds the lock, unlike an install.
    const uqx::BusyLock held;
    EXPECT_TRUE(uninstall(app));
    EXPECT_THAT(dialogs().progressValues(), ElementsAre(1, 2, 5, 7, 8, 10));
    EXPECT_EQ(dialogs().transcript().at(1).title, "Uninstalling...");
    EXPECT_EQ(lastBox().title, "Uninstall Complete");
    expectUnchanged(withOne);

    EXPECT_TRUE(uninstall(app)) << "a directory that is already gone is no failure";
}

TEST_F(NativePackages, UninstallRemovesNothingForADirectoryNameThatIsNotItsOwn)
{
    const AM_AppLnk app = installed(notes());
    const Snapshot before = snapshot();
    // Joined to the application directory, the empty name and one dot give that directory itself,
    // two dots its parent, ../apps the same directory again and other/../notes the right one by a
    // detour; the last starts with a zero byte and would be empty as a C string.
    for (const QString& name :
         QStringList{"", ".", "..", "../apps", "other/../notes", QChar(0) + QString("x")}) {
        SCOPED_TRACE(qPrintable(name));
        EXPECT_FALSE(uninstall({app.getAppKey(), "Notes", app.getUuid(), name, AM_Global::Phone}));
        EXPECT_EQ(lastBox().title, "Uninstall Failed");
        expectUnchanged(before);
    }
}

TEST_F(NativePackages, AnApplicationWhoseDirectoryStaysCanBeUninstalledAgain)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    // The first failing removal that keeps the directory once its removal has begun, whatever
    // other removals come before it.
    for (int nth = 1;; ++nth) {
        usePhone(QString("removal %1").arg(nth));
        const AM_AppLnk app = installed(notes());
        const QDir directory(appsOn(AM_Global::Phone) + '/' + app.getDirectory());
        const auto entries = [&] { return directory.entryList(QDir::AllEntries | QDir::Hidden); };
        const QStringList whole = entries();
        bool isUninstalled = true;
        const Fault fault =
            failFileOperationOf(Operations::Removals, nth, [&] { isUninstalled = uninstall(app); });
        ASSERT_FALSE(fault.isEmpty()) << "no failing removal kept the directory";
        // Skips faults that left nothing of the directory, and those that struck before anything
        // in it was removed; what is left is a directory emptied in part.
        if (!directory.exists() || entries() == whole)
            continue;
        SCOPED_TRACE(qPrintable(fault));
        EXPECT_FALSE(isUninstalled);
        EXPECT_EQ(lastBox().title, "Uninstall Failed");
        // The menu item has to outlast the failure, or the user could not start the uninstall
        // again.
        EXPECT_THAT(menuItems(), ElementsAre(app.getAppKey()));

        EXPECT_TRUE(uninstall(app));
        EXPECT_THAT(menuItems(), IsEmpty());
        return;
    }
}

TEST_F(NativePackages, AnApplicationThatStaysInTheMenuCanBeUninstalledAgain)
{
    const AM_AppLnk app = installed(notes());
    const QString tree = fileOf(Registries::MenuTree);
    // A directory in the file's place makes the menu tree impossible to write, while the real one
    // is kept for later.
    ASSERT_TRUE(QFile::rename(tree, scratch("tree")) && QDir().mkdir(tree));
    EXPECT_FALSE(uninstall(app));
    EXPECT_EQ(lastBox().title, "Uninstall Failed");
    EXPECT_TRUE(AM_AppLnk::findNative(app.getAppKey()));

    ASSERT_TRUE(QDir().rmdir(tree) && QFile::rename(scratch("tree"), tree));
    EXPECT_TRUE(uninstall(app));
    EXPECT_THAT(menuItems(), IsEmpty());
}

TEST_F(NativePackages, AMimeRegistryThatCannotBeWrittenFailsInstallAndUninstall)
{
    // No MIME types, so the registry file does not exist yet and a directory can take its name.
    const AM_AppLnk app = installed(notes(""));
    ASSERT_TRUE(QDir().mkdir(fileOf(Registries::MimeRegistry)));
    EXPECT_FALSE(install(package(notes())));
    EXPECT_THAT(menuItems(), ElementsAre(app.getAppKey()));
    expectNativeApplicationsWhole();

    // Unlike with an unwritable menu tree, the menu item is gone after this failure; the next
    // install has to finish the rest.
    EXPECT_FALSE(uninstall(app));
    EXPECT_EQ(lastBox().title, "Uninstall Failed");
    EXPECT_THAT(menuItems(), IsEmpty());

    // Once the registry can be read, the next native work finishes both.
    ASSERT_TRUE(QDir().rmdir(fileOf(Registries::MimeRegistry)));
    installed(notes());
    EXPECT_THAT(UConfig(fileOf(Registries::PhoneRegistry)).getGroupsKeyList(),
                ElementsAre(menuItems().value(0)));
    expectNativeApplicationsWhole();
}

TEST_F(NativePackages, UninstallTakesTheFirstEntryAndOneSeparatorOffEachList)
{
    const QUuid x = QUuid::createUuid();
    const QString X = x.toString();
    const QString Y = QUuid::createUuid().toString();
    const QString Z = QUuid::createUuid().toString();
    struct Case {
        QString list;
        // The AppID entry; none is written where this is empty.
        QString picked;
        QString listAfter; ///< null when the type is dropped
        QString pickedAfter;
    };
    // One separator goes with the removed entry and the others are kept: X;;Y becomes ;Y, and Y;;X
    // becomes Y with one semicolon. X;Y;X loses its first X alone, yet the pick moves on to Y.
    // Where X is not in the list, a pick of X stays.
    const Case cases[] = {
        {X, X, {}, {}},
        {X + ';' + Y, X, Y, Y},
        {Y + ';' + X, Y, Y, Y},
        {Y + ';' + X + ';' + Z, X, Y + ';' + Z, Y},
        {X + ";;" + Y, Z, ";" + Y, Z},
        {Y + ";;" + X, {}, Y + ';', {}},
        {X + ';' + Y + ';' + X, X, Y + ';' + X, Y},
        {Y + ';' + Z, X, Y + ';' + Z, X},
    };
    UConfig registry(fileOf(Registries::MimeRegistry));
    for (int n = 0; n < std::ssize(cases); ++n) {
        registry.writeEntry(QString::number(n), "AppList", cases[n].list);
        if (!cases[n].picked.isEmpty())
            registry.writeEntry(QString::number(n), "AppID", cases[n].picked);
    }
    ASSERT_TRUE(registry.flush());

    EXPECT_TRUE(manager.uninstallModifyDatabase({"key", "Notes", x, "notes", AM_Global::Phone}));
    const UConfig after(fileOf(Registries::MimeRegistry));
    for (int n = 0; n < std::ssize(cases); ++n) {
        SCOPED_TRACE(qPrintable(cases[n].list));
        EXPECT_EQ(after.readEntry(QString::number(n), "AppList"), cases[n].listAfter);
        EXPECT_EQ(after.readEntry(QString::number(n), "AppID"), cases[n].pickedAfter);
    }
}

/// The native applications that the phone's registry lists.
qsizetype nativeAppsOnPhone()
{
    const UConfig registry(fileOf(Registries::PhoneRegistry), true);
    const QStringList keys = registry.getGroupsKeyList();
    return std::ranges::count_if(
        keys, [&](const QString& key) { return registry.readNumEntry(key, "JavaId") == -1; });
}

TEST_F(NativePackages, AFailedFlushOrRemovalAnywhereIsReportedAsTheStateIs)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    const QString file = package(notes("text/plain"));
    int faults = 0;
    for (const auto& [failInstall, kind] :
         {std::pair(true, Operations::Flushes), std::pair(true, Operations::Removals),
          std::pair(false, Operations::Flushes), std::pair(false, Operations::Removals)}) {
        for (int nth = 1;; ++nth, ++faults) {
            // A phone of its own for each round, since a fault may leave remains that the next
            // round must not see.
            usePhone(QString("%1-%2-%3").arg(failInstall).arg(int(kind)).arg(nth));
            const AM_AppLnk bystander = installed(notes(""));
            const std::optional<AM_AppLnk> victim =
                failInstall ? std::nullopt : std::optional(installed(notes()));
            bool succeeded = false;
            const Fault fault = failFileOperationOf(
                kind, nth, [&] { succeeded = victim ? uninstall(*victim) : install(file); });
            if (fault.isEmpty())
                break;
            SCOPED_TRACE(qPrintable(fault));

            // An install is reported done when it is whole, an uninstall when nothing is left; an
            // unrelated install then finds both as they were reported, and the rest whole.
            if (failInstall) {
                // Two are the bystander and the new application, so success has to mean that both
                // are registered, and failure that they are not.
                EXPECT_EQ(succeeded, nativeAppsOnPhone() == 2);
                if (succeeded)
                    expectNativeApplicationsWhole();
            } else if (succeeded) {
                EXPECT_FALSE(AM_AppLnk::findNative(victim->getAppKey()));
            }
            installed(notes("image/png"));
            expectNativeApplicationsWhole();
            EXPECT_TRUE(AM_AppLnk::findNative(bystander.getAppKey()));
            if (failInstall) {
                // The install just above adds one more: three after a success, two after a failure
                // that was undone.
                EXPECT_EQ(nativeAppsOnPhone(), succeeded ? 3 : 2);
            } else if (succeeded) {
                EXPECT_FALSE(AM_AppLnk::findNative(victim->getAppKey()));
            }
            if (HasFailure())
                return;
        }
    }
    EXPECT_GT(faults, 10);
    RecordProperty("fault_points", faults);
}

/// A power cut during an install or an uninstall, on the phone or the card; each is a test of its
/// own, as each visits every file operation of its work.
class CutNativeWork : public NativePackages,
                      public testing::WithParamInterface<std::tuple<const char*, bool>> {};

TEST_P(CutNativeWork, TheNextInstallOrUninstallSettlesIt)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    const QString location = std::get<0>(GetParam());
    const bool cutInstall = std::get<1>(GetParam());
    const QString file = package(notes("text/plain"));
    int cuts = 0;
    for (int nth = 1;; ++nth, ++cuts) {
        usePhone(QString("%1-%2-%3").arg(location.left(5)).arg(cutInstall).arg(nth));
        const QString bystander = installed(notes(""), location).getAppKey();
        const std::optional<AM_AppLnk> victim =
            cutInstall ? std::nullopt : std::optional(installed(notes(), location));
        const Fault cut = cutPowerAtFileOperation(
            nth, [&] { victim ? uninstall(*victim) : install(file, location); });
        if (cut.isEmpty())
            break;
        SCOPED_TRACE(qPrintable(location + ": " + cut));

        // This install has two tasks: to settle what the cut left and to succeed itself.
        const AM_AppLnk next = installed(notes(), location);
        EXPECT_THAT(QDir(path("/tmp/.plixtmp")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                    IsEmpty())
            << "the cut install's private copy of the package stays";
        expectNativeApplicationsWhole();
        EXPECT_THAT(menuItems(), testing::Contains(bystander));
        EXPECT_TRUE(uninstall(next));
        expectNativeApplicationsWhole();
        EXPECT_FALSE(entryOf(Registries::MimeRegistry, "text/plain", "AppList")
                         .contains(next.getUuid().toString()));
        if (HasFailure())
            return;
    }
    EXPECT_GT(cuts, 15);
    RecordProperty("kill_points", cuts);
}

INSTANTIATE_TEST_SUITE_P(Each, CutNativeWork,
                         testing::Combine(testing::Values("Phone", kCard), testing::Bool()),
                         [](const auto& test) {
                             // Test names may hold letters, digits and underscores only, so the
                             // card's text with its spaces cannot serve; the four names run from
                             // OnPhoneInstall to OnCardUninstall.
                             return std::string(std::get<0>(test.param) == QString("Phone")
                                                    ? "OnPhone"
                                                    : "OnCard") +
                                    (std::get<1>(test.param) ? "Install" : "Uninstall");
                         });

TEST_F(NativePackages, TheSettleKeepsOtherApplicationsAndThoseOfACardThatIsOut)
{
    const AM_AppLnk onCard = installed(notes(), kCard);
    // Groups that no native install of ours writes, none with a directory below ours.
    const struct {
        // A native install writes Type 2 and Eraseable 1, and its key is the AppID without the
        // braces. The first two groups differ in Eraseable, the first in Type too, and the third
        // in its key, so none may be taken for a leftover although their directory is missing.
        const char* key;
        const char* type;
        const char* eraseable;
        const char* appId;
    } others[] = {
        {"clock-key", "1", "0", "{11111111-1111-1111-1111-111111111111}"},
        {"fixed-key", "2", "0", "{22222222-2222-2222-2222-222222222222}"},
        {"33333333-3333-3333-3333-333333333333", "2", "1",
         "{44444444-4444-4444-4444-444444444444}"},
    };
    UConfig registry(fileOf(Registries::PhoneRegistry));
    QStringList items = menuItems();
    for (const auto& other : others) {
        const std::pair<const char*, const char*> entries[] = {
            {"AppID", other.appId},         {"Attribute", "4"},
            {"Directory", "clock"},         {"JavaId", "-1"},
            {"Eraseable", other.eraseable}, {"Type", other.type}};
        for (const auto& [key, value] : entries)
            registry.writeEntry(other.key, key, value);
        items.append(other.key);
    }
    ASSERT_TRUE(registry.flush());
    UConfig tree(fileOf(Registries::MenuTree));
    tree.writeEntry(kFolder, "Items", items.join(';'));
    ASSERT_TRUE(tree.flush());

    // With the card out, its application cannot be seen on disk; that must not count as an
    // application that has lost its directory.
    removeCard();
    EXPECT_TRUE(uninstall(installed(notes())));
    insertCard();
    EXPECT_EQ(menuItems(), items);
    EXPECT_TRUE(AM_AppLnk::findNative(onCard.getAppKey()));
    for (const auto& other : others)
        EXPECT_EQ(entryOf(Registries::PhoneRegistry, other.key, "Directory"), "clock") << other.key;
}

TEST_F(NativePackages, WorkCutOnOneCardTakesNothingFromTheNextCardInTheSlot)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    const QString file = package(notes());
    // Notes of unfinished work are files in the phone's system folder, also for work on the card.
    const auto hasNotes = [&] {
        return !QDir(path("/diska/.system"))
                    .entryList({".apps-pending-*"}, QDir::Files | QDir::Hidden)
                    .isEmpty();
    };
    int cuts = 0;
    for (int nth = 1;; ++nth) {
        usePhone(QString("swap-%1").arg(nth));
        const QString slot = path("/mmc/mmca1");
        const QString cutCard = scratch(QString("cut card %1").arg(nth));
        const QString otherCard = scratch(QString("other card %1").arg(nth));
        // The copy is taken before the install, so it lacks that application, and the cut install
        // can take the same directory name on it.
        ASSERT_EQ(QProcess::execute("cp", {"-a", slot, cutCard}), 0);
        // The other card holds an application by the name that the cut install takes.
        const AM_AppLnk onOtherCard = installed(notes(), kCard);
        ASSERT_TRUE(QDir().rename(slot, otherCard));
        ASSERT_TRUE(QDir().rename(cutCard, slot));

        const Fault cut = cutPowerAtFileOperation(nth, [&] { install(file, kCard); });
        if (cut.isEmpty())
            break;
        // A cut that leaves no note, such as one before the note is made, gives nothing to settle.
        if (!hasNotes())
            continue;
        SCOPED_TRACE(qPrintable(cut));
        ++cuts;
        ASSERT_TRUE(QDir().rename(slot, cutCard));
        ASSERT_TRUE(QDir().rename(otherCard, slot));
        // Work on the phone triggers the settling, which must not apply the note to the card now
        // in the slot.
        EXPECT_TRUE(uninstall(installed(notes())));
        EXPECT_TRUE(QFileInfo(appsOn(AM_Global::Card1) + '/' + onOtherCard.getDirectory()).isDir());
        EXPECT_TRUE(AM_AppLnk::findNative(onOtherCard.getAppKey()));
        expectNativeApplicationsWhole();

        // Back on its own card, the cut install is taken away.
        ASSERT_TRUE(QDir().rename(slot, otherCard));
        ASSERT_TRUE(QDir().rename(cutCard, slot));
        EXPECT_TRUE(uninstall(installed(notes())));
        EXPECT_FALSE(hasNotes());
        EXPECT_THAT(
            QDir(appsOn(AM_Global::Card1)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            IsEmpty());
        if (HasFailure())
            return;
    }
    EXPECT_GT(cuts, 5);
    RecordProperty("kill_points", cuts);
}

TEST_F(NativePackages, AnUninstallBesideAnInstallWaitsItsTurnAndLeavesBothWhole)
{
    installed(notes(""));
    const AM_AppLnk victim = installed(notes());
    const QString file = package(notes("text/plain"));
    const auto registered = [] {
        return UConfig(fileOf(Registries::PhoneRegistry), true).getGroupsKeyList().size();
    };
    const qsizetype before = registered();

    // Another program uninstalls once this install has registered its application, before its
    // directory is in place; the install goes on when the uninstall is done or has waited a while.
    ProgramBeside other([&] { return uninstall(victim); });
    constexpr int kPatienceMilliseconds = 1000;
    // At an interval of 0 the timer fires whenever install() lets events run, which is how the
    // test gets to act in the middle of it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The new group in the registry is the signal; hasGone() keeps the other program from
        // being started twice.
        if (!other.hasGone() && registered() > before)
            other.go(kPatienceMilliseconds);
    });
    poll.start(0);
    const bool isInstalled = install(file);
    poll.stop();
    // Read before finish(), to tell whether the uninstall really began during the install.
    const bool started = other.hasGone();
    const bool isUninstalled = other.finish();

    EXPECT_TRUE(started);
    EXPECT_TRUE(isInstalled);
    EXPECT_TRUE(isUninstalled);
    // Two before, one installed and one uninstalled make two again.
    EXPECT_EQ(registered(), before);
    EXPECT_THAT(menuItems(), testing::Not(testing::Contains(victim.getAppKey())));
    expectNativeApplicationsWhole();
}

} // namespace
} // namespace plix::test

#pragma once

#include "platform/am/am_mutex.h"
#include "platform/am/app_link.h"
#include "platform/am/registry_manager.h"
#include "platform/config/uconfig.h"
#include "tests/support/phone_test.h"
#include "tests/support/tar_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStorageInfo>
#include <QString>

#include <gmock/gmock.h>

#include <utility>

namespace plix::test {

/// Every native application that a registry lists has its directory, its menu item and only MIME
/// entries of its own; every directory belongs to one, and every item of their folder names one.
inline void expectNativeApplicationsWhole()
{
    using Registries = AM_RegistryManager;
    constexpr char kFolder[] = "2a58c0d6-05c6-45aa-8938-63059d41a4e9"; // of native applications
    const QStringList items = UConfig(Registries::getConfigFileName(Registries::MenuTree), true)
                                  .readListEntry(kFolder, "Items", ';');
    QStringList uuids;
    for (const auto& [type, device] : {std::pair(Registries::PhoneRegistry, AM_Global::Phone),
                                       std::pair(Registries::CardRegistry, AM_Global::Card1)}) {
        const QString apps = AM_Global::getInstalledQtDir(device);
        const UConfig registry(Registries::getConfigFileName(type), true);
        QStringList directories;
        for (const QString& key : registry.getGroupsKeyList()) {
            if (registry.readNumEntry(key, "JavaId") != -1)
                continue; // a Java suite
            SCOPED_TRACE(qPrintable(key));
            directories.append(registry.readEntry(key, "Directory"));
            uuids.append(registry.readEntry(key, "AppID"));
            EXPECT_TRUE(QFileInfo(apps + '/' + directories.last()).isDir());
            EXPECT_THAT(items, testing::Contains(key)) << "in no menu folder";
        }
        const QStringList onDisk =
            QDir(apps).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& directory : onDisk)
            EXPECT_THAT(directories, testing::Contains(directory)) << "unregistered directory";
    }
    for (const QString& key : items)
        EXPECT_TRUE(AM_AppLnk::findNative(key)) << qPrintable(key);
    const UConfig mime(Registries::getConfigFileName(Registries::MimeRegistry), true);
    for (const QString& type : mime.getGroupsKeyList()) {
        for (const QString& uuid : mime.readListEntry(type, "AppList", ';'))
            EXPECT_THAT(uuids, testing::Contains(uuid)) << qPrintable(type);
    }
}

/// A phone whose tests must leave the busy lock free.
class NativeFixture : public PhoneTest {
protected:
    void TearDown() override { EXPECT_TRUE(uqx::BusyLock()); }

    QString package(const QList<TarEntry>& entries)
    {
        return putFile(scratch("it's a.qpkg"), gzippedTarOf(entries));
    }

    /// A package file as large as the disk, which takes up no room.
    QString hugePackage()
    {
        const QString file = putFile(scratch("huge.qpkg"), {});
        EXPECT_TRUE(QFile::resize(file, QStorageInfo(file).bytesTotal()));
        return file;
    }

    void expectUnchanged(const Snapshot& before)
    {
        QStringList changes = changesBetween(before, snapshot());
        changes.removeOne("added tmp/.plixtmp"); // the parent of all work directories
        EXPECT_THAT(changes, testing::IsEmpty());
    }
};

} // namespace plix::test

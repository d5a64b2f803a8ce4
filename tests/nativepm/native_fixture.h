#pragma once

#include "platform/am/am_mutex.h"
#include "tests/support/phone_test.h"
#include "tests/support/tar_writer.h"

#include <QFile>
#include <QList>
#include <QStorageInfo>
#include <QString>

#include <gmock/gmock.h>

namespace plix::test {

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

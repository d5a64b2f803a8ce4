#pragma once

#include "tests/support/files.h"
#include "tests/support/phone_test.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>

namespace plix::test {

/// A phone whose stored files the test writes by hand. Its folder's name is not ASCII, so every
/// path that passes through an index or a registry has to be decoded correctly.
class StorageTest : public PhoneTest {
protected:
    StorageTest() { usePhone("téléphone 'un'"); }

    QString onPhone(const QString& name) const { return path("/diska/.system/java/" + name); }
    QString onCard1(const QString& name) const { return path("/mmc/mmca1/.system/java/" + name); }
    QString onCard2(const QString& name) const { return path("/mmc/mmcb1/.system/java/" + name); }
    QString onPreload(const QString& name) const { return path("/diska/.preload/" + name); }

    /// The home of suite 500, which needs no index line to be found.
    QString home() const { return onPhone("DownloadApps/MIDlet00500"); }

    /// Writes the registry of suite 500, with its home in place of every "$HOME".
    QString putRegistry(QByteArray content) const
    {
        return putFile(home() + "/registry.txt", content.replace("$HOME", home().toUtf8()));
    }
};

/// Frees a text that the library has allocated, and returns a copy of it or "<null>".
inline QByteArray taken(char* text)
{
    const QByteArray copy = text ? text : "<null>";
    std::free(text);
    return copy;
}

} // namespace plix::test

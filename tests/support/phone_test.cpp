#include "tests/support/phone_test.h"

#include "platform/am/am_mutex.h"
#include "platform/napi/network_profiles.h"
#include "platform/setup/setup_utility.h"

#include <QApplication>
#include <QFile>

namespace plix::test {

PhoneTest::PhoneTest()
{
    // Without the directory, the phone would be laid out wherever the test happens to run.
    if (!m_directory.isValid())
        qFatal("no temporary directory: %s", qPrintable(m_directory.errorString()));
    // The library does some of its work as another user.
    QFile::setPermissions(m_directory.path(), QFile::permissions(m_directory.path()) |
                                                  QFile::ExeGroup | QFile::ExeOther);
    usePhone(kFirstPhone);
}

PhoneTest::~PhoneTest()
{
    for (const QString& problem : m_dialogs.takeProblems())
        ADD_FAILURE() << problem.toStdString();
    for (QWidget* window : QApplication::topLevelWidgets())
        window->hide();
    AM_Mutex::setNotBusy();
}

QString PhoneTest::scratch(const QString& name) const
{
    return m_directory.filePath(name);
}

void PhoneTest::usePhone(const QString& name)
{
    stopPushRegistry();
    const uqx::Layout layout = m_phone.emplace(scratch(name)).layOut();
    EXPECT_TRUE(layout) << layout.failure.toStdString();
    EXPECT_TRUE(m_pushRegistry.emplace().isListening());
}

void PhoneTest::removeCard() const
{
    EXPECT_TRUE(m_phone->removeCard());
}

void PhoneTest::insertCard() const
{
    EXPECT_TRUE(m_phone->insertCard());
}

void PhoneTest::setSwitch(int number, bool on)
{
    EXPECT_TRUE(uqx::setFlexBit(number, on));
}

void PhoneTest::setProfiles(const QStringList& names)
{
    EXPECT_TRUE(uqx::setNetworkProfiles(names));
}

SuiteFiles PhoneTest::download(const SuiteBuilder& suite) const
{
    return suite.writeTo(path("/diska/downloads"));
}

void PhoneTest::setRunning(int id) const
{
    putFile(path("/tmp/.javarunningid"), QByteArray::number(id));
}

QString PhoneTest::marker(const QString& name) const
{
    return path("/uqxlocal/download/java/JAMInfo/" + name);
}

Snapshot PhoneTest::snapshot()
{
    if (m_pushRegistry)
        m_pushRegistry->requests(); // lets it finish writing its file
    Snapshot files = snapshotOf(root());
    files.removeIf([](const Snapshot::iterator& file) { return file.key().startsWith("var/"); });
    return files;
}

} // namespace plix::test

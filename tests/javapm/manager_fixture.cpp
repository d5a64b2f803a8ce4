/*
 * Drives the package manager for tests and reads back what it left on disk. The readers groups(),
 * menuItems() and indexedIds() turn the databases, the menu tree and the suite indexes into lists
 * of space-separated strings or numbers. registrations() cuts these up and sorts them, and the
 * expect methods compare the results with each other and with the suite directories. The lists are
 * gathered afresh at each call, so a test may change the phone between two checks.
 * cutRegistration() and saveData() write to the phone to set up a state.
 */
#include "tests/javapm/manager_fixture.h"

#include "platform/am/am_global.h"
#include "platform/config/uconfig.h"
#include "storage/suite_index.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gmock/gmock.h>

#include <algorithm>

namespace plix::test {
namespace {

// saveData() writes this and hasSavedData() compares the whole content, so a cut or altered copy
// counts as lost.
constexpr char kSavedData[] = "best score: 4711";

// Gives four bytes, the highest first. The unsigned cast turns -1 into ffffffff, and the padding
// keeps leading zeros, so 2 becomes 00000002.
QByteArray wireInt(qint32 value)
{
    return QByteArray::fromHex(
        QByteArray::number(static_cast<quint32>(value), 16).rightJustified(8, '0'));
}

QByteArray wireAscii(const QString& text)
{
    // The length counts bytes, two for each character: "ab" gives 00000004 0061 0062. The high
    // byte is fixed at zero, so the text must be plain Latin-1.
    QByteArray bytes = wireInt(2 * static_cast<qint32>(text.size()));
    for (const char character : text.toLatin1())
        bytes.append('\0').append(character);
    return bytes;
}

QString savedDataPath(int id)
{
    return J2ME_PLIX_GetSuiteHome(id) + "/rms/scores.db";
}

} // namespace

QCopListener::Message installMessage(int device, const QString& appKey, const QString& folder)
{
    return {"InstallApp(int, QString, QString, int)",
            wireInt(device) + wireAscii(appKey) + wireAscii(folder) + wireInt(-1)};
}

QCopListener::Message uninstallMessage(const QString& appKey, const QString& folder)
{
    return {"UninstallApp(QString)", wireAscii(appKey) + wireAscii(folder)};
}

bool ManagerTest::tryInstall(const SuiteBuilder& suite, short flag)
{
    const auto [jar, jad] = download(suite);
    return manager.install(jar, jad, flag);
}

int ManagerTest::install(const SuiteBuilder& suite, short flag)
{
    // A failed install is reported but does not end the test, which then goes on with whatever
    // identifier the manager holds.
    EXPECT_TRUE(tryInstall(suite, flag)) << "status " << manager.lastStatus();
    return manager.lastSuiteId();
}

QString ManagerTest::phoneDatabase()
{
    return AM_Global::getAppWriteAmDir() + "/InstalledDB";
}

QString ManagerTest::cardDatabase()
{
    return AM_Global::getInstCardDir() + "/CardRegistry";
}

QString ManagerTest::menuTree()
{
    return AM_Global::getAppWriteAmDir() + "/UserMenuTree";
}

QStringList ManagerTest::groups()
{
    QStringList all;
    for (const QString& file : {phoneDatabase(), cardDatabase()}) {
        const UConfig database(file);
        // An entry looks like "InstalledDB key 500". registrations() splits it at the spaces
        // again, so an app key with a space would be cut short there.
        for (const QString& key : database.getGroupsKeyList())
            all += QFileInfo(file).fileName() + ' ' + key + ' ' + database.readEntry(key, "JavaId");
    }
    return all;
}

ManagerTest::Group ManagerTest::groupOf(const QString& database, const QString& appKey)
{
    const UConfig file(database);
    Group group;
    for (const QString& key : file.getKeyList(appKey))
        group[key] = file.readEntry(appKey, key);
    return group;
}

QStringList ManagerTest::menuItems()
{
    const UConfig tree(menuTree());
    QStringList all;
    // Goes through all folders, so an app key that lies in two of them appears twice and no longer
    // matches its one group.
    for (const QString& folder : tree.getGroupsKeyList()) {
        for (const QString& key : tree.readListEntry(folder, "Items", ';'))
            all += folder + ' ' + key;
    }
    return all;
}

QList<int> ManagerTest::indexedIds() const
{
    QList<int> ids;
    for (const char* index :
         {"/diska/.system/java/JAMInfo/index", "/mmc/mmca1/.system/java/JAMInfo/index_card1",
          "/mmc/mmcb1/.system/java/JAMInfo/index_card2"}) {
        // A card that is out, or was not used yet, has no index and adds no identifiers.
        if (!QFile::exists(path(index)))
            continue;
        // The identifier is the first five characters of a line: "00501||..." gives 501.
        for (const QString& line : QString(contentOf(path(index))).split('\n', Qt::SkipEmptyParts))
            ids += line.left(5).toInt();
    }
    return ids;
}

void ManagerTest::cutRegistration(const QString& key, const QString& database)
{
    if (!database.isEmpty()) {
        UConfig groups(database, false);
        groups.clearGroup(key);
        ASSERT_TRUE(groups.flush());
    }
    UConfig tree(menuTree(), false);
    QStringList items = tree.readListEntry(kJavaFolder, "Items", ';');
    items.removeAll(key);
    tree.writeEntry(kJavaFolder, "Items", items, ';');
    ASSERT_TRUE(tree.flush());
}

QStringList ManagerTest::stagedCopies() const
{
    // The digits must run to the end of the path: "/.made-3f" and "/.index.new-3f" match,
    // "/.made-3f/file" does not.
    static const QRegularExpression staged(R"(/\.((.+\.)?new|made|removed)-[0-9a-f]+$)");
    QStringList found;
    for (QDirIterator file(root(),
                           QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDirIterator::Subdirectories);
         file.hasNext();) {
        if (const QString next = file.next(); staged.match(next).hasMatch())
            found += next.sliced(root().size());
    }
    return found;
}

void ManagerTest::expectAgreement() const
{
    QList<int> homes;
    QList<int> permissionFiles;
    for (const char* device : {"/diska", "/mmc/mmca1", "/mmc/mmcb1"}) {
        for (const char* area : {"/DownloadApps", "/SystemApps"}) {
            const QDir apps(path(device) + "/.system/java" + area);
            for (const QString& name : apps.entryList({"MIDlet?????"}, QDir::Dirs)) {
                const int id = name.right(5).toInt();
                homes += id;
                // Two permission files are as wrong as none: either way the identifier is missing
                // from this list and the comparison fails.
                if (QDir(apps.filePath(name) + "/Files").entryList({"*.ss"}, QDir::Files).size() ==
                    1)
                    permissionFiles += id;
            }
        }
    }
    QList<int> listed = indexedIds();
    // Index lines and directories come in different orders. Sorting removes that difference but
    // keeps duplicates, so a suite listed twice still fails.
    std::ranges::sort(listed);
    std::ranges::sort(homes);
    std::ranges::sort(permissionFiles);
    EXPECT_EQ(listed, homes);
    EXPECT_EQ(listed, permissionFiles);
    expectRegistrationsAgree();
}

auto ManagerTest::registrations() const -> Registrations
{
    Registrations found;
    found.listed = indexedIds();
    for (const QString& group : groups()) {
        found.appKeys += group.section(' ', 1, 1);
        // A native application's key was added above, so its menu item is still checked; it has no
        // suite to compare.
        if (const int id = group.section(' ', 2).toInt(); id != kNativeApplication)
            found.registered += id;
    }
    for (const QString& item : menuItems())
        found.menuKeys += item.section(' ', 1);
    std::ranges::sort(found.listed);
    std::ranges::sort(found.registered);
    std::ranges::sort(found.appKeys);
    std::ranges::sort(found.menuKeys);
    return found;
}

void ManagerTest::expectRegistrationsAgree() const
{
    const Registrations found = registrations();
    EXPECT_EQ(found.listed, found.registered);
    EXPECT_EQ(found.appKeys, found.menuKeys);
}

bool ManagerTest::registrationsAgree() const
{
    const Registrations found = registrations();
    return found.listed == found.registered && found.appKeys == found.menuKeys;
}

void ManagerTest::expectOnlySuite(int id, const QString& appKey, const QString& folder) const
{
    using testing::ElementsAre;
    // Identifiers from 20000 to 59999 belong to the card database: 20000 is looked for there, 500
    // and 60000 in the phone's.
    const QString database = id >= 20000 && id < 60000 ? "CardRegistry" : "InstalledDB";
    EXPECT_THAT(indexedIds(), ElementsAre(id));
    EXPECT_THAT(groups(), ElementsAre(database + ' ' + appKey + ' ' + QString::number(id)));
    EXPECT_THAT(menuItems(), ElementsAre(folder + ' ' + appKey));
}

void ManagerTest::saveData(int id)
{
    putFile(savedDataPath(id), kSavedData);
}

bool ManagerTest::hasSavedData(int id)
{
    return QFile::exists(savedDataPath(id)) && contentOf(savedDataPath(id)) == kSavedData;
}

QStringList ManagerTest::takePromptTexts()
{
    QStringList texts;
    for (const Shown& prompt : dialogs().prompts())
        texts += prompt.text;
    dialogs().clearTranscript();
    return texts;
}

} // namespace plix::test

/*
 * Keeps the registration of Java suites: a group of keys for each app in a database that depends
 * on the device, and the app's item in a folder of the menu tree. Callers get an app key from a
 * suite id with findAppKey and use it to read, write, refresh or drop the group. SavedRegistration
 * copies both parts before a change, can be stored as bytes, and puts back what has gone missing.
 * Functions that write end with a flush and return its result.
 */
#include "javapm/app_database.h"

#include "javapm/app_registration.h"
#include "platform/config/uconfig.h"
#include "storage/device_layout.h"

#include <algorithm>
#include <limits>

namespace plix {
namespace {

/// The keys that are read or written in more than one place.
namespace Key {
constexpr char kAppId[] = "AppID";
constexpr char kAttribute[] = "Attribute";
constexpr char kBigIcon[] = "BigIcon";
constexpr char kDirectory[] = "Directory";
constexpr char kFixedAllPosition[] = "FixedAllPosition";
constexpr char kFixedPosition[] = "FixedPosition";
constexpr char kIcon[] = "Icon";
constexpr char kInstalledDate[] = "InstalledDate";
constexpr char kJavaId[] = "JavaId";
constexpr char kLockValue[] = "LockValue";
constexpr char kName[] = "Name";
constexpr char kSize[] = "Size";
} // namespace Key

constexpr int kApplicationType = 2;
constexpr int kFactoryAttribute = 3;
constexpr int kDownloadAttribute = 5;
constexpr char kOwner[] = "uqx";
constexpr int kBytesPerKilobyte = 1000;

// Drops the unit at the end and takes the rest as kilobytes: "340" and one unit letter give
// 340000. Text that is empty, no number or beyond an int gives 0, as toInt does.
int bytesOfSizeText(QString text)
{
    // 2147483, the largest count whose product with 1000 still fits an int.
    constexpr int kMaxKilobytes = std::numeric_limits<int>::max() / kBytesPerKilobyte;
    text.chop(1);
    return std::clamp(text.toInt(), 0, kMaxKilobytes) * kBytesPerKilobyte;
}

} // namespace

// Changes a copy and writes nothing. The device is derived from the new id, so the two cannot
// disagree; the other fields are kept.
AppEntry AppEntry::movedTo(int newId, const QString& newDirectory) const
{
    AppEntry moved = *this;
    moved.device = deviceOf(newId);
    moved.suiteId = newId;
    moved.directory = newDirectory;
    return moved;
}

QString appDatabasePath(AM_Global::Device device)
{
    switch (device) {
    case AM_Global::Card1:
        return AM_Global::getInstCardDir() + "/CardRegistry";
    case AM_Global::Preload:
        return AM_Global::getAppWriteAmDir() + "/PreloadedDB";
    default:
        return AM_Global::getAppWriteAmDir() + "/InstalledDB";
    }
}

// The id is a value inside a group, not its key, so the groups are searched in turn. The first
// match wins, and a null string means that there is none.
QString findAppKey(const UConfig& database, int suiteId)
{
    for (const QString& appKey : database.getGroupsKeyList()) {
        if (database.readNumEntry(appKey, Key::kJavaId) == suiteId)
            return appKey;
    }
    return {};
}

QString readAppId(const UConfig& database, const QString& appKey)
{
    return database.readEntry(appKey, Key::kAppId);
}

// The size comes back as a multiple of 1000 bytes, whatever it was when it was written, because
// the database holds it in kilobytes.
AppEntry readAppEntry(AM_Global::Device device, const QString& appKey)
{
    const UConfig database(appDatabasePath(device), true);
    return {
        .device = device,
        .suiteId = database.readNumEntry(appKey, Key::kJavaId),
        .name = database.readEntry(appKey, Key::kName),
        .directory = database.readEntry(appKey, Key::kDirectory),
        .icon = database.readEntry(appKey, Key::kIcon),
        .sizeBytes = bytesOfSizeText(database.readEntry(appKey, Key::kSize)),
        .lockValue = database.readNumEntry(appKey, Key::kLockValue),
        .fixedPosition = database.readNumEntry(appKey, Key::kFixedPosition),
        .fixedAllPosition = database.readNumEntry(appKey, Key::kFixedAllPosition),
    };
}

// Goes by the attribute that writeAppEntry sets for a stamp with isFactorySuite.
QSet<int> factorySuitesIn(const UConfig& database)
{
    QSet<int> ids;
    for (const QString& appKey : database.getGroupsKeyList()) {
        if (database.readNumEntry(appKey, Key::kAttribute) == kFactoryAttribute)
            ids += database.readNumEntry(appKey, Key::kJavaId);
    }
    return ids;
}

// Writes the whole group, with fixed or empty values for keys that neither the entry nor the stamp
// covers.
bool writeAppEntry(UConfig& database, const QString& appKey, const AppEntry& entry,
                   const AppStamp& stamp)
{
    const auto write = [&](const char* key, const auto& value) {
        database.writeEntry(appKey, key, value);
    };
    write(Key::kAppId, stamp.appId);
    write("Type", kApplicationType);
    write(Key::kBigIcon, entry.icon);
    write(Key::kIcon, entry.icon);
    write(Key::kLockValue, entry.lockValue);
    write(Key::kName, entry.name);
    write("Exec", QString());
    write("Args", QString());
    write(Key::kDirectory, entry.directory);
    write("UserID", kOwner);
    write("GroupID", kOwner);
    write("Daemon", 0);
    write("MassStorageStatus", 1);
    write(Key::kInstalledDate, stamp.installedDate);
    write(Key::kJavaId, entry.suiteId);
    // The factor must be the one that bytesOfSizeText uses, or sizes would change between writing
    // and reading.
    write(Key::kSize, sizeText(entry.sizeBytes, kBytesPerKilobyte));
    write("QpkgFile", QString());
    write("OsVersion", QString());
    write("Rotation", QString());
    write(Key::kFixedPosition, entry.fixedPosition);
    write(Key::kFixedAllPosition, entry.fixedAllPosition);
    write(Key::kAttribute, stamp.isFactorySuite ? kFactoryAttribute : kDownloadAttribute);
    write("Visible", 1);
    write("Eraseable", 1);
    return database.flush();
}

// For an app that is registered already. Its app id, suite id, name, lock value and positions stay
// as the database has them, even if `entry` differs.
bool refreshAppEntry(UConfig& database, const QString& appKey, const AppEntry& entry,
                     const QString& installedDate)
{
    database.writeEntry(appKey, Key::kBigIcon, entry.icon);
    database.writeEntry(appKey, Key::kDirectory, entry.directory);
    database.writeEntry(appKey, Key::kIcon, entry.icon);
    database.writeEntry(appKey, Key::kInstalledDate, installedDate);
    database.writeEntry(appKey, Key::kSize, sizeText(entry.sizeBytes, kBytesPerKilobyte));
    return database.flush();
}

// Leaves the menu tree alone; the app's item there goes with MainMenu::dropItem.
bool dropAppEntry(const QString& databasePath, const QString& appKey)
{
    UConfig database(databasePath, false);
    database.clearGroup(appKey);
    return database.flush();
}

QString MainMenu::path()
{
    return AM_Global::getAppWriteAmDir() + "/UserMenuTree";
}

// Removes the app from all folders and rewrites just those that listed it. An app without an item
// is no failure.
bool MainMenu::dropItem(const QString& appKey)
{
    UConfig tree(path(), false);
    for (const QString& folder : tree.getGroupsKeyList()) {
        QStringList items = tree.readListEntry(folder, kItemsKey, kItemSeparator);
        if (items.removeAll(appKey) > 0)
            tree.writeEntry(folder, kItemsKey, items, kItemSeparator);
    }
    return tree.flush();
}

// Gives the first folder that lists the app, with a position that counts from 0.
std::optional<MainMenu::Place> MainMenu::findItem(const QString& appKey)
{
    const UConfig tree(path(), true);
    for (const QString& folder : tree.getGroupsKeyList()) {
        const QStringList items = tree.readListEntry(folder, kItemsKey, kItemSeparator);
        if (const qsizetype position = items.indexOf(appKey); position >= 0)
            return Place{folder, position};
    }
    return std::nullopt;
}

// Has to be made before the app is dropped, since it copies what the files hold at this moment.
// Without a menu item m_folder stays null, which toBytes and restoreMenuItem take for "no place".
SavedRegistration::SavedRegistration(const QString& databasePath, const QString& appKey)
    : m_databasePath(databasePath), m_appKey(appKey)
{
    const UConfig database(databasePath, true);
    // Takes whatever keys the group has, not just those that writeAppEntry knows, with numbers
    // kept as text.
    for (const QString& key : database.getKeyList(appKey))
        m_entries.append({key, database.readEntry(appKey, key)});

    if (const std::optional<MainMenu::Place> place = MainMenu::findItem(appKey)) {
        m_folder = place->folder;
        m_position = place->position;
    }
}

bool SavedRegistration::restore() const
{
    // Called before the && below, so that a failure here does not keep the menu item from being
    // restored.
    const bool group = restoreGroup();
    return restoreMenuItem() && group;
}

namespace {

/// A folder line begins with this; a lone one says that the menu has no item.
constexpr char kFolderMark = '+';
constexpr char kNoFolder[] = "-";

// Leaves no space, line break or plus sign in the text, so the separators in toBytes stay
// unambiguous.
QByteArray encoded(const QString& text)
{
    return text.toUtf8().toPercentEncoding();
}

QString decoded(QByteArrayView text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toByteArray()));
}

} // namespace

// One line for the app key, one for the folder, one for the position in it, then one for each key
// of the group: the key and its value, separated by a space. All texts are percent-encoded.
QByteArray SavedRegistration::toBytes() const
{
    // For the app key "a b" at position 2 of the folder "Games", the head is "a%20b", "+Games" and
    // "2".
    QByteArray bytes = encoded(m_appKey) + '\n';
    // The mark keeps a folder that is itself named "-" apart from no folder: it is written as
    // "+-".
    bytes += (m_folder.isNull() ? QByteArray(kNoFolder) : kFolderMark + encoded(m_folder)) + '\n';
    bytes += QByteArray::number(m_position) + '\n';
    for (const auto& [key, value] : m_entries)
        bytes += encoded(key) + ' ' + encoded(value) + '\n';
    return bytes;
}

// Undoes toBytes, and gives nothing for bytes that do not have its form. The database path is not
// part of them, so the caller supplies it.
std::optional<SavedRegistration> SavedRegistration::fromBytes(const QString& databasePath,
                                                              QByteArrayView bytes)
{
    // A record cut off inside a line lacks the last newline.
    if (!bytes.endsWith('\n'))
        return std::nullopt;
    // Without that newline gone, split would add an empty line at the end, which the loop below
    // would refuse.
    const QList<QByteArray> lines = bytes.chopped(1).toByteArray().split('\n');
    constexpr qsizetype kHeadLines = 3;
    bool isNumber = false;
    SavedRegistration saved;
    saved.m_databasePath = databasePath;
    // For a line that is not there, value() gives an empty array, so these reads may come before
    // the count is checked.
    saved.m_appKey = decoded(lines.value(0));
    saved.m_position = lines.value(2).toLongLong(&isNumber);
    const QByteArray& folder = lines.value(1);
    // A negative position must not get through, as restoreMenuItem would pass it on to insert.
    if (lines.size() < kHeadLines || saved.m_appKey.isEmpty() || !isNumber ||
        saved.m_position < 0 || (folder != kNoFolder && !folder.startsWith(kFolderMark)))
        return std::nullopt;
    if (folder != kNoFolder)
        saved.m_folder = decoded(QByteArrayView(folder).sliced(1));
    for (const QByteArray& line : lines.mid(kHeadLines)) {
        const qsizetype space = line.indexOf(' ');
        // -1 means no separator and 0 an empty key. An empty value is fine: "Args " has its space
        // at 4 and nothing after it.
        if (space <= 0)
            return std::nullopt;
        saved.m_entries.append({decoded(line.first(space)), decoded(line.sliced(space + 1))});
    }
    return saved;
}

bool SavedRegistration::restoreGroup() const
{
    UConfig database(m_databasePath, false);
    // A group that exists again is left as it is, so restoring twice does no harm and newer values
    // are not overwritten.
    if (m_entries.isEmpty() || database.getGroupsKeyList().contains(m_appKey))
        return true;
    for (const auto& [key, value] : m_entries)
        database.writeEntry(m_appKey, key, value);
    return database.flush();
}

bool SavedRegistration::restoreMenuItem() const
{
    if (m_folder.isNull())
        return true;
    UConfig tree(MainMenu::path(), false);
    QStringList items = tree.readListEntry(m_folder, MainMenu::kItemsKey, MainMenu::kItemSeparator);
    if (items.contains(m_appKey))
        return true;
    // The folder may have become shorter since: a saved position of 5 in a list of 3 becomes 3,
    // its end, where 5 would be out of range.
    items.insert(std::min(m_position, items.size()), m_appKey);
    tree.writeEntry(m_folder, MainMenu::kItemsKey, items, MainMenu::kItemSeparator);
    return tree.flush();
}

} // namespace plix

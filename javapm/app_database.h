#pragma once

#include "platform/am/am_global.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

class UConfig;

/// The format of a Java suite's group in the application manager's databases.
namespace plix {

/// What sets one suite's group apart from another's. All texts are decoded.
struct AppEntry {
    AM_Global::Device device = AM_Global::NoDevice;
    int suiteId = -1;
    QString name = {};
    QString directory = {};
    QString icon = {}; ///< relative to `directory`
    int sizeBytes = 0; ///< stored in whole kilobytes

    // The application manager's own settings, which stay with the app key.
    int lockValue = 0;
    int fixedPosition = 0;
    int fixedAllPosition = 0;

    /// The same entry for the suite under another identifier, and so on that one's device.
    [[nodiscard]] AppEntry movedTo(int newId, const QString& newDirectory) const;
};

/// What each writing of a whole group adds to the entry.
struct AppStamp {
    QString appId;
    QString installedDate;
    bool isFactorySuite = false;
};

/// The database of the device's suites. Memory card 2 shares the phone's.
QString appDatabasePath(AM_Global::Device device);

/// The first group that names the suite; null when none does.
QString findAppKey(const UConfig& database, int suiteId);

QString readAppId(const UConfig& database, const QString& appKey);

/// The group in the device's database. Numbers that it lacks are -1.
AppEntry readAppEntry(AM_Global::Device device, const QString& appKey);

/// The identifiers of the suites that are registered as factory suites.
QSet<int> factorySuitesIn(const UConfig& database);

/// Each changes the database and returns the result of flushing it.
[[nodiscard]] bool writeAppEntry(UConfig& database, const QString& appKey, const AppEntry& entry,
                                 const AppStamp& stamp);
bool refreshAppEntry(UConfig& database, const QString& appKey, const AppEntry& entry,
                     const QString& installedDate);
bool dropAppEntry(const QString& databasePath, const QString& appKey);

/// The main-menu tree: one group per folder, whose "Items" lists app keys.
namespace MainMenu {
QString path();
inline constexpr char kItemsKey[] = "Items";
inline constexpr char kItemSeparator = ';';

/// Takes the app key out of every folder. True when it is in none afterwards.
bool dropItem(const QString& appKey);

/// Where an item stands.
struct Place {
    QString folder;
    qsizetype position = 0;
};

/// The first folder that holds the app key; nothing when none does.
std::optional<Place> findItem(const QString& appKey);
} // namespace MainMenu

/// An application's database group and main-menu item as they were, for an operation that must
/// put them back when it fails after they went.
class SavedRegistration {
public:
    SavedRegistration(const QString& databasePath, const QString& appKey);

    /// Writes back the group, and the item where it stood, unless they are there. True when both
    /// are there afterwards.
    [[nodiscard]] bool restore() const;

    /// The saved group and item, as text lines that fromBytes() reads back.
    [[nodiscard]] QByteArray toBytes() const;
    /// Nothing when the bytes are not those of toBytes().
    [[nodiscard]] static std::optional<SavedRegistration> fromBytes(const QString& databasePath,
                                                                    QByteArrayView bytes);

private:
    SavedRegistration() = default;

    [[nodiscard]] bool restoreGroup() const;
    [[nodiscard]] bool restoreMenuItem() const;

    QString m_databasePath;
    QString m_appKey;
    QList<std::pair<QString, QString>> m_entries; ///< in file order
    QString m_folder;                             ///< null when the menu has no item
    qsizetype m_position = 0;
};

} // namespace plix

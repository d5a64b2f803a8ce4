#pragma once

#include "javapm/java_package_manager.h"
#include "tests/support/phone_test.h"
#include "tests/support/qcop_listener.h"
#include "tests/support/suite_builder.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace plix::test {

// Install flag words.
inline constexpr short kInteractive = 0x0000;
inline constexpr short kToPhone = 0x0100;
inline constexpr short kToCard1 = 0x0101;
inline constexpr short kToCard2 = 0x0102;

inline const QString kJavaFolder = "67dc1191-2928-4938-abce-1a73cb5ce490";
inline const QString kNativeFolder = "2a58c0d6-05c6-45aa-8938-63059d41a4e9";

/// The suite identifier of a native application's group.
inline constexpr int kNativeApplication = -1;

inline constexpr char kRegistryChannel[] = "AM/RegistryiMgr/Channel";

/// The registry manager's two messages, put together byte by byte.
QCopListener::Message installMessage(int device, const QString& appKey, const QString& folder);
QCopListener::Message uninstallMessage(const QString& appKey, const QString& folder);

/// A phone with a Java package manager, and what the application manager would see of its work.
class ManagerTest : public PhoneTest {
protected:
    using Group = QMap<QString, QString>;

    /// Downloads the suite and installs it from there.
    bool tryInstall(const SuiteBuilder& suite, short flag = kToPhone);
    /// The same, which must succeed. Returns the identifier.
    int install(const SuiteBuilder& suite = {}, short flag = kToPhone);

    static QString phoneDatabase();
    static QString cardDatabase();
    static QString menuTree();

    /// One "database app-key JavaId" for each group of the two databases.
    static QStringList groups();
    static Group groupOf(const QString& database, const QString& appKey);
    /// One "folder app-key" for each item of the main menu.
    static QStringList menuItems();
    /// What a power cut between the engine's commit and the end of the registration leaves: the
    /// suite's menu item is gone, and its group in `database` too unless that is empty.
    static void cutRegistration(const QString& key, const QString& database = {});
    /// The identifiers in the indexes of the phone and both cards.
    [[nodiscard]] QList<int> indexedIds() const;

    /// The entries below the phone's root that look like a half-written file's staged copy, a
    /// half-made directory or one set aside for removal, by path.
    [[nodiscard]] QStringList stagedCopies() const;

    /// Index lines, suite directories, .ss files and database groups name the same suites, and
    /// each group has its one menu item. The groups of native applications name no suite.
    void expectAgreement() const;
    /// The part of that agreement that the application manager sees: every listed suite has its
    /// group, each group its menu item, and none names a suite that is not listed.
    void expectRegistrationsAgree() const;
    /// The same, for a copy of this process, whose failed expectations nobody sees.
    [[nodiscard]] bool registrationsAgree() const;

    /// The suite is the phone's only one, with exactly one group and one menu item.
    void expectOnlySuite(int id, const QString& appKey, const QString& folder = kJavaFolder) const;

    static void saveData(int id);
    static bool hasSavedData(int id);

    /// The texts of the prompts so far, which are then forgotten.
    QStringList takePromptTexts();

    J2ME_PLIX_PackageManager manager;

private:
    /// Each sorted.
    struct Registrations {
        QList<int> listed;
        QList<int> registered; ///< the suites that the groups name
        QStringList appKeys;
        QStringList menuKeys;
    };
    [[nodiscard]] Registrations registrations() const;
};

} // namespace plix::test

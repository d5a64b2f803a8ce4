#pragma once

#include "platform/simulator/dialog_driver.h"
#include "platform/simulator/phone_folder.h"
#include "platform/simulator/push_registry.h"
#include "tests/support/files.h"
#include "tests/support/suite_builder.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace plix::test {

using uqx::choose;
using uqx::Key;
using uqx::Screen;
using uqx::Shown;

/// Gives each test a fresh phone in a temporary directory, with memory card 1 inserted and the push
/// registry running. The phone is ready when the constructor of a derived fixture runs.
class PhoneTest : public testing::Test {
public:
    /// The current phone's folder, and one of its own paths: `path("/diska/game.jar")`.
    [[nodiscard]] QString root() const { return m_phone->root(); }
    [[nodiscard]] QString path(const QString& phonePath) const { return m_phone->path(phonePath); }

    /// A path in the test's temporary directory, outside every phone.
    [[nodiscard]] QString scratch(const QString& name) const;

    /// Switches to the phone in the folder of this name, laying it out on first use. A test starts
    /// on `kFirstPhone`.
    void usePhone(const QString& name);
    static constexpr char kFirstPhone[] = "phone";

    uqx::PushRegistry& pushRegistry() { return m_pushRegistry.value(); }
    /// Leaves nobody listening on the Java runtime's socket, until the next usePhone().
    void stopPushRegistry() { m_pushRegistry.reset(); }

    /// The phone's user. A dialog without an answer fails the test, and so does an unused answer.
    uqx::DialogDriver& dialogs() { return m_dialogs; }

    void removeCard() const;
    void insertCard() const;
    static void setSwitch(int number, bool on);
    static void setProfiles(const QStringList& names);

    /// Puts the suite's files among the phone's downloads.
    [[nodiscard]] SuiteFiles download(const SuiteBuilder& suite) const;
    /// Notes that the Java runtime is running the suite.
    void setRunning(int id) const;
    /// The path of a crash-recovery marker: ".installingid" or ".updatingid".
    [[nodiscard]] QString marker(const QString& name) const;

    /// The phone's files, without the stand-ins' own notes below "/var".
    [[nodiscard]] Snapshot snapshot();

protected:
    PhoneTest();
    ~PhoneTest() override;

private:
    QTemporaryDir m_directory;
    std::optional<uqx::PhoneFolder> m_phone;
    std::optional<uqx::PushRegistry> m_pushRegistry;
    uqx::DialogDriver m_dialogs;
};

} // namespace plix::test

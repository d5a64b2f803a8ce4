#pragma once

#include "platform/base/unique_fd.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

/// Giving an unpacked package its place among the installed ones.
namespace plix {

/// The first of `base`, `base`2, `base`3, ... that is neither in `directory` nor among `reserved`.
QString freeNameIn(const QString& directory, const QString& base, const QStringList& reserved = {});

/// Renames a directory within its file system, each end reached without a link on its way. A
/// failure is reported through `perror`.
[[nodiscard]] bool moveDirectory(const QString& from, const QString& to);

/// Renames a directory within its file system, once all its files are on the medium, and has the
/// rename reach the medium too. False when any of that fails: then the directory may stand under
/// either name.
[[nodiscard]] bool moveDirectoryDurably(const QString& from, const QString& to);

/// When it goes, removes every entry that a directory has gained during its life. The directory is
/// the one that was reached, without a link, when the sweeper was made.
///
/// AM_PackageManager::cleanInstallTmpDir() is not enough after a hostile package: it spares hidden
/// names.
class LeftoverSweeper {
public:
    explicit LeftoverSweeper(const QString& directory);
    ~LeftoverSweeper();
    Q_DISABLE_COPY_MOVE(LeftoverSweeper)

    /// Whether the directory has gained exactly one entry, hidden or not. A package must unpack
    /// into one top-level directory and nothing beside it.
    [[nodiscard]] bool hasGainedOneEntry() const;

private:
    [[nodiscard]] std::vector<QByteArray> entries() const;
    [[nodiscard]] std::vector<QByteArray> gained() const;

    uqx::UniqueFd m_directory;
    std::vector<QByteArray> m_kept; ///< sorted
};

} // namespace plix

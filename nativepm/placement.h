#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>
#include <set>
#include <vector>

/// Giving an unpacked package its place among the installed ones.
namespace plix {

/// The first of `base`, `base`2, `base`3, ... that is neither in `directory` nor among `reserved`.
QString freeNameIn(const QString& directory, const QString& base, const QStringList& reserved = {});

/// Renames a directory within its file system. A failure is reported through `perror`.
[[nodiscard]] bool moveDirectory(const QString& from, const QString& to);

/// Renames a directory within its file system, once all its files are on the medium, and has the
/// rename reach the medium too. False when any of
/// that fails: then the directory may stand under either name.
[[nodiscard]] bool moveDirectoryDurably(const QString& from, const QString& to);

/// When it goes, removes every entry that a directory has gained during its life.
///
/// AM_PackageManager::cleanInstallTmpDir() is not enough after a hostile package: it spares hidden
/// names, cannot see those that are not UTF-8, and takes no more than fit on one command line.
class LeftoverSweeper {
public:
    explicit LeftoverSweeper(const QString& directory);
    ~LeftoverSweeper();
    Q_DISABLE_COPY_MOVE(LeftoverSweeper)

    /// Whether the directory has gained exactly one entry, hidden or not. A package must unpack
    /// into one top-level directory and nothing beside it.
    [[nodiscard]] bool hasGainedOneEntry() const;

private:
    [[nodiscard]] std::vector<std::filesystem::path> gained() const;

    std::filesystem::path m_directory;
    std::set<std::filesystem::path> m_kept;
};

} // namespace plix

#pragma once

#include "tests/support/zip_writer.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace plix::test {

struct SuiteFiles {
    QString jar;
    QString jad; ///< empty without a descriptor
};

/// Describes a MIDlet suite, valid as it stands; a test names only what it cares about:
///
///     const auto [jar, jad] = SuiteBuilder{.version = "2.0"}.writeTo(directory);
///
/// Texts are decoded text and are written as UTF-8. Equal builders write equal bytes.
struct SuiteBuilder {
    using Attributes = QMap<QString, QString>;

    QString name = "Chess";
    QString vendor = "Example Games";
    QString version = "1.0.0";
    /// The values of MIDlet-1, MIDlet-2, ...: "name, icon, class".
    QStringList midlets = {"Chess, , games.Chess"};

    /// Added to both files, to the descriptor and to the manifest. They replace what the builder
    /// would write under the same name, such as MIDlet-Jar-Size or MicroEdition-Profile
    /// ("MIDP-2.0"; the configuration is "CLDC-1.1" and the URL the JAR's file name).
    Attributes attributes = {};
    Attributes jadAttributes = {};
    Attributes manifestAttributes = {};

    /// Names of attributes to leave out.
    QStringList notInJad = {};
    QStringList notInManifest = {};

    /// Follow the manifest and games/Chess.class in the JAR: icons, data, further classes.
    QList<ZipEntry> entries = {};
    /// When not 0, a last stored entry of this many bytes.
    qsizetype padding = 0;

    QString baseName = "chess"; ///< of both files
    bool withJad = true;

    /// Writes <baseName>.jar and <baseName>.jad, making the directory first. The descriptor ends
    /// with a line break, so that lines can be appended.
    SuiteFiles writeTo(const QString& directory) const;
};

/// The smallest well-formed class file that declares this name ("games/Chess").
QByteArray classFileOf(const QByteArray& className);

} // namespace plix::test
